/*
 * Starts the desktop program and hands RunDesktop's result back as the process exit status.
 */
#include "ui/frame/desktop.h"

int main(int argc, char** argv) {
    return kalmor::RunDesktop(argc, argv);
}
