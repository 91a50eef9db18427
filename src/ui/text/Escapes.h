#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "ui/text/FontGlyphs.h"
#include "ui/text/TextColor.h"
#include "ui/text/TextLine.h"

namespace qw {

// Message escape codes: ESC (27) followed by a code such as a colour change
// ("C") or an icon ("I"). Turns such a text into lines of coloured runs and
// icons, measured with a font and optionally wrapped to a width.
// Script thread only.
class Escapes {
public:
    static constexpr int32_t EscapePoint = 27;
    static constexpr int32_t NewLinePoint = 10;
    static constexpr int32_t NoBreakSpace = 160;
    static constexpr std::string_view ColorCode = "C";
    static constexpr std::string_view IconCode = "I";
    // Pixels of an icon, whatever the font.
    static constexpr int32_t IconWidth = 24;
    // Codes of one sign each, taking no parameter.
    static constexpr std::string_view SignCodes = "$.|^!><{}\\";

    // The lines of a text, one or more per paragraph: wrapped to `width` when
    // one is given, else one line per paragraph.
    static std::vector<TextLine> Lines(FontGlyphs& glyphs, std::string_view text,
                                       std::optional<int32_t> width);
    // The Ruby form: one Hash per line, {"width" => Integer, "runs" => [...]},
    // each run {"x" => Integer, "icon" => Integer} or {"x" => Integer,
    // "text" => String} with "color" => Integer or String for a coloured run.
    static RubyRef Value(const std::vector<TextLine>& lines);

private:
    // One shown thing: a code point of the text, or an icon (point 0).
    // Colours are indices into the call's colour list; -1 is no colour.
    struct Piece {
        int32_t Point = 0;
        std::optional<int32_t> Icon;
        int32_t Color = -1;
        int32_t Width = 0;

        bool IsSpace() const {
            return !Icon && (Point == 32 || (Point >= 9 && Point <= 13) || Point == NoBreakSpace);
        }
    };

    // A code read after an ESC: its upper-cased name (empty for none), its
    // parameter, and the position after what it consumed.
    struct Code {
        std::string Name;
        std::optional<std::string> Parameter;
        std::size_t Next = 0;
    };

    // The working state of one Lines call.
    struct Work {
        FontGlyphs& glyphs;
        std::vector<TextColor> colors;
        std::vector<TextLine> lines;
        std::vector<Piece> line;
    };

    static std::vector<std::vector<Piece>> Paragraphs(Work& work, std::span<const int32_t> points);
    static Code CodeAt(std::span<const int32_t> points, std::size_t at);
    static TextColor ColorOf(const std::optional<std::string>& parameter);
    static std::optional<int32_t> NumberOf(const std::optional<std::string>& parameter);
    static void Break(Work& work, std::span<const Piece> pieces, std::optional<int32_t> width);
    static void Close(Work& work);
    static void Flush(std::vector<TextRun>& runs, std::string& text, int64_t x,
                      const std::optional<TextColor>& color);
    static bool IsAsciiLetter(int32_t point) {
        return (point >= 'A' && point <= 'Z') || (point >= 'a' && point <= 'z');
    }
    static bool IsDigit(int32_t point) { return point >= '0' && point <= '9'; }
};

}  // namespace qw
