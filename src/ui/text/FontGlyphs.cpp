#include "ui/text/FontGlyphs.h"

#include <utility>

namespace qw {

FontGlyphs::FontGlyphs(std::string name, int32_t size, bool bold, bool cells)
    : name_(std::move(name)), size_(size), bold_(bold), cells_(cells) {}

int32_t FontGlyphs::Lookup(int32_t point) {
    if (point < 0 || point >= kDirect) {
        auto found = widths_.find(point);
        if (found != widths_.end()) {
            return found->second;
        }
    }
    missing_.insert(point);
    return size_;
}

void FontGlyphs::Learn(int32_t point, int32_t width) {
    if (point >= 0 && point < kDirect) {
        direct_[point] = width;
        direct_known_[point] = true;
    } else {
        widths_[point] = width;
    }
    missing_.erase(point);
}

}  // namespace qw
