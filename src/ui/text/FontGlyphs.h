#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qw {

// One font the scripts draw with: the widths they taught for its code points,
// and the points measured without a known width since they were last asked for.
// Script thread only.
class FontGlyphs {
public:
    FontGlyphs(std::string name, int32_t size, bool bold, bool cells);

    const std::string& Name() const { return name_; }
    // The width of any code point whose width is not known.
    int32_t Size() const { return size_; }
    bool Bold() const { return bold_; }
    // A cells font: every code point is 1 wide and nothing is ever missing.
    bool Cells() const { return cells_; }

    // The width of one code point; an unknown one is remembered as missing
    // and measured as Size.
    int32_t Width(int32_t point) {
        if (cells_) {
            return 1;
        }
        if (point >= 0 && point < kDirect && direct_known_[point]) {
            return direct_[point];
        }
        return Lookup(point);
    }

    // The sum of Width over the code points of a UTF-8 text (ill-formed bytes are U+FFFD).
    int64_t Width(std::string_view text);

    // Stores the width of a point (replacing an earlier one); the point is
    // no longer missing.
    void Learn(int32_t point, int32_t width);
    void ClearMissing() { missing_.clear(); }
    // Code points measured without a known width, ascending.
    const std::set<int32_t>& Missing() const { return missing_; }

private:
    // Latin text is measured on every frame: its widths sit in a flat table.
    static constexpr int32_t kDirect = 256;

    int32_t Lookup(int32_t point);

    std::string name_;
    int32_t size_;
    bool bold_;
    bool cells_;
    int32_t direct_[kDirect] = {};
    bool direct_known_[kDirect] = {};
    std::unordered_map<int32_t, int32_t> widths_;
    std::set<int32_t> missing_;
};

}  // namespace qw
