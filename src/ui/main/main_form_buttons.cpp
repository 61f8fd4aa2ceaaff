// The commands for a selected push button: All On and All Off, and its response time.
#include <iterator>

#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/families/buttons.h"
#include "model/module.h"
#include "model/module_type.h"
#include "project/module_type_set.h"
#include "project/project.h"
#include "ui/main/commands.h"
#include "ui/main/main_form.h"
#include "ui/main/message_service.h"

namespace kalmor {
namespace {

// The module types whose push buttons wait before they report a press.
bool TakesResponseTime(const TModule& module) {
    // Built once, on the first call, and shared by every later call.
    static const TModuleTypeSet types{TModuleType::KXBTN8, TModuleType::KXCON6, TModuleType::KXTPN4,
                                      TModuleType::KXBPI8, TModuleType::KXBPA6, TModuleType::KXBPA2,
                                      TModuleType::KXBPC6};
    return types.Has(module.TypeId());
}

// The index is the number of seconds: entry i becomes the action actResponseTime<i> and sets a
// response time of i.
const char* const kResponseTimes[] = {"No delay", "Delay 1s", "Delay 2s", "Delay 3s"};

}  // namespace

// Null when no channel is selected or when the selected channel is not a push button, because
// dynamic_cast yields null in both cases.
TPushButton* TMainForm::SelectedPushButton() const {
    return dynamic_cast<TPushButton*>(selectedChannel_);
}

// The response time applies only to one selected push button of a module type that keeps it.
TPushButton* TMainForm::ResponseTimeButton() const {
    // Null when any of the conditions fails. Every response-time command uses this result as its
    // enable condition.
    TPushButton* button = SelectedPushButton();
    if (button == nullptr || SelectedNodes().size() != 1 || button->Module() == nullptr ||
        !TakesResponseTime(*button->Module()))
        return nullptr;
    return button;
}

// Needs only a selected push button and not a single selection. After a Yes, AddAllOnOff adds the
// function and the tree is repainted so that the button's row shows the change.
void TMainForm::AllOnOffCommand(bool allOff) {
    TPushButton* button = SelectedPushButton();
    if (button == nullptr) return;
    const QString question = allOff ? QStringLiteral("Add an 'All Off' function to this button?")
                                    : QStringLiteral("Add an 'All On' function to this button?");
    if (Ask(question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
    AddAllOnOff(project_->Modules(), button, allOff);
    tree_->viewport()->update();
    ProjectChanged();
}

// Does nothing when ResponseTimeButton gives null, so no change is recorded.
void TMainForm::SetResponseTimeCommand(int seconds) {
    if (TPushButton* button = ResponseTimeButton()) {
        button->SetResponseTime(seconds);
        ProjectChanged();
    }
}

// Alt with the keypad's plus or minus steps the response time; only the tree shows it.
bool TMainForm::StepResponseTime(const QKeyEvent& key) {
    // The modifiers must be exactly Alt and Keypad. With Shift or Ctrl also held, the key is not
    // taken.
    const bool keypad = key.modifiers() == (Qt::AltModifier | Qt::KeypadModifier);
    if (!keypad || (key.key() != Qt::Key_Plus && key.key() != Qt::Key_Minus)) return false;
    TPushButton* button = ResponseTimeButton();
    // Still returns true, so eventFilter consumes the key even when no button qualifies, and the
    // tree never sees it.
    if (button == nullptr) return true;
    if (key.key() == Qt::Key_Plus)
        button->IncreaseResponseTime();
    else
        button->DecreaseResponseTime();
    // Sets the modified flag directly, unlike SetResponseTimeCommand, which calls ProjectChanged.
    project_->SetModified(true);
    tree_->viewport()->update();
    return true;
}

void TMainForm::RegisterButtonCommands() {
    // All On and All Off share this enable condition.
    const auto button = [this] { return SelectedPushButton() != nullptr; };
    QAction* allOn = commands_->Register(
        {QStringLiteral("actAllOn"), QStringLiteral("All O&n"), {}, button, {}, [this] {
             AllOnOffCommand(false);
         }});
    QAction* allOff = commands_->Register(
        {QStringLiteral("actAllOff"), QStringLiteral("All O&ff"), {}, button, {}, [this] {
             AllOnOffCommand(true);
         }});
    auto* macros = new QMenu(this);
    macros->setObjectName(QStringLiteral("pmMacro"));
    macros->addActions({allOn, allOff});
    commands_->RegisterMenu(QStringLiteral("pmMacro"), macros);
    auto* macro = new QToolButton(this);
    macro->setObjectName(QStringLiteral("btnMacro"));
    macro->setPopupMode(QToolButton::MenuButtonPopup);
    macro->setMenu(macros);
    // A click on the button's face runs All Off; its arrow opens the menu with both commands.
    macro->setDefaultAction(allOff);
    commands_->RegisterWidget(QStringLiteral("btnMacro"), macro);

    const auto timeButton = [this] { return ResponseTimeButton() != nullptr; };
    auto* times = new QMenu(this);
    times->setObjectName(QStringLiteral("pmResponseTime"));
    // Registers one action for each table entry. Each handler captures its own seconds by value.
    for (int seconds = 0; seconds < int(std::size(kResponseTimes)); ++seconds) {
        times->addAction(
            commands_->Register({QStringLiteral("actResponseTime%1").arg(seconds),
                                 QString::fromLatin1(kResponseTimes[seconds]),
                                 {},
                                 timeButton,
                                 {},
                                 [this, seconds] { SetResponseTimeCommand(seconds); }}));
    }
    commands_->RegisterMenu(QStringLiteral("pmResponseTime"), times);
    // The drop-down button: enabled with its command, a click opens the menu.
    QAction* drop = commands_->Register({QStringLiteral("actResponseTime"),
                                         QStringLiteral("&Response time"),
                                         {},
                                         timeButton,
                                         {},
                                         [] {}});
    auto* time = new QToolButton(this);
    time->setObjectName(QStringLiteral("btnResponseTime"));
    time->setPopupMode(QToolButton::InstantPopup);
    // The default action gives the button its caption and its enabled state, while InstantPopup
    // sends every click to the menu.
    time->setDefaultAction(drop);
    time->setMenu(times);
    time->setToolButtonStyle(Qt::ToolButtonTextOnly);
    commands_->RegisterWidget(QStringLiteral("btnResponseTime"), time);
}

}  // namespace kalmor
