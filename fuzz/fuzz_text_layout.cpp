// Text measuring, wrapping and escape codes over any bytes and any widths a
// script may send: nothing may crash, and spans always cover the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "options/TextMatch.h"
#include "ui/text/CodePoints.h"
#include "ui/text/Escapes.h"
#include "ui/text/FontGlyphs.h"
#include "ui/text/TextLayout.h"

namespace {

// Takes up to four bytes off the front and moves data and size past them, so successive calls read
// successive fields. When fewer remain, the missing bytes stay zero and exhausted input gives 0.
int32_t Take32(const uint8_t*& data, std::size_t& size) {
    uint32_t value = 0;
    const std::size_t n = size < 4 ? size : 4;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const int32_t width = Take32(data, size);
    const int32_t glyph = Take32(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    qw::FontGlyphs cells("cells", 1, false, true);
    // The size comes straight from the input, so it may be zero or negative.
    qw::FontGlyphs font("Font", glyph, false, false);
    // Teach some widths, extreme ones among them, from the text itself.
    for (std::size_t i = 0; i + 1 < text.size() && i < 64; i += 2) {
        // Each pair of bytes is a character and its width in sixteenths of glyph: glyph 32 and
        // byte 8 give 16. The product needs 64 bits, as glyph times 255 can overflow 32.
        const int64_t scaled = int64_t{glyph} * static_cast<unsigned char>(text[i + 1]) / 16;
        font.Learn(static_cast<unsigned char>(text[i]), static_cast<int32_t>(scaled % (int64_t{1} << 32)));
    }
    for (qw::FontGlyphs* glyphs : {&cells, &font}) {
        qw::TextLayout::Wrap(*glyphs, text, width);
        qw::TextLayout::Cut(*glyphs, text, width, text.substr(0, text.size() / 3));
        const auto points = qw::CodePoints::Of(text);
        const auto spans = qw::TextLayout::Spans(*glyphs, points, width);
        // Spans count code points, not bytes, and must join without gap or overlap: after a span
        // at 0 of length 3, the next starts at 3. An empty span passes.
        int32_t next = 0;
        for (const qw::TextSpan& span : spans) {
            if (span.Start != next || span.Length < 0) {
                std::abort();
            }
            next += span.Length;
        }
        if (next != static_cast<int32_t>(points.size())) {
            std::abort();
        }
        // Here width serves as an arbitrary position, possibly negative or past the end.
        qw::TextLayout::SpanOf(spans, width);
        // Halving by bytes may split a character, so both cells can hold malformed UTF-8.
        const std::size_t half = text.size() / 2;
        qw::TextLayout::Rows(*glyphs, {{std::string(text.substr(0, half)), std::string(text.substr(half))}},
                             width);
        qw::Escapes::Lines(*glyphs, text, width);
        qw::Escapes::Lines(*glyphs, text, std::nullopt);
    }
    const std::size_t cut = text.size() / 4;
    qw::TextMatch::Places(text.substr(cut), text.substr(0, cut));
    return 0;
}
