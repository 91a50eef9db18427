/*
 * Gives the width of a code point or text, from a flat table for low points and a map for the
 * rest. Width asks these stores first, Lookup notes a point that neither knows, and Learn fills a
 * store and ends the note.
 */
#include "ui/text/FontGlyphs.h"

#include <utility>

#include "runtime/TextHelpers.h"

namespace qw {

FontGlyphs::FontGlyphs(std::string name, int32_t size, bool bold, bool cells)
    : name_(std::move(name)), size_(size), bold_(bold), cells_(cells) {}

int32_t FontGlyphs::Lookup(int32_t point) {
    // A low point comes here from Width only when the table lacks it, so the map is searched just
    // for the others.
    if (point < 0 || point >= kDirect) {
        auto found = widths_.find(point);
        if (found != widths_.end()) {
            return found->second;
        }
    }
    missing_.insert(point);
    return size_;
}

int64_t FontGlyphs::Width(std::string_view text) {
    int64_t sum = 0;
    std::size_t at = 0;
    // `at` moves on through copies, so that it can stay in a register.
    if (cells_) {
        while (at < text.size()) {
            std::size_t next = at;
            TextHelpers::NextCodePoint(text, next);
            at = next;
            ++sum;
        }
        return sum;
    }
    // Known ASCII widths straight from the table; everything else through Width.
    while (at < text.size()) {
        // In UTF-8 a byte below 0x80 is a whole code point, so it can index the table without
        // decoding.
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80 && direct_known_[byte]) {
            sum += direct_[byte];
            ++at;
        } else {
            std::size_t next = at;
            sum += Width(static_cast<int32_t>(TextHelpers::NextCodePoint(text, next)));
            at = next;
        }
    }
    return sum;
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
