/*
 * Wraps the Linux pseudo-terminal calls as PtyOpen, PtyClose, PtyRead and PtyWrite. On other
 * systems, opening throws and reading and writing report failure. Reads and writes have three
 * outcomes: a positive byte count, 0 for "try again later", or -1 for end or failure.
 */
#include "sim/pty_platform.h"

#include "sim/sim_error.h"

#if defined(__linux__)
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace kalmor {

TPtyHandles PtyOpenUnsupported() {
    throw ESimError("Pseudo-terminals are not supported on this system");
}

#if defined(__linux__)

namespace {

[[noreturn]] void Fail(const char* what) {
    // errno is read when the message is built, so a caller that closes descriptors first must
    // restore errno before calling this.
    throw ESimError(std::string("Cannot open a pseudo-terminal: ") + what + ": " +
                    std::strerror(errno));
}

}  // namespace

TPtyHandles PtyOpen() {
    TPtyHandles handles;
    // No name buffer, terminal settings or window size are passed, so the defaults apply.
    if (openpty(&handles.master, &handles.slave, nullptr, nullptr, nullptr) != 0) Fail("openpty");
    termios settings{};
    // Raw mode on the slave passes bytes through without echo or line editing. The comma operator
    // runs cfmakeraw and tcsetattr only when tcgetattr succeeded.
    const bool raw = tcgetattr(handles.slave, &settings) == 0 &&
                     (cfmakeraw(&settings), tcsetattr(handles.slave, TCSANOW, &settings) == 0);
    const int flags = fcntl(handles.master, F_GETFL);
    // A non-blocking master lets the endpoint's read and write loops return instead of stalling
    // the event loop.
    const bool nonBlocking = flags >= 0 && fcntl(handles.master, F_SETFL, flags | O_NONBLOCK) == 0;
    const char* name = ttyname(handles.slave);
    if (!raw || !nonBlocking || !name) {
        // errno is saved around PtyClose, because its close calls may change it before Fail
        // reports it.
        const int saved = errno;
        PtyClose(handles);
        errno = saved;
        // The message names the first step that failed, in the order raw mode, non-blocking mode,
        // ttyname.
        Fail(!raw ? "raw mode" : !nonBlocking ? "non-blocking mode" : "ttyname");
    }
    handles.path = QString::fromLocal8Bit(name);
    return handles;
}

void PtyClose(TPtyHandles& handles) {
    // Only descriptors that are set (not negative) are closed, and the handles are then reset to
    // their defaults.
    if (handles.slave >= 0) ::close(handles.slave);
    if (handles.master >= 0) ::close(handles.master);
    handles = {};
}

long PtyRead(int fd, char* buffer, long size) {
    const ssize_t count = ::read(fd, buffer, static_cast<size_t>(size));
    // A read of 0 bytes (end of file) becomes -1, so that 0 can mean only "nothing available right
    // now".
    if (count >= 0) return count == 0 ? -1 : static_cast<long>(count);
    // An interrupted call is treated like a call that would block, so the caller simply tries
    // again later.
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

long PtyWrite(int fd, const char* bytes, long size) {
    const ssize_t count = ::write(fd, bytes, static_cast<size_t>(size));
    if (count >= 0) return static_cast<long>(count);
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

#else

TPtyHandles PtyOpen() {
    return PtyOpenUnsupported();
}

void PtyClose(TPtyHandles& handles) {
    // Without pseudo-terminals there is nothing to close; the handles are only reset.
    handles = {};
}

long PtyRead(int, char*, long) {
    return -1;
}

long PtyWrite(int, const char*, long) {
    return -1;
}

#endif

}  // namespace kalmor
