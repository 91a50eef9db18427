#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qw {

// Starts the game program again, handing the new game an action text in QUILLWORK_AFTER_RESTART for its
// scripts to read at their next start. The running game goes on; ending it is the scripts' business
// once the start succeeded. This process's own environment is never changed (worker threads read it):
// the new program gets an environment of its own, made from this process's variables with the action
// set or left out. The Android player cannot start the game again, so there the start always fails.
// Script thread only (it keeps no state).
class GameRestart {
public:
    static constexpr const char* ActionVariable = "QUILLWORK_AFTER_RESTART";
    // The longest action name and value, in UTF-16 code units.
    static constexpr std::size_t MaxActionName = 64;
    static constexpr std::size_t MaxActionValue = 1024;
    static constexpr std::string_view NotHere = "the game cannot be started again on this platform";

    // A start the platform refused, or does not offer; the message is the platform's sentence.
    class StartFailure : public std::runtime_error {
    public:
        explicit StartFailure(const std::string& message) : std::runtime_error(message) {}
    };

    // The refusal of a restart asked with action `name` and `value` (none: not given), or none; `action`
    // gets the text for the new game ("name" or "name:value") or none for a restart without an action.
    static std::optional<std::string> ActionText(const std::optional<std::string>& name,
                                                 const std::optional<std::string>& value,
                                                 std::optional<std::string>& action);

    // Whether `name` is an action name: 1 to 64 characters, the first a-z or 0-9, the others those
    // or "-", "." and "_".
    static bool IsActionName(std::string_view name);

    // The running program when the platform tells it, else Game.exe in `game_folder`.
    static std::string GameExeOf(const std::string& game_folder);

    // The command-line options of the new game: always none.
    static std::string LiveOptions() { return {}; }

    // Starts `game_exe` with `options` in its own folder, its environment holding `action` (none: the
    // variable left out), and logs the outcome. True when the program started.
    static bool StartAgain(const std::string& game_exe, const std::string& options,
                           const std::optional<std::string>& action);

private:
    // The platform's start: the new process's id when the platform gives one. Fails with StartFailure.
    static std::optional<std::uint32_t> Launch(const std::string& game_exe, const std::string& options,
                                               const std::optional<std::string>& action);
};

}  // namespace qw
