#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace kalmor {

// One user command: what it is called, how it is shown, when it can run and what it does.
struct TCommand {
    QString name;  // the action's name, "actOpenProject"
    QString caption;
    QKeySequence key;
    std::function<bool()> enabled;  // none: always
    std::function<bool()> visible;  // none: always
    std::function<void()> handler;
    // A key that acts only while this widget (or a child) has the focus, for keys that mean
    // different things in different places.
    QWidget* keyScope = nullptr;
    // A menu of the layouts the command joins at its end when no layout names it: the place of
    // a feature's command the frame's layouts do not know.
    QString menu = {};
};

// One menu of the layout: its items are names of commands, of other menus of the layout
// (sub-menus), of menus or widgets registered by code, or "-" for a separator.
struct TMenuLayout {
    const char* name;
    const char* caption;
    std::vector<const char*> items;
};

// The window's commands. Menus, tool bars and pop-up menus are built from layouts of names, so a
// command appears wherever the layouts name it once it is registered, and nowhere before.
// Enabled and visible states are recomputed together, once per burst of state changes.
class TCommandTable : public QObject {
    Q_OBJECT
public:
    explicit TCommandTable(QWidget* window);

    // The command's action, owned by the window; the handler runs inside RunCommand.
    QAction* Register(const TCommand& command);
    // Null when nothing of that name is registered.
    QAction* Action(const QString& name) const;
    bool Has(const QString& name) const { return Action(name) != nullptr; }
    // Runs a command as its action would (when it is enabled).
    void Trigger(const QString& name);

    // Menus and widgets that layouts may name besides commands.
    void RegisterMenu(const QString& name, QMenu* menu);
    void RegisterWidget(const QString& name, QWidget* widget);
    // Shows the menu only while the predicate holds (on top of having anything to show).
    void SetMenuVisibleWhen(const QString& name, std::function<bool()> visible);

    // Builds a menu from the layout of that name among layouts; a menu with nothing in it is
    // hidden. The menu is owned by parent.
    QMenu* BuildMenu(const std::vector<TMenuLayout>& layouts, const QString& name, QWidget* parent);
    void FillToolBar(QToolBar* bar, const QStringList& items);
    // The same as flat buttons in row's layout, for a row that wraps rather than hides what does
    // not fit (separators are left out).
    void FillButtonRow(QWidget* row, const QStringList& items);
    // The menu made from a layout, or registered by code; null if none.
    QMenu* Menu(const QString& name) const;

    // Asks for a recomputation of the states; many requests before the program is idle again
    // make one.
    void RequestUpdate();
    // The recomputation itself (the idle timer's tick).
    void UpdateNow();
    int UpdateCount() const { return updateCount_; }
    // Every registered command's name, and the command itself.
    QStringList Names() const;
    const TCommand* Find(const QString& name) const;
    // Whether a layout may name it: a command, a menu or a widget registered by code.
    bool Knows(const QString& name) const;
    // Runs after the states are recomputed, for what the window refreshes at the same time.
    std::function<void()> OnUpdate;

private:
    struct TEntry {
        TCommand command;
        QAction* action;
    };

    void Add(QMenu* menu, const std::vector<TMenuLayout>& layouts, const QString& item);

    QWidget* window_;
    std::map<QString, TEntry> commands_;
    std::map<QString, QMenu*> menus_;
    std::map<QString, QWidget*> widgets_;
    std::map<QString, std::function<bool()>> menuVisible_;
    QStringList built_;  // menus made from layouts, children before their parents
    QTimer idle_;
    int updateCount_ = 0;
};

}  // namespace kalmor
