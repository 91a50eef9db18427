#pragma once

#include <string>

namespace qw {

// Where the bridge host and its contexts write their log lines. The library's
// one sink passes each line on to the day log; tests record them.
// Written on the script thread.
class IBridgeLog {
public:
    virtual ~IBridgeLog() = default;

    // Takes one line of text (no line ending); it may contain line feeds when a
    // failure's description follows the line.
    virtual void Write(const std::string& line) = 0;
};

}  // namespace qw
