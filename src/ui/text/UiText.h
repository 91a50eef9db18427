#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "ui/text/FontGlyphs.h"
#include "ui/text/TextLayout.h"
#include "ui/text/TextSpan.h"

namespace qw {

class BridgeContext;
class UiHost;

// The fonts of one bridge context. The library draws nothing, so the scripts
// teach it: each font gets an integer key, and the scripts report the width
// of each code point as they learn it from the game's bitmap font. A point of
// unknown width is measured as the font's size and asked for on the next
// drain through "ui.glyphs.wanted".
// Script thread only.
class UiText {
public:
    static constexpr std::string_view GlyphsTopic = "ui.glyphs";
    static constexpr std::string_view CutTopic = "ui.text.cut";
    static constexpr std::string_view WrapTopic = "ui.text.wrap";
    static constexpr std::string_view SpansTopic = "ui.text.spans";
    static constexpr std::string_view LogTopic = "ui.text.log";
    static constexpr std::string_view RunsTopic = "ui.text.runs";
    static constexpr std::string_view WantedTopic = "ui.glyphs.wanted";
    // The cells font every context starts with: each code point is 1 wide.
    static constexpr int32_t CellsKey = 0;
    // The most fonts a context holds, the cells font among them: a key made
    // every frame would otherwise grow the game without end.
    static constexpr std::size_t MaxFonts = 4096;

    // Makes the fonts of the host's context: adds the frame step that asks
    // for missing glyphs, then registers the text topics. The context keeps
    // the result for as long as it lives. A null host is refused
    // (std::invalid_argument).
    static std::shared_ptr<UiText> Make(UiHost* host);
    UiText(const UiText&) = delete;
    UiText& operator=(const UiText&) = delete;

    // The font of a key; an unknown key is refused with
    // "No font has the key {key}." (BridgeRequestException).
    FontGlyphs& Font(int32_t key);
    // The font of a key, or null.
    FontGlyphs* Find(int32_t key);
    // Grows with every font defined with a name and every width learned, so a
    // layout can tell that text must be measured again.
    int64_t WidthsLearned() const { return widths_learned_; }

    // The frame step: posts "ui.glyphs.wanted" for each font, in the order
    // fonts were first added, whose missing points are not empty.
    void PostMissing(BridgeContext& context);

    // "ui.glyphs": defines a font when the request names one, then teaches
    // the key's font the request's widths. A new key past MaxFonts is
    // refused with "A context holds at most 4096 fonts.", the fonts unchanged.
    void Define(const RubyRef& request);
    // The font of element 0 of a request, having learned the widths at
    // element `widthsAt` when the request reaches it.
    FontGlyphs& Learned(const RubyArray& args, std::size_t widthsAt);
    // Learns a Hash of code point => width; nil learns nothing.
    void Learn(FontGlyphs& glyphs, const RubyRef& widths);

    // [[start, length], ...]
    static RubyRef SpansValue(std::span<const TextSpan> spans);
    // Rows of lines of segments, each segment [x, part, text, width].
    static RubyRef LogValue(const std::vector<TextLayout::RowLines>& rows);

private:
    explicit UiText(UiHost* host);
    static void Register(const std::shared_ptr<UiText>& text);

    RubyRef Cut(const RubyRef& request);
    RubyRef Wrap(const RubyRef& request);
    RubyRef Spans(const RubyRef& request);
    RubyRef Log(const RubyRef& request);
    RubyRef Runs(const RubyRef& request);

    UiHost* host_;
    // In the order keys were first added; a font defined again keeps its
    // place and its object, so a FontGlyphs& handed out stays valid.
    std::vector<std::pair<int32_t, std::unique_ptr<FontGlyphs>>> fonts_;
    std::unordered_map<int32_t, std::size_t> places_;
    int64_t widths_learned_ = 0;
    // Kept for every "ui.text.wrap".
    TextLayout::WrapBuffer wrap_;
    std::string text_;
};

}  // namespace qw
