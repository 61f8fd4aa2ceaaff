/*
 * Adds the push-button commands to the workbench. All On and All Off sit in a macro menu behind a
 * split tool button; four checkable response-time choices sit in a menu behind a drop-down button.
 * Each command is enabled by a test on the current selection. The macros need any selected push
 * button; the time commands need exactly one selected push button whose module type takes a
 * response time. An event filter on the navigation tree also steps the response time from the
 * keyboard, and the destructor removes that filter again.
 */
#include "ui/buttons/buttons_feature.h"

#include <iterator>
#include <vector>

#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/families/buttons.h"
#include "model/module.h"
#include "project/project.h"
#include "ui/frame/application.h"
#include "ui/frame/commands.h"
#include "ui/frame/message_service.h"
#include "ui/frame/workbench.h"
#include "ui/navigation/navigation_panel.h"

namespace kalmor {
namespace {

// Index equals seconds: entry 2 is the choice that sets a response time of 2.
const char* const kResponseTimes[] = {"No delay", "Delay 1s", "Delay 2s", "Delay 3s"};

class TButtonsFeature : public QObject, public TFeature {
public:
    explicit TButtonsFeature(TWorkbench& workbench)
        : workbench_(workbench), tree_(workbench.Navigation().Tree()) {
        RegisterMacros();
        RegisterResponseTimes();
        tree_.installEventFilter(this);
    }
    ~TButtonsFeature() override { tree_.removeEventFilter(this); }

protected:
    // Each key press runs inside RunCommand. The filter swallows the key only when
    // StepResponseTime reports it handled, so all other keys reach the tree as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &tree_ && event->type() == QEvent::KeyPress) {
            bool handled = false;
            RunCommand([&] { handled = StepResponseTime(*static_cast<QKeyEvent*>(event)); });
            if (handled) return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TPushButton* SelectedButton() const {
        // The cast yields null when the selected channel is no push button, which disables the
        // commands that depend on it.
        return dynamic_cast<TPushButton*>(workbench_.SelectedChannel());
    }

    // The response time applies only to one selected push button of a module type that keeps
    // it.
    TPushButton* ResponseTimeButton() const {
        TPushButton* button = SelectedButton();
        // Rejects a missing button, a selection of more than one node, a button without a module,
        // and a module type that does not take a response time.
        if (button == nullptr || workbench_.Selection().nodes != 1 || button->Module() == nullptr ||
            !TakesResponseTime(button->Module()->TypeId()))
            return nullptr;
        return button;
    }

    void AllOnOff(bool allOff) {
        TPushButton* button = SelectedButton();
        if (button == nullptr) return;
        const QString question = allOff
                                     ? QStringLiteral("Add an 'All Off' function to this button?")
                                     : QStringLiteral("Add an 'All On' function to this button?");
        // Nothing changes unless the user answers Yes.
        if (Ask(question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
        AddAllOnOff(workbench_.Project().Modules(), button, allOff);
        workbench_.ProjectChanged();
    }

    void SetResponseTime(int seconds) {
        if (TPushButton* button = ResponseTimeButton()) {
            button->SetResponseTime(seconds);
            workbench_.ProjectChanged();
        }
    }

    // Alt with the keypad's plus or minus steps the response time; only the tree shows it.
    bool StepResponseTime(const QKeyEvent& key) {
        // The modifiers must be exactly Alt plus keypad. If Shift or Ctrl is also held, or plus is
        // typed on the main keyboard, the key passes through.
        const bool keypad = key.modifiers() == (Qt::AltModifier | Qt::KeypadModifier);
        if (!keypad || (key.key() != Qt::Key_Plus && key.key() != Qt::Key_Minus)) return false;
        TPushButton* button = ResponseTimeButton();
        // A matching key is consumed even when no button qualifies, so the tree never acts on it.
        if (button == nullptr) return true;
        if (key.key() == Qt::Key_Plus)
            button->IncreaseResponseTime();
        else
            button->DecreaseResponseTime();
        // The time is shown in the tree, so its viewport is repainted here directly after the
        // project is marked modified.
        workbench_.Project().SetModified(true);
        tree_.viewport()->update();
        return true;
    }

    void RegisterMacros() {
        TCommandTable& commands = workbench_.Commands();
        const auto button = [this] { return SelectedButton() != nullptr; };
        QAction* allOn = commands.Register(
            {QStringLiteral("actAllOn"), QStringLiteral("All O&n"), {}, button, {}, [this] {
                 AllOnOff(false);
             }});
        QAction* allOff = commands.Register(
            {QStringLiteral("actAllOff"), QStringLiteral("All O&ff"), {}, button, {}, [this] {
                 AllOnOff(true);
             }});
        QWidget* owner = &workbench_.Window();
        auto* macros = new QMenu(owner);
        macros->setObjectName(QStringLiteral("pmMacro"));
        macros->addActions({allOn, allOff});
        commands.RegisterMenu(QStringLiteral("pmMacro"), macros);
        auto* macro = new QToolButton(owner);
        macro->setObjectName(QStringLiteral("btnMacro"));
        macro->setPopupMode(QToolButton::MenuButtonPopup);
        macro->setMenu(macros);
        // A click on the button's main part runs All Off; its arrow opens the menu with both
        // macros.
        macro->setDefaultAction(allOff);
        commands.RegisterWidget(QStringLiteral("btnMacro"), macro);
    }

    void RegisterResponseTimes() {
        TCommandTable& commands = workbench_.Commands();
        const auto timeButton = [this] { return ResponseTimeButton() != nullptr; };
        QWidget* owner = &workbench_.Window();
        auto* times = new QMenu(owner);
        times->setObjectName(QStringLiteral("pmResponseTime"));
        std::vector<QAction*> choices;
        for (int seconds = 0; seconds < int(std::size(kResponseTimes)); ++seconds) {
            QAction* choice = commands.Register({QStringLiteral("actResponseTime%1").arg(seconds),
                                                 QString::fromLatin1(kResponseTimes[seconds]),
                                                 {},
                                                 timeButton,
                                                 {},
                                                 [this, seconds] { SetResponseTime(seconds); }});
            choice->setCheckable(true);
            times->addAction(choice);
            choices.push_back(choice);
        }
        // The button's current setting is marked whenever the menu opens.
        connect(times, &QMenu::aboutToShow, this, [this, choices] {
            const TPushButton* button = ResponseTimeButton();
            for (size_t seconds = 0; seconds < choices.size(); ++seconds)
                choices[seconds]->setChecked(button != nullptr &&
                                             button->ResponseTime() == int(seconds));
        });
        commands.RegisterMenu(QStringLiteral("pmResponseTime"), times);
        // The drop-down button: enabled with its command, a click opens the menu.
        QAction* drop = commands.Register({QStringLiteral("actResponseTime"),
                                           QStringLiteral("&Response time"),
                                           {},
                                           timeButton,
                                           {},
                                           [] {}});
        auto* time = new QToolButton(owner);
        time->setObjectName(QStringLiteral("btnResponseTime"));
        time->setPopupMode(QToolButton::InstantPopup);
        time->setDefaultAction(drop);
        time->setMenu(times);
        time->setToolButtonStyle(Qt::ToolButtonTextOnly);
        commands.RegisterWidget(QStringLiteral("btnResponseTime"), time);
    }

    TWorkbench& workbench_;
    QTreeView& tree_;
};

}  // namespace

void RegisterButtons(TWorkbench& workbench) {
    workbench.AddFeature(std::make_unique<TButtonsFeature>(workbench));
}

}  // namespace kalmor
