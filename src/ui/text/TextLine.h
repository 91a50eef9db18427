#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ui/text/TextRun.h"

namespace qw {

// One line of escape-coded text: its width (the sum of its pieces' widths)
// and its runs in order of x.
// A value: made on one thread, only read once another thread can see it.
struct TextLine {
    int64_t Width = 0;
    std::vector<TextRun> Runs;

    bool operator==(const TextLine&) const = default;

    std::string ToString() const {
        std::string text = "TextLine { Width = " + std::to_string(Width) + ", Runs = [";
        for (std::size_t i = 0; i < Runs.size(); ++i) {
            text += (i ? ", " : "") + Runs[i].ToString();
        }
        return text + "] }";
    }
};

inline std::ostream& operator<<(std::ostream& out, const TextLine& line) {
    return out << line.ToString();
}

}  // namespace qw
