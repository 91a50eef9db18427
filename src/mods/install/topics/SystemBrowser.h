#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qw {

// Opens a web address with the system's handler for it, without waiting for what it starts: on Windows a
// shell start of the address; on POSIX "xdg-open" where it is on PATH, else Android's "am start" with a
// view intent, the address always one argument of its own and the child reaped on a thread of its own.
// Only absolute http and https addresses are started, so an address from the website never names a
// program or a file. Script thread only.
class SystemBrowser {
public:
    static constexpr const char* Opener = "xdg-open";
    static constexpr const char* ThreadName = "mods page";

    // An address the system did not open; the message says why.
    class OpenFailure : public std::runtime_error {
    public:
        explicit OpenFailure(const std::string& message) : std::runtime_error(message) {}
    };

    // Starts the system's handler for `url`. Fails with OpenFailure when `url` is no absolute http or
    // https address or the system could not start its handler.
    static void Open(const std::string& url);

    // Whether `url` is an absolute http or https address written only with the characters an address
    // may hold (ASCII letters and digits, "%", -._~:/?#[]@!$&'()*+,;= and non-ASCII letters): no blank,
    // quotation mark, backslash or control character that a handler's command line could misread.
    static bool Opens(std::string_view url);

private:
    // The platform's start of `url`. Fails with OpenFailure.
    static void Launch(const std::string& url);
};

}  // namespace qw
