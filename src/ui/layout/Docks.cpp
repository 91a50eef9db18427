/*
 * Turns panel sizes, names and a screen size into rectangles, in 64-bit figures until each result
 * is stored. The largest job is docking: Placer sorts the panels, lets the edge panels cut strips
 * off the screen, then fills the nine zones from what is left. The top centre zone goes first,
 * because the two top corners start below its column. Each zone runs the same steps: gather the
 * members, shrink or hide them to fit, set their positions, report the room taken. The other
 * functions work alone: finding a zone, aligning a box in one, placing a box beside a target and
 * stacking named columns.
 */
#include "ui/layout/Docks.h"

#include <algorithm>

#include "ui/layout/LayoutModel.h"

namespace qw {

namespace {

// Sums of 32-bit figures overflow 32 bits; the working figures are 64-bit and each result is
// brought back into the 32-bit range when it is stored.
struct Wide {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;

    LayoutRect Narrow() const { return LayoutRect::Of(x, y, width, height); }
};

// Multiplies instead of dividing, so no rounding moves the boundaries, and a point on a boundary
// belongs to the later third. With length 300, point 99 gives 0, 100 gives 1 and 200 gives 2.
// Points before the start give 0 and points past the end give 2, so the answer can index a table.
int32_t Third(int64_t point, int64_t length) {
    if (point * 3 < length) {
        return 0;
    }
    return point * 3 < 2 * length ? 1 : 2;
}

// Only the two outer cells keep the margin; the middle one is purely centred. A size of 100 in a
// room of 640 starting at 0 lands at 8, 270 or 532.
int64_t Along(int32_t cell, int64_t size, int64_t start, int64_t room) {
    if (cell == 0) {
        return start + Docks::Margin;
    }
    if (cell == 1) {
        return start + (room - size) / 2;
    }
    return start + room - size - Docks::Margin;
}

// The order must match Docks::Sides, because SideNamed casts the table index straight to this
// type. Other stands for a name that is not in the table.
enum class Side { Top, Bottom, Left, Right, Over, InsideLeft, InsideRight, Other };

Side SideNamed(std::string_view side) {
    const std::optional<std::size_t> at = Docks::IndexOf(Docks::Sides, side);
    return at ? static_cast<Side>(*at) : Side::Other;
}

// Starts with the box centred on the target, or at its corner with `start`, and then lets the side
// replace one coordinate. For a target at X 100 and 50 wide, a box 20 wide on top gets x 115 when
// centred and 100 with `start`.
Wide SideOf(const LayoutRect& target, int64_t w, int64_t h, Side side, bool start) {
    Wide r{start ? int64_t{target.X} : target.X + (int64_t{target.Width} - w) / 2,
           start ? int64_t{target.Y} : target.Y + (int64_t{target.Height} - h) / 2, w, h};
    // The two inside sides never reach beyond the target's width. They also take the target's full
    // height, so `h` and `start` have no effect on them.
    const int64_t inside = std::min<int64_t>(target.Width, w);
    switch (side) {
        case Side::Top:
            r.y = target.Y - h;
            break;
        case Side::Bottom:
            r.y = target.Bottom();
            break;
        case Side::Left:
            r.x = target.X - w;
            break;
        case Side::Right:
            r.x = target.Right();
            break;
        case Side::InsideLeft:
            r = Wide{target.X, target.Y, inside, target.Height};
            break;
        case Side::InsideRight:
            r = Wide{target.Right() - inside, target.Y, inside, target.Height};
            break;
        case Side::Over:
        case Side::Other:
            break;
    }
    return r;
}

// Tests only the axis along which the box leaves its target. An overhang on the other axis does
// not cause a flip; Beside shifts the box back onto the screen afterwards.
bool Fits(const Wide& r, Side side, int64_t screenWidth, int64_t screenHeight) {
    if (side == Side::Left || side == Side::Right) {
        return r.x >= 0 && r.x + r.width <= screenWidth;
    }
    return r.y >= 0 && r.y + r.height <= screenHeight;
}

std::optional<Side> Opposite(Side side) {
    switch (side) {
        case Side::Top:
            return Side::Bottom;
        case Side::Bottom:
            return Side::Top;
        case Side::Left:
            return Side::Right;
        case Side::Right:
            return Side::Left;
        default:
            return std::nullopt;
    }
}

// Lays out the panels of every edge and zone into one placement.
class Placer {
public:
    Placer(std::span<const Docked> docked, int32_t screenWidth, int32_t screenHeight, DockPlacement& out)
        : docked_(docked), screen_width_(screenWidth), screen_height_(screenHeight), out_(out) {}

    // The order of steps matters: DockEdges and the zones walk the sorted entries, the zones need
    // the area left by the edges, and the top corners need the start that PlaceTop works out.
    // Without panels every room is 0.
    void Run() {
        const std::size_t n = docked_.size();
        out_.Rects.assign(n, LayoutRect{});
        out_.Hidden.assign(n, false);
        out_.Rooms.fill(0);
        if (n == 0) {
            return;
        }
        Sort();
        DockEdges();
        PlaceTop();
        for (std::size_t zone = 0; zone < Docks::Names.size(); ++zone) {
            // Already laid out by PlaceTop; a second pass would start it below its own column.
            if (zone != kTopZone) {
                PlaceZone(zone);
            }
        }
    }

private:
    // The index of "top" in Docks::Names; it has to follow that table.
    static constexpr std::size_t kTopZone = 1;
    static constexpr int8_t kNowhere = -1;

    // A panel in the order: where it docks, an edge (0..3) or a zone (0..8), or nowhere.
    struct Entry {
        uint32_t index;
        int8_t edge;
        int8_t zone;
    };

    // Resolves each name once, so later passes compare small numbers. A panel that names an
    // unknown edge does not fall back to its zone: it docks nowhere, keeps the default rectangle
    // and is not marked hidden. An unknown zone ends the same way.
    void Sort() {
        entries_.reserve(docked_.size());
        for (std::size_t i = 0; i < docked_.size(); ++i) {
            const Docked& d = docked_[i];
            int8_t edge = kNowhere;
            int8_t zone = kNowhere;
            if (d.Edge) {
                if (auto at = Docks::IndexOf(Docks::Edges, *d.Edge)) {
                    edge = static_cast<int8_t>(*at);
                }
            } else if (auto at = Docks::IndexOf(Docks::Names, d.Zone)) {
                zone = static_cast<int8_t>(*at);
            }
            entries_.push_back(Entry{static_cast<uint32_t>(i), edge, zone});
        }
        // Full ties keep the order in which the panels were given. As Fit hides from the end of
        // this order, the panels with the highest Order go first, and among equals the most
        // recently opened.
        std::stable_sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
            const Docked& x = docked_[a.index];
            const Docked& y = docked_[b.index];
            if (x.Order != y.Order) {
                return x.Order < y.Order;
            }
            if (x.LoadOrder != y.LoadOrder) {
                return x.LoadOrder < y.LoadOrder;
            }
            return x.Opened < y.Opened;
        });
    }

    // The edge comes before the sort order: every top panel is docked before any bottom one, and
    // both before left and right. Top and bottom strips therefore span the whole screen width and
    // the side strips stand between them. On a 640 x 480 screen, a top panel 30 high followed by a
    // left one 100 wide gives the latter y 30 and height 450.
    void DockEdges() {
        area_ = Wide{0, 0, screen_width_, screen_height_};
        for (int8_t edge = 0; edge < static_cast<int8_t>(Docks::Edges.size()); ++edge) {
            for (const Entry& e : entries_) {
                if (e.edge != edge) {
                    continue;
                }
                const LayoutRect& natural = docked_[e.index].Rect;
                Wide placed;
                if (edge == 0 || edge == 1) {
                    // A strip is never thicker than what is left, so once the area is used up,
                    // later panels get a height of 0. The panel's own width is ignored, since the
                    // strip spans the area.
                    const int64_t t = std::min<int64_t>(area_.height, natural.Height);
                    placed = Wide{area_.x, edge == 0 ? area_.y : area_.y + area_.height - t, area_.width, t};
                    if (edge == 0) {
                        area_.y += t;
                    }
                    area_.height -= t;
                } else {
                    const int64_t t = std::min<int64_t>(area_.width, natural.Width);
                    placed = Wide{edge == 2 ? area_.x : area_.x + area_.width - t, area_.y, t, area_.height};
                    if (edge == 2) {
                        area_.x += t;
                    }
                    area_.width -= t;
                }
                out_.Rects[e.index] = placed.Narrow();
            }
        }
    }

    // Refills the list that Fit, Length, Column and RoomOf all read, so it has to run first for
    // each zone. Members keep the sorted order.
    void Gather(std::size_t zone) {
        members_.clear();
        for (const Entry& e : entries_) {
            if (e.zone == static_cast<int8_t>(zone)) {
                members_.push_back(e.index);
            }
        }
    }

    // The column's height: the shown members and the gaps between them.
    int64_t Length() const {
        int64_t sum = 0;
        int64_t count = 0;
        for (uint32_t m : members_) {
            if (!out_.Hidden[m]) {
                sum += out_.Rects[m].Height;
                ++count;
            }
        }
        // An empty column has length 0; without the test it would come out as minus one gap.
        return count > 0 ? sum + Docks::Gap * (count - 1) : 0;
    }

    // Shrinks the members that give room, then hides members from the end until the column fits.
    void Fit(int64_t room) {
        // Length reads heights from the output, so the natural rectangles go there first. A member
        // hidden later keeps the position copied here.
        for (uint32_t m : members_) {
            out_.Rects[m] = docked_[m].Rect;
        }
        if (Length() <= room) {
            return;
        }
        // All members that give room shrink together, even if one alone would have been enough.
        // The minimum keeps a LeastHeight above the natural height from making a panel grow.
        for (uint32_t m : members_) {
            if (docked_[m].GivesRoom) {
                out_.Rects[m].Height = std::min(docked_[m].LeastHeight, out_.Rects[m].Height);
            }
        }
        int64_t sum = 0;
        int64_t count = 0;
        for (uint32_t m : members_) {
            sum += out_.Rects[m].Height;
            ++count;
        }
        // Checks the length before each hiding, so it stops at the first length that fits. With
        // room 100 and three members 40 high, the length is 128; hiding the last leaves 84. If
        // even the first member is too tall, the whole column ends up hidden.
        for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
            if ((count > 0 ? sum + Docks::Gap * (count - 1) : 0) <= room) {
                return;
            }
            out_.Hidden[*it] = true;
            sum -= out_.Rects[*it].Height;
            --count;
        }
    }

    // Lays the shown members out downward from y (walking them in reverse when `upward`), each at
    // the x `left` gives for its width; answers the y below the last one.
    template <class Left>
    int64_t Column(int64_t y, bool upward, Left left) {
        auto place = [&](uint32_t m) {
            if (out_.Hidden[m]) {
                return;
            }
            LayoutRect& r = out_.Rects[m];
            r.X = LayoutRect::Saturate(left(int64_t{r.Width}));
            r.Y = LayoutRect::Saturate(y);
            // The gap is added after the last member too, so the answer lies one gap below its
            // bottom edge. With no member shown, the starting y comes back unchanged.
            y += int64_t{r.Height} + Docks::Gap;
        };
        if (upward) {
            std::for_each(members_.rbegin(), members_.rend(), place);
        } else {
            std::for_each(members_.begin(), members_.end(), place);
        }
        return y;
    }

    // With the area at y 0 and one panel 50 high, the panel sits at 8, the room is 58 and the
    // corner columns start at 62. When nothing is shown, the room is the area's top and the
    // corners start at the plain margin.
    void PlaceTop() {
        Gather(kTopZone);
        Fit(area_.height - 2 * Docks::Margin);
        const int64_t first = area_.y + Docks::Margin;
        const int64_t next =
            Column(first, false, [this](int64_t width) { return area_.x + (area_.width - width) / 2; });
        // `next` passes `first` only when a member was placed, and then the trailing gap has to
        // come off.
        top_room_ = next > first ? next - Docks::Gap : area_.y;
        out_.Rooms[kTopZone] = LayoutRect::Saturate(top_room_);
        top_start_ = std::max(next, first);
    }

    void PlaceZone(std::size_t zone) {
        const int32_t column = static_cast<int32_t>(zone % 3);
        const int32_t row = static_cast<int32_t>(zone / 3);
        Gather(zone);
        // Only the top corners give way to the top column; the other rows may use the area's full
        // height less both margins.
        const int64_t start = row == 0 ? top_start_ : area_.y + Docks::Margin;
        Fit(area_.y + area_.height - start - Docks::Margin);
        int64_t total = 0;
        // Only the centred and the bottom row need the height in advance, and it must be measured
        // after Fit, when hidden members no longer count.
        if (row != 0) {
            total = Length();
        }
        const int64_t y = row == 0   ? start
                          : row == 1 ? area_.y + (area_.height - total) / 2
                                     : area_.y + area_.height - total - Docks::Margin;
        // The bottom row is walked in reverse, which puts its first member nearest the bottom
        // border.
        Column(y, row == 2, [this, column](int64_t width) { return Along(column, width, area_.x, area_.width); });
        out_.Rooms[zone] = LayoutRect::Saturate(RoomOf(column, row));
    }

    // Measures from the screen's border, not the area's, so strips docked on that edge are
    // included. With a screen 480 high, a bottom column whose highest panel starts at 400 takes
    // 80. The middle row is measured sideways, and the centre takes nothing.
    int64_t RoomOf(int32_t column, int32_t row) const {
        bool any = false;
        int64_t largest = 0;
        int64_t smallest = 0;
        for (uint32_t m : members_) {
            if (out_.Hidden[m]) {
                continue;
            }
            const LayoutRect& r = out_.Rects[m];
            const int64_t low = row == 1 ? int64_t{r.X} : int64_t{r.Y};
            const int64_t high = row == 1 ? r.Right() : r.Bottom();
            largest = any ? std::max(largest, high) : high;
            smallest = any ? std::min(smallest, low) : low;
            any = true;
        }
        // An empty top corner still reports the end of the top column, as its own column would
        // have started below that.
        if (row == 0) {
            return any ? largest : std::max(top_room_, area_.y);
        }
        if (row == 2) {
            return screen_height_ - (any ? smallest : area_.y + area_.height);
        }
        if (column == 0) {
            return any ? largest : area_.x;
        }
        if (column == 2) {
            return screen_width_ - (any ? smallest : area_.x + area_.width);
        }
        return 0;
    }

    std::span<const Docked> docked_;
    int64_t screen_width_;
    int64_t screen_height_;
    // Also the working store: the heights and hidden flags written by Fit are read back by Length,
    // Column and RoomOf.
    DockPlacement& out_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> members_;
    // What the docked edges have left of the screen; fixed before the first zone is placed.
    Wide area_;
    int64_t top_room_ = 0;
    int64_t top_start_ = 0;
};

}  // namespace

int32_t DockPlacement::Room(std::string_view zone) const {
    const std::optional<std::size_t> at = Docks::IndexOf(Docks::Names, zone);
    return at ? Rooms[*at] : 0;
}

std::optional<std::size_t> Docks::IndexOf(std::span<const std::string_view> table, std::string_view name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

DockCell Docks::Cell(std::string_view zone) {
    const std::optional<std::size_t> at = IndexOf(Names, zone);
    if (!at) {
        return DockCell{1, 1};
    }
    // Undoes column + 3 * row: "right" has index 5, which gives column 2 and row 1.
    return DockCell{static_cast<int32_t>(*at % 3), static_cast<int32_t>(*at / 3)};
}

std::string_view Docks::ZoneOf(const LayoutRect& rect, int32_t screenWidth, int32_t screenHeight) {
    const int32_t column = Third(rect.X + int64_t{rect.Width} / 2, screenWidth);
    const int32_t row = Third(rect.Y + int64_t{rect.Height} / 2, screenHeight);
    // Third answers 0..2 even for a centre off the screen, so the index stays within the nine
    // names.
    return Names[static_cast<std::size_t>(column + 3 * row)];
}

LayoutPoint Docks::Align(std::string_view zone, int32_t width, int32_t height, int32_t screenWidth,
                         int32_t screenHeight) {
    const DockCell cell = Cell(zone);
    return LayoutPoint{LayoutRect::Saturate(Along(cell.Column, width, 0, screenWidth)),
                       LayoutRect::Saturate(Along(cell.Row, height, 0, screenHeight))};
}

LayoutRect Docks::Beside(const LayoutRect& target, int32_t width, int32_t height, std::string_view side,
                         bool flip, bool start, int32_t screenWidth, int32_t screenHeight) {
    const Side asked = SideNamed(side);
    Wide r = SideOf(target, width, height, asked, start);
    // The flip happens only if the box fits on the opposite side. When neither side fits, the
    // asked side stays and OnScreen pushes the box back in, which can make it cover part of the
    // target.
    if (flip && !Fits(r, asked, screenWidth, screenHeight)) {
        if (const std::optional<Side> other = Opposite(asked)) {
            const Wide t = SideOf(target, width, height, *other, start);
            if (Fits(t, *other, screenWidth, screenHeight)) {
                r = t;
            }
        }
    }
    return LayoutModel::OnScreen(r.Narrow(), screenWidth, screenHeight);
}

std::vector<LayoutRect> Docks::Stack(std::span<const Stacked> members) {
    const std::size_t n = members.size();
    std::vector<LayoutRect> rects(n);
    if (n == 0) {
        return rects;
    }
    // Each member's group is the position of the first member of its column name, so groups keep
    // the order in which their names first appear.
    struct Entry {
        uint32_t group;
        uint32_t index;
    };
    std::vector<Entry> order;
    order.reserve(n);
    std::vector<uint32_t> leaders;
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t group = static_cast<uint32_t>(leaders.size());
        // Group numbers count up in order of first appearance; a name that no leader has yet gets
        // the next number.
        for (uint32_t g = 0; g < leaders.size(); ++g) {
            if (members[leaders[g]].Column.Name == members[i].Column.Name) {
                group = g;
                break;
            }
        }
        if (group == leaders.size()) {
            leaders.push_back(static_cast<uint32_t>(i));
        }
        order.push_back(Entry{group, static_cast<uint32_t>(i)});
    }
    // Members of one column opened at the same time keep the order in which they were given.
    std::stable_sort(order.begin(), order.end(), [&members](const Entry& a, const Entry& b) {
        if (a.group != b.group) {
            return a.group < b.group;
        }
        return members[a.index].Opened > members[b.index].Opened;
    });
    int64_t y = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const Stacked& m = members[order[k].index];
        if (k == 0 || order[k].group != order[k - 1].group) {
            // Each member carries its own copy of the column. The newest member's Y starts the
            // stack, the gap comes from the member above, and X and Align come from the member
            // itself. From Y 100, a member 40 high with gap 6 puts the next at 146.
            y = m.Column.Y;
        } else {
            const Stacked& above = members[order[k - 1].index];
            y += int64_t{above.Rect.Height} + above.Column.Gap;
        }
        int64_t x = m.Column.X;
        if (m.Column.Align == "center") {
            x -= m.Rect.Width / 2;
        } else if (m.Column.Align == "right") {
            x -= m.Rect.Width;
        }
        rects[order[k].index] = LayoutRect::Of(x, y, m.Rect.Width, m.Rect.Height);
    }
    return rects;
}

DockPlacement Docks::Place(std::span<const Docked> docked, int32_t screenWidth, int32_t screenHeight) {
    DockPlacement placement;
    Placer(docked, screenWidth, screenHeight, placement).Run();
    return placement;
}

}  // namespace qw
