#include "runtime/Log.h"
#include "topics/WindowTopics.h"

// Outside Windows and Wine there is no game window to hook: the game runs as its player lets it.

namespace qw {

void WindowTopics::PrepareWindow() {}

bool WindowTopics::SetKeepRunning(bool) {
    Log::Write("game window: the game cannot keep running in the background, its window is not hooked");
    return false;
}

}  // namespace qw
