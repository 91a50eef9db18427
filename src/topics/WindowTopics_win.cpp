/*
 * Makes the process's game window and passes the keep-running switch to it.
 */
#include "host/windows/GameWindow.h"
#include "topics/WindowTopics.h"

namespace qw {

void WindowTopics::PrepareWindow() {
    GameWindow::Process();
}

bool WindowTopics::SetKeepRunning(bool on) {
    return GameWindow::KeepRunning(on);
}

}  // namespace qw
