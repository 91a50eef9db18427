#include "runtime/AndroidTls.h"

#include <filesystem>
#include <stdexcept>

namespace qw {

const std::vector<std::string>& AndroidTls::CertificateFolders() {
    static const std::vector<std::string>& folders =
        *new std::vector<std::string>{"/apex/com.android.conscrypt/cacerts", "/system/etc/security/cacerts"};
    return folders;
}

std::string AndroidTls::Ready(const std::string& stand_in) {
    return Ready(stand_in, CertificateFolders());
}

std::string AndroidTls::Ready(const std::string& stand_in, const std::vector<std::string>& folders) {
    // The system's loader takes an empty path for the program itself, which would pass for a loaded library.
    if (stand_in.empty()) {
        throw std::invalid_argument("No library to load was named.");
    }
    Load(stand_in);
    if (const std::optional<std::string> value = GetEnv(CertificateFolderVariable)) {
        return "loaded " + stand_in + "; SSL_CERT_DIR stays " + *value;
    }
    for (const std::string& folder : folders) {
        if (!HoldsFiles(folder)) {
            continue;
        }
        if (SetEnv(CertificateFolderVariable, folder, true) == 0) {
            return "loaded " + stand_in + "; SSL_CERT_DIR is " + folder;
        }
        return "loaded " + stand_in + "; SSL_CERT_DIR could not be set to " + folder + ", so HTTPS fails";
    }
    std::string joined;
    for (const std::string& folder : folders) {
        joined += (joined.empty() ? "" : ", ") + folder;
    }
    return "loaded " + stand_in + "; none of " + joined + " holds certificates, so HTTPS fails";
}

bool AndroidTls::HoldsFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(std::u8string(folder.begin(), folder.end()));
    fs::directory_iterator it(path, error);
    if (error) {
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return false;
        }
        std::error_code kind_error;
        if (it->is_regular_file(kind_error)) {
            return true;
        }
    }
    return false;
}

}  // namespace qw
