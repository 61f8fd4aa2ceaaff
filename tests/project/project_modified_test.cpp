/*
 * Puts a loaded three-module project through one operation per case. A single ordered log records
 * the notifications a TKalmorLink receives and every change of the project's modified flag. Each
 * case builds a fresh Scene from the base file the fixture writes, checks the base holds three
 * modules and three stored actions, and runs the optional preparation. It then sets the flag,
 * clears the log and runs the operation, so the expected log covers only the operation. In these
 * cases the flag's change is logged before the notifications caused by the same change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QSaveFile>
#include <QTemporaryDir>

#include "model/channel_action.h"
#include "model/errors.h"
#include "project/project.h"
#include "project_support.h"

// What the project's listeners hear of each kind of change, and what becomes of the modified
// flag, on the real module classes.

namespace kalmor {
namespace {

using test::FromWire;
using test::MakePacket;
using test::TRecordingBus;
using Log = std::vector<std::string>;
using T = TModuleType;

using test::Hex2;

using test::ChannelPlace;

// Builds the module through CreateModuleOfType, then hands ownership to the project's module list.
// It returns the pointer that list now holds. A serial of 0 is used unless one is given.
TModule* AddModule(TProject& project, TModuleType type, std::uint8_t address, int build,
                   int serial = 0) {
    std::unique_ptr<TModule> module = CreateModuleOfType(type);
    module->SetAddress(address);
    module->SetBuild(build);
    module->SetSerial(serial);
    return project.Modules().Add(std::move(module));
}

// The place is 1-based, as in "05:1", while Items takes a 0-based index. The result of
// FindByAddress is not checked, so the address must exist.
TChannel* ChannelAt(const TProject& project, std::uint8_t address, int place) {
    return project.Modules().FindByAddress(address)->Channels().Items(place - 1);
}

// The project of every case: push buttons at 01, a relay module at 05 and a second-generation
// relay module (serial 0102) at 10. Button 01:1 switches relays 05:1 and 10:1; relay 05:2
// switches relay 10:2.
void WriteBaseProject(const QString& fileName) {
    // A local project, saved and then discarded; every Scene loads it back from the file.
    TProject project;
    project.SetName(QStringLiteral("Notify"));
    AddModule(project, T::KXBTN8, 0x01, DefaultBuild(T::KXBTN8));
    AddModule(project, T::KXREL4, 0x05, 0x1025)->SetCaption(QStringLiteral("Hall"));
    AddModule(project, T::KXPRL4, 0x10, 0x1025, 0x0102);
    TChannel* button = ChannelAt(project, 0x01, 1);
    // Each action goes into the target channel's list with the button as initiator, with codes 1
    // and 5 on the two relays.
    ChannelAt(project, 0x05, 1)->Actions().AddOrUpdate(button, 1);
    ChannelAt(project, 0x10, 1)->Actions().AddOrUpdate(button, 5);
    ChannelAt(project, 0x10, 2)->Actions().AddOrUpdate(ChannelAt(project, 0x05, 2), 1);
    project.SetFileName(fileName);
    project.Save();
}

// The base project loaded, on a transport, with a link that logs every change notification
// and the flag's changes in one list.
struct Scene {
    // The bus and file name are set before Load. The handlers and the link are attached after it,
    // so the load done here never shows up in the log.
    explicit Scene(const QString& fileName) {
        project.SetBus(&bus);
        project.SetFileName(fileName);
        loaded = project.Load();
        link.OnModuleAdded = [this](TKalmor*, TModule* m) {
            log.push_back("added " + Hex2(m->Address()));
        };
        link.OnModuleRemoving = [this](TKalmor*, TModule* m) {
            log.push_back("removing " + Hex2(m->Address()));
        };
        link.OnModuleChanged = [this](TKalmor*, TModule* m) {
            log.push_back("changed " + Hex2(m->Address()));
        };
        link.OnActionsChanged = [this](TKalmor*, TChannel* c) {
            log.push_back("actions " + ChannelPlace(c));
        };
        project.OnModifiedChanged = [this](TProject* p) {
            log.push_back(p->Modified() ? "modified 1" : "modified 0");
        };
        project.AddLink(&link);
    }

    TModule* Module(std::uint8_t address) const { return project.Modules().FindByAddress(address); }
    TChannel* Channel(std::uint8_t address, int place) const {
        return ChannelAt(project, address, place);
    }
    TChannelAction* ActionOn(std::uint8_t address, int place) const {
        // The first action on that channel. The base project has exactly one action on each of
        // 05:1, 10:1 and 10:2.
        return Channel(address, place)->Actions().Items(0);
    }
    // Builds a packet from the address and data, passes it through FromWire and feeds it to the
    // bus's Receive, so the project handles it like an answer arriving from the bus.
    void Announce(std::uint8_t address, const std::vector<std::uint8_t>& data) {
        bus.Receive(FromWire(MakePacket(address, data)));
    }

    TRecordingBus bus;
    TProject project;
    TKalmorLink link;
    bool loaded = false;
    Log log;
};

// Counts only actions whose subject is one of this module's own channels. Actions a channel merely
// initiates on other modules are skipped, so the base project gives 0 for 01, 1 for 05 and 2 for
// 10.
int StoredActions(const TModule& module) {
    int count = 0;
    for (const auto& channel : module.Channels()) {
        for (const TChannelAction* action : channel->Actions())
            count += action->Subject() == channel.get() ? 1 : 0;
    }
    return count;
}

// A second-generation relay module at 11 whose relays 1 to 3 store 100 actions of the buttons of
// thirteen more button modules (40 to 4C), encoded into its image.
void AddHundredActions(Scene& scene) {
    // Thirteen button modules with addresses 40 to 4C hold 104 buttons, enough for 100 actions.
    for (int i = 0; i < 13; ++i)
        AddModule(scene.project, T::KXBTN8, static_cast<std::uint8_t>(0x40 + i), 0);
    TModule* target = AddModule(scene.project, T::KXPRL4, 0x11, 0x1025, 0x0200);
    for (int n = 0; n < 100; ++n) {
        // n / 8 picks the module and n % 8 + 1 the button; for example, n = 99 gives button 4 of
        // module 4C.
        TChannel* button = scene.Channel(static_cast<std::uint8_t>(0x40 + n / 8), n % 8 + 1);
        TChannelAction* action =
            target->Channels().Items(n / 39)->Actions().AddOrUpdate(button, n % 7);
        // A distinct Param1 per action, so each action in the encoded image differs from the
        // others.
        action->SetParam1(n);
    }
    // The actions are encoded into the image so that the decode case can rebuild all 100 from it.
    ASSERT_TRUE(target->EncodeMemory());
    ASSERT_EQ(StoredActions(*target), 100);
}

// A save file that can never be opened: its folder does not exist.
std::unique_ptr<QSaveFile> UnopenableSaveFile(const QString& fileName) {
    // Appends ".missing/file.kdp" to the given path, which puts the file in a folder that does not
    // exist.
    return std::make_unique<QSaveFile>(fileName + QStringLiteral(".missing/file.kdp"));
}

struct Case {
    const char* name;
    bool modifiedBefore;
    std::function<void(Scene&)> operation;
    Log log;
    bool modifiedAfter;
    // Runs before the flag is set and the log cleared, so anything it reports stays out of the
    // comparison.
    std::function<void(Scene&)> prepare = {};  // before the log starts
};

class ProjectModifiedTest : public ::testing::Test {
protected:
    // The base file is written once per test, and every case reloads it into a new Scene.
    ProjectModifiedTest() { WriteBaseProject(base); }

    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.kdp"));
};

TEST_F(ProjectModifiedTest, EachChangeIsReportedOnceAndSetsTheFlag) {
    const auto bytes = [](std::initializer_list<int> values) {
        std::vector<std::uint8_t> data;
        for (int v : values) data.push_back(static_cast<std::uint8_t>(v));
        return data;
    };
    // The path does not exist yet, which is what CreateNew needs in order to return crCreated.
    const QString fresh = dir.filePath(QStringLiteral("fresh.kdp"));
    const Case cases[] = {
        // Every old module is announced before it goes, with the actions it takes from modules
        // still there; every new one once it is in and once decoded; the flag ends cleared.
        {"Load",
         true,
         [](Scene& s) { ASSERT_TRUE(s.project.Load()); },
         {"removing 01", "actions 05:1", "actions 10:1", "removing 05", "actions 10:2",
          "removing 10", "added 01", "added 05", "added 10", "changed 01", "changed 05",
          "changed 10", "modified 0"},
         false},
        {"CreateNew",
         true,
         [&fresh](Scene& s) {
             s.project.SetFileName(fresh);
             ASSERT_EQ(s.project.CreateNew(), TCreateResult::crCreated);
         },
         {"removing 01", "actions 05:1", "actions 10:1", "removing 05", "actions 10:2",
          "removing 10", "modified 0"},
         false},
        {"add a module",
         false,
         [](Scene& s) { AddModule(s.project, T::KXREL1, 0x07, DefaultBuild(T::KXREL1)); },
         {"modified 1", "added 07"},
         true},
        {"remove a module",
         false,
         [](Scene& s) { s.project.Modules().Delete(s.Module(0x01)); },
         {"modified 1", "removing 01", "actions 05:1", "actions 10:1"},
         true},
        {"scan answer of a new module (with its build)",
         false,
         [&](Scene& s) {
             // No module is at address 20, so the answer adds one and then reports it changed.
             s.Announce(0x20, bytes({0xFF, 0x01, 0, 0, 0, 0x12, 0x34}));
         },
         {"modified 1", "added 20", "changed 20"},
         true},
        {"scan answer of a dynamic module that moved",
         false,
         [&](Scene& s) {
             // No added or removing is logged: the module that already exists is reported changed
             // under its new address, 30.
             s.Announce(0x30, bytes({0xFF, 0x11, 0x01, 0x02, 0x00, 0x10, 0x25}));
         },
         {"modified 1", "changed 30"},
         true},
        {"scan answer with another build",
         false,
         [&](Scene& s) {
             // Address 05 already holds a module, so only a change is logged, with no added.
             s.Announce(0x05, bytes({0xFF, 0x08, 0x0F, 0, 0, 0, 0x10, 0x30}));
         },
         {"modified 1", "changed 05"},
         true},
        {"scan answer changing nothing",
         false,
         [&](Scene& s) {
             // Both answers match the modules as loaded, so nothing is logged and the flag stays
             // cleared.
             s.Announce(0x05, bytes({0xFF, 0x08, 0x0F, 0, 0, 0, 0x10, 0x25}));
             s.Announce(0x10, bytes({0xFF, 0x11, 0x01, 0x02, 0x00, 0x10, 0x25}));
         },
         {},
         false},
        // Also the action its relay 05:2 starts on 10:2 goes.
        {"ResetToDefaults",
         false,
         [](Scene& s) { s.Module(0x05)->ResetToDefaults(); },
         {"modified 1", "actions 10:2", "changed 05"},
         true},
        {"rename a channel",
         false,
         [](Scene& s) { s.Channel(0x05, 3)->SetName(QStringLiteral("Porch")); },
         {"modified 1", "changed 05"},
         true},
        {"snapshot taken through the module",
         false,
         [](Scene& s) { s.Module(0x10)->TakeSnapshot(); },
         {"modified 1", "changed 10"},
         true},
        {"AddOrUpdate of a new action",
         false,
         [](Scene& s) { s.Channel(0x05, 4)->Actions().AddOrUpdate(s.Channel(0x01, 2), 9); },
         {"modified 1", "actions 05:4"},
         true},
        {"AddOrUpdate giving the code it has",
         false,
         [](Scene& s) { s.Channel(0x05, 1)->Actions().AddOrUpdate(s.Channel(0x01, 1), 1); },
         {},
         false},
        {"SetCode",
         false,
         [](Scene& s) { s.ActionOn(0x10, 2)->SetCode(3); },
         {"modified 1", "actions 10:2"},
         true},
        {"SetSubject",
         false,
         [](Scene& s) { s.ActionOn(0x05, 1)->SetSubject(s.Channel(0x05, 3)); },
         {"modified 1", "actions 05:1", "actions 05:3"},
         true},
        {"DeleteAction through the initiator's list",
         false,
         [](Scene& s) { TChannelActions::DeleteAction(s.Channel(0x05, 2)->Actions().Items(0)); },
         {"modified 1", "actions 10:2"},
         true},
        {"Clear of a button's actions",
         false,
         [](Scene& s) { s.Channel(0x01, 1)->Actions().Clear(); },
         {"modified 1", "actions 05:1", "actions 10:1"},
         true},
        {"CopyTo another button",
         false,
         [](Scene& s) { s.Channel(0x01, 1)->Actions().CopyTo(s.Channel(0x01, 3)->Actions()); },
         {"modified 1", "actions 05:1", "actions 10:1"},
         true},
        {"decode of a module with 100 actions",
         false,
         [](Scene& s) {
             // The decode rebuilds all 100 actions from the image, yet reports them as a single
             // change of the module rather than one per action.
             s.Module(0x11)->DecodeMemory();
             EXPECT_EQ(StoredActions(*s.Module(0x11)), 100);
         },
         {"modified 1", "changed 11"},
         true,
         AddHundredActions},
        {"SetName with the same value",
         false,
         [](Scene& s) { s.project.SetName(QStringLiteral("Notify")); },
         {},
         false},
        {"SetComments with another value",
         false,
         [](Scene& s) { s.project.SetComments(QStringLiteral("new")); },
         {"modified 1"},
         true},
        {"Save", true, [](Scene& s) { ASSERT_TRUE(s.project.Save()); }, {"modified 0"}, false},
        {"Save failing to open its file",
         true,
         [](Scene& s) {
             // The OpenSaveFile seam is replaced, so Save throws EFileError before anything is
             // written. Nothing is logged, and the flag stays set.
             s.project.OpenSaveFile = UnopenableSaveFile;
             EXPECT_THROW(s.project.Save(), EFileError);
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Scene per case, so no case sees another case's changes.
        Scene scene(base);
        ASSERT_TRUE(scene.loaded);
        ASSERT_EQ(scene.project.Modules().Count(), 3);
        ASSERT_EQ(StoredActions(*scene.Module(0x05)) + StoredActions(*scene.Module(0x10)), 3);
        // The preparation runs before SetModified and log.clear(). Its own changes, such as the
        // fourteen modules AddHundredActions adds, therefore neither stay in the flag nor appear
        // in the log.
        if (c.prepare) c.prepare(scene);
        scene.project.SetModified(c.modifiedBefore);
        // Clearing after SetModified also drops any flag change that SetModified itself logged.
        scene.log.clear();
        c.operation(scene);
        EXPECT_EQ(scene.log, c.log);
        EXPECT_EQ(scene.project.Modified(), c.modifiedAfter);
    }
}

}  // namespace
}  // namespace kalmor
