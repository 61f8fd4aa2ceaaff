/*
 * Defers the subclass's Execute to the event loop after the first show. Keeps an application wait
 * cursor only while the task runs and the window is visible and active. cursorSet_ records whether
 * this window pushed an override cursor, so every push is matched by exactly one restore.
 */
#include "ui/transfer/task_dialog.h"

#include <QApplication>
#include <QEvent>

#include "ui/frame/application.h"

namespace kalmor {

TTaskDialog::TTaskDialog(QWidget* parent) : QDialog(parent) {}

TTaskDialog::~TTaskDialog() {
    // However the window ends, the user must not be left with a wait cursor.
    if (cursorSet_) QApplication::restoreOverrideCursor();
}

void TTaskDialog::SetRunning(bool running) {
    running_ = running;
    UpdateCursor();
}

void TTaskDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (executed_) return;
    executed_ = true;
    // Queued so showEvent returns and the window paints before Execute runs; executed_ keeps a
    // later show from running it again.
    QMetaObject::invokeMethod(this, &TTaskDialog::RunExecute, Qt::QueuedConnection);
}

void TTaskDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) UpdateCursor();
}

void TTaskDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    UpdateCursor();
}

void TTaskDialog::RunExecute() {
    RunCommand([this] { Execute(); });
}

void TTaskDialog::UpdateCursor() {
    const bool wanted = running_ && isVisible() && isActiveWindow();
    if (wanted == cursorSet_) return;
    cursorSet_ = wanted;
    if (wanted)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace kalmor
