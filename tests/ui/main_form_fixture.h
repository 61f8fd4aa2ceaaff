#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QAbstractButton>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "model/channel_action.h"
#include "model/module.h"
#include "model/module_type.h"
#include "project/application_settings.h"
#include "project/history.h"
#include "project/project.h"
#include "support/paths.h"
#include "ui/actions/actions_overview.h"
#include "ui/bus/bus_feature.h"
#include "ui/frame/about_box.h"
#include "ui/frame/commands.h"
#include "ui/frame/main_form.h"
#include "ui/gui_support.h"

namespace kalmor::test {

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QString FixturePath(const char* name) {
    return test::Fixture(QString::fromLatin1(name));
}

// A main window with settings of its own in a temporary folder and every box scripted. A box
// nobody expected fails the test.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() : settings(dir.filePath(QStringLiteral("settings.ini"))) {
        settings.LocateDocuments = [this] { return dir.path(); };
        // Writing every change to the modules would take over the window's tests; the tests of
        // auto-write tick the box themselves.
        settings.SetAutoWrite(false);
        form = std::make_unique<TMainForm>(settings);
    }
    ~MainFormTest() override {
        // Whatever is still open goes without a question.
        if (form != nullptr) form->Project().SetModified(false);
        form.reset();
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    // A copy of a shared fixture in the temporary folder.
    QString Copy(const char* fixture, const QString& as) {
        const QString path = Path(as);
        QFile::copy(FixturePath(fixture), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    void Trigger(const char* command) { form->Commands().Trigger(QString::fromLatin1(command)); }
    bool Enabled(const char* command) {
        form->Commands().UpdateNow();
        return form->Commands().Action(QString::fromLatin1(command))->isEnabled();
    }
    template <typename T>
    T* Find(const char* name) const {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString CurrentPage() const { return form->Workspace().currentWidget()->objectName(); }
    TBusFeature& Bus() const { return *form->Feature<TBusFeature>(); }
    // Every row of the actions overview read as a view would, each action row naming an action
    // the project still holds: what a deletion left behind would show here (and to ASan).
    bool OverviewListsOnlyLiveActions() const {
        const TActionsOverviewModel& model = form->ActionsModel();
        for (int g = 0; g < model.rowCount(); ++g) {
            const QModelIndex group = model.index(g, 0);
            for (int column = 0; column < model.columnCount(); ++column)
                group.siblingAtColumn(column).data();
            for (int r = 0; r < model.rowCount(group); ++r) {
                const QModelIndex row = model.index(r, 0, group);
                for (int column = 0; column < model.columnCount(); ++column)
                    row.siblingAtColumn(column).data();
                if (!ProjectHolds(model.ActionOf(row))) return false;
            }
        }
        return true;
    }
    bool ProjectHolds(const TChannelAction* action) const {
        for (const TModule* module : form->Project().Modules())
            for (const auto& channel : module->Channels())
                if (channel->Actions().Contains(action)) return true;
        return false;
    }

    QTemporaryDir dir;
    TScriptedMessages messages;
    TApplicationSettings settings;
    std::unique_ptr<TMainForm> form;
};

}  // namespace kalmor::test
