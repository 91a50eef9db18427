#pragma once

#include <string>

// The game driver's mods session (ModsSession.cpp), which runs in a driver process of its own: main
// asks it for the game folder's name, then lets it seed the folder and start the test website
// before the library starts.
namespace driver {

// Reads the session's fixtures in `folder` (written by fixtures/make_mods_session.rb) and answers
// the game folder's own name; throws std::runtime_error when they cannot be read.
std::wstring OpenModsSession(const std::wstring& folder);
// Puts the seeded files into the game folder and starts the website, which HRG_MODS_SITE names.
void PrepareModsSession(const std::wstring& game_folder);

}  // namespace driver
