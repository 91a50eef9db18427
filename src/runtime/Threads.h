#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qw {

// Starts the library's named background threads. Nothing joins them: a thread ends when its work ends and
// never keeps the process alive. Nothing that escapes a thread's work ends the game.
class Threads {
public:
    static constexpr std::size_t StackBytes = 524288;
    // Linux keeps at most 15 bytes of a thread's name; the log keeps the whole name.
    static constexpr std::size_t KernelNameBytes = 15;

    // Starts a thread running Run(name, work) with a stack of StackBytes. A failure to start throws
    // std::system_error.
    static void Start(const std::string& name, std::function<void()> work);

    // Start, answering true; a failure to start is logged and answers false.
    static bool TryStart(const std::string& name, std::function<void()> work);

    // Runs `work`; a failure escaping it is logged and the thread ends normally.
    static void Run(const std::string& name, const std::function<void()>& work);

    // `name` cut to at most KernelNameBytes bytes without splitting a UTF-8 character.
    static std::string KernelName(std::string_view name);

private:
    // Names the calling thread for debuggers and the system's tools.
    static void NameCurrent(const std::string& name);
};

}  // namespace qw
