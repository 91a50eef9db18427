/*
 * Loads the named library first, then settles SSL_CERT_DIR: a value already there is kept,
 * otherwise the first folder in the list that holds a file is used. A missing library path or a
 * failed load is thrown to the caller. Trouble with the certificates is only told in the returned
 * sentence, so the start can go on without HTTPS.
 */
#include "runtime/AndroidTls.h"

#include <stdexcept>
#include <system_error>

#include "runtime/Files.h"

namespace qw {

const std::vector<std::string>& AndroidTls::CertificateFolders() {
    // Allocated once and not freed, so the reference stays good while other statics are destroyed
    // at exit.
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
    // A variable that is set but empty also counts as set, as GetEnv answers none only when it
    // does not exist.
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
    // Files::List throws for a folder that is missing or refused; here that means no files, so
    // Ready goes on to the next folder.
    try {
        for (const Files::Entry& entry : Files::List(folder)) {
            if (entry.kind == Files::Kind::File) {
                return true;
            }
        }
    } catch (const std::system_error&) {
    }
    return false;
}

}  // namespace qw
