#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "ui/UiExtraButtons.h"
#include "ui/layout/ColumnPlace.h"
#include "ui/layout/LayoutRect.h"
#include "ui/layout/LayoutResize.h"
#include "ui/tree/FlowLayout.h"
#include "ui/tree/FlowNatural.h"
#include "ui/tree/Insets.h"
#include "ui/tree/NodeKind.h"
#include "ui/tree/RowMap.h"
#include "ui/tree/RowSet.h"

namespace qw {

// One component of the tree the scripts declare: its kind, the fields its properties set, the
// fields layout, focus and the tree keep in it, and the values derived from them.
//
// Ownership: a node owns its Children. Every other reference to a node (Parent and the focus
// memory) is weak, so a node the tree has forgotten is never read through it and never mistaken
// for a later node with the same id. Script thread only.
class Node : public std::enable_shared_from_this<Node> {
public:
    static constexpr int32_t DefaultRowHeight = 24;
    static constexpr int32_t AltFlag = 256;  // added to a key code: the key held with Alt
    // The most columns "columns" may ask for: each is kept, and a grid wider than this has no
    // meaning on a game screen.
    static constexpr int32_t MostColumns = 4096;

    // A node with the defaults of its kind.
    Node(int32_t id, NodeKind kind);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // The kind of a script name (exact); BridgeRequestException for any other name.
    static NodeKind KindOf(std::string_view name);

    // Takes each property of the Hash in its order and answers the refusals, one sentence each, in
    // that order; a refused property keeps its old value and the others still land. Then marks the
    // root dirty. An error that is no refusal (an Array too short for its reader) leaves at once:
    // the properties before it are taken, the root is not marked.
    std::vector<std::string> Apply(const RubyHash& props);
    // Sets the fields of one property; BridgeRequestException or RubyValueException refuse it.
    void Take(std::string_view name, const RubyValue& value);

    // Marks the root of this node (the node itself when it is one) for layout.
    void MarkDirty();
    // Replaces Columns by `count` automatic columns (at least one).
    void FitTo(int32_t count);
    // A field pauses typing while its player rests on it, and goes on when that ends.
    void Rest();
    void EndRest();

    // The first line shown of a list, or the first pixel of a scrolling component.
    int32_t ScrollTop() const { return scrollTop_; }
    // Stores the top; a changed top marks the root dirty.
    void SetScrollTop(int32_t top);

    // ---- derived values ----
    bool IsRoot() const { return Parent.expired(); }
    bool ShownByScripts() const { return shownByScripts_; }
    bool TakesTab() const;
    bool FocusesOnOpen() const { return !Joined && TakesTab(); }
    // Shown, and, for a component that folds or measures, showing at least one child.
    bool Visible() const;
    bool Focusable() const;
    bool PointerOnly() const { return pointerOnly_.value_or(Aside); }
    // Padding less what of it gave way, side by side.
    Insets Room() const;
    // The lines of a list: Rows over RowCells, rounded up.
    int32_t RowLines() const;
    bool Scrolls() const { return Kind == NodeKind::List || Scroll; }
    bool Overflows() const { return Scrolls() && ScrollShown < ScrollTotal; }
    bool TypesText() const { return Kind == NodeKind::TextField || Kind == NodeKind::NumericField; }
    bool TypesNumber() const { return Kind == NodeKind::NumericField; }
    bool TypesNow() const;

    // ---- value readers of the properties (refusals are BridgeRequestException) ----
    // An integer not below 0.
    static int32_t Whole(std::string_view name, const RubyValue& value);
    // nil, else Whole.
    static std::optional<int32_t> Side(std::string_view name, const RubyValue& value);
    // nil, or an Array of two Side items.
    static std::pair<std::optional<int32_t>, std::optional<int32_t>> Pair(std::string_view name,
                                                                          const RubyValue& value);
    // A whole number for every side, or [top, right, bottom, left] of whole numbers.
    static Insets InsetsOf(std::string_view name, const RubyValue& value);
    // nil, or a text of `names` (answered as the table's own text).
    static std::optional<std::string_view> NameOf(std::string_view property, const RubyValue& value,
                                                  std::span<const std::string_view> names);
    // nil (none), or an Array of integers.
    static std::vector<int32_t> Numbers(const RubyValue& value);
    // Numbers that are key codes 1 to 254, each perhaps with AltFlag added.
    static std::vector<int32_t> KeyCodes(const RubyValue& value);
    static std::vector<int32_t> SortedWidths(const RubyValue& value);
    // Numbers by row index, keeping those above 0.
    static RowMap ByRow(const RubyValue& value);
    // nil (none), or an Array of "A", "X", "Y", "Z"; indexed by UiExtraButton.
    static std::bitset<UiExtraButtons::Count> ExtraButtonsOf(const RubyValue& value);
    // nil, or a Hash of key code to text.
    static std::optional<std::map<int32_t, std::string>> CaptureOf(const RubyValue& value);
    // A number of automatic columns, or an Array of widths (nil: automatic).
    static std::vector<std::optional<int32_t>> ColumnsOf(const RubyValue& value);
    // nil, or [name, x, y, gap, align].
    static std::optional<ColumnPlace> ColumnOf(const RubyValue& value);
    // nil (neither), [x, y, width, height], or the id of a component.
    static std::pair<std::optional<int32_t>, std::optional<LayoutRect>> BesideOf(const RubyValue& value);
    static LayoutResize ResizeOf(const RubyValue& value);
    static FlowLayout LayoutOf(const RubyValue& value);
    static FlowJustify JustifyOf(const RubyValue& value);
    static FlowAlign AlignOf(const RubyValue& value);
    static std::optional<std::string_view> DockOf(const RubyValue& value);
    // "padding": [four of Padding, four that may give way], else InsetsOf with nothing giving way.
    void TakePadding(const RubyValue& value);

    // ---- identity and tree ----
    const int32_t Id;
    const NodeKind Kind;
    std::weak_ptr<Node> Parent;                   // none for a root
    std::vector<std::shared_ptr<Node>> Children;  // the order of layout and of focus

    // ---- what layout reads and writes for every node on every pass ----
    // Kept together at the front so that a pass touches few cache lines of each node; the
    // fields of the sections below are read rarely or only for a root.
    std::optional<std::vector<int32_t>> FormSteps;
    FlowLayout Layout = FlowLayout::Column;
    FlowJustify Justify = FlowJustify::Start;
    FlowAlign Align = FlowAlign::Stretch;
    bool Wrap = false;
    bool Centered = false;
    bool Tail = false;
    bool WholeRows = false;
    bool Measures = false;
    bool Corner = false;
    bool Center = false;
    bool Shrinks = false;
    bool KeepsAspect = false;
    bool Steady = false;
    bool Escapes = false;
    bool GivesRoom = false;
    bool Scroll = false;
    bool FormShown = true;

private:
    bool shownByScripts_ = true;

public:
    int32_t Gap = 0;
    int32_t Span = 1;
    int32_t Grow = 0;
    int32_t MinWidth = 0;
    int32_t MinHeight = 0;
    int32_t MostLines = 0;
    int32_t PagesShown = 1;
    int32_t FitColumns = 0;
    int32_t Rows = 0;
    int32_t RowCells = 1;
    int32_t RowHeight = DefaultRowHeight;
    int32_t CopyMeasured = 0;
    int32_t ScrollShown = 0;
    int32_t ScrollTotal = 0;
    int32_t SteadyHeight = 0;
    Insets Padding;
    Insets PaddingGives;  // how much of each side of Padding may give way
    Insets Margin;
    Insets PaddingCut;                // how much of Padding gave way in the last layout
    std::optional<int32_t> MaxShare;  // 0 to 100
    std::optional<int32_t> FixedWidth;
    std::optional<int32_t> FixedHeight;
    std::optional<int32_t> MaxWidth;
    std::optional<int32_t> MaxHeight;
    std::optional<int32_t> MeasuredWidth;
    std::optional<int32_t> MeasuredHeight;
    std::optional<int32_t> Font;
    std::optional<LayoutPoint> At;
    std::optional<LayoutRect> Rect;  // the border box as laid out
    std::optional<std::string> Text;
    std::vector<std::optional<int32_t>> Columns{std::nullopt};  // never empty; none is automatic
    std::optional<std::vector<int32_t>> Widths;                 // ascending
    // What Flow measured of the node in the settle whose stamp each carries (0: none): the
    // natural size, and the height at one width (Flow keeps heights at other widths itself).
    uint64_t NaturalStamp = 0;
    FlowNatural NaturalKept;
    uint64_t HeightStamp = 0;
    int32_t HeightWidth = 0;
    int32_t HeightKept = 0;

    // ---- own size and content ----
    LayoutPoint Offset;  // shifts where the node and everything below it take the pointer

    // ---- placing a root (the names are the Docks tables' own texts) ----
    std::optional<std::string_view> Dock;
    std::optional<std::string_view> Anchor;
    std::optional<std::string_view> Edge;
    int32_t DockOrder = 0;
    int32_t LoadOrder = 0;
    std::optional<int32_t> BesideNode;  // an id
    std::optional<LayoutRect> BesideRect;
    std::string_view BesideSide = "right";
    bool Flip = true;
    bool LinesUpAtStart = false;
    std::optional<ColumnPlace> Column;
    bool ColumnHold = false;
    int32_t Z = 1000;
    bool Layer = false;
    bool Modal = false;
    bool Closable = false;
    bool Movable = false;
    LayoutResize Resizable = LayoutResize::None;
    std::optional<std::string> LayoutId;
    bool Joined = false;
    bool Captures = false;

    // ---- focus and keys ----
    bool Autofocus = false;
    bool JumpOnly = false;
    bool Enabled = true;
    bool Inert = false;
    bool Acts = true;
    bool Repeats = false;
    std::optional<std::string> FocusKey;
    std::optional<std::string> Hotkey;
    std::vector<int32_t> Keys;
    std::bitset<UiExtraButtons::Count> ExtraButtons;  // indexed by UiExtraButton
    std::optional<std::map<int32_t, std::string>> CaptureTaken;
    std::optional<bool> TabKey;
    bool TabPage = false;
    std::optional<int32_t> TabsShown;
    bool Pages = false;
    bool PagesBeside = false;
    bool OwnPages = false;
    bool Shoulder = false;
    bool ShoulderPages = true;
    bool ShouldersStepTabsOnly = false;
    std::optional<bool> PadShoulders;
    bool Arrows = false;
    bool Steps = false;
    bool SlideKeys = false;
    bool SlideBack = false;
    std::optional<bool> TakesSubmit;
    bool Enter = false;
    std::optional<int32_t> CancelTo;
    bool GuardsCancel = false;
    bool CloseOutside = false;
    bool ContextMenu = false;
    bool TellsLeave = false;
    bool LeaveEnds = false;
    bool KeepEnds = false;
    bool LeaveSides = false;
    bool TellsCancelled = false;
    bool Quiet = false;
    bool WheelTold = false;
    bool HeldUnder = false;
    std::optional<bool> Round;

    // ---- pointer ----
    bool Aside = false;
    bool Mouse = true;
    bool MouseParts = false;
    bool Clicks = false;
    bool Clickable = false;
    bool ClickPicks = false;
    std::optional<bool> FollowPointer;
    bool Tooltip = false;

    // ---- rows, lists and dragging ----
    int32_t Cursor = -1;
    RowSet DisabledRows;
    RowSet HeadingRows;
    RowSet ValueRows;
    RowMap ToggleRows;
    RowMap BoxEnds;
    std::vector<int32_t> RowGroups;
    bool Sides = false;
    int32_t Cells = 0;
    bool Reorder = false;
    bool MoveHotkeys = false;
    bool Moving = false;
    bool Drag = false;
    bool DropZone = false;
    bool DropContainer = false;
    std::optional<std::pair<int32_t, int32_t>> MoveSpan;
    std::optional<std::string> Takes;

    // ---- values and typing ----
    int32_t Number = 0;
    std::optional<int32_t> NumberMin;
    std::optional<int32_t> NumberMax;
    int32_t NumberStep = 1;
    int32_t NumberArrows = 0;
    std::pair<int32_t, int32_t> Track{0, 0};
    std::optional<int32_t> UpTo;
    bool Typing = false;
    bool ConfirmToType = false;
    std::pair<bool, bool> CaretEnds{false, false};

    // ---- kept by layout and settling ----
    bool LayoutDirty = false;
    std::optional<LayoutRect> Placed;
    std::optional<LayoutRect> ArrangedAt;
    std::optional<LayoutRect> LaidOutAt;
    int32_t FoldStep = 0;
    std::optional<std::pair<int32_t, int32_t>> FoldSize;  // width, height
    bool Crowded = false;

    // ---- what the tree last reported of the node (none: nothing yet) ----
    std::optional<LayoutRect> PostedRect;
    std::optional<std::array<int32_t, 3>> PostedScroll;  // top, shown, total
    Insets PostedCut;

    // ---- focus memory ----
    std::weak_ptr<Node> LastInner;
    std::weak_ptr<Node> LastFocus;
    std::weak_ptr<Node> CameFrom;
    std::weak_ptr<Node> HandedFrom;
    std::weak_ptr<Node> Home;
    int32_t ToggleCursor = -1;

    // ---- opening and pressing ----
    int64_t OpenedAt = -1;  // the tick the root opened
    int32_t HeldAtOpen = 0;
    int32_t HeldExtraAtOpen = 0;
    int64_t Raise = 0;
    bool Resting = false;

private:
    struct Property;
    static const Property* FindProperty(std::string_view name);

    std::optional<bool> focusable_;    // given by "focusable"
    std::optional<bool> pointerOnly_;  // given by "pointer_only"
    int32_t scrollTop_ = 0;
};

}  // namespace qw
