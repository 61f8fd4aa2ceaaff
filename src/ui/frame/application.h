#pragma once

#include <functional>

#include <QApplication>

namespace kalmor {

// The desktop program's application object: the last line of defence for an error that escaped
// from the handling of an event (a timer, a socket, a slot). It is shown like any other error,
// and the program goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs handler and shows an error it raises in an error box instead of passing it on; whether it
// ended without one. Every command runs through it.
bool RunCommand(const std::function<void()>& handler);

}  // namespace kalmor
