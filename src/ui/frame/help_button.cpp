#include "ui/frame/help_button.h"

#include <QPushButton>
#include <QShortcut>

#include "ui/frame/application.h"
#include "ui/frame/help_window.h"

namespace kalmor {
namespace {

struct TProgramHelp {
    void (*show)(void*, int) = nullptr;
    void* context = nullptr;
} programHelp;

}  // namespace

void SetProgramHelp(void (*show)(void* context, int topic), void* context) {
    programHelp = {show, context};
}

void ShowHelpFrom(QWidget& window, int topic) {
    QWidget* top = window.window();
    // The program's help window would sit behind a modal window, out of reach until it closes.
    if (top->isModal() || programHelp.show == nullptr) {
        auto* help = top->findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
        if (help == nullptr) help = new THelpWindow(top);
        help->ShowTopic(topic);
        return;
    }
    programHelp.show(programHelp.context, topic);
}

QPushButton* AddHelpButton(QWidget& window, int topic) {
    auto* button = new QPushButton(QStringLiteral("&Help"), &window);
    button->setObjectName(QStringLiteral("btnHelp"));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, &window,
                     [&window, topic] { RunCommand([&] { ShowHelpFrom(window, topic); }); });
    // A page inside the main window leaves F1 to the main window's own help.
    if (!window.isWindow()) return button;
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, &window,
                     [&window, topic] { RunCommand([&] { ShowHelpFrom(window, topic); }); });
    return button;
}

}  // namespace kalmor
