#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "large_project.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "project/project.h"
#include "sim/project_reader.h"

namespace kalmor {
namespace {

// The largest project the format carries (every address, every name, every action table full):
// written, loaded and saved again to the same bytes (WriteLargeProject throws otherwise), and
// read by the simulator to the same modules and images as by the loader.
TEST(LargeProjectTest, LoadsAndSavesToTheSameBytes) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("largest.kdp"));
    ASSERT_NO_THROW(bench::WriteLargeProject(file));

    TProject project;
    project.SetFileName(file);
    ASSERT_TRUE(project.Load());
    EXPECT_TRUE(project.Errors().isEmpty()) << project.Errors().join('\n').toStdString();
    ASSERT_EQ(project.Modules().Count(), 255);
    int actions = 0;
    for (const TModule* module : project.Modules()) {
        for (const auto& channel : module->Channels()) {
            for (const TChannelAction* action : channel->Actions())
                actions += action->Subject() == channel.get() ? 1 : 0;
        }
    }
    EXPECT_GT(actions, 5000);

    const std::vector<TProjectModule> served = ReadProjectModules(file);
    ASSERT_EQ(served.size(), 255u);
    for (size_t i = 0; i < served.size(); ++i) {
        const TModule* module = project.Modules().Items(int(i));
        SCOPED_TRACE(module->FullCaption().toStdString());
        EXPECT_EQ(served[i].type, module->TypeId());
        EXPECT_EQ(served[i].address, module->Address());
        EXPECT_EQ(served[i].caption, module->Caption());
        EXPECT_EQ(served[i].memory, module->Memory().Text());
        EXPECT_EQ(served[i].snapshot, module->Memory().SnapshotText());
    }
}

}  // namespace
}  // namespace kalmor
