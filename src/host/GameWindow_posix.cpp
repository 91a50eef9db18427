#include "host/GameWindow.h"

#include "runtime/Log.h"

// Outside Windows and Wine there is no game window to hook, be in front or point into, no key
// state and no registry: the game runs as its player lets it.

namespace qw {

void GameWindow::Prepare() {}

bool GameWindow::Hook() {
    return false;
}

bool GameWindow::KeepRunning(bool) {
    Log::Write("game window: the game cannot keep running in the background, its window is not hooked");
    return false;
}

void GameWindow::NoteFailuresWith(FailureNote) {}

void* GameWindow::Find() {
    return nullptr;
}

bool GameWindow::InFront(void*) {
    return false;
}

std::optional<ClientPointer> GameWindow::PointerIn(void*) {
    return std::nullopt;
}

bool GameWindow::KeyDown(std::int32_t) {
    return false;
}

bool GameWindow::ButtonsSwapped() {
    return false;
}

std::optional<std::vector<std::uint8_t>> GameWindow::ReadButtonAssign() {
    return std::nullopt;
}

}  // namespace qw
