/*
 * Exceptions that escape the delivery of an event, or a command run through RunCommand, are caught
 * here and shown in an error box, and the program keeps running. Both report such a failure by
 * returning false.
 */
#include "ui/frame/application.h"

#include <exception>

#include "ui/frame/message_service.h"

namespace kalmor {

namespace {

void ShowUncaught(const char* what) {
    ShowError(QString::fromUtf8(what));
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowUncaught(e.what());
    } catch (...) {
        ShowUncaught("Unknown error");
    }
    // Reached only after a catch, so the event counts as not handled.
    return false;
}

bool RunCommand(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        ShowUncaught(e.what());
    } catch (...) {
        ShowUncaught("Unknown error");
    }
    return false;
}

}  // namespace kalmor
