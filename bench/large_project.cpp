/*
 * Builds the largest project the file format has to carry and writes it to a file. AddModules puts
 * a module on each address, cycling through the other models and putting KXCLM1 controllers in
 * evenly spaced slots; names, timer panels and then action tables are filled, and every module's
 * image is encoded. The list of buttons is collected once, and one cursor into it runs on across
 * all modules, so the actions' buttons are spread over the whole project. WriteLargeProject saves,
 * loads and saves again until a further load and save writes the same bytes. Every failure is
 * thrown as std::runtime_error through Fail.
 */
#include "large_project.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include "bus/hex.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/families/timer_panel.h"
#include "model/module.h"
#include "model/module_type.h"
#include "project/project.h"

namespace kalmor::bench {
namespace {

using T = TModuleType;

[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// The builds whose memory maps are the largest (the current ones); other models take build 0.
const std::map<T, int> kBuilds = {
    {T::KXBTN8, 0x0105}, {T::KXCON6, 0x0102}, {T::KXTPN4, 0x0206}, {T::KXBPI8, 0x0301},
    {T::KXBPA6, 0x0301}, {T::KXBPA2, 0x0301}, {T::KXBPC6, 0x0301}, {T::KXRCV8, 0x0104},
    {T::KXREL1, 0x0814}, {T::KXREL4, 0x1025}, {T::KXVRL4, 0x0102}, {T::KXPRL4, 0x0102},
    {T::KXDIM1, 0x0819}, {T::KXUNV1, 0x0819}, {T::KXLDM1, 0x0101}, {T::KXAOU4, 0x1207},
    {T::KXSHT1, 0x0815}, {T::KXSHT2, 0x0815}, {T::KXTMP1, 0x094A}, {T::KXCLM1, 0x0105}};

// Every model with a module class but the controller, in ordinal order.
std::vector<T> OtherModels() {
    std::vector<T> models;
    for (int ordinal = 0; ordinal < kModuleTypeCount; ++ordinal) {
        const T type = *ModuleTypeFromOrdinal(ordinal);
        // KXCLM1 is left out here because AddModules places it only in controller slots.
        if (type != T::KXCLM1 && HasModuleClass(type)) models.push_back(type);
    }
    return models;
}

// Where the controllers go: spread evenly over the addresses.
bool IsControllerSlot(int index, const TLargeProjectShape& shape) {
    if (shape.controllers <= 0) return false;
    // With the default shape, 255 modules and 20 controllers give a step of 12, so the slots are
    // indices 11, 23, … 239: index 251 also ends a step, but 251 / 12 = 20 fails the count check.
    const int step = shape.modules / shape.controllers;
    return index % step == step - 1 && index / step < shape.controllers;
}

void AddModules(TProject& project, const TLargeProjectShape& shape) {
    if (shape.controllers > 0 && !HasModuleClass(T::KXCLM1))
        Fail(QStringLiteral("KXCLM1 has no module class in this build"));
    const std::vector<T> others = OtherModels();
    // next moves only on the other models, so the model cycle skips no model at a controller slot.
    int next = 0;
    for (int index = 0; index < shape.modules; ++index) {
        const T type = IsControllerSlot(index, shape)
                           ? T::KXCLM1
                           : others[static_cast<size_t>(next++) % others.size()];
        TModule* module = project.Modules().Add(CreateModuleOfType(type));
        module->SetAddress(static_cast<std::uint8_t>(index));
        const auto build = kBuilds.find(type);
        module->SetBuild(build == kBuilds.end() ? DefaultBuild(type) : build->second);
        // Only modules with a dynamic address take a serial, a different one on each address.
        if (module->DynamicAddress()) module->SetSerial(0x1000 + index);
        // Index 70 gives "Floor 2 room 6" and the model's name.
        module->SetCaption(QStringLiteral("Floor %1 room %2 %3")
                               .arg(index / 32)
                               .arg(index % 32)
                               .arg(ModuleTypeName(type)));
    }
}

// Fifteen characters, different for every channel of the project.
void NameChannels(TProject& project) {
    for (TModule* module : project.Modules()) {
        for (const auto& channel : module->Channels()) {
            // Channels whose name is not stored are skipped.
            if (!channel->NameStored()) continue;
            // The module address and channel index come first, so the part that makes each name
            // unique survives the cut to kMaxNameLength.
            channel->SetName(QStringLiteral("R%1 ch%2 %3")
                                 .arg(Hex(module->Address(), 2))
                                 .arg(channel->Index(), 2, 10, QLatin1Char('0'))
                                 .arg(QStringLiteral("lamp-hall"))
                                 .left(TChannel::kMaxNameLength));
        }
    }
}

void FillTimerPanel(TKXTPN4& panel) {
    for (int line = 1; line <= TKXTPN4::kLcdLineCount; ++line)
        panel.SetLcdLines(line,
                          QStringLiteral("Line %1 of %2").arg(line).arg(Hex(panel.Address(), 2)));
    for (int button = 1; button <= TKXTPN4::kButtons; ++button) panel.SetTimerEnabled(button, true);
    panel.SetBacklightTimersEnabled(true);
    for (int k = 0; k < panel.Steps().Count(); ++k) {
        TTimerStep& step = panel.Steps().Items(k);
        // For k = 20: hour 5 + 2 = 7, minute 300 % 60 = 0, button bit 1 << 4; hours stay within 5
        // to 22, and minutes step by 15.
        step.SetDay(k % TTimerStep::kNever);  // every day value but "never"
        step.SetTime(QTime(5 + k % 18, (k * 15) % 60));
        step.SetButtons(static_cast<std::uint8_t>(1u << (k % 8)));
    }
}

void FillFamilies(TProject& project) {
    for (TModule* module : project.Modules()) {
        if (auto* panel = dynamic_cast<TKXTPN4*>(module)) FillTimerPanel(*panel);
    }
}

std::vector<TChannel*> Initiators(const TProject& project) {
    std::vector<TChannel*> initiators;
    for (TModule* module : project.Modules()) {
        for (const auto& channel : module->Channels()) {
            if (channel->HasActionType(TActionType::atInitiator))
                initiators.push_back(channel.get());
        }
    }
    return initiators;
}

int CodeCount(const TModule& module) {
    return int(ActionTexts(ModuleActionList(module.TypeId(), module.Build())).size());
}

// Adds actions to the module's outputs in turn, one per output and round, each from the next
// button of the project, until every output's table is full: an action the encoder cannot store
// is taken out again and ends that output's share.
void FillActions(TProject& project, TModule& module, const std::vector<TChannel*>& initiators,
                 size_t& nextInitiator) {
    const int codes = CodeCount(module);
    // A module with no action codes, or a project with no buttons, is left as it is and is not
    // encoded here.
    if (codes == 0 || initiators.empty()) return;
    std::vector<TChannel*> open;
    for (const auto& channel : module.Channels()) {
        if (channel->HasActionType(TActionType::atSubject)) open.push_back(channel.get());
    }
    int round = 0;
    // Each round gives every output that is still open one more action. The code is round % codes,
    // and the parameters also change by round, so the actions differ.
    while (!open.empty()) {
        for (auto it = open.begin(); it != open.end();) {
            TChannel* subject = *it;
            TChannel* initiator = nullptr;
            // The next button the output does not answer yet; none left ends its share.
            for (size_t tries = 0; tries < initiators.size() && initiator == nullptr; ++tries) {
                TChannel* candidate = initiators[nextInitiator++ % initiators.size()];
                // A channel never answers itself: the file could not name such an action.
                if (candidate != subject &&
                    subject->Actions().FindByInitiator(candidate) == nullptr)
                    initiator = candidate;
            }
            if (initiator == nullptr) {
                it = open.erase(it);
                continue;
            }
            // AddOrUpdate comes after the check that this output has no action of this initiator
            // yet.
            TChannelAction* action = subject->Actions().AddOrUpdate(initiator, round % codes);
            action->SetParam1((round * 7) % 101);
            action->SetParam2((round * 3) % 61);
            action->SetParam3(round % 4);
            // Errors that grow during encoding mean that the table no longer fits. They are
            // trimmed back so that the later CheckNoErrors passes, and the action is removed
            // again.
            const qsizetype errors = project.Errors().size();
            module.EncodeMemory();
            if (project.Errors().size() != errors) {
                project.Errors().resize(errors);
                TChannelActions::DeleteAction(action);
                it = open.erase(it);
            } else {
                ++it;
            }
        }
        ++round;
    }
    // One last encode leaves the image matching the actions kept after the last removal.
    module.EncodeMemory();
}

void CheckNoErrors(const TProject& project, const char* step) {
    if (!project.Errors().isEmpty()) {
        Fail(QStringLiteral("%1: %2 (%3 error line(s))")
                 .arg(QLatin1String(step), project.Errors().first())
                 .arg(project.Errors().size()));
    }
}

QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) Fail(QStringLiteral("cannot read %1").arg(fileName));
    return file.readAll();
}

void SaveAs(TProject& project, const QString& fileName) {
    project.SetFileName(fileName);
    project.Save();
}

}  // namespace

// Errors from the families are checked before any action is added, so a failure names the step
// that caused it.
void BuildLargeProject(TProject& project, const TLargeProjectShape& shape) {
    project.SetName(QStringLiteral("Largest installation"));
    project.SetComments(QStringLiteral("Generated: %1 modules, %2 temperature controllers.\r\n"
                                       "Every image fully written.")
                            .arg(shape.modules)
                            .arg(shape.controllers));
    project.Customer().SetName(QStringLiteral("Customer"));
    project.Installer().SetName(QStringLiteral("Installer"));
    AddModules(project, shape);
    NameChannels(project);
    FillFamilies(project);
    CheckNoErrors(project, "filling the families");
    const std::vector<TChannel*> initiators = Initiators(project);
    size_t nextInitiator = 0;
    for (TModule* module : project.Modules())
        FillActions(project, *module, initiators, nextInitiator);
    // Every image is encoded again and snapshotted only once all modules hold their actions.
    for (TModule* module : project.Modules()) {
        module->EncodeMemory();
        module->Memory().TakeSnapshot();
    }
    CheckNoErrors(project, "encoding");
}

// There are three stages, each project in its own scope: the built project saved to a temporary
// file, that file loaded and saved to fileName, and fileName loaded and saved once more to
// compare.
void WriteLargeProject(const QString& fileName, const TLargeProjectShape& shape) {
    QTemporaryDir dir;
    const QString built = dir.filePath(QStringLiteral("built.kdp"));
    const QString again = dir.filePath(QStringLiteral("again.kdp"));
    {
        TProject project;
        BuildLargeProject(project, shape);
        SaveAs(project, built);
    }
    {
        // What the program reads back is what the file holds; as loaded, nothing is changed.
        TProject loaded;
        loaded.SetFileName(built);
        loaded.Load();
        CheckNoErrors(loaded, "loading the built project");
        for (TModule* module : loaded.Modules()) {
            // The loaded images are encoded again before the save, so fileName holds the images as
            // the program computes them from the loaded project.
            module->EncodeMemory();
            module->Memory().TakeSnapshot();
        }
        SaveAs(loaded, fileName);
        CheckNoErrors(loaded, "saving the loaded project");
    }
    TProject reloaded;
    reloaded.SetFileName(fileName);
    reloaded.Load();
    SaveAs(reloaded, again);
    CheckNoErrors(reloaded, "loading and saving the file again");
    // Equal bytes prove that fileName comes back unchanged after one more load and save.
    if (ReadAll(fileName) != ReadAll(again))
        Fail(QStringLiteral("loading and saving the file again wrote a different file"));
}

}  // namespace kalmor::bench
