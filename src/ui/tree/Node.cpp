/*
 * Turns named property values from scripts into the typed state of a component, and derives
 * answers such as visibility, focus and typing from that state. Apply hands each pair of a hash to
 * Take, which looks the name up in a sorted table and runs its setter; the setter calls the value
 * readers, which convert the value or refuse it by throwing. Apply gathers the refusals as text,
 * so one bad value does not stop the others, and then marks the root for layout. The constructor
 * gives defaults by kind, which properties may later replace.
 */
#include "ui/tree/Node.h"

#include <algorithm>
#include <array>

#include "bridge/BridgeRequestException.h"
#include "ui/layout/Docks.h"

namespace qw {

namespace {

// The answer Focusable falls back on while scripts have not set focusable. Tabs is not among these
// kinds, although HitTest lets it take the pointer, so tabs are focusable only when a script says
// so.
bool KindTakesFocus(NodeKind kind) {
    switch (kind) {
        case NodeKind::TextField:
        case NodeKind::Button:
        case NodeKind::IconButton:
        case NodeKind::Checkbox:
        case NodeKind::Select:
        case NodeKind::List:
        case NodeKind::NumericField:
        case NodeKind::Slider:
            return true;
        default:
            return false;
    }
}

// The Z a node starts with, until the z property replaces it. A window gets the lowest figure,
// 200, and a tooltip the highest, 1100; kinds without a case of their own share 1000.
int32_t ZOf(NodeKind kind) {
    switch (kind) {
        case NodeKind::Window:
            return 200;
        case NodeKind::Dialog:
            return 1040;
        case NodeKind::Tooltip:
            return 1100;
        default:
            return 1000;
    }
}

// Every refusal in this code ends here as a BridgeRequestException, which Apply catches and turns
// into text. Being noreturn, it lets a reader such as ResizeOf end on a refusal without a return
// value.
[[noreturn]] void Refuse(std::string text) {
    throw BridgeRequestException(text);
}

// "The {name} of a component cannot be {value}."
[[noreturn]] void RefuseValue(std::string_view name, std::string_view value) {
    std::string text = "The ";
    text += name;
    text += " of a component cannot be ";
    text += value;
    text += '.';
    Refuse(std::move(text));
}

// "No {what} is named {text}."
[[noreturn]] void RefuseName(std::string_view what, std::string_view name) {
    std::string text = "No ";
    text += what;
    text += " is named ";
    text += name;
    text += '.';
    Refuse(std::move(text));
}

// The table's entry named by a text value, or "No {what} is named {text}.".
template <std::size_t N>
std::size_t Named(std::string_view what, const RubyValue& value,
                  const std::array<std::string_view, N>& names) {
    const std::string text = value.AsText();
    const std::optional<std::size_t> at = Docks::IndexOf(names, text);
    if (!at) {
        RefuseName(what, text);
    }
    // The callers cast this index straight to an enum, so each table of names has to stand in the
    // order of the enum's values.
    return *at;
}

// Nil gives an empty optional, which is how a script takes a property back to unset; that is not
// the same as setting 0.
std::optional<int32_t> OptionalInt(const RubyValue& value) {
    if (value.IsNil()) {
        return std::nullopt;
    }
    return value.AsInt();
}

std::optional<bool> OptionalFlag(const RubyValue& value) {
    if (value.IsNil()) {
        return std::nullopt;
    }
    return value.AsBool();
}

std::optional<std::string> OptionalText(const RubyValue& value) {
    if (value.IsNil()) {
        return std::nullopt;
    }
    return value.AsText();
}

// [x, y] integers; an Array of one item leaves with std::out_of_range.
LayoutPoint PointOf(const RubyValue& value) {
    const RubyArray& items = value.AsArray();
    const int32_t x = items[0]->AsInt();
    return LayoutPoint{x, items[1]->AsInt()};
}

int32_t AtLeast(int32_t low, int32_t value) {
    return value < low ? low : value;
}

}  // namespace

// The kind only sets starting values here: z, modal, closable and mouse can each be changed by the
// property of that name. A tooltip starts with Mouse off, so HitTest passes over it and the
// pointer reaches what lies beneath.
Node::Node(int32_t id, NodeKind kind)
    : Id(id),
      Kind(kind),
      Z(ZOf(kind)),
      Modal(kind == NodeKind::Dialog),
      Closable(kind == NodeKind::Window || kind == NodeKind::Dialog),
      Mouse(kind != NodeKind::Tooltip) {}

// The position in NodeKindNames is the enum value, so a new kind has to be added at the same place
// in both. An unknown name throws; there is no fallback kind.
NodeKind Node::KindOf(std::string_view name) {
    const std::optional<std::size_t> at = Docks::IndexOf(NodeKindNames, name);
    if (!at) {
        std::string text = "No component kind is named ";
        text += name;
        text += '.';
        Refuse(std::move(text));
    }
    return static_cast<NodeKind>(*at);
}

// ---- derived values ----

bool Node::TakesTab() const {
    // Windows and dialogs answer true whatever their flags; a node of another kind needs both
    // Layer and Captures.
    if (Kind == NodeKind::Window || Kind == NodeKind::Dialog) {
        return true;
    }
    return Layer && Captures;
}

bool Node::Visible() const {
    if (!shownByScripts_ || !FormShown) {
        return false;
    }
    // With FormSteps or Measures set, the node shows only through its children: if none of them is
    // visible, or there are none, it is hidden as well. The test looks down the tree and not up,
    // so a true answer says nothing about the ancestors.
    if (!FormSteps && !Measures) {
        return true;
    }
    return std::any_of(Children.begin(), Children.end(),
                       [](const std::shared_ptr<Node>& child) { return child->Visible(); });
}

bool Node::Focusable() const {
    // A value set by scripts wins in both directions: it can make a plain container focusable or
    // keep a button out. Only without one do the kind, Acts and Repeats decide. Enabled plays no
    // part here.
    if (focusable_) {
        return *focusable_;
    }
    return KindTakesFocus(Kind) && Acts && !Repeats;
}

Insets Node::Room() const {
    // Each side is the padding less its cut, so 12 with a cut of 5 leaves 7. The difference is
    // taken in 64 bits and saturated, because two 32-bit figures may differ by more than 32 bits
    // hold. HitTest clips the children of a scrolling node to the rectangle inside these insets.
    return Insets{LayoutRect::Saturate(int64_t{Padding.Top} - PaddingCut.Top),
                  LayoutRect::Saturate(int64_t{Padding.Right} - PaddingCut.Right),
                  LayoutRect::Saturate(int64_t{Padding.Bottom} - PaddingCut.Bottom),
                  LayoutRect::Saturate(int64_t{Padding.Left} - PaddingCut.Left)};
}

int32_t Node::RowLines() const {
    // RowCells below 1 counts as 1, which keeps the division from dividing by zero. With 7 rows
    // and 3 cells to a line the result is (7 + 2) / 3 = 3 lines, the last one partly filled.
    const int64_t cells = RowCells < 1 ? 1 : RowCells;
    const int64_t rows = Rows;
    // Rounded up; Rows is never below 0, so the quotient fits.
    return LayoutRect::Saturate(rows <= 0 ? rows / cells : (rows + cells - 1) / cells);
}

bool Node::TypesNow() const {
    if (!TypesText()) {
        return false;
    }
    // The condition is ConfirmToType or Resting. In either state the field types only while Typing
    // is set; otherwise it types at once and Typing is not looked at. So after Rest even a field
    // without ConfirmToType stays still until typing is turned on or EndRest is called.
    return ConfirmToType || Resting ? Typing : true;
}

// ---- changes ----

void Node::MarkDirty() {
    // Only the topmost node carries the flag, so the walk climbs to the root before setting it.
    // The shared pointer keeps each parent alive while the raw pointer stands on it. A node
    // without a parent marks itself, so a change made to a detached subtree does not reach a tree
    // it joins later.
    Node* top = this;
    std::shared_ptr<Node> held;
    while (std::shared_ptr<Node> up = top->Parent.lock()) {
        held = std::move(up);
        top = held.get();
    }
    top->LayoutDirty = true;
}

void Node::SetScrollTop(int32_t top) {
    // Writing the same value again does not ask for a new layout. The figure is stored as given:
    // the scroll_top property refuses one below 0 before it gets here, but a direct caller has to
    // bring a fitting one.
    if (top != scrollTop_) {
        scrollTop_ = top;
        MarkDirty();
    }
}

void Node::FitTo(int32_t count) {
    // Replaces the whole list with columns of no set width. There is always at least one, so a
    // count of 0 or below gives a single column. Unlike SetScrollTop, this does not mark the
    // layout dirty.
    Columns.assign(static_cast<std::size_t>(count < 1 ? 1 : count), std::nullopt);
}

void Node::Rest() {
    // Both fields are needed: clearing Typing alone would not stop a field without ConfirmToType,
    // since TypesNow reads Typing for such a field only while Resting is set.
    Typing = false;
    Resting = true;
}

void Node::EndRest() {
    // Typing stays false, so the effect depends on the field: one without ConfirmToType types
    // again at once, while one with it still waits for Typing to be set.
    Resting = false;
}

// ---- value readers ----

int32_t Node::Whole(std::string_view name, const RubyValue& value) {
    // A figure below 0 is refused and not raised to 0, and the name goes into the message: -3 for
    // gap gives "The gap of a component cannot be -3." Callers that want a minimum of 1 put
    // AtLeast around the result, so there 0 becomes 1 but -3 is still refused.
    const int32_t number = value.AsInt();
    if (number < 0) {
        RefuseValue(name, std::to_string(number));
    }
    return number;
}

std::optional<int32_t> Node::Side(std::string_view name, const RubyValue& value) {
    if (value.IsNil()) {
        return std::nullopt;
    }
    return Whole(name, value);
}

std::pair<std::optional<int32_t>, std::optional<int32_t>> Node::Pair(std::string_view name,
                                                                     const RubyValue& value) {
    // Nil leaves both sides unset, and a nil item leaves just its own side unset, so [nil, 40]
    // sets only the second. Both items are read before the caller assigns the pair, so a refusal
    // of either keeps both old values.
    if (value.IsNil()) {
        return {};
    }
    // The kind is tested first, so AsArray is called only on an array and a value of another kind
    // gets the message below.
    if (value.Kind() != RubyKind::Array || value.AsArray().Count() != 2) {
        RefuseValue(name, value.ToString());
    }
    const RubyArray& items = value.AsArray();
    std::optional<int32_t> first = Side(name, *items[0]);
    return {first, Side(name, *items[1])};
}

Insets Node::InsetsOf(std::string_view name, const RubyValue& value) {
    // A single integer goes to all four sides. An array must have exactly four items, in the order
    // top, right, bottom, left: [1, 2, 3, 4] gives Right 2 and Left 4.
    if (value.Kind() == RubyKind::Integer) {
        const int32_t all = Whole(name, value);
        return Insets{all, all, all, all};
    }
    if (value.Kind() != RubyKind::Array || value.AsArray().Count() != 4) {
        RefuseValue(name, value.ToString());
    }
    const RubyArray& items = value.AsArray();
    Insets sides;
    sides.Top = Whole(name, *items[0]);
    sides.Right = Whole(name, *items[1]);
    sides.Bottom = Whole(name, *items[2]);
    sides.Left = Whole(name, *items[3]);
    return sides;
}

void Node::TakePadding(const RubyValue& value) {
    // Eight items carry the padding in the first four and the part of it that may give way in the
    // last four. Any other shape goes to InsetsOf and resets the give to 0, so a script that wants
    // to keep the give has to send all eight each time.
    if (value.Kind() != RubyKind::Array || value.AsArray().Count() != 8) {
        Padding = InsetsOf("padding", value);
        PaddingGives = Insets{};
        return;
    }
    const RubyArray& items = value.AsArray();
    Insets padding;
    padding.Top = Whole("padding", *items[0]);
    padding.Right = Whole("padding", *items[1]);
    padding.Bottom = Whole("padding", *items[2]);
    padding.Left = Whole("padding", *items[3]);
    // The padding lands before the part that gives way is read: a refusal there keeps the new
    // padding and the old give.
    Padding = padding;
    Insets gives;
    // A side cannot give more than it has: a padding of 10 with a give of 20 is stored as a give
    // of 10.
    gives.Top = std::min(Whole("padding", *items[4]), Padding.Top);
    gives.Right = std::min(Whole("padding", *items[5]), Padding.Right);
    gives.Bottom = std::min(Whole("padding", *items[6]), Padding.Bottom);
    gives.Left = std::min(Whole("padding", *items[7]), Padding.Left);
    PaddingGives = gives;
}

std::optional<std::string_view> Node::NameOf(std::string_view property, const RubyValue& value,
                                             std::span<const std::string_view> names) {
    if (value.IsNil()) {
        return std::nullopt;
    }
    const std::string text = value.AsText();
    const std::optional<std::size_t> at = Docks::IndexOf(names, text);
    if (!at) {
        RefuseName(property, text);
    }
    // The view points into the table and not into the local text, which ends with this call. The
    // table therefore has to outlive the node that keeps the view.
    return names[*at];
}

std::vector<int32_t> Node::Numbers(const RubyValue& value) {
    std::vector<int32_t> numbers;
    // Nil reads as an empty list, so a script can clear a list of rows or keys with it. The list
    // is built whole before a caller stores it, so an item that throws leaves the old one in
    // place.
    if (value.IsNil()) {
        return numbers;
    }
    const RubyArray& items = value.AsArray();
    numbers.reserve(items.Count());
    for (const RubyRef& item : items) {
        numbers.push_back(item->AsInt());
    }
    return numbers;
}

std::vector<int32_t> Node::KeyCodes(const RubyValue& value) {
    std::vector<int32_t> codes = Numbers(value);
    for (const int32_t code : codes) {
        // A code above AltFlag is a key with the flag added, so the flag is taken off before the
        // range test: AltFlag + 65 is tested as 65. The returned list keeps the codes as they
        // came, flag included, and one bad code refuses the whole list.
        const int32_t key = code > AltFlag ? code - AltFlag : code;
        if (key < 1 || key > 254) {
            Refuse("There is no key code " + std::to_string(code) + ".");
        }
    }
    return codes;
}

std::vector<int32_t> Node::SortedWidths(const RubyValue& value) {
    std::vector<int32_t> widths = Numbers(value);
    // Kept in ascending order whatever order the script used, so [900, 600] is stored as [600,
    // 900]. Duplicates stay.
    std::sort(widths.begin(), widths.end());
    return widths;
}

RowMap Node::ByRow(const RubyValue& value) {
    const std::vector<int32_t> numbers = Numbers(value);
    RowMap rows;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The position in the list is the row, and only figures above 0 are stored: [0, 3, -1, 2]
        // gives row 1 the value 3 and row 3 the value 2. Rows left out have no entry.
        if (numbers[i] > 0) {
            rows.Set(static_cast<int32_t>(i), numbers[i]);
        }
    }
    return rows;
}

std::bitset<UiExtraButtons::Count> Node::ExtraButtonsOf(const RubyValue& value) {
    static constexpr std::array<std::string_view, UiExtraButtons::Count> names{"A", "X", "Y", "Z"};
    std::bitset<UiExtraButtons::Count> buttons;
    if (value.IsNil()) {
        return buttons;
    }
    for (const RubyRef& item : value.AsArray()) {
        const std::string text = item->AsText();
        const std::optional<std::size_t> at = Docks::IndexOf(names, text);
        if (!at) {
            Refuse("No extra button of the game is named " + text + ".");
        }
        // The bit is the name's position in the table, so ["X", "Z"] sets bits 1 and 3. Reordering
        // the names would change which button each bit means. A name given twice sets the same bit
        // again.
        buttons.set(*at);
    }
    return buttons;
}

std::optional<std::map<int32_t, std::string>> Node::CaptureOf(const RubyValue& value) {
    // Nil and an empty hash differ: nil gives no map at all, an empty hash gives a map without
    // entries.
    if (value.IsNil()) {
        return std::nullopt;
    }
    std::map<int32_t, std::string> taken;
    for (const auto& [key, text] : value.AsHash()) {
        const int32_t code = key->AsInt();
        // Should two keys read as the same code, the later one in the hash wins.
        taken.insert_or_assign(code, text->AsText());
    }
    return taken;
}

std::vector<std::optional<int32_t>> Node::ColumnsOf(const RubyValue& value) {
    // A plain number asks for that many columns of no set width, from 1 to MostColumns. An array
    // describes the columns one by one, where nil means no set width: [120, nil] is a column of
    // 120 and one left open.
    if (value.Kind() != RubyKind::Array) {
        const int32_t count = value.AsInt();
        if (count <= 0 || count > MostColumns) {
            Refuse("A grid cannot have " + std::to_string(count) + " columns.");
        }
        return std::vector<std::optional<int32_t>>(static_cast<std::size_t>(count));
    }
    const RubyArray& items = value.AsArray();
    if (items.Count() == 0) {
        Refuse("A grid cannot have no columns.");
    }
    std::vector<std::optional<int32_t>> columns;
    columns.reserve(items.Count());
    for (const RubyRef& item : items) {
        columns.push_back(Side("columns", *item));
    }
    return columns;
}

std::optional<ColumnPlace> Node::ColumnOf(const RubyValue& value) {
    if (value.IsNil()) {
        return std::nullopt;
    }
    // The items stand in a fixed order: name, x, y, gap, align. The gap may not be below 0, while
    // x and y may. A nil align becomes "left".
    const RubyArray& items = value.AsArray();
    ColumnPlace column;
    column.Name = items[0]->AsText();
    column.X = items[1]->AsInt();
    column.Y = items[2]->AsInt();
    column.Gap = Whole("column gap", *items[3]);
    column.Align = NameOf("column align", *items[4], Docks::ColumnAligns).value_or("left");
    return column;
}

std::pair<std::optional<int32_t>, std::optional<LayoutRect>> Node::BesideOf(const RubyValue& value) {
    // At most one half of the result is filled: a number gives the Id of a node, an array a
    // rectangle. The caller assigns both halves together, so setting one clears the other, and nil
    // clears both.
    if (value.IsNil()) {
        return {};
    }
    if (value.Kind() == RubyKind::Array) {
        const RubyArray& items = value.AsArray();
        if (items.Count() != 4) {
            Refuse("A place to lie beside takes [x, y, width, height].");
        }
        LayoutRect rect;
        rect.X = items[0]->AsInt();
        rect.Y = items[1]->AsInt();
        rect.Width = items[2]->AsInt();
        rect.Height = items[3]->AsInt();
        return {std::nullopt, rect};
    }
    return {value.AsInt(), std::nullopt};
}

LayoutResize Node::ResizeOf(const RubyValue& value) {
    // Nil and false both mean no resizing and true means both directions; only a single direction
    // needs a text.
    if (value.IsNil()) {
        return LayoutResize::None;
    }
    if (value.Kind() == RubyKind::Bool) {
        return value.AsBool() ? LayoutResize::Both : LayoutResize::None;
    }
    const std::string text = value.AsText();
    if (text == "width") {
        return LayoutResize::Width;
    }
    if (text == "height") {
        return LayoutResize::Height;
    }
    Refuse("A component cannot resize by " + text + ".");
}

FlowLayout Node::LayoutOf(const RubyValue& value) {
    return static_cast<FlowLayout>(Named("layout", value, FlowLayoutNames));
}

FlowJustify Node::JustifyOf(const RubyValue& value) {
    return static_cast<FlowJustify>(Named("justify", value, FlowJustifyNames));
}

FlowAlign Node::AlignOf(const RubyValue& value) {
    return static_cast<FlowAlign>(Named("align", value, FlowAlignNames));
}

std::optional<std::string_view> Node::DockOf(const RubyValue& value) {
    return NameOf("dock", value, Docks::Names);
}

// ---- properties ----

struct Node::Property {
    std::string_view Name;
    // A plain function pointer, so a setter cannot capture anything and works only on the node and
    // value it is given. This is also what lets the whole table be built at compile time.
    void (*Set)(Node&, const RubyValue&);
};

const Node::Property* Node::FindProperty(std::string_view name) {
    using V = const RubyValue&;
    // Change this together with the table: with a row too many the array does not compile, and
    // with a row too few an assertion below fails.
    static constexpr std::size_t Count = 140;
    static constexpr std::array<Property, Count> sorted = [] {
        std::array<Property, Count> table{{
            // Layout of the children.
            {"layout", [](Node& n, V v) { n.Layout = LayoutOf(v); }},
            {"justify", [](Node& n, V v) { n.Justify = JustifyOf(v); }},
            {"align", [](Node& n, V v) { n.Align = AlignOf(v); }},
            {"gap", [](Node& n, V v) { n.Gap = Whole("gap", v); }},
            {"padding", [](Node& n, V v) { n.TakePadding(v); }},
            {"margin", [](Node& n, V v) { n.Margin = InsetsOf("margin", v); }},
            {"wrap", [](Node& n, V v) { n.Wrap = v.AsBool(); }},
            {"columns", [](Node& n, V v) { n.Columns = ColumnsOf(v); }},
            {"widths", [](Node& n, V v) { n.Widths = SortedWidths(v); }},
            {"fit_columns", [](Node& n, V v) { n.FitColumns = Whole("fit_columns", v); }},
            {"centered", [](Node& n, V v) { n.Centered = v.AsBool(); }},
            {"tail", [](Node& n, V v) { n.Tail = v.AsBool(); }},
            {"whole_rows", [](Node& n, V v) { n.WholeRows = v.AsBool(); }},
            {"forms",
             [](Node& n, V v) {
                 // Nil removes the list, after which Visible no longer depends on the children for
                 // its sake. An empty list still counts as set and keeps that dependence.
                 if (v.IsNil()) {
                     n.FormSteps.reset();
                 } else {
                     n.FormSteps = Numbers(v);
                 }
             }},
            {"measures", [](Node& n, V v) { n.Measures = v.AsBool(); }},
            {"corner", [](Node& n, V v) { n.Corner = v.AsBool(); }},
            {"center", [](Node& n, V v) { n.Center = v.AsBool(); }},
            // Own size and content.
            {"span", [](Node& n, V v) { n.Span = AtLeast(1, Whole("span", v)); }},
            {"grow", [](Node& n, V v) { n.Grow = Whole("grow", v); }},
            {"shrink", [](Node& n, V v) { n.Shrinks = v.AsBool(); }},
            {"max_share",
             [](Node& n, V v) {
                 const std::optional<int32_t> share = Side("max_share", v);
                 // Shares above 100 are lowered to 100, so 150 is stored as 100; nil leaves the
                 // share unset.
                 n.MaxShare = share ? std::optional<int32_t>(std::min(*share, 100)) : std::nullopt;
             }},
            {"size", [](Node& n, V v) { std::tie(n.FixedWidth, n.FixedHeight) = Pair("size", v); }},
            {"width", [](Node& n, V v) { n.FixedWidth = Side("width", v); }},
            {"height", [](Node& n, V v) { n.FixedHeight = Side("height", v); }},
            {"min",
             [](Node& n, V v) {
                 const auto [width, height] = Pair("min", v);
                 // A missing side becomes 0, so there is no unset minimum, unlike max, where a nil
                 // side stays unset.
                 n.MinWidth = width.value_or(0);
                 n.MinHeight = height.value_or(0);
             }},
            {"max", [](Node& n, V v) { std::tie(n.MaxWidth, n.MaxHeight) = Pair("max", v); }},
            {"at",
             [](Node& n, V v) {
                 if (v.IsNil()) {
                     n.At.reset();
                 } else {
                     n.At = PointOf(v);
                 }
             }},
            {"offset", [](Node& n, V v) { n.Offset = v.IsNil() ? LayoutPoint{} : PointOf(v); }},
            {"aspect", [](Node& n, V v) { n.KeepsAspect = v.AsBool(); }},
            {"steady",
             [](Node& n, V v) {
                 n.Steady = v.AsBool();
                 // Each write forgets the kept height, even one that repeats the current flag.
                 n.SteadyHeight = 0;
             }},
            {"measured",
             [](Node& n, V v) { std::tie(n.MeasuredWidth, n.MeasuredHeight) = Pair("measured", v); }},
            {"text", [](Node& n, V v) { n.Text = OptionalText(v); }},
            {"font", [](Node& n, V v) { n.Font = OptionalInt(v); }},
            {"escapes", [](Node& n, V v) { n.Escapes = v.AsBool(); }},
            {"most_lines", [](Node& n, V v) { n.MostLines = v.AsInt(); }},
            {"shown", [](Node& n, V v) { n.PagesShown = AtLeast(1, Whole("shown", v)); }},
            // Placing a root.
            {"dock", [](Node& n, V v) { n.Dock = DockOf(v); }},
            {"dock_order", [](Node& n, V v) { n.DockOrder = v.AsInt(); }},
            {"anchor", [](Node& n, V v) { n.Anchor = NameOf("anchor", v, Docks::Names); }},
            {"edge", [](Node& n, V v) { n.Edge = NameOf("edge", v, Docks::Edges); }},
            {"load_order", [](Node& n, V v) { n.LoadOrder = v.AsInt(); }},
            {"gives_room", [](Node& n, V v) { n.GivesRoom = v.AsBool(); }},
            {"beside", [](Node& n, V v) { std::tie(n.BesideNode, n.BesideRect) = BesideOf(v); }},
            {"side", [](Node& n, V v) { n.BesideSide = NameOf("side", v, Docks::Sides).value_or("right"); }},
            {"flip", [](Node& n, V v) { n.Flip = v.AsBool(); }},
            {"line_up", [](Node& n, V v) { n.LinesUpAtStart = NameOf("line_up", v, Docks::LineUps) == "start"; }},
            {"column", [](Node& n, V v) { n.Column = ColumnOf(v); }},
            {"column_hold", [](Node& n, V v) { n.ColumnHold = v.AsBool(); }},
            {"z", [](Node& n, V v) { n.Z = v.AsInt(); }},
            {"layer", [](Node& n, V v) { n.Layer = v.AsBool(); }},
            {"modal", [](Node& n, V v) { n.Modal = v.AsBool(); }},
            {"closable", [](Node& n, V v) { n.Closable = v.AsBool(); }},
            {"movable", [](Node& n, V v) { n.Movable = v.AsBool(); }},
            {"resizable", [](Node& n, V v) { n.Resizable = ResizeOf(v); }},
            {"layout_id", [](Node& n, V v) { n.LayoutId = OptionalText(v); }},
            {"visible", [](Node& n, V v) { n.shownByScripts_ = v.AsBool(); }},
            {"joined", [](Node& n, V v) { n.Joined = v.AsBool(); }},
            {"captures", [](Node& n, V v) { n.Captures = v.AsBool(); }},
            // Focus and keys.
            {"focusable", [](Node& n, V v) { n.focusable_ = v.AsBool(); }},
            {"autofocus", [](Node& n, V v) { n.Autofocus = v.AsBool(); }},
            {"jump_only", [](Node& n, V v) { n.JumpOnly = v.AsBool(); }},
            {"enabled", [](Node& n, V v) { n.Enabled = v.AsBool(); }},
            {"inert", [](Node& n, V v) { n.Inert = v.AsBool(); }},
            {"acts", [](Node& n, V v) { n.Acts = v.AsBool(); }},
            {"repeats", [](Node& n, V v) { n.Repeats = v.AsBool(); }},
            {"focus_key", [](Node& n, V v) { n.FocusKey = OptionalText(v); }},
            {"hotkey",
             [](Node& n, V v) {
                 std::optional<std::string> hotkey = OptionalText(v);
                 // An empty text counts as nil, so a hotkey that is set has at least one
                 // character.
                 if (hotkey && hotkey->empty()) {
                     hotkey.reset();
                 }
                 n.Hotkey = std::move(hotkey);
             }},
            {"keys", [](Node& n, V v) { n.Keys = KeyCodes(v); }},
            {"extra_buttons", [](Node& n, V v) { n.ExtraButtons = ExtraButtonsOf(v); }},
            {"capture", [](Node& n, V v) { n.CaptureTaken = CaptureOf(v); }},
            {"tab_key", [](Node& n, V v) { n.TabKey = OptionalFlag(v); }},
            {"tab_page", [](Node& n, V v) { n.TabPage = v.AsBool(); }},
            {"tabs_shown", [](Node& n, V v) { n.TabsShown = OptionalInt(v); }},
            {"pages", [](Node& n, V v) { n.Pages = v.AsBool(); }},
            {"pages_beside", [](Node& n, V v) { n.PagesBeside = v.AsBool(); }},
            {"own_pages", [](Node& n, V v) { n.OwnPages = v.AsBool(); }},
            {"shoulder", [](Node& n, V v) { n.Shoulder = v.AsBool(); }},
            {"shoulder_pages", [](Node& n, V v) { n.ShoulderPages = v.AsBool(); }},
            {"shoulders", [](Node& n, V v) { n.ShouldersStepTabsOnly = OptionalText(v) == "tabs"; }},
            {"pad_shoulders", [](Node& n, V v) { n.PadShoulders = OptionalFlag(v); }},
            {"arrows", [](Node& n, V v) { n.Arrows = v.AsBool(); }},
            {"steps", [](Node& n, V v) { n.Steps = v.AsBool(); }},
            {"slide_keys", [](Node& n, V v) { n.SlideKeys = v.AsBool(); }},
            {"slide_back", [](Node& n, V v) { n.SlideBack = v.AsBool(); }},
            {"submits", [](Node& n, V v) { n.TakesSubmit = OptionalFlag(v); }},
            {"enter", [](Node& n, V v) { n.Enter = v.AsBool(); }},
            {"cancel_to", [](Node& n, V v) { n.CancelTo = OptionalInt(v); }},
            {"cancel_guard", [](Node& n, V v) { n.GuardsCancel = v.AsBool(); }},
            {"close_outside", [](Node& n, V v) { n.CloseOutside = v.AsBool(); }},
            {"context_menu", [](Node& n, V v) { n.ContextMenu = v.AsBool(); }},
            {"leave_told", [](Node& n, V v) { n.TellsLeave = v.AsBool(); }},
            {"leave_ends", [](Node& n, V v) { n.LeaveEnds = v.AsBool(); }},
            {"keep_ends", [](Node& n, V v) { n.KeepEnds = v.AsBool(); }},
            {"leave_sides", [](Node& n, V v) { n.LeaveSides = v.AsBool(); }},
            {"tells_cancelled", [](Node& n, V v) { n.TellsCancelled = v.AsBool(); }},
            {"quiet", [](Node& n, V v) { n.Quiet = v.AsBool(); }},
            {"wheel_told", [](Node& n, V v) { n.WheelTold = v.AsBool(); }},
            {"held_under", [](Node& n, V v) { n.HeldUnder = v.AsBool(); }},
            {"round", [](Node& n, V v) { n.Round = OptionalFlag(v); }},
            // Pointer.
            {"pointer_only", [](Node& n, V v) { n.pointerOnly_ = v.AsBool(); }},
            {"aside", [](Node& n, V v) { n.Aside = v.AsBool(); }},
            {"mouse", [](Node& n, V v) { n.Mouse = v.AsBool(); }},
            {"mouse_parts", [](Node& n, V v) { n.MouseParts = v.AsBool(); }},
            {"clicks", [](Node& n, V v) { n.Clicks = v.AsBool(); }},
            {"clickable", [](Node& n, V v) { n.Clickable = v.AsBool(); }},
            {"click_picks", [](Node& n, V v) { n.ClickPicks = v.AsBool(); }},
            {"follow_pointer", [](Node& n, V v) { n.FollowPointer = OptionalFlag(v); }},
            {"tooltip", [](Node& n, V v) { n.Tooltip = v.AsBool(); }},
            // Rows, lists and dragging.
            {"rows", [](Node& n, V v) { n.Rows = Whole("rows", v); }},
            {"row_cells", [](Node& n, V v) { n.RowCells = AtLeast(1, Whole("row_cells", v)); }},
            {"row_height", [](Node& n, V v) { n.RowHeight = AtLeast(1, Whole("row_height", v)); }},
            {"index", [](Node& n, V v) { n.Cursor = v.IsNil() ? -1 : v.AsInt(); }},
            {"scroll", [](Node& n, V v) { n.Scroll = v.AsBool(); }},
            {"scroll_top", [](Node& n, V v) { n.SetScrollTop(Whole("scroll_top", v)); }},
            {"disabled_rows", [](Node& n, V v) { n.DisabledRows = RowSet(Numbers(v)); }},
            {"heading_rows", [](Node& n, V v) { n.HeadingRows = RowSet(Numbers(v)); }},
            {"value_rows", [](Node& n, V v) { n.ValueRows = RowSet(Numbers(v)); }},
            {"toggle_rows", [](Node& n, V v) { n.ToggleRows = ByRow(v); }},
            {"box_ends", [](Node& n, V v) { n.BoxEnds = ByRow(v); }},
            {"row_groups", [](Node& n, V v) { n.RowGroups = Numbers(v); }},
            {"sides", [](Node& n, V v) { n.Sides = v.AsBool(); }},
            {"cells", [](Node& n, V v) { n.Cells = Whole("cells", v); }},
            {"reorder", [](Node& n, V v) { n.Reorder = v.AsBool(); }},
            {"move_hotkeys", [](Node& n, V v) { n.MoveHotkeys = v.AsBool(); }},
            {"moving", [](Node& n, V v) { n.Moving = v.AsBool(); }},
            {"drag", [](Node& n, V v) { n.Drag = v.AsBool(); }},
            {"drop_zone", [](Node& n, V v) { n.DropZone = v.AsBool(); }},
            {"drop_container", [](Node& n, V v) { n.DropContainer = v.AsBool(); }},
            {"move_span",
             [](Node& n, V v) {
                 if (v.IsNil()) {
                     n.MoveSpan.reset();
                 } else {
                     const LayoutPoint span = PointOf(v);
                     n.MoveSpan = std::pair{span.X, span.Y};
                 }
             }},
            {"takes", [](Node& n, V v) { n.Takes = OptionalText(v); }},
            // Values and typing.
            {"number",
             [](Node& n, V v) {
                 // Numeric fields and sliders may go below 0; for the other kinds a negative
                 // figure is refused. The figure is not held to NumberMin and NumberMax here.
                 const bool signed_ = n.Kind == NodeKind::NumericField || n.Kind == NodeKind::Slider;
                 n.Number = signed_ ? v.AsInt() : Whole("number", v);
             }},
            {"number_min", [](Node& n, V v) { n.NumberMin = OptionalInt(v); }},
            {"number_max", [](Node& n, V v) { n.NumberMax = OptionalInt(v); }},
            {"number_step", [](Node& n, V v) { n.NumberStep = AtLeast(1, v.AsInt()); }},
            {"number_arrows", [](Node& n, V v) { n.NumberArrows = AtLeast(0, v.AsInt()); }},
            {"track",
             [](Node& n, V v) {
                 const auto [from, to] = Pair("track", v);
                 n.Track = {from.value_or(0), to.value_or(0)};
             }},
            {"up_to", [](Node& n, V v) { n.UpTo = OptionalInt(v); }},
            {"typing",
             [](Node& n, V v) {
                 n.Typing = v.AsBool();
                 // Turning typing on ends a rest, while turning it off leaves Resting as it was.
                 if (n.Typing) {
                     n.Resting = false;
                 }
             }},
            {"confirm_to_type", [](Node& n, V v) { n.ConfirmToType = v.AsBool(); }},
            {"caret_ends",
             [](Node& n, V v) {
                 if (v.IsNil()) {
                     n.CaretEnds = {false, false};
                 } else {
                     const RubyArray& ends = v.AsArray();
                     // Both flags are read before either is stored, so an item that throws leaves
                     // the old pair whole.
                     const bool start = ends[0]->AsBool();
                     n.CaretEnds = {start, ends[1]->AsBool()};
                 }
             }},
        }};
        // The rows above are grouped by subject; sorting them here gives the binary search below
        // the order it needs, so a new row may go anywhere.
        std::sort(table.begin(), table.end(),
                  [](const Property& a, const Property& b) { return a.Name < b.Name; });
        return table;
    }();
    // Every row named, and no name twice (an unfilled row would sort first with an empty name).
    static_assert(!sorted.front().Name.empty());
    static_assert(std::adjacent_find(sorted.begin(), sorted.end(), [](const Property& a, const Property& b) {
                      return a.Name == b.Name;
                  }) == sorted.end());
    auto at = std::lower_bound(sorted.begin(), sorted.end(), name,
                               [](const Property& p, std::string_view n) { return p.Name < n; });
    // The search stops at the first name not below the wanted one, which may be another name or
    // the end, so both are tested. The pointer leads into the static table and stays valid.
    return at != sorted.end() && at->Name == name ? &*at : nullptr;
}

void Node::Take(std::string_view name, const RubyValue& value) {
    const Property* property = FindProperty(name);
    if (property == nullptr) {
        std::string text = "No component property is named ";
        text += name;
        text += '.';
        Refuse(std::move(text));
    }
    // The setter may throw as well, and most setters do not mark the layout dirty. Apply does that
    // for its callers; code that calls Take directly has to see to it itself.
    property->Set(*this, value);
}

std::vector<std::string> Node::Apply(const RubyHash& props) {
    std::vector<std::string> refusals;
    for (const auto& [key, value] : props) {
        try {
            // The key is read inside the try too, so a key that is not text becomes a refusal like
            // a bad value. Properties set before or after a refused one keep their new values.
            Take(key->AsText(), *value);
        } catch (const BridgeRequestException& e) {
            refusals.emplace_back(e.what());
        } catch (const RubyValueException& e) {
            refusals.emplace_back(e.what());
        }
    }
    // Marked once after the loop, whether or not anything changed, since most setters do not
    // report a change.
    MarkDirty();
    return refusals;
}

}  // namespace qw
