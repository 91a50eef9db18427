/*
 * Gates the platform's Launch: every byte must be in the permitted set, then the parsed scheme
 * must be http or https.
 */
#include "mods/install/topics/SystemBrowser.h"

#include <optional>

#include "runtime/WebAddress.h"

namespace qw {

namespace {

bool IsAddressCharacter(char c) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
    // and miss this range.
    if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("%-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

}  // namespace

bool SystemBrowser::Opens(std::string_view url) {
    for (const char c : url) {
        if (!IsAddressCharacter(c)) {
            return false;
        }
    }
    const std::optional<WebAddress> address = WebAddress::Parse(url);
    return address && (address->Scheme() == "https" || address->Scheme() == "http");
}

void SystemBrowser::Open(const std::string& url) {
    if (!Opens(url)) {
        throw OpenFailure("only absolute http and https addresses are opened");
    }
    Launch(url);
}

}  // namespace qw
