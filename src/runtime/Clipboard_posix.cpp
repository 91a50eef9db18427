#include "runtime/Clipboard.h"

#include "runtime/Log.h"

// There is no system clipboard to reach here: nothing is ever on it and nothing is taken.

namespace qw {

std::optional<std::string> Clipboard::GetText() {
    return std::nullopt;
}

bool Clipboard::SetText(void*, std::string_view) {
    return false;
}

void Clipboard::LogError(std::string_view what) {
    Log::Write("clipboard " + std::string(what) + ", Windows error 0");
}

}  // namespace qw
