#pragma once

#include <QString>

namespace kalmor {

// The system's pseudo-terminals, behind one small seam. Only Linux has them here; elsewhere
// PtyOpen reports them as unsupported.
struct TPtyHandles {
    int master = -1;  // ours: non-blocking
    int slave = -1;   // kept open by us, so that clients may come and go
    QString path;     // what a client opens
};

// Opens a pseudo-terminal with its slave side in raw mode; throws ESimError when it cannot.
TPtyHandles PtyOpen();
// PtyOpen where the system has none: always throws ESimError. Built on every system, so the
// refusal is tested here too and not only where it happens.
[[noreturn]] TPtyHandles PtyOpenUnsupported();
void PtyClose(TPtyHandles& handles);

// Non-blocking transfers on the master side: the byte count, 0 when nothing can move now, -1 on
// a lasting fault.
long PtyRead(int fd, char* buffer, long size);
long PtyWrite(int fd, const char* bytes, long size);

}  // namespace kalmor
