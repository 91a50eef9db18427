/*
 * Answers script requests to cut, wrap and measure text, using fonts that the scripts define and
 * teach. Register ties each topic to a handler; the layout handlers find the font through Learned,
 * which first takes in widths sent along, then call TextLayout or Escapes and turn the result into
 * Ruby values. Points measured without a known width gather in the font, and PostMissing asks the
 * scripts for them on a frame. The fonts and the wrap buffer are shared by all requests.
 */
#include "ui/text/UiText.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"
#include "ui/UiHost.h"
#include "ui/text/CodePoints.h"
#include "ui/text/Escapes.h"

namespace qw {

namespace {

// The keys of the glyph request and of "ui.glyphs", made once.
struct Keys {
    RubyRef key = RubyString::Utf8("key");
    RubyRef points = RubyString::Utf8("points");
    RubyRef name = RubyString::Utf8("name");
};

const Keys& TheKeys() {
    // The object is never deleted, so the keys stay usable even while other statics are destroyed
    // at exit.
    static const Keys& keys = *new Keys;
    return keys;
}

}  // namespace

std::shared_ptr<UiText> UiText::Make(UiHost* host) {
    if (host == nullptr) {
        throw std::invalid_argument("host: missing");
    }
    std::shared_ptr<UiText> text(new UiText(host));
    // Registration needs the finished shared pointer: each callback keeps a copy, so the object
    // lives as long as any of them does.
    Register(text);
    return text;
}

UiText::UiText(UiHost* host) : host_(host) {
    // The cells font takes index 0 from the start, so it is there without a definition and counts
    // towards MaxFonts.
    fonts_.emplace_back(CellsKey, std::make_unique<FontGlyphs>("cells", 1, false, true));
    places_.emplace(CellsKey, 0);
}

void UiText::Register(const std::shared_ptr<UiText>& text) {
    BridgeContext& context = text->host_->Context();
    context.EveryFrame([text](BridgeContext& c) { text->PostMissing(c); });
    context.Register(std::string(GlyphsTopic), [text](BridgeContext&, const RubyRef& request) {
        text->Define(request);
        return RubyRef();
    });
    context.Register(std::string(CutTopic),
                     [text](BridgeContext&, const RubyRef& request) { return text->Cut(request); });
    context.Register(std::string(WrapTopic),
                     [text](BridgeContext&, const RubyRef& request) { return text->Wrap(request); });
    context.Register(std::string(SpansTopic),
                     [text](BridgeContext&, const RubyRef& request) { return text->Spans(request); });
    context.Register(std::string(LogTopic),
                     [text](BridgeContext&, const RubyRef& request) { return text->Log(request); });
    context.Register(std::string(RunsTopic),
                     [text](BridgeContext&, const RubyRef& request) { return text->Runs(request); });
}

FontGlyphs* UiText::Find(int32_t key) {
    auto found = places_.find(key);
    // The map holds an index into fonts_, not a pointer. The fonts sit behind unique pointers, so
    // a FontGlyphs stays at its address when the list grows.
    return found == places_.end() ? nullptr : fonts_[found->second].second.get();
}

FontGlyphs& UiText::Font(int32_t key) {
    if (FontGlyphs* font = Find(key)) {
        return *font;
    }
    throw BridgeRequestException("No font has the key " + std::to_string(key) + ".");
}

void UiText::PostMissing(BridgeContext& context) {
    // Each font with missing points gets one event, holding its key and the points in ascending
    // order.
    for (auto& [key, font] : fonts_) {
        if (font->Missing().empty()) {
            continue;
        }
        auto points = RubyArray::Make(font->Missing().size());
        for (int32_t point : font->Missing()) {
            points->Add(point);
        }
        // Cleared once the points are copied, so a point is asked for again only if it is measured
        // again while still unknown.
        font->ClearMissing();
        auto payload = RubyHash::Make(2);
        payload->Add(TheKeys().key, key);
        payload->Add(TheKeys().points, std::move(points));
        context.Events().Post(std::string(WantedTopic), std::move(payload));
    }
}

void UiText::Define(const RubyRef& request) {
    const RubyHash& hash = request->AsHash();
    const int32_t key = hash["key"]->AsInt();
    // A request with a name defines or replaces the font; one without a name only adds widths to a
    // font that must already exist.
    if (hash.ContainsKey(TheKeys().name)) {
        // Everything is read before the font changes, so a refused request
        // leaves the old font in place.
        std::string name = hash["name"]->AsText();
        const int32_t size = hash["size"]->AsInt();
        const bool bold = hash["bold"]->AsBool();
        FontGlyphs defined(std::move(name), size, bold, false);
        if (FontGlyphs* font = Find(key)) {
            *font = std::move(defined);
        } else {
            // The limit applies to new keys only, so a font can be redefined even when the list is
            // full.
            if (fonts_.size() >= MaxFonts) {
                throw BridgeRequestException("A context holds at most " + std::to_string(MaxFonts) + " fonts.");
            }
            // The size before the insertion is the index the new font will get, so this must come
            // before the font is added.
            places_.emplace(key, fonts_.size());
            fonts_.emplace_back(key, std::make_unique<FontGlyphs>(std::move(defined)));
        }
        // A definition counts as a change by itself, since a new size alters the width of unknown
        // points even when no widths are sent.
        ++widths_learned_;
    }
    Learn(Font(key), hash["widths"]);
}

FontGlyphs& UiText::Learned(const RubyArray& args, std::size_t widthsAt) {
    // The first argument is the font's key, and widthsAt is the place of the optional widths. Cut
    // passes 4 because its tail comes before them; the other callers pass 3. They are learned
    // before the caller measures, so they already apply to this request.
    FontGlyphs& font = Font(args[0]->AsInt());
    if (args.Count() > widthsAt) {
        Learn(font, args[widthsAt]);
    }
    return font;
}

void UiText::Learn(FontGlyphs& glyphs, const RubyRef& widths) {
    if (widths->IsNil()) {
        return;
    }
    for (const auto& [point, width] : widths->AsHash()) {
        glyphs.Learn(point->AsInt(), width->AsInt());
        ++widths_learned_;
    }
}

RubyRef UiText::Cut(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    FontGlyphs& font = Learned(args, 4);
    const std::string text = args[2]->AsText();
    const int32_t width = args[1]->AsInt();
    const std::string tail = args[3]->AsText();
    return RubyString::Utf8(TextLayout::Cut(font, text, width, tail));
}

RubyRef UiText::Wrap(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    FontGlyphs& font = Learned(args, 3);
    const std::string_view text = args[2]->AsTextView(text_);
    const int32_t width = args[1]->AsInt();
    // The next wrap overwrites the lines in wrap_, so they are turned into Ruby strings before
    // returning.
    TextLayout::Wrap(font, text, width, wrap_);
    auto answer = RubyArray::Make(wrap_.Lines().size());
    for (const std::string& line : wrap_.Lines()) {
        answer->Add(RubyString::Utf8(line));
    }
    return answer;
}

RubyRef UiText::Spans(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    FontGlyphs& font = Learned(args, 3);
    const std::string text = args[2]->AsText();
    const int32_t width = args[1]->AsInt();
    // The text is decoded first, so the positions in the answer count code points, not bytes.
    return SpansValue(TextLayout::Spans(font, CodePoints::Of(text), width));
}

RubyRef UiText::Log(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    FontGlyphs& font = Learned(args, 3);
    const RubyArray& given = args[2]->AsArray();
    std::vector<std::vector<std::string>> rows;
    rows.reserve(given.Count());
    for (const RubyRef& row : given) {
        const RubyArray& parts = row->AsArray();
        // The reference is used only until the next row is added, and the reserve above keeps the
        // rows from moving.
        std::vector<std::string>& texts = rows.emplace_back();
        texts.reserve(parts.Count());
        for (const RubyRef& part : parts) {
            texts.push_back(part->AsText());
        }
    }
    const int32_t width = args[1]->AsInt();
    return LogValue(TextLayout::Rows(font, rows, width));
}

RubyRef UiText::Runs(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    FontGlyphs& font = Learned(args, 3);
    const std::string text = args[2]->AsText();
    const RubyRef& given = args[1];
    // A nil width means no wrapping, which leaves one line per paragraph.
    const std::optional<int32_t> width =
        given->IsNil() ? std::nullopt : std::optional<int32_t>(given->AsInt());
    return Escapes::Value(Escapes::Lines(font, text, width));
}

RubyRef UiText::SpansValue(std::span<const TextSpan> spans) {
    auto answer = RubyArray::Make(spans.size());
    for (const TextSpan& span : spans) {
        // Each line becomes a pair of start and length.
        answer->Add(RubyArray::Of({span.Start, span.Length}));
    }
    return answer;
}

RubyRef UiText::LogValue(const std::vector<TextLayout::RowLines>& rows) {
    auto answer = RubyArray::Make(rows.size());
    for (const TextLayout::RowLines& row : rows) {
        auto lines = RubyArray::Make(row.size());
        for (const std::vector<RowSegment>& line : row) {
            auto segments = RubyArray::Make(line.size());
            for (const RowSegment& segment : line) {
                // The nesting is rows, then lines, then segments of x, part, text and width. The
                // part number is needed because a part without points on a line has no segment
                // there.
                segments->Add(
                    RubyArray::Of({segment.X, segment.Part, RubyString::Utf8(segment.Text), segment.Width}));
            }
            lines->Add(std::move(segments));
        }
        answer->Add(std::move(lines));
    }
    return answer;
}

}  // namespace qw
