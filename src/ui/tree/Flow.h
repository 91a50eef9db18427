#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ui/layout/LayoutRect.h"
#include "ui/tree/FlowLayout.h"
#include "ui/tree/FlowMemo.h"
#include "ui/tree/FlowNatural.h"
#include "ui/tree/Node.h"

namespace qw {

class FontGlyphs;
class UiText;

// Measures components and arranges them inside their roots. A node's outer box is what its
// parent allots, margins included; its border box (stored in Rect) is the outer box less Margin;
// its content box is the border box less Room. Sizes are outer sizes unless said otherwise.
//
// The measures are pure within one settle and memoised from one Begin to the next: a natural size
// once per node, a height once per node and width, and the least heights and column weights
// likewise. Begin and a change of the shown forms forget them without giving their storage back.
// Figures are worked out in 64 bits and brought into the 32-bit range where they are stored.
// Script thread only.
class Flow {
public:
    struct Size {
        int32_t Width = 0;
        int32_t Height = 0;

        bool operator==(const Size&) const = default;
    };

    // The lead before the first child and the gap between children.
    struct Spacing {
        int64_t Lead = 0;
        int64_t Gap = 0;

        bool operator==(const Spacing&) const = default;
    };

    // A node's font is text->Find(Font); without text, or without a known font, it has no glyphs.
    explicit Flow(std::shared_ptr<UiText> text);
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;
    ~Flow();

    // Forgets the measures of the last settle.
    void Begin();

    // The root's outer rectangle on a screen; `arranged` is its place from the layout model.
    LayoutRect PlaceRoot(Node& root, int32_t screenWidth, int32_t screenHeight,
                         const std::optional<LayoutRect>& arranged);
    // Chooses the form step of the root's subtree for an outer rectangle.
    void Fold(Node& root, const LayoutRect& rect);
    // Lays the node and everything below it out in an outer rectangle.
    void Arrange(Node& node, const LayoutRect& rect);

    // ---- measures ----
    Size Natural(Node& node);
    int32_t HeightFor(Node& node, int32_t width);
    // How short a column may make the node at an outer width.
    int32_t LeastHeight(Node& node, int32_t width);
    // The node's weight when a column shares out free height.
    int32_t GrowInColumn(Node& node);
    // How much horizontal padding gives way at a border width.
    int32_t CutAcross(Node& node, int32_t width);
    // The content width at an outer width.
    int32_t InnerWidth(Node& node, int32_t width);
    // The outer width a child takes across a column of an inner width.
    int32_t CrossWidth(Node& child, int32_t inner);
    // The outer height the root's shown content needs at an outer width, less what gives way.
    int32_t Needed(Node& root, int32_t width);
    // The largest Needed over the root's measure copies; leaves copy 0 measured.
    int32_t Tallest(Node& root, int32_t width, int32_t copies);

    static int32_t ClampWidth(const Node& node, int64_t width);
    static int32_t ClampHeight(const Node& node, int64_t height);
    static int32_t OuterWidth(const Node& node, int64_t width);
    static int32_t OuterHeight(const Node& node, int64_t height);
    static Spacing Justified(const Node& node, int64_t count, int64_t free);
    static int64_t Across(FlowAlign align, int64_t room, int64_t size);

    // The children that take part in the node's layout.
    static void ShownInto(const Node& node, std::vector<Node*>& shown);

    // ---- grids ----
    // The rows of a grid's cells, filled left to right, each cell spanning at most every column.
    static std::vector<std::vector<Node*>> GridRows(const Node& grid, std::span<Node* const> shown);
    // The cell of a row that covers a column index, or null.
    static Node* CellAt(const Node& grid, std::span<Node* const> row, int32_t column);
    // The first column index of a cell of a row (the sum of the spans before it).
    static int32_t StartOf(const Node& grid, std::span<Node* const> row, const Node* cell);

    // ---- forms and folding ----
    // Shows, in every node of the subtree with form steps, the child of the last step not above
    // `step` (the first child when none is); answers whether any child's FormShown changed.
    static bool ShowForms(Node& node, int32_t step);
    // Every form step of the subtree, ascending, once each.
    static std::vector<int32_t> StepsIn(const Node& node);
    // The most children of any measuring node of the subtree, at least 1.
    static int32_t CopiesIn(const Node& node);
    // Has every measuring node of the subtree measure its child `copy` (its last at most).
    static void MeasureCopy(Node& node, int32_t copy);

private:
    enum class Axis { Row, Column };

    // The per-settle measures of a node: its natural outer size and its content size.
    using NaturalEntry = FlowNatural;

    // Working lists of one level of the recursion, kept with their storage between settles.
    struct Frame {
        std::vector<Node*> Shown;
        std::vector<int64_t> A;
        std::vector<int64_t> B;
        std::vector<int64_t> C;
        std::vector<int32_t> Starts;
    };
    class Lease;
    void AddFrame();

    void ClearMemo();
    NaturalEntry NaturalOf(Node& node);
    NaturalEntry MeasureNatural(Node& node);
    int32_t MeasureHeight(Node& node, int32_t width);
    FontGlyphs* Glyphs(const Node& node);
    int64_t TextWidth(Node& node);
    int64_t TextLines(Node& node, std::optional<int64_t> width);
    int64_t WrapCount(FontGlyphs& glyphs, std::string_view text, int32_t width);
    Size LeafSize(Node& node);
    int64_t LeafHeight(Node& node, int64_t inner);
    Size ContentNatural(Node& node, Frame& frame);
    int64_t ContentHeightIn(Node& node, int64_t inner);
    int64_t ContentHeight(Node& node, Frame& frame, int64_t inner);
    std::optional<int64_t> AspectHeight(const Node& node, int64_t inner) const;
    int64_t PartLeast(Node& part, int64_t width);
    int64_t Weight(Node& child, Axis axis);
    bool Share(Frame& frame, std::vector<int64_t>& lengths, int64_t free, Axis axis);
    int64_t Shrink(Frame& frame, std::vector<int64_t>& lengths, int64_t over, Axis axis, int64_t areaWidth);
    void RowWidths(Node& node, Frame& frame, int64_t inner);
    std::size_t LineEnd(Node& node, Frame& frame, std::size_t from, int64_t inner, int64_t& width);
    int64_t LineHeight(Frame& frame, std::size_t from, std::size_t to);
    void FitGrid(Node& node, Frame& frame, std::optional<int64_t> inner);
    void GridColumns(Node& node, Frame& frame, std::optional<int64_t> inner);
    int64_t GridRowHeight(Node& node, Frame& frame, std::size_t from, std::size_t to);
    static void GridBreaks(const Node& grid, std::span<Node* const> shown, std::vector<int32_t>& starts);
    static int64_t SpanOf(const Node& grid, const Node& cell);
    static int64_t SpannedWidth(const Node& grid, const std::vector<int64_t>& widths, int64_t column, int64_t span);
    Insets PaddingCutOf(Node& node, const LayoutRect& border);

    void ArrangeColumn(Node& node, Frame& frame, const LayoutRect& area);
    void ArrangeTail(Node& node, Frame& frame, const LayoutRect& area);
    void ArrangeRow(Node& node, Frame& frame, const LayoutRect& area);
    void ArrangeLines(Node& node, Frame& frame, const LayoutRect& area);
    void ArrangeSlides(Node& node, const LayoutRect& area);
    void ArrangeGrid(Node& node, Frame& frame, const LayoutRect& area);
    void ArrangeAbsolute(Frame& frame, const LayoutRect& area);

    static void StepsInto(const Node& node, std::vector<int32_t>& steps);
    // ShowForms that also gathers the subtree's form steps when `steps` is given.
    static bool ShowAndCollect(Node& node, int32_t step, std::vector<int32_t>* steps);

    std::shared_ptr<UiText> text_;
    // The stamp of this settle, unique among every Flow's settles; a node's kept natural size and
    // height count only under it.
    uint64_t stamp_;
    FlowMemo<int32_t> heights_;
    FlowMemo<int32_t> least_;
    FlowMemo<int32_t> grows_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::size_t depth_ = 0;
    FontGlyphs* font_ = nullptr;   // the font last found, for the settle
    int32_t fontKey_ = 0;
    std::vector<int32_t> steps_;   // the form steps while a root folds
};

}  // namespace qw
