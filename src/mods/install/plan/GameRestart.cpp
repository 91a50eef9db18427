/*
 * Checks a restart request, joins it into one text and launches the game program with it, logging
 * how the start went. StartAgain passes its action to Launch unchecked, so the checks of
 * ActionText have to come first. Launch is the platform's part; a start it refuses arrives as
 * StartFailure and ends here as a log line and false.
 */
#include "mods/install/plan/GameRestart.h"

#include <system_error>

#include "host/GameExe.h"
#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

bool IsLowerOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool GameRestart::IsActionName(std::string_view name) {
    // Every allowed character is ASCII, so bytes and UTF-16 code units count alike.
    if (name.empty() || name.size() > MaxActionName || !IsLowerOrDigit(name.front())) {
        return false;
    }
    for (const char c : name) {
        if (!IsLowerOrDigit(c) && c != '-' && c != '.' && c != '_') {
            return false;
        }
    }
    return true;
}

std::optional<std::string> GameRestart::ActionText(const std::optional<std::string>& name,
                                                   const std::optional<std::string>& value,
                                                   std::optional<std::string>& action) {
    // Cleared first, so a refusal never leaves an older action behind.
    action.reset();
    if (!name) {
        if (value) {
            return std::string("A value needs an action.");
        }
        return std::nullopt;
    }
    if (!IsActionName(*name)) {
        return *name + " is no action name.";
    }
    // A value of 1024 units still passes. A null inside it would end the variable's entry early in
    // the Windows environment block and turn the rest into an entry of its own.
    if (value && (TextHelpers::Utf16Length(*value) > MaxActionValue ||
                  value->find('\0') != std::string::npos)) {
        return "The value of " + *name + " is longer than " + std::to_string(MaxActionValue) +
               " letters or holds a null.";
    }
    // A name cannot hold ':', so the first one always ends it: "open" with "a:b" gives "open:a:b".
    // An empty value still adds the colon, "open:".
    action = value ? *name + ":" + *value : *name;
    return std::nullopt;
}

std::string GameRestart::GameExeOf(const std::string& game_folder) {
    if (std::optional<std::string> program = GameExe::ProgramPath()) {
        return *program;
    }
    return Files::Join(game_folder, "Game.exe");
}

bool GameRestart::StartAgain(const std::string& game_exe, const std::string& options,
                             const std::optional<std::string>& action) {
    bool exists = false;
    try {
        const std::optional<Files::Status> status = Files::StatusOf(game_exe);
        // A folder of that name counts as missing.
        exists = status && status->kind == Files::Kind::File;
    } catch (const std::system_error&) {
        // Something is there that cannot be looked at; let the start tell what is wrong with it.
        exists = true;
    }
    if (!exists) {
        Log::Write("restart failed: " + game_exe + " does not exist");
        return false;
    }
    std::optional<std::uint32_t> process;
    // Only StartFailure becomes false; other exceptions pass to the caller.
    try {
        process = Launch(game_exe, options, action);
    } catch (const StartFailure& failure) {
        Log::Write("restart failed: " + game_exe + " did not start: " + failure.what());
        return false;
    }
    std::string line = "started " + GameExe::NameOf(game_exe) + " again";
    if (process) {
        line += " as process " + std::to_string(*process);
    }
    if (!options.empty()) {
        line += " with " + options;
    }
    if (action) {
        line += " to run " + *action;
    }
    Log::Write(line);
    return true;
}

}  // namespace qw
