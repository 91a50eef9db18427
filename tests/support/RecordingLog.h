#pragma once

#include <string>
#include <vector>

#include "bridge/IBridgeLog.h"

namespace qw::test {

// Keeps every line the bridge logs; a test that does not look at them uses it as a quiet log.
class RecordingLog : public IBridgeLog {
public:
    void Write(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

}  // namespace qw::test
