/*
 * Keeps each registered command and its QAction in a table keyed by name. Menus, tool bars and
 * button rows are built by looking item names up in that table and among the menus and widgets
 * registered by code. Registering, triggering and visibility rules call RequestUpdate, which
 * restarts a single-shot timer with a zero interval. A burst of changes therefore ends in one
 * UpdateNow pass once the event loop is idle. That pass re-evaluates every command's predicates,
 * then the visibility of the menus built from layouts.
 */
#include "ui/frame/commands.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "ui/frame/application.h"

namespace kalmor {

namespace {

const QString kSeparator = QStringLiteral("-");

// A linear search in which the first layout with a matching name wins, so a later layout with the
// same name is never used.
const TMenuLayout* FindLayout(const std::vector<TMenuLayout>& layouts, const QString& name) {
    for (const TMenuLayout& layout : layouts)
        if (name == QLatin1String(layout.name)) return &layout;
    return nullptr;
}

// Separators do not count, so a menu that holds only separators and hidden actions reads as empty.
bool HasVisibleActions(const QMenu* menu) {
    for (const QAction* action : menu->actions())
        if (!action->isSeparator() && action->isVisible()) return true;
    return false;
}

}  // namespace

TCommandTable::TCommandTable(QWidget* window) : QObject(window), window_(window) {
    // The timer has a zero interval and fires once, after pending events. Restarting it while it
    // is active only postpones that single tick.
    idle_.setSingleShot(true);
    idle_.setInterval(0);
    // The pass runs inside RunCommand, so an exception from an enabled or visible predicate is
    // shown in an error box instead of escaping the timer.
    connect(&idle_, &QTimer::timeout, this, [this] { RunCommand([this] { UpdateNow(); }); });
}

QAction* TCommandTable::Register(const TCommand& command) {
    // With a key scope, the action belongs to that widget, so its shortcut acts only while that
    // widget or a child has the focus.
    QWidget* owner = command.keyScope != nullptr ? command.keyScope : window_;
    auto* action = new QAction(command.caption, owner);
    action->setObjectName(command.name);
    action->setShortcut(command.key);
    if (command.keyScope != nullptr) action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Keys work whether or not the command sits in a visible menu.
    owner->addAction(action);
    // The slot captures the name rather than the command and looks it up on each trigger, so the
    // handler stored under that name at that moment is the one that runs.
    const QString name = command.name;
    connect(action, &QAction::triggered, this, [this, name] {
        const auto found = commands_.find(name);
        if (found != commands_.end() && found->second.command.handler)
            RunCommand(found->second.command.handler);
        // Any command may change state, so every trigger schedules a recomputation, even when no
        // handler ran.
        RequestUpdate();
    });
    commands_[name] = TEntry{command, action};
    RequestUpdate();
    return action;
}

QAction* TCommandTable::Action(const QString& name) const {
    const auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : found->second.action;
}

void TCommandTable::Trigger(const QString& name) {
    // States are brought up to date first, so a command disabled since the last idle tick does not
    // run.
    UpdateNow();
    if (QAction* action = Action(name); action != nullptr && action->isEnabled()) action->trigger();
}

void TCommandTable::RegisterMenu(const QString& name, QMenu* menu) {
    menus_[name] = menu;
}

void TCommandTable::RegisterWidget(const QString& name, QWidget* widget) {
    widgets_[name] = widget;
}

void TCommandTable::SetMenuVisibleWhen(const QString& name, std::function<bool()> visible) {
    menuVisible_[name] = std::move(visible);
    RequestUpdate();
}

QMenu* TCommandTable::BuildMenu(const std::vector<TMenuLayout>& layouts, const QString& name,
                                QWidget* parent) {
    const TMenuLayout* layout = FindLayout(layouts, name);
    if (layout == nullptr) return nullptr;
    auto* menu = new QMenu(QString::fromUtf8(layout->caption), parent);
    menu->setObjectName(name);
    // Registered before its items are added, so Menu() finds it and UpdateNow covers it.
    menus_[name] = menu;
    QStringList named;
    for (const char* item : layout->items) {
        named << QString::fromUtf8(item);
        Add(menu, layouts, named.constLast());
    }
    // Commands that name this menu but are not placed by its layout are appended at its end, in
    // name order because commands_ is a std::map.
    for (const auto& [command, entry] : commands_)
        if (entry.command.menu == name && !named.contains(command)) menu->addAction(entry.action);
    // A sub-menu's BuildMenu, called through Add, finishes and appends its name before the
    // parent's BuildMenu does.
    built_.append(name);
    RequestUpdate();
    return menu;
}

void TCommandTable::Add(QMenu* menu, const std::vector<TMenuLayout>& layouts, const QString& item) {
    if (item == kSeparator) {
        menu->addSeparator();  // menus fold leading, trailing and repeated separators away
    } else if (QAction* action = Action(item)) {
        menu->addAction(action);
    } else if (QMenu* sub = Menu(item)) {
        menu->addMenu(sub);
    } else if (FindLayout(layouts, item) != nullptr) {
        menu->addMenu(BuildMenu(layouts, item, menu));
    }
}

void TCommandTable::FillToolBar(QToolBar* bar, const QStringList& items) {
    bool separated = true;  // no separator before the first item or after another one
    for (const QString& item : items) {
        // For example, the items {"-", "a", "-", "-", "b", "-"} give a, separator, b. The leading
        // and repeated separators are skipped, and the trailing one is removed below.
        if (item == kSeparator) {
            if (!separated) bar->addSeparator();
            separated = true;
        } else if (QAction* action = Action(item)) {
            bar->addAction(action);
            separated = false;
        } else if (const auto widget = widgets_.find(item); widget != widgets_.end()) {
            bar->addWidget(widget->second)->setObjectName(item + QStringLiteral("Action"));
            separated = false;
        }
    }
    // A trailing "-" had already added a separator before it was known that nothing follows it, so
    // that separator is taken off again.
    if (separated && !bar->actions().isEmpty() && bar->actions().constLast()->isSeparator())
        bar->removeAction(bar->actions().constLast());
}

void TCommandTable::FillButtonRow(QWidget* row, const QStringList& items) {
    for (const QString& item : items) {
        QToolButton* button = nullptr;
        if (QAction* action = Action(item)) {
            button = new QToolButton(row);
            button->setDefaultAction(action);
            button->setObjectName(item + QStringLiteral("Button"));
        } else if (const auto widget = widgets_.find(item); widget != widgets_.end()) {
            // A registered widget that is itself a tool button gets the same flat, text-only
            // styling; any other widget is added as it is.
            button = qobject_cast<QToolButton*>(widget->second);
            if (button == nullptr) row->layout()->addWidget(widget->second);
        }
        if (button == nullptr) continue;
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->layout()->addWidget(button);
    }
}

QStringList TCommandTable::Names() const {
    QStringList names;
    for (const auto& [name, entry] : commands_) names << name;
    return names;
}

const TCommand* TCommandTable::Find(const QString& name) const {
    const auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : &found->second.command;
}

bool TCommandTable::Knows(const QString& name) const {
    return commands_.count(name) > 0 || menus_.count(name) > 0 || widgets_.count(name) > 0;
}

QMenu* TCommandTable::Menu(const QString& name) const {
    const auto found = menus_.find(name);
    return found == menus_.end() ? nullptr : found->second;
}

void TCommandTable::RequestUpdate() {
    idle_.start();
}

void TCommandTable::UpdateNow() {
    // Stopping the timer lets a direct call absorb a pending request, so the idle tick does not
    // repeat the pass.
    idle_.stop();
    ++updateCount_;
    for (auto& [name, entry] : commands_) {
        const TCommand& command = entry.command;
        entry.action->setEnabled(!command.enabled || command.enabled());
        entry.action->setVisible(!command.visible || command.visible());
    }
    // Menus registered by code (the recent list) show and hide themselves.
    for (const QString& name : built_) {
        QMenu* menu = menus_[name];
        const auto rule = menuVisible_.find(name);
        const bool wanted = rule == menuVisible_.end() || rule->second();
        // The menu's own action is hidden when its rule fails or nothing in it is visible.
        // Sub-menus come first in built_, so a parent sees their updated visibility.
        menu->menuAction()->setVisible(wanted && HasVisibleActions(menu));
    }
    if (OnUpdate) OnUpdate();
}

}  // namespace kalmor
