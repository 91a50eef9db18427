/*
 * Measures and places a tree of nodes in two passes that feed each other. Natural sizes are worked
 * out from the leaves up, heights are then asked at a given width, and Arrange walks down from a
 * root, turning both into rectangles stored on the nodes. Results are remembered on the nodes
 * under a stamp and in tables keyed by node and width, so whatever changes the tree, its forms or
 * the measured copy has to be followed by ClearMemo. Scratch lists come from a stack of frames,
 * one per level of recursion. PlaceRoot gives a root its rectangle, and Fold picks the fold step
 * its height calls for.
 */
#include "ui/tree/Flow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "runtime/TextHelpers.h"
#include "ui/layout/Docks.h"
#include "ui/layout/LayoutModel.h"
#include "ui/text/CodePoints.h"
#include "ui/text/Escapes.h"
#include "ui/text/FontGlyphs.h"
#include "ui/text/TextLayout.h"
#include "ui/text/UiText.h"
#include "ui/tree/Scroll.h"

namespace qw {

namespace {

// Sums are carried in 64 bits and narrowed only here, so adding margins, gaps and paddings to
// 32-bit fields does not wrap on the way.
int32_t Sat(int64_t value) {
    return LayoutRect::Saturate(value);
}

int64_t NotBelow0(int64_t value) {
    return value < 0 ? 0 : value;
}

int64_t Within(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

// Rounds half away from zero and brings the result into the 32-bit range.
int64_t Rounded(double value) {
    // NaN fails both comparisons of the clamp below and would reach the integer cast, where the
    // result is undefined, so it is turned into 0 first.
    if (std::isnan(value)) {
        return 0;
    }
    const double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
    value = value > limit ? limit : value < -limit ? -limit : value;
    return static_cast<int64_t>(std::round(value));
}

// a * b / c, truncated, for 0 <= a <= c and b >= 0, without overflowing: the product is
// built bit by bit as a quotient and a remainder below c.
int64_t Scaled(int64_t a, int64_t b, int64_t c) {
    // Callers pass a sum of weights or rooms as c; a sum of nothing gives 0 here instead of a
    // division by zero.
    if (c <= 0) {
        return 0;
    }
    // The usual case: when b is at most max / a the product fits in 64 bits and plain division is
    // enough. The test on a == 0 has to come first, since a is the divisor.
    if (a == 0 || b <= std::numeric_limits<int64_t>::max() / a) {
        return a * b / c;
    }
    const uint64_t ua = static_cast<uint64_t>(a);
    const uint64_t uc = static_cast<uint64_t>(c);
    uint64_t q = 0;
    uint64_t r = 0;
    // Starts at bit 62 because b is not negative. After each round, a times the bits of b read so
    // far equals q * c + r with r below c. With a = 3, b = 5, c = 4 the bits 1, 0, 1 leave (q, r)
    // at (0, 3), (1, 2) and (3, 3), and 15 / 4 is indeed 3 with 3 over.
    for (int bit = 62; bit >= 0; --bit) {
        q <<= 1;
        r <<= 1;
        // Doubling a remainder below c gives less than 2c, so one subtraction is enough to bring
        // it back. The same holds after adding a below, because a is at most c.
        if (r >= uc) {
            ++q;
            r -= uc;
        }
        if ((static_cast<uint64_t>(b) >> bit) & 1) {
            r += ua;
            if (r >= uc) {
                ++q;
                r -= uc;
            }
        }
    }
    return static_cast<int64_t>(q);
}

// The gaps between n items.
int64_t Gaps(const Node& node, int64_t n) {
    // Zero or one item has no gap, so an empty list does not yield a negative width. Four items
    // with a gap of 10 give 30.
    return n <= 1 ? 0 : int64_t{node.Gap} * (n - 1);
}

// At least 1, because Arrange and ArrangeTail divide by it to count rows.
int64_t RowHeightOf(const Node& node) {
    return node.RowHeight < 1 ? 1 : node.RowHeight;
}

// At least 1, because the page width is found by dividing by it.
int64_t PagesOf(const Node& node) {
    return node.PagesShown < 1 ? 1 : node.PagesShown;
}

// A fixed height wins over Stretch: such a child is asked for its own height instead of being
// given the height of its row.
bool Stretches(const Node& child) {
    return child.Align == FlowAlign::Stretch && !child.FixedHeight;
}

// Node::Visible without the call for the common node that neither folds nor measures.
bool IsVisible(const Node& node) {
    // The two flags tested here mark the nodes for which the full call is needed; for the others
    // visibility comes down to the chosen form and the scripts.
    if (!node.FormSteps && !node.Measures) {
        return node.FormShown && node.ShownByScripts();
    }
    return node.Visible();
}

// The next code point of a UTF-8 text; ASCII without the call.
int32_t NextPoint(std::string_view text, std::size_t& at) {
    // The caller must make sure that `at` is inside the text; it is moved past the point that was
    // read.
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        ++at;
        return byte;
    }
    return static_cast<int32_t>(TextHelpers::NextCodePoint(text, at));
}

// The widest line and the number of lines of a text with escapes. Kept out of line, so that the
// plain text path has no list of lines to clean up.
[[gnu::noinline]] int64_t EscapedWidth(FontGlyphs& glyphs, const std::string& text) {
    int64_t widest = 0;
    for (const TextLine& line : Escapes::Lines(glyphs, text, std::nullopt)) {
        widest = std::max(widest, line.Width);
    }
    return widest;
}

[[gnu::noinline]] int64_t EscapedLines(FontGlyphs& glyphs, const std::string& text, std::optional<int32_t> width) {
    return static_cast<int64_t>(Escapes::Lines(glyphs, text, width).size());
}

// CodePoints::IsSpace for a byte, with one test for the bytes above the blank.
bool IsSpaceByte(unsigned char byte) {
    return byte <= 32 && CodePoints::IsSpace(byte);
}

}  // namespace

// Hands out the frame of the next level of the recursion, emptied, and takes it back on leaving.
class Flow::Lease {
public:
    // Leases nest like the recursion does: the constructor takes the frame at depth_ and the
    // destructor gives it back, so a lease must end before the one taken before it. A method can
    // keep using its own frame while it measures children, because they take frames further up.
    explicit Lease(Flow& flow) : flow_(flow) {
        if (flow.depth_ == flow.frames_.size()) {
            flow.AddFrame();
        }
        // The frames are held by pointer, so AddFrame may move the list itself while outer levels
        // still hold references into their frames.
        frame_ = flow.frames_[flow.depth_++].get();
        // Only Shown is emptied. A, B, C and Starts keep what the last user left there, so a
        // method must resize, assign or clear them before reading.
        frame_->Shown.clear();
    }
    ~Lease() { --flow_.depth_; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    Frame& operator*() const { return *frame_; }

private:
    Flow& flow_;
    Frame* frame_;
};

namespace {

// Stamps are unique across the whole process, not just in one Flow, because the sizes they vouch
// for are kept on the nodes: a second Flow reading the same node must not mistake them for its
// own. Counting starts at 1. Relaxed order is enough, as only the uniqueness of the number
// matters.
uint64_t NextStamp() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Flow::Flow(std::shared_ptr<UiText> text) : text_(std::move(text)), stamp_(NextStamp()) {}

Flow::~Flow() = default;

// Only a deeper tree than any before needs another frame: out of line, so a Lease stays small.
void Flow::AddFrame() {
    frames_.push_back(std::make_unique<Frame>());
}

// To be called before a new settle. Besides the remembered sizes it drops the font pointer, which
// is kept only for the length of one settle.
void Flow::Begin() {
    ClearMemo();
    font_ = nullptr;
}

void Flow::ClearMemo() {
    // A new stamp outdates the sizes kept on every node at once, without walking the tree. The
    // tables carry no stamp, so they are emptied by hand.
    stamp_ = NextStamp();
    heights_.Clear();
    least_.Clear();
    grows_.Clear();
}

// ---- clamps and spacing ----

int32_t Flow::ClampWidth(const Node& node, int64_t width) {
    // The upper limit is applied last and therefore wins over the lower one: MinWidth 100 with
    // MaxWidth 80 gives 80.
    width = std::max<int64_t>(width, node.MinWidth);
    if (node.MaxWidth) {
        width = std::min<int64_t>(width, *node.MaxWidth);
    }
    return Sat(width);
}

int32_t Flow::ClampHeight(const Node& node, int64_t height) {
    // A node that gives room ignores its MinHeight, so it can be squeezed below it; MaxHeight
    // still holds.
    if (!node.GivesRoom) {
        height = std::max<int64_t>(height, node.MinHeight);
    }
    if (node.MaxHeight) {
        height = std::min<int64_t>(height, *node.MaxHeight);
    }
    return Sat(height);
}

// The limits apply to the border box, so the margins come off before the clamp and go back on
// after it. A width of 200 with margins of 20 and a MaxWidth of 100 becomes 100 + 20 = 120.
int32_t Flow::OuterWidth(const Node& node, int64_t width) {
    const int64_t margins = node.Margin.Horizontal();
    return Sat(ClampWidth(node, width - margins) + margins);
}

int32_t Flow::OuterHeight(const Node& node, int64_t height) {
    const int64_t margins = node.Margin.Vertical();
    return Sat(ClampHeight(node, height - margins) + margins);
}

// Turns spare length into an offset before the first item and a gap between items. A negative
// amount counts as 0, so content that overflows starts at the beginning of the area instead of
// before it.
Flow::Spacing Flow::Justified(const Node& node, int64_t count, int64_t free) {
    free = NotBelow0(free);
    switch (node.Justify) {
        case FlowJustify::Center:
            return {free / 2, node.Gap};
        case FlowJustify::End:
            return {free, node.Gap};
        case FlowJustify::Between:
            if (count >= 2) {
                // The division drops the remainder: three items with a gap of 4 and 21 spare units
                // get gaps of 4 + 10, and 1 unit stays after the last item. A single item has no
                // gap to widen and stays at the start.
                return {0, node.Gap + free / (count - 1)};
            }
            return {0, node.Gap};
        case FlowJustify::Start:
            break;
    }
    return {0, node.Gap};
}

// The offset of an item inside its room. If the item is larger than the room, Center and End give
// a negative offset and the item begins before the room does. Stretch needs no offset, since the
// size was already adapted by the caller.
int64_t Flow::Across(FlowAlign align, int64_t room, int64_t size) {
    switch (align) {
        case FlowAlign::Center:
            return (room - size) / 2;
        case FlowAlign::End:
            return room - size;
        case FlowAlign::Start:
        case FlowAlign::Stretch:
            break;
    }
    return 0;
}

// ---- which children take part ----

void Flow::ShownInto(const Node& node, std::vector<Node*>& shown) {
    shown.clear();
    const auto& children = node.Children;
    // A measuring node holds alternative copies of its content, and a CopyMeasured above 0 makes
    // one of them stand in for the usual children. This is how Tallest tries the copies one at a
    // time. An index past the end leaves the list empty.
    if (node.Measures && node.CopyMeasured > 0 && !children.empty() && IsVisible(*children.front())) {
        const auto copy = static_cast<std::size_t>(node.CopyMeasured);
        if (copy < children.size()) {
            shown.push_back(children[copy].get());
        }
        return;
    }
    for (const std::shared_ptr<Node>& child : children) {
        // Corner children take no part in the flow, in sizes or in gaps; Arrange puts them into
        // the corner by itself.
        if (!child->Corner && IsVisible(*child)) {
            shown.push_back(child.get());
        }
    }
}

// ---- text ----

FontGlyphs* Flow::Glyphs(const Node& node) {
    // Without a text service or a font key there are no glyphs. Text then counts as 0 wide and one
    // line high, so layout goes on without failing.
    if (!text_ || !node.Font) {
        return nullptr;
    }
    // Labels mostly share a font or two: the last one found is kept for the settle.
    if (font_ && fontKey_ == *node.Font) {
        return font_;
    }
    FontGlyphs* font = text_->Find(*node.Font);
    // Key and pointer change together, and only on success. A failed lookup leaves the last good
    // font in place and is tried again the next time.
    if (font) {
        fontKey_ = *node.Font;
        font_ = font;
    }
    return font;
}

// The caller must have checked that node.Text is set, as LeafSize does.
int64_t Flow::TextWidth(Node& node) {
    FontGlyphs* glyphs = Glyphs(node);
    if (glyphs == nullptr) {
        return 0;
    }
    const std::string& text = *node.Text;
    return node.Escapes ? EscapedWidth(*glyphs, text) : glyphs->Width(std::string_view(text));
}

int64_t Flow::TextLines(Node& node, std::optional<int64_t> width) {
    int64_t count = 1;
    // Plain text without a width is one line: no font is needed to tell.
    FontGlyphs* glyphs = node.Escapes || width ? Glyphs(node) : nullptr;
    if (glyphs != nullptr) {
        if (node.Escapes) {
            count = EscapedLines(*glyphs, *node.Text, width ? std::optional<int32_t>(Sat(*width)) : std::nullopt);
        } else {
            // The width is known to be set here: for plain text, glyphs are fetched only when a
            // width was given.
            count = WrapCount(*glyphs, *node.Text, Sat(*width));
        }
    }
    // A negative MostLines forces one line, 0 means no limit and a positive value caps the count:
    // 5 wrapped lines with MostLines 3 give 3.
    if (node.MostLines < 0) {
        return 1;
    }
    return node.MostLines > 0 ? std::min<int64_t>(count, node.MostLines) : count;
}

// The number of lines TextLayout::Wrap gives, measuring the same points, without building them:
// one pass over the text that sums each word as it reads it. White space is ASCII, and a UTF-8
// sequence never takes an ASCII byte in, so a word runs to the next white space byte. A word too
// wide for the rest of its line is read again, point by point, to find where it breaks.
int64_t Flow::WrapCount(FontGlyphs& glyphs, std::string_view text, int32_t width) {
    const int64_t space = glyphs.Width(32);
    const std::size_t size = text.size();
    int64_t lines = 1;
    int64_t used = 0;
    // Kept apart from used == 0, because a line can hold a word whose glyphs have no width, and
    // the next word on that line still needs a blank before it.
    bool empty = true;
    std::size_t at = 0;
    while (at < size) {
        const auto first = static_cast<unsigned char>(text[at]);
        if (IsSpaceByte(first)) {
            if (first == 10) {
                // A line feed ends the line; each piece between line feeds gives at least one line.
                ++lines;
                used = 0;
                empty = true;
            }
            // Other white space adds nothing by itself. One blank is charged when the next word
            // joins the line, so runs of blanks collapse, and blanks at either end of a line cost
            // nothing.
            ++at;
            continue;
        }
        const std::size_t start = at;
        int64_t w = 0;
        while (at < size) {
            const auto byte = static_cast<unsigned char>(text[at]);
            if (byte < 0x80) {
                if (IsSpaceByte(byte)) {
                    break;
                }
                w += glyphs.Width(byte);
                ++at;
            } else {
                // Through a copy, so that `at` can stay in a register.
                std::size_t next = at;
                w += glyphs.Width(static_cast<int32_t>(TextHelpers::NextCodePoint(text, next)));
                at = next;
            }
        }
        // With a width of 50, a blank of 5 and 20 already used, a word of 25 makes exactly 50 and
        // still fits, while a word of 30 makes 55 and moves on to the next line.
        const int64_t needed = empty ? w : used + space + w;
        if (needed <= width) {
            used = needed;
            empty = false;
            continue;
        }
        // A word that does not fit starts on a fresh line. If it is narrow enough for that line,
        // the loop below only adds it up again and finds no break.
        if (!empty) {
            ++lines;
            used = 0;
            empty = true;
        }
        for (std::size_t k = start; k < at;) {
            const int64_t t = glyphs.Width(NextPoint(text, k));
            // A line takes at least one point, even if that point is wider than the line, so a
            // tiny or zero width does not open empty lines. Six points of 10 in a width of 25 go
            // two to a line and fill three lines.
            if (used + t > width && !empty) {
                ++lines;
                used = 0;
            }
            used += t;
            empty = false;
        }
    }
    return lines;
}

// ---- natural sizes ----

Flow::Size Flow::LeafSize(Node& node) {
    if (node.Text) {
        return {Sat(TextWidth(node)), Sat(RowHeightOf(node) * TextLines(node, std::nullopt))};
    }
    return {0, Sat(int64_t{node.RowLines()} * RowHeightOf(node))};
}

// The counterpart of LeafSize once the width is known. Only a node with Wrap passes the width on,
// so other text keeps the line count it has without one.
int64_t Flow::LeafHeight(Node& node, int64_t inner) {
    if (node.Text) {
        return RowHeightOf(node) * TextLines(node, node.Wrap ? std::optional<int64_t>(inner) : std::nullopt);
    }
    return int64_t{node.RowLines()} * RowHeightOf(node);
}

// Expects frame.Shown to be filled and not empty. The lists in the frame stay intact across the
// calls to Natural, since the children work in frames of their own.
Flow::Size Flow::ContentNatural(Node& node, Frame& frame) {
    const std::vector<Node*>& shown = frame.Shown;
    const auto n = static_cast<int64_t>(shown.size());
    int64_t widest = 0;
    int64_t tallest = 0;
    int64_t sumWidth = 0;
    int64_t sumHeight = 0;
    if (node.Kind == NodeKind::Slides) {
        for (Node* child : shown) {
            const Size size = Natural(*child);
            widest = std::max<int64_t>(widest, size.Width);
            tallest = std::max<int64_t>(tallest, size.Height);
        }
        // Pages share one width, that of the widest child, and only the pages shown at once count:
        // a widest child of 100 with 3 pages and a gap of 10 gives 320.
        const int64_t pages = PagesOf(node);
        return {Sat(widest * pages + Gaps(node, pages)), Sat(tallest)};
    }
    switch (node.Layout) {
        // Wrap is not looked at here: the natural width of a row is that of all its children on
        // one line.
        case FlowLayout::Row:
            for (Node* child : shown) {
                const Size size = Natural(*child);
                sumWidth += size.Width;
                tallest = std::max<int64_t>(tallest, size.Height);
            }
            return {Sat(sumWidth + Gaps(node, n)), Sat(tallest)};
        case FlowLayout::Grid: {
            // Called without a width, so automatic columns take what their cells need. It must run
            // before GridBreaks, because it may refit the columns that the breaks are counted by.
            GridColumns(node, frame, std::nullopt);
            for (int64_t width : frame.A) {
                sumWidth += width;
            }
            GridBreaks(node, shown, frame.Starts);
            // Starts has one more entry than there are rows, the last being the number of cells,
            // so row r runs from Starts[r] up to Starts[r + 1].
            const std::size_t rows = frame.Starts.size() - 1;
            for (std::size_t r = 0; r < rows; ++r) {
                int64_t rowHeight = 0;
                for (int32_t i = frame.Starts[r]; i < frame.Starts[r + 1]; ++i) {
                    rowHeight = std::max<int64_t>(rowHeight, Natural(*shown[i]).Height);
                }
                sumHeight += rowHeight;
            }
            return {Sat(sumWidth + Gaps(node, static_cast<int64_t>(frame.A.size()))),
                    Sat(sumHeight + Gaps(node, static_cast<int64_t>(rows)))};
        }
        case FlowLayout::Absolute:
            for (Node* child : shown) {
                const Size size = Natural(*child);
                const int64_t x = child->At ? child->At->X : 0;
                const int64_t y = child->At ? child->At->Y : 0;
                // The box reaches from the origin to the far edge of the furthest child, so the
                // offset counts as part of the size.
                widest = std::max<int64_t>(widest, size.Width + x);
                tallest = std::max<int64_t>(tallest, y + size.Height);
            }
            return {Sat(widest), Sat(tallest)};
        case FlowLayout::Column:
            break;
    }
    for (Node* child : shown) {
        const Size size = Natural(*child);
        widest = std::max<int64_t>(widest, size.Width);
        sumHeight += size.Height;
    }
    return {Sat(widest), Sat(sumHeight + Gaps(node, n))};
}

Flow::NaturalEntry Flow::NaturalOf(Node& node) {
    // The stamp tells whether the kept size belongs to the current settle; ClearMemo outdates it
    // by moving to a new one.
    if (node.NaturalStamp == stamp_) {
        return node.NaturalKept;
    }
    return MeasureNatural(node);
}

// NaturalOf for a node not yet measured this settle; apart, so that a kept size costs no more
// than the test.
Flow::NaturalEntry Flow::MeasureNatural(Node& node) {
    Size content;
    if (node.Children.empty()) {
        content = LeafSize(node);
    } else {
        Lease lease(*this);
        Frame& frame = *lease;
        ShownInto(node, frame.Shown);
        // A node whose children are all hidden is measured like a leaf, so it can still take its
        // size from its own text or rows.
        content = frame.Shown.empty() ? LeafSize(node) : ContentNatural(node, frame);
    }
    if (node.MeasuredWidth) {
        content.Width = *node.MeasuredWidth;
    }
    if (node.MeasuredHeight) {
        content.Height = *node.MeasuredHeight;
    }
    const Insets& pad = node.Padding;
    if (node.KeepsAspect) {
        if (node.FixedWidth && !node.FixedHeight) {
            // One fixed side gives the other through the proportions. A FixedWidth of 120 with 20
            // of padding leaves 100, and content measured at 200 by 100 then gets a height of 50.
            // Padding comes off first, because only the content keeps its proportions.
            if (auto height = AspectHeight(node, NotBelow0(int64_t{*node.FixedWidth} - pad.Horizontal()))) {
                content.Height = Sat(*height);
            }
        } else if (node.FixedHeight && !node.FixedWidth && content.Height > 0) {
            // The mirrored case uses the content size found above. The test on content.Height
            // keeps a zero out of the division.
            const double inner = static_cast<double>(NotBelow0(int64_t{*node.FixedHeight} - pad.Vertical()));
            content.Width = Sat(Rounded(inner * content.Width / content.Height));
        }
    }
    int64_t width = node.FixedWidth ? int64_t{*node.FixedWidth} : content.Width + pad.Horizontal();
    if (node.Centered && !node.FixedWidth) {
        if (node.Widths) {
            const auto& widths = *node.Widths;
            // The first listed width that holds the content is taken, which is the smallest one
            // only if Widths is in rising order. If none is wide enough, the natural width stays.
            auto first = std::find_if(widths.begin(), widths.end(), [&](int32_t w) { return w >= width; });
            if (first != widths.end()) {
                width = *first;
            }
        } else if (node.MaxWidth) {
            // A centered node with just an upper limit asks for all of it rather than for what its
            // content needs.
            width = *node.MaxWidth;
        }
    }
    width = ClampWidth(node, width);
    int64_t height = node.FixedHeight ? int64_t{*node.FixedHeight} : content.Height + pad.Vertical();
    height = ClampHeight(node, height);
    // The first pair is the outer size with margins, the second the bare content size. CutAcross
    // needs the latter to tell how far the padding gets in the way.
    const NaturalEntry entry{Sat(width + node.Margin.Horizontal()), Sat(height + node.Margin.Vertical()),
                             content.Width, content.Height};
    node.NaturalKept = entry;
    node.NaturalStamp = stamp_;
    return entry;
}

Flow::Size Flow::Natural(Node& node) {
    const NaturalEntry entry = NaturalOf(node);
    return {entry.Width, entry.Height};
}

// Gives nothing unless both measured sides are known and the width is above 0, since it is the
// divisor. Callers then fall back on the ordinary height.
std::optional<int64_t> Flow::AspectHeight(const Node& node, int64_t inner) const {
    if (!node.KeepsAspect || !node.MeasuredWidth || *node.MeasuredWidth <= 0 || !node.MeasuredHeight) {
        return std::nullopt;
    }
    return Rounded(static_cast<double>(inner) * *node.MeasuredHeight / *node.MeasuredWidth);
}

// ---- widths and heights at a width ----

int32_t Flow::CutAcross(Node& node, int32_t width) {
    const int64_t gives = node.PaddingGives.Horizontal();
    if (gives == 0) {
        return 0;
    }
    const int64_t over = NaturalOf(node).ContentWidth + node.Padding.Horizontal() - width;
    return Sat(Within(over, 0, gives));
}

// Takes an outer width and returns what is left for the content. Padding given up is added back: a
// border of 100 with padding of 20 and a cut of 8 leaves 88. A negative remainder becomes 0.
int32_t Flow::InnerWidth(Node& node, int32_t width) {
    const int32_t border = Sat(int64_t{width} - node.Margin.Horizontal());
    return Sat(NotBelow0(int64_t{border} + CutAcross(node, border) - node.Padding.Horizontal()));
}

// The first source that applies decides: proportions, then a measured height, then the node's own
// text or rows, then its children. Padding and margins are left to the caller.
int64_t Flow::ContentHeightIn(Node& node, int64_t inner) {
    if (auto aspect = AspectHeight(node, inner)) {
        return *aspect;
    }
    if (node.MeasuredHeight) {
        return *node.MeasuredHeight;
    }
    if (node.Children.empty()) {
        return LeafHeight(node, inner);
    }
    Lease lease(*this);
    Frame& frame = *lease;
    ShownInto(node, frame.Shown);
    return frame.Shown.empty() ? LeafHeight(node, inner) : ContentHeight(node, frame, inner);
}

// Width and result are both outer measures, margins included. This is the question that parents
// ask of their children, so it is kept short and leaves the real work to MeasureHeight.
int32_t Flow::HeightFor(Node& node, int32_t width) {
    if (node.FixedHeight) {
        // Known without measuring anything: not worth a memo entry.
        return Sat(int64_t{ClampHeight(node, *node.FixedHeight)} + node.Margin.Vertical());
    }
    // Most nodes are asked at one width a settle: the node keeps the first, the memo the others.
    if (node.HeightStamp == stamp_ && node.HeightWidth == width) {
        return node.HeightKept;
    }
    return MeasureHeight(node, width);
}

// HeightFor past the height the node keeps.
int32_t Flow::MeasureHeight(Node& node, int32_t width) {
    // The first height of a settle goes to the node itself, so while its stamp is old the table
    // cannot hold a current entry for it and the search is skipped.
    if (node.HeightStamp == stamp_) {
        if (const int32_t* known = heights_.Find(&node, width)) {
            return *known;
        }
    }
    int64_t height = ContentHeightIn(node, InnerWidth(node, width)) + node.Padding.Vertical();
    // A steady node does not fall below the greatest height ArrangeColumn has recorded for it.
    // Both values include padding but no margins, so the comparison must come before the margins
    // are added.
    if (node.Steady) {
        height = std::max<int64_t>(height, node.SteadyHeight);
    }
    height = ClampHeight(node, height);
    const int32_t outer = Sat(height + node.Margin.Vertical());
    if (node.HeightStamp != stamp_) {
        node.HeightStamp = stamp_;
        node.HeightWidth = width;
        node.HeightKept = outer;
    } else {
        heights_.Put(&node, width, outer);
    }
    return outer;
}

// The outer width a child gets in a column or a grid slot. ContentHeight, Shrink and the arranging
// methods all ask here, so that a height is measured at the width the child is finally given.
int32_t Flow::CrossWidth(Node& child, int32_t inner) {
    if (child.FixedWidth) {
        return Natural(child).Width;
    }
    if (child.Centered) {
        const int64_t margins = child.Margin.Horizontal();
        const int64_t room = int64_t{inner} - margins;
        int64_t width = room;
        if (child.Widths) {
            // The last listed width that fits wins, so Widths has to be in rising order for this
            // to be the widest. With 320, 480 and 640, an inner width of 600 and margins of 20,
            // the room is 580 and the result 480 + 20 = 500. If none fits, the whole room is used.
            for (int32_t w : *child.Widths) {
                if (w <= room) {
                    width = w;
                }
            }
        }
        return OuterWidth(child, width + margins);
    }
    if (child.Align != FlowAlign::Stretch) {
        // A child that does not stretch takes its natural width, but no more than there is room
        // for.
        return OuterWidth(child, std::min<int64_t>(inner, Natural(child).Width));
    }
    return OuterWidth(child, inner);
}

// The height the shown children need at this inner width, without padding. It follows the same
// steps as the matching arranging method, and the two must stay in step, or a node is given a
// height its children do not fill. Expects frame.Shown to be filled; A, B and Starts are
// overwritten.
int64_t Flow::ContentHeight(Node& node, Frame& frame, int64_t inner) {
    const std::vector<Node*>& shown = frame.Shown;
    const auto n = static_cast<int64_t>(shown.size());
    int64_t tallest = 0;
    int64_t sum = 0;
    if (node.Kind == NodeKind::Slides) {
        const int64_t pages = PagesOf(node);
        const int32_t page = Sat(NotBelow0(inner - Gaps(node, pages)) / pages);
        for (Node* child : shown) {
            tallest = std::max<int64_t>(tallest, HeightFor(*child, page));
        }
        return tallest;
    }
    switch (node.Layout) {
        case FlowLayout::Row:
            if (node.Wrap) {
                int64_t lines = 0;
                for (std::size_t from = 0; from < shown.size(); ++lines) {
                    int64_t width = 0;
                    // LineEnd takes at least one child, so this loop moves forward even when a
                    // child is wider than the whole line.
                    const std::size_t to = LineEnd(node, frame, from, inner, width);
                    sum += LineHeight(frame, from, to);
                    from = to;
                }
                return sum + Gaps(node, lines);
            }
            // Leaves the shared or shrunk widths in frame.A. Heights are asked at those widths,
            // because wrapped text grows taller in a narrower child.
            RowWidths(node, frame, inner);
            for (std::size_t i = 0; i < shown.size(); ++i) {
                tallest = std::max<int64_t>(tallest, HeightFor(*shown[i], Sat(frame.A[i])));
            }
            return tallest;
        case FlowLayout::Grid: {
            GridColumns(node, frame, inner);
            GridBreaks(node, shown, frame.Starts);
            const std::size_t rows = frame.Starts.size() - 1;
            for (std::size_t r = 0; r < rows; ++r) {
                sum += GridRowHeight(node, frame, static_cast<std::size_t>(frame.Starts[r]),
                                     static_cast<std::size_t>(frame.Starts[r + 1]));
            }
            return sum + Gaps(node, static_cast<int64_t>(rows));
        }
        case FlowLayout::Absolute:
            for (Node* child : shown) {
                const int64_t y = child->At ? child->At->Y : 0;
                // Children at a fixed place are not fitted to the parent, so the height is taken
                // at their natural width.
                tallest = std::max<int64_t>(tallest, HeightFor(*child, Natural(*child).Width) + y);
            }
            return tallest;
        case FlowLayout::Column:
            break;
    }
    const int32_t across = Sat(inner);
    for (Node* child : shown) {
        sum += HeightFor(*child, CrossWidth(*child, across));
    }
    return sum + Gaps(node, n);
}

// ---- least heights ----

int32_t Flow::LeastHeight(Node& node, int32_t width) {
    if (const int32_t* known = least_.Find(&node, width)) {
        return *known;
    }
    int64_t least = 0;
    if (node.FixedHeight) {
        least = *node.FixedHeight;
    } else if (!node.Scroll && node.Kind != NodeKind::Slides && !node.MeasuredHeight &&
               (node.Layout == FlowLayout::Column || (node.Layout == FlowLayout::Row && !node.Wrap))) {
        Lease lease(*this);
        Frame& frame = *lease;
        ShownInto(node, frame.Shown);
        if (!frame.Shown.empty()) {
            const int32_t inner = InnerWidth(node, width);
            const std::vector<Node*>& shown = frame.Shown;
            if (node.Layout == FlowLayout::Row) {
                RowWidths(node, frame, inner);
                for (std::size_t i = 0; i < shown.size(); ++i) {
                    least = std::max(least, PartLeast(*shown[i], frame.A[i]));
                }
            } else {
                for (Node* child : shown) {
                    least += PartLeast(*child, CrossWidth(*child, inner));
                }
                least += Gaps(node, static_cast<int64_t>(shown.size()));
            }
            // Counts the padding as already given up as far as it goes. Two rigid children of 30
            // and 40 with a gap of 5 and padding of 20, of which 8 can go, make 87.
            least += node.Padding.Vertical() - (int64_t{node.PaddingGives.Top} + node.PaddingGives.Bottom);
        }
    }
    const int32_t outer = Sat(ClampHeight(node, least) + node.Margin.Vertical());
    least_.Put(&node, width, outer);
    return outer;
}

// A part that neither grows nor shrinks cannot be squeezed and counts with its full height; the
// others are asked for their least.
int64_t Flow::PartLeast(Node& part, int64_t width) {
    if (part.FixedHeight || (GrowInColumn(part) == 0 && !part.Shrinks)) {
        return HeightFor(part, Sat(width));
    }
    return LeastHeight(part, Sat(width));
}

// A column without a Grow of its own still grows if a visible child does, so that the space
// reaches a child deep in nested columns. Such an inherited weight is 1, whatever the weight of
// the child.
int32_t Flow::GrowInColumn(Node& node) {
    if (node.Grow > 0) {
        return node.Grow;
    }
    if (node.FixedHeight || node.MeasuredHeight || node.Scroll || node.Tail || node.Kind == NodeKind::Slides ||
        node.Layout != FlowLayout::Column || node.Children.empty()) {
        return 0;
    }
    // The answer does not depend on a width, so it is stored under width 0.
    if (const int32_t* known = grows_.Find(&node, 0)) {
        return *known;
    }
    int32_t grow = 0;
    for (const std::shared_ptr<Node>& child : node.Children) {
        if (IsVisible(*child) && GrowInColumn(*child) > 0) {
            grow = 1;
            break;
        }
    }
    grows_.Put(&node, 0, grow);
    return grow;
}

// ---- sharing and shrinking ----

int64_t Flow::Weight(Node& child, Axis axis) {
    // Growth is inherited from children only down a column; in a row just the child's own Grow
    // counts.
    return axis == Axis::Row ? child.Grow : GrowInColumn(child);
}

// Hands out free length by weight and returns false if there is none or nothing grows, which tells
// the caller to shrink or justify instead. `lengths` must not be frame.B, which is overwritten
// here.
bool Flow::Share(Frame& frame, std::vector<int64_t>& lengths, int64_t free, Axis axis) {
    if (free < 1) {
        return false;
    }
    const std::vector<Node*>& children = frame.Shown;
    // The weights, worked out once (frame.B is free until Shrink fills it).
    std::vector<int64_t>& weights = frame.B;
    weights.resize(children.size());
    int64_t sum = 0;
    std::size_t last = children.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const int64_t weight = Weight(*children[i], axis);
        weights[i] = weight;
        if (weight >= 1) {
            sum += weight;
            last = i;
        }
    }
    if (sum == 0) {
        return false;
    }
    int64_t given = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Node& child = *children[i];
        const int64_t weight = weights[i];
        // The last growing child takes what rounding left over, so the shares add up to `free`:
        // 100 over three equal weights gives 33, 33 and 34.
        const int64_t share = i == last ? free - given : weight >= 1 ? Scaled(weight, free, sum) : 0;
        const int64_t length = lengths[i] + share;
        // The limits are applied after the share. What a limit cuts off is not passed to the
        // others, because `given` counts the share and not the length that came of it. Children
        // without weight pass through the same clamp.
        lengths[i] = axis == Axis::Row ? OuterWidth(child, length) : OuterHeight(child, length);
        given += share;
    }
    return true;
}

// Takes up to `over` out of the children that can give way and returns how much was taken. A zero
// or negative `over` changes nothing, so callers may pass the negated free space as it is.
// areaWidth matters only along a column.
int64_t Flow::Shrink(Frame& frame, std::vector<int64_t>& lengths, int64_t over, Axis axis, int64_t areaWidth) {
    if (over < 1) {
        return 0;
    }
    const std::vector<Node*>& children = frame.Shown;
    // Reuses the list that held the weights, which Share no longer needs once it has returned.
    std::vector<int64_t>& rooms = frame.B;
    rooms.assign(children.size(), 0);
    int64_t sum = 0;
    std::size_t last = children.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        Node& child = *children[i];
        if (Weight(child, axis) < 1 && !child.Shrinks) {
            continue;
        }
        int64_t least;
        if (axis == Axis::Row) {
            if (child.FixedWidth) {
                continue;
            }
            // Asking for 0 leaves just the lower limit plus the margins, the least a child in a
            // row comes down to.
            least = OuterWidth(child, 0);
        } else {
            if (child.FixedHeight) {
                continue;
            }
            least = LeastHeight(child, CrossWidth(child, Sat(areaWidth)));
        }
        rooms[i] = NotBelow0(lengths[i] - least);
        sum += rooms[i];
        if (rooms[i] > 0) {
            last = i;
        }
    }
    if (sum == 0) {
        return 0;
    }
    // No more is taken than the rooms hold together; what is still missing stays as overflow.
    // Rooms of 30 and 10 with 20 too much give up 15 and 5.
    over = std::min(over, sum);
    int64_t given = 0;
    // Children after `last` have no room to give, so the loop can stop there. Those before it
    // without room get 0 from Scaled.
    for (std::size_t i = 0; i <= last; ++i) {
        const int64_t give = i == last ? over - given : Scaled(rooms[i], over, sum);
        lengths[i] -= give;
        given += give;
    }
    return over;
}

void Flow::RowWidths(Node& node, Frame& frame, int64_t inner) {
    const std::vector<Node*>& shown = frame.Shown;
    std::vector<int64_t>& widths = frame.A;
    widths.resize(shown.size());
    int64_t sum = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        widths[i] = Natural(*shown[i]).Width;
        sum += widths[i];
    }
    // Positive when there is space to spare and negative when the children are too wide. An inner
    // width of 300 with children of 120 and 100 and a gap of 10 leaves 70. Share refuses a
    // negative value, and Shrink then gets it with the sign turned.
    const int64_t left = inner - sum - Gaps(node, static_cast<int64_t>(shown.size()));
    if (!Share(frame, widths, left, Axis::Row)) {
        Shrink(frame, widths, -left, Axis::Row, inner);
    }
}

// The end of the wrapped line that starts at `from`, and the line's natural width with its gaps.
std::size_t Flow::LineEnd(Node& node, Frame& frame, std::size_t from, int64_t inner, int64_t& width) {
    const std::vector<Node*>& shown = frame.Shown;
    // The first child is taken without a test, so a line is not empty and the result lies beyond
    // `from`, which must be a valid index.
    width = Natural(*shown[from]).Width;
    std::size_t to = from + 1;
    while (to < shown.size()) {
        const int64_t next = Natural(*shown[to]).Width;
        // With an inner width of 100, a gap of 10 and children of 40, 40 and 30, the second makes
        // 90 and stays, while the third would make 130 and starts the next line.
        if (width + node.Gap + next > inner) {
            break;
        }
        width += node.Gap + next;
        ++to;
    }
    return to;
}

// Children on wrapped lines keep their natural widths; nothing is shared or shrunk there, so the
// heights are taken at those widths too.
int64_t Flow::LineHeight(Frame& frame, std::size_t from, std::size_t to) {
    int64_t tallest = 0;
    for (std::size_t i = from; i < to; ++i) {
        Node& child = *frame.Shown[i];
        tallest = std::max<int64_t>(tallest, HeightFor(child, Natural(child).Width));
    }
    return tallest;
}

// ---- grids ----

int64_t Flow::SpanOf(const Node& grid, const Node& cell) {
    const auto columns = static_cast<int64_t>(grid.Columns.size());
    // A span wider than the grid is cut to it, so a cell fits on a row of its own. The outer limit
    // keeps the span at 1 or more, even for a grid without columns.
    return std::max<int64_t>(1, std::min<int64_t>(cell.Span, columns));
}

void Flow::GridBreaks(const Node& grid, std::span<Node* const> shown, std::vector<int32_t>& starts) {
    starts.clear();
    const auto columns = static_cast<int64_t>(grid.Columns.size());
    int64_t column = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int64_t span = SpanOf(grid, *shown[i]);
        // A cell that would reach past the last column opens a new row, and the columns left over
        // stay empty. With three columns, spans of 2, 2 and 1 give the starts 0, 1 and 3.
        if (i == 0 || column + span > columns) {
            starts.push_back(static_cast<int32_t>(i));
            column = 0;
        }
        column += span;
    }
    // Closes the last row. Without any cells this is the only entry, and the number of rows comes
    // out as 0.
    starts.push_back(static_cast<int32_t>(shown.size()));
}

// The same breaks as GridBreaks, returned as separate lists that do not need a frame. The lists
// hold plain pointers into the tree.
std::vector<std::vector<Node*>> Flow::GridRows(const Node& grid, std::span<Node* const> shown) {
    std::vector<int32_t> starts;
    GridBreaks(grid, shown, starts);
    std::vector<std::vector<Node*>> rows;
    for (std::size_t r = 0; r + 1 < starts.size(); ++r) {
        rows.emplace_back(shown.begin() + starts[r], shown.begin() + starts[r + 1]);
    }
    return rows;
}

// Finds the cell lying over a column, not just starting there: after spans of 2 and 1, column 1
// belongs to the first cell and column 2 to the second. Beyond the end of the row there is none.
Node* Flow::CellAt(const Node& grid, std::span<Node* const> row, int32_t column) {
    int64_t reach = 0;
    for (Node* cell : row) {
        reach += SpanOf(grid, *cell);
        if (reach > column) {
            return cell;
        }
    }
    return nullptr;
}

// Adds up the spans before the cell. For a cell that is not in the row this gives the total span
// of the row.
int32_t Flow::StartOf(const Node& grid, std::span<Node* const> row, const Node* cell) {
    int64_t start = 0;
    for (Node* before : row) {
        if (before == cell) {
            break;
        }
        start += SpanOf(grid, *before);
    }
    return Sat(start);
}

void Flow::FitGrid(Node& node, Frame& frame, std::optional<int64_t> inner) {
    const std::vector<Node*>& shown = frame.Shown;
    if (node.FitColumns <= 0 || shown.empty()) {
        return;
    }
    // No more columns than there are cells, so a few cells do not leave empty columns behind.
    int64_t count = std::min<int64_t>(static_cast<int64_t>(shown.size()), node.FitColumns);
    int64_t fit = node.FitColumns;
    if (inner) {
        int64_t widest = 1;
        for (Node* child : shown) {
            widest = std::max<int64_t>(widest, Natural(*child).Width);
        }
        // n columns need n * widest + (n - 1) * gap, so n is at most (inner + gap) / (widest +
        // gap). An inner width of 320 with a widest cell of 100 and a gap of 10 gives 330 / 110 =
        // 3. At least one column remains, however narrow the space.
        fit = std::max<int64_t>(1, (*inner + node.Gap) / (widest + node.Gap));
    }
    node.FitTo(Sat(std::min(count, fit)));
}

// The column widths into frame.A.
void Flow::GridColumns(Node& node, Frame& frame, std::optional<int64_t> inner) {
    // Has to run before the columns are read below, because it may change how many there are.
    FitGrid(node, frame, inner);
    const std::vector<std::optional<int32_t>>& columns = node.Columns;
    std::vector<int64_t>& widths = frame.A;
    widths.assign(columns.size(), 0);
    int64_t fixed = 0;
    int64_t automatic = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c]) {
            widths[c] = *columns[c];
            fixed += *columns[c];
        } else {
            ++automatic;
        }
    }
    if (automatic == 0) {
        return;
    }
    int64_t each = 0;
    if (inner) {
        // Automatic columns split evenly what the fixed ones and the gaps leave. With 320 for
        // three columns, one of them fixed at 100, and a gap of 10, the other two get 200 / 2 =
        // 100. A remainder of the division stays unused.
        each = NotBelow0(*inner - fixed - Gaps(node, static_cast<int64_t>(columns.size()))) / automatic;
    } else {
        // The widest need of a cell lying only on automatic columns, shared over its span.
        const auto count = static_cast<int64_t>(columns.size());
        int64_t column = 0;
        bool first = true;
        for (Node* cell : frame.Shown) {
            const int64_t span = SpanOf(node, *cell);
            // The same rule for a new row as in GridBreaks. If they differed, cells would be
            // charged to columns they are not placed in.
            if (first || column + span > count) {
                column = 0;
                first = false;
            }
            bool onAutomatic = true;
            for (int64_t c = column; c < column + span; ++c) {
                onAutomatic = onAutomatic && !columns[static_cast<std::size_t>(c)];
            }
            if (onAutomatic) {
                // The gaps inside the span already provide part of the width. The rest is divided
                // rounding up, so the cell is not cut: 106 over two columns with a gap of 5 needs
                // 101, which makes 51 each.
                const int64_t need = Natural(*cell).Width - Gaps(node, span);
                if (need > 0) {
                    each = std::max(each, (need + span - 1) / span);
                }
            }
            column += span;
        }
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!columns[c]) {
            widths[c] = each;
        }
    }
}

// The width of the slot a cell covers, with the gaps it bridges: two columns of 100 with a gap of
// 10 give 210.
int64_t Flow::SpannedWidth(const Node& grid, const std::vector<int64_t>& widths, int64_t column, int64_t span) {
    int64_t width = Gaps(grid, span);
    for (int64_t c = column; c < column + span && c < static_cast<int64_t>(widths.size()); ++c) {
        width += widths[static_cast<std::size_t>(c)];
    }
    return width;
}

// Needs the column widths from GridColumns in frame.A. A cell is measured at the width it will
// really take in its slot, not at the width of the slot itself.
int64_t Flow::GridRowHeight(Node& node, Frame& frame, std::size_t from, std::size_t to) {
    int64_t tallest = 0;
    int64_t column = 0;
    for (std::size_t i = from; i < to; ++i) {
        Node& cell = *frame.Shown[i];
        const int64_t span = SpanOf(node, cell);
        const int32_t slot = Sat(SpannedWidth(node, frame.A, column, span));
        tallest = std::max<int64_t>(tallest, HeightFor(cell, CrossWidth(cell, slot)));
        column += span;
    }
    return tallest;
}

// ---- arranging ----

Insets Flow::PaddingCutOf(Node& node, const LayoutRect& border) {
    const Insets& gives = node.PaddingGives;
    if (gives == Insets{}) {
        return Insets{};
    }
    const Insets& pad = node.Padding;
    const int64_t across = CutAcross(node, border.Width);
    const int64_t givesV = int64_t{gives.Top} + gives.Bottom;
    int64_t down = 0;
    if (givesV > 0) {
        const int64_t inner = NotBelow0(int64_t{border.Width} + across - pad.Horizontal());
        // The height that is missing with full padding. Only this much is cut, and no more than
        // the padding may give.
        const int64_t over = pad.Top + ContentHeightIn(node, inner) + pad.Bottom - border.Height;
        down = Within(over, 0, givesV);
    }
    const int64_t givesH = gives.Horizontal();
    // The cut is split by what each side can give, and the opposite side takes the rest, so no
    // unit is lost. With 6 on the left, 2 on the right and a cut of 5, the left gives 3 and the
    // right 2.
    const int64_t left = givesH > 0 ? Scaled(gives.Left, across, givesH) : 0;
    const int64_t top = givesV > 0 ? Scaled(gives.Top, down, givesV) : 0;
    return Insets{Sat(top), Sat(across - left), Sat(down - top), Sat(left)};
}

// Takes the outer rectangle chosen by the parent and stores the border box on the node, then
// places the children in what the padding leaves. The recursion runs through the arranging
// methods, which call back here for their children.
void Flow::Arrange(Node& node, const LayoutRect& rect) {
    LayoutRect border = node.Margin.Inside(rect);
    if (node.Kind == NodeKind::List && node.WholeRows) {
        const int64_t rowHeight = RowHeightOf(node);
        const int64_t pad = node.Padding.Vertical();
        const int64_t inner = int64_t{border.Height} - pad;
        if (inner >= rowHeight) {
            // Trims the list to whole rows: a height of 105 with padding of 10 and rows of 20
            // leaves 95, so 4 rows and a height of 90. A list too low for one row keeps its
            // height.
            border.Height = Sat(rowHeight * (inner / rowHeight) + pad);
        }
    }
    node.Rect = border;
    const bool gives = !(node.PaddingGives == Insets{});
    node.PaddingCut = gives ? PaddingCutOf(node, border) : Insets{};
    const LayoutRect content = (gives ? node.Room() : node.Padding).Inside(border);

    for (const std::shared_ptr<Node>& child : node.Children) {
        if (child->Corner && IsVisible(*child)) {
            const Size size = Natural(*child);
            // Measured from the border box and not from the content, so a corner child lies over
            // the padding at the top right, at its natural size.
            Arrange(*child, LayoutRect::Of(border.Right() - size.Width, border.Y, size.Width, size.Height));
        } else if (child->ShownByScripts() && !IsVisible(*child)) {
            // A child hidden for another reason than scripts, such as a form that was not chosen,
            // shrinks to an empty box, so that no rectangle from an earlier pass stays behind.
            child->Rect = LayoutRect{content.X, content.Y, 0, 0};
        }
    }
    if (node.Measures) {
        // The copies that are only measured lie over the whole content box.
        for (std::size_t i = 1; i < node.Children.size(); ++i) {
            Arrange(*node.Children[i], content);
        }
    }
    if (node.Kind == NodeKind::List) {
        // Lists scroll in rows, so both values are row counts here, while the other scrolling
        // nodes below count in units of height. Both are set before the clamp, which works on the
        // node.
        node.ScrollShown = Sat(content.Height / RowHeightOf(node));
        node.ScrollTotal = node.RowLines();
        node.SetScrollTop(Scroll::Clamp(node, node.ScrollTop()));
    }
    if (node.Children.empty() && !node.Scroll) {
        return;
    }

    Lease lease(*this);
    Frame& frame = *lease;
    ShownInto(node, frame.Shown);
    LayoutRect area = content;
    if (node.Scroll) {
        node.ScrollShown = content.Height;
        node.ScrollTotal = frame.Shown.empty() ? 0 : Sat(ContentHeight(node, frame, content.Width));
        node.SetScrollTop(Scroll::Clamp(node, node.ScrollTop()));
        // The children are laid out over the full content height, moved up by the scroll position:
        // content at 50 scrolled by 30 starts at 20. The area is at least as high as the visible
        // part, so growing children can still fill it.
        area = LayoutRect::Of(content.X, int64_t{content.Y} - node.ScrollTop(), content.Width,
                              std::max(node.ScrollShown, node.ScrollTotal));
    }
    if (node.Kind == NodeKind::Slides) {
        // Slides go by the node's own list of children rather than frame.Shown, because hidden
        // ones still count for the position.
        ArrangeSlides(node, area);
        return;
    }
    if (frame.Shown.empty()) {
        return;
    }
    switch (node.Layout) {
        case FlowLayout::Column:
            if (node.Tail) {
                ArrangeTail(node, frame, area);
            } else {
                ArrangeColumn(node, frame, area);
            }
            break;
        case FlowLayout::Row:
            if (node.Wrap) {
                ArrangeLines(node, frame, area);
            } else {
                ArrangeRow(node, frame, area);
            }
            break;
        case FlowLayout::Grid:
            ArrangeGrid(node, frame, area);
            break;
        case FlowLayout::Absolute:
            ArrangeAbsolute(frame, area);
            break;
    }
}

void Flow::ArrangeColumn(Node& node, Frame& frame, const LayoutRect& area) {
    const std::vector<Node*>& shown = frame.Shown;
    // Heights in A and widths in C, because Share and Shrink use B for their own figures.
    std::vector<int64_t>& heights = frame.A;
    std::vector<int64_t>& widths = frame.C;
    heights.resize(shown.size());
    widths.resize(shown.size());
    int64_t used = Gaps(node, static_cast<int64_t>(shown.size()));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        Node& child = *shown[i];
        const int32_t width = CrossWidth(child, area.Width);
        int64_t height = HeightFor(child, width);
        if (child.Steady) {
            // Remembers the greatest height so far for MeasureHeight, so that the child does not
            // jump back when its content gets shorter. The margins come off, since that method
            // compares without them.
            child.SteadyHeight = std::max(child.SteadyHeight, Sat(height - child.Margin.Vertical()));
        }
        if (child.MaxShare) {
            // MaxShare is a percentage of the area: 25 of a height of 400 allows 100. The least
            // height still holds, even when it is larger than the share.
            const int64_t share = int64_t{area.Height} * *child.MaxShare / 100;
            height = std::min(height, std::max<int64_t>(share, LeastHeight(child, width)));
        }
        widths[i] = width;
        heights[i] = height;
        used += height;
    }
    Spacing spacing{0, node.Gap};
    const int64_t free = area.Height - used;
    if (!Share(frame, heights, free, Axis::Column)) {
        const int64_t taken = Shrink(frame, heights, used - area.Height, Axis::Column, area.Width);
        // Reached with space to spare and nothing growing, or with too little space. In the second
        // case free + taken is at most 0, and the children start at the top with their usual gap.
        spacing = Justified(node, static_cast<int64_t>(shown.size()), free + taken);
    }
    int64_t y = area.Y + spacing.Lead;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        Node& child = *shown[i];
        const FlowAlign align = child.Centered ? FlowAlign::Center : child.Align;
        const int64_t x = area.X + Across(align, area.Width, widths[i]);
        Arrange(child, LayoutRect::Of(x, y, widths[i], heights[i]));
        y += heights[i] + spacing.Gap;
    }
    if (node.Kind == NodeKind::Stack && !node.IsRoot() && node.Rect) {
        // A last child that came out shorter than its share (a list trimmed to whole rows) trims
        // the stack with it.
        const Node& last = *shown.back();
        // The child's box has no margins while the height it was given includes them, so they are
        // added before comparing. A last child given 105 that trimmed itself to 90 takes 15 off
        // the stack.
        const int64_t got = (last.Rect ? int64_t{last.Rect->Height} : 0) + last.Margin.Vertical();
        const int64_t given = Sat(heights.back());
        if (got < given) {
            node.Rect->Height = Sat(NotBelow0(int64_t{node.Rect->Height} - (given - got)));
        }
    }
}

// Fills the area from the bottom up, so that the last child stays in view and the earlier ones run
// out of room first.
void Flow::ArrangeTail(Node& node, Frame& frame, const LayoutRect& area) {
    const std::vector<Node*>& shown = frame.Shown;
    int64_t bottom = area.Bottom();
    for (std::size_t i = shown.size(); i > 0; --i) {
        Node& child = *shown[i - 1];
        const int32_t width = CrossWidth(child, area.Width);
        int64_t height = HeightFor(child, width);
        const int64_t room = bottom - area.Y;
        if (room < height) {
            if (child.Kind == NodeKind::Label) {
                const int64_t rowHeight = RowHeightOf(child);
                const int64_t margins = child.Margin.Vertical();
                // A label that does not fit shows the whole rows there is room for: 50 with
                // margins of 4 and rows of 20 gives 2 rows and a height of 44. Other kinds of node
                // are not cut but drop to a height of 0.
                const int64_t rows = (room - margins) / rowHeight;
                height = rows >= 1 ? rows * rowHeight + margins : 0;
            } else {
                height = 0;
            }
        }
        const int64_t y = bottom - height;
        const FlowAlign align = child.Centered ? FlowAlign::Center : child.Align;
        Arrange(child, LayoutRect::Of(area.X + Across(align, area.Width, width), y, width, height));
        // A child reduced to 0 takes no height but still uses up a gap.
        bottom = y - node.Gap;
    }
}

void Flow::ArrangeRow(Node& node, Frame& frame, const LayoutRect& area) {
    const std::vector<Node*>& shown = frame.Shown;
    RowWidths(node, frame, area.Width);
    const std::vector<int64_t>& widths = frame.A;
    int64_t sum = 0;
    bool grows = false;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        sum += widths[i];
        grows = grows || shown[i]->Grow > 0;
    }
    const auto n = static_cast<int64_t>(shown.size());
    // As soon as one child grows, the spare width counts as handed out, even if limits kept some
    // of it back, and the row starts at the left with its usual gap.
    const Spacing spacing = grows ? Spacing{0, node.Gap} : Justified(node, n, area.Width - sum - Gaps(node, n));
    int64_t x = area.X + spacing.Lead;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        Node& child = *shown[i];
        const int64_t width = widths[i];
        // A stretching child takes the height of the row within its own limits; the others keep
        // the height they need at the width they were given.
        const int64_t height = Stretches(child) ? OuterHeight(child, area.Height) : HeightFor(child, Sat(width));
        const int64_t y = area.Y + Across(child.Align, area.Height, height);
        Arrange(child, LayoutRect::Of(x, y, width, height));
        x += width + spacing.Gap;
    }
}

void Flow::ArrangeLines(Node& node, Frame& frame, const LayoutRect& area) {
    const std::vector<Node*>& shown = frame.Shown;
    int64_t y = area.Y;
    for (std::size_t from = 0; from < shown.size();) {
        int64_t lineWidth = 0;
        // The same LineEnd and LineHeight as in ContentHeight, so the lines break where the height
        // was measured. Each line is justified by itself, from its own spare width.
        const std::size_t to = LineEnd(node, frame, from, area.Width, lineWidth);
        const int64_t lineHeight = LineHeight(frame, from, to);
        const Spacing spacing = Justified(node, static_cast<int64_t>(to - from), area.Width - lineWidth);
        int64_t x = area.X + spacing.Lead;
        for (std::size_t i = from; i < to; ++i) {
            Node& child = *shown[i];
            const int64_t width = Natural(child).Width;
            const int64_t height = Stretches(child) ? OuterHeight(child, lineHeight) : HeightFor(child, Sat(width));
            Arrange(child, LayoutRect::Of(x, y + Across(child.Align, lineHeight, height), width, height));
            x += width + spacing.Gap;
        }
        y += lineHeight + node.Gap;
        from = to;
    }
}

void Flow::ArrangeSlides(Node& node, const LayoutRect& area) {
    const int64_t pages = PagesOf(node);
    const int64_t page = NotBelow0(area.Width - Gaps(node, pages)) / pages;
    for (std::size_t i = 0; i < node.Children.size(); ++i) {
        Node& child = *node.Children[i];
        if (IsVisible(child)) {
            // The index counts hidden children too, so a slide keeps its place when one before it
            // is hidden. With pages of 100 and a gap of 10, the third child starts at 220.
            const int64_t x = area.X + static_cast<int64_t>(i) * (page + node.Gap);
            Arrange(child, LayoutRect::Of(x, area.Y, page, area.Height));
        }
    }
}

void Flow::ArrangeGrid(Node& node, Frame& frame, const LayoutRect& area) {
    const std::vector<Node*>& shown = frame.Shown;
    // Columns before breaks, as in ContentHeight: the breaks are counted by the columns this call
    // may refit.
    GridColumns(node, frame, area.Width);
    GridBreaks(node, shown, frame.Starts);
    int64_t y = area.Y;
    for (std::size_t r = 0; r + 1 < frame.Starts.size(); ++r) {
        const auto from = static_cast<std::size_t>(frame.Starts[r]);
        const auto to = static_cast<std::size_t>(frame.Starts[r + 1]);
        const int64_t rowHeight = GridRowHeight(node, frame, from, to);
        int64_t x = area.X;
        int64_t column = 0;
        for (std::size_t i = from; i < to; ++i) {
            Node& cell = *shown[i];
            const int64_t span = SpanOf(node, cell);
            const int64_t slot = SpannedWidth(node, frame.A, column, span);
            const int64_t width = CrossWidth(cell, Sat(slot));
            const int64_t height = Stretches(cell) ? OuterHeight(cell, rowHeight) : HeightFor(cell, Sat(width));
            // The one Align of a cell serves both directions, so End puts it at the right and at
            // the bottom of its slot.
            Arrange(cell, LayoutRect::Of(x + Across(cell.Align, slot, width), y + Across(cell.Align, rowHeight, height),
                                         width, height));
            // Moves on by the slot and not by the width of the cell, so a narrow cell does not
            // pull the following columns out of line.
            x += slot + node.Gap;
            column += span;
        }
        y += rowHeight + node.Gap;
    }
}

// Placed by offset alone: the size of the area is not looked at, and a child without a position
// goes to its top left corner.
void Flow::ArrangeAbsolute(Frame& frame, const LayoutRect& area) {
    for (Node* child : frame.Shown) {
        const int64_t x = area.X + (child->At ? child->At->X : 0);
        const int64_t y = area.Y + (child->At ? child->At->Y : 0);
        const int32_t width = Natural(*child).Width;
        Arrange(*child, LayoutRect::Of(x, y, width, HeightFor(*child, width)));
    }
}

// ---- placing a root ----

LayoutRect Flow::PlaceRoot(Node& root, int32_t screenWidth, int32_t screenHeight,
                           const std::optional<LayoutRect>& arranged) {
    // The forms must match the fold step the root has reached before anything is measured. If that
    // changes which children show, sizes remembered so far no longer hold.
    if (ShowForms(root, root.FoldStep)) {
        ClearMemo();
    }
    const bool sizesWidth = root.Resizable == LayoutResize::Both || root.Resizable == LayoutResize::Width;
    const bool sizesHeight = root.Resizable == LayoutResize::Both || root.Resizable == LayoutResize::Height;
    // A size from an earlier arrangement is kept only in the directions the root may be resized
    // in; the other one is measured anew. The arranged rectangle is a border box, so the margins
    // are added back.
    int64_t width = arranged && sizesWidth ? ClampWidth(root, arranged->Width) + root.Margin.Horizontal()
                                           : Natural(root).Width;
    width = std::min<int64_t>(width, screenWidth);
    // Asked after the width was cut to the screen, because a narrower root may need more height.
    int64_t height = arranged && sizesHeight ? ClampHeight(root, arranged->Height) + root.Margin.Vertical()
                                             : HeightFor(root, Sat(width));
    height = std::min<int64_t>(height, screenHeight);
    const int32_t w = Sat(width);
    const int32_t h = Sat(height);
    int64_t x = 0;
    int64_t y = 0;
    // Center goes before a given position, and that before an anchor. Without any of them the root
    // starts at the top left of the screen.
    if (root.Center) {
        x = (int64_t{screenWidth} - w) / 2;
        y = (int64_t{screenHeight} - h) / 2;
    } else if (root.At) {
        x = root.At->X;
        y = root.At->Y;
    } else if (root.Anchor) {
        const LayoutPoint corner = Docks::Align(*root.Anchor, w, h, screenWidth, screenHeight);
        x = corner.X;
        y = corner.Y;
    }
    // For a movable root the place it had before overrides the choices above. The margins come off
    // because `x` and `y` are the corner of the outer box.
    if (arranged && root.Movable) {
        x = int64_t{arranged->X} - root.Margin.Left;
        y = int64_t{arranged->Y} - root.Margin.Top;
    }
    return LayoutModel::OnScreen(LayoutRect::Of(x, y, w, h), screenWidth, screenHeight);
}

// ---- forms and folding ----

bool Flow::ShowForms(Node& node, int32_t step) {
    return ShowAndCollect(node, step, nullptr);
}

// Picks the form for this step in the whole subtree and, if asked, gathers the steps on the same
// walk, so that Fold does not need a second one. The steps come unsorted and may repeat.
bool Flow::ShowAndCollect(Node& node, int32_t step, std::vector<int32_t>* steps) {
    bool changed = false;
    if (node.FormSteps && steps != nullptr) {
        steps->insert(steps->end(), node.FormSteps->begin(), node.FormSteps->end());
    }
    if (node.FormSteps && !node.Children.empty()) {
        const std::vector<int32_t>& forms = *node.FormSteps;
        const std::size_t stepped = std::min(forms.size(), node.Children.size());
        std::size_t chosen = 0;
        for (std::size_t i = 0; i < stepped; ++i) {
            // The last form whose step has been reached wins: with steps 0, 2 and 5, step 3 shows
            // the second child. If none is reached, the first child shows. Children beyond the
            // list of steps are not chosen.
            if (forms[i] <= step) {
                chosen = i;
            }
        }
        for (std::size_t i = 0; i < node.Children.size(); ++i) {
            Node& child = *node.Children[i];
            const bool shown = i == chosen;
            if (child.FormShown != shown) {
                child.FormShown = shown;
                changed = true;
            }
        }
    }
    for (const std::shared_ptr<Node>& child : node.Children) {
        // Most nodes are leaves without forms: nothing to show or gather there.
        if (!child->Children.empty() || child->FormSteps) {
            // The call stands before `changed`, because the other way round a change found earlier
            // would skip the rest of the subtrees.
            changed = ShowAndCollect(*child, step, steps) || changed;
        }
    }
    return changed;
}

void Flow::StepsInto(const Node& node, std::vector<int32_t>& steps) {
    if (node.FormSteps) {
        steps.insert(steps.end(), node.FormSteps->begin(), node.FormSteps->end());
    }
    for (const std::shared_ptr<Node>& child : node.Children) {
        StepsInto(*child, steps);
    }
}

// Sorted first, since unique only drops equal neighbours.
std::vector<int32_t> Flow::StepsIn(const Node& node) {
    std::vector<int32_t> steps;
    StepsInto(node, steps);
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

// The largest number of copies a measuring node below here has, and at least 1. It tells Tallest
// how many rounds it needs.
int32_t Flow::CopiesIn(const Node& node) {
    int64_t copies = 1;
    if (node.Measures) {
        copies = std::max<int64_t>(copies, static_cast<int64_t>(node.Children.size()));
    }
    for (const std::shared_ptr<Node>& child : node.Children) {
        copies = std::max<int64_t>(copies, CopiesIn(*child));
    }
    return Sat(copies);
}

void Flow::MeasureCopy(Node& node, int32_t copy) {
    if (node.Measures) {
        const int64_t last = static_cast<int64_t>(node.Children.size()) - 1;
        // A node with fewer copies stays on its last one while others go on: copy 5 of three
        // children becomes index 2. Without children the result is 0. The kept sizes do not notice
        // this change, so ClearMemo must follow.
        node.CopyMeasured = Sat(NotBelow0(std::min<int64_t>(copy, last)));
    }
    for (const std::shared_ptr<Node>& child : node.Children) {
        MeasureCopy(*child, copy);
    }
}

// The least outer height at which the root shows its content in full, with the padding given up as
// far as it may be. MinHeight and MaxHeight are left out, as the question is what the content
// needs.
int32_t Flow::Needed(Node& root, int32_t width) {
    int64_t content = 0;
    {
        const int32_t inner = InnerWidth(root, width);
        Lease lease(*this);
        Frame& frame = *lease;
        ShownInto(root, frame.Shown);
        if (!frame.Shown.empty()) {
            content = ContentHeight(root, frame, inner);
        }
    }
    return Sat(content + root.Padding.Vertical() + root.Margin.Vertical() -
               (int64_t{root.PaddingGives.Top} + root.PaddingGives.Bottom));
}

int32_t Flow::Tallest(Node& root, int32_t width, int32_t copies) {
    // The first round takes the copy as it is set now, which is why the nodes have to be back at
    // copy 0 afterwards.
    int32_t tallest = Needed(root, width);
    if (copies > 1) {
        for (int32_t copy = 1; copy < copies; ++copy) {
            MeasureCopy(root, copy);
            ClearMemo();
            tallest = std::max(tallest, Needed(root, width));
        }
        // Restores the usual copy and drops the sizes measured for the last one, or later calls
        // would lay out with them.
        MeasureCopy(root, 0);
        ClearMemo();
    }
    return tallest;
}

// Folds the root step by step until its content fits the height. The result stays on the root,
// where PlaceRoot reads it.
void Flow::Fold(Node& root, const LayoutRect& rect) {
    const std::pair<int32_t, int32_t> size{rect.Width, rect.Height};
    // At an unchanged size the root keeps the step it had and can only fold further, so it does
    // not flip between two forms. A new size starts again from step 0.
    int32_t current = root.FoldSize == size ? root.FoldStep : 0;
    steps_.clear();
    if (ShowAndCollect(root, current, &steps_)) {
        ClearMemo();
    }
    std::sort(steps_.begin(), steps_.end());
    steps_.erase(std::unique(steps_.begin(), steps_.end()), steps_.end());
    // If no step lies beyond the current one, there is nothing left to fold and the costly
    // measuring is skipped.
    if (!steps_.empty() && steps_.back() > current) {
        const int32_t copies = CopiesIn(root);
        for (int32_t step : steps_) {
            if (step <= current) {
                continue;
            }
            // Measured before each step is taken, so folding stops at the first one that fits.
            // With steps 1, 2 and 3, a root too high at 0 and 1 but not at 2 ends at 2. If nothing
            // fits, it ends at the last step.
            if (rect.Height >= Tallest(root, rect.Width, copies)) {
                break;
            }
            if (ShowForms(root, step)) {
                ClearMemo();
            }
            current = step;
        }
    }
    root.FoldStep = current;
    root.FoldSize = size;
}

}  // namespace qw
