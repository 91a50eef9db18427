#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qw {

// HTTPS set-up on Android: loads the crypto library the scripts name and points SSL_CERT_DIR at the
// system's certificate folder when nothing set it.
// Script thread (the Android start).
class AndroidTls {
public:
    static constexpr const char* CertificateFolderVariable = "SSL_CERT_DIR";
    // In order of preference.
    static const std::vector<std::string>& CertificateFolders();

    // Loads the native library at `stand_in` (a failure to load throws std::runtime_error, an empty path
    // std::invalid_argument) and settles SSL_CERT_DIR; answers one sentence for the log.
    static std::string Ready(const std::string& stand_in);
    // The same, choosing among `folders` instead of CertificateFolders().
    static std::string Ready(const std::string& stand_in, const std::vector<std::string>& folders);

    // True when `folder` exists and holds at least one file directly in it; false when it cannot be listed.
    static bool HoldsFiles(const std::string& folder);

    static std::optional<std::string> GetEnv(const std::string& name);
    // Answers 0 on success, as setenv does.
    static int SetEnv(const std::string& name, const std::string& value, bool overwrite);

private:
    static void Load(const std::string& path);
};

}  // namespace qw
