/*
 * Works out where a marker pointing from one screen point to another stands, how its arrow and
 * plate lie around it, and which pixel rows draw the arrow. Place cuts the line between the points
 * at the border of the free area, steps its angle and has Picture lay out the parts; Arrow turns
 * an angle into rows. The two topics wrap these calculations for the scripts. Nothing is
 * remembered between requests, so they may come in any order, but the arrow must be asked for with
 * the angle Place answered to match its picture.
 */
#include "ui/markers/MarkerModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include "bridge/BridgeContext.h"

namespace qw {

namespace {

// Halves away from zero; values beyond int32 stop at its ends.
int32_t ToInt(double value) {
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    // NaN would pass through the clamp unchanged, and casting it is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // The clamp must come before the cast, which is undefined outside the int32 range. The cast
    // drops any fraction, so callers pass whole values or go through RoundToInt.
    return static_cast<int32_t>(std::clamp(value, lowest, highest));
}

int32_t RoundToInt(double value) {
    return ToInt(std::round(value));
}

struct Direction {
    double ux;
    double uy;
};

// The unit vector of a whole-degree angle. Quarter turns are exact: cos and sin of the nearest
// double to a right angle are a hair off zero, which would shift a floor or a ceiling by a pixel
// (and by different pixels where doubles are held wider, as on the 32-bit x87 build).
Direction DirectionOf(int32_t angle) {
    // The remainder keeps the sign of the angle, hence the added turn: -90 becomes 270, which
    // points up, since y grows downward.
    const int64_t turned = ((static_cast<int64_t>(angle) % 360) + 360) % 360;
    switch (turned) {
        case 0:
            return {1, 0};
        case 90:
            return {0, 1};
        case 180:
            return {-1, 0};
        case 270:
            return {0, -1};
        default:
            break;
    }
    const double a = angle * std::numbers::pi / MarkerModel::HalfTurn;
    return {std::cos(a), std::sin(a)};
}

// The share of the step `delta` from `from` that reaches the border low..high in the step's direction.
double AxisReach(double from, double delta, double low, double high) {
    // From 100 with a step of 400 and a border at 300 the share is 0.5. It is negative when the
    // start is already past the border it heads for. A step of 0 meets no border on this axis, so
    // the answer 1 leaves the choice to the other axis.
    if (delta > 0) {
        return (high - from) / delta;
    }
    if (delta < 0) {
        return (low - from) / delta;
    }
    return 1;
}

}  // namespace

void MarkerModel::Register(BridgeContext& context) {
    // The handlers capture nothing, so they depend on no object's lifetime.
    context.Register(std::string(PlaceTopic),
                     [](BridgeContext&, const RubyRef& request) { return PlaceAnswer(request); });
    context.Register(std::string(ArrowTopic),
                     [](BridgeContext&, const RubyRef& request) { return ArrowAnswer(request); });
}

int32_t MarkerModel::StepAngle(int32_t raw) {
    return RoundToInt(static_cast<double>(raw) / AngleStep) * AngleStep;
}

int32_t MarkerModel::Reach(int32_t length, int32_t width) {
    // Half the diagonal, rounded up: length 8 and width 6 give 5. The arrow's two rear corners lie
    // at that distance from its centre and the tip lies nearer, so the arrow stays within reach at
    // any angle.
    const double halfLength = length / 2.0;
    const double halfWidth = width / 2.0;
    return RoundToInt(std::ceil(std::sqrt(halfLength * halfLength + halfWidth * halfWidth)));
}

double MarkerModel::PlateDistance(double ux, double uy, double hw, double hh, int32_t reach) {
    const double ax = std::abs(ux);
    const double ay = std::abs(uy);
    // Finds how far the plate's centre must be from the arrow's centre for the plate's nearest
    // point to be exactly `g` away. The first two cases hold when that point lies on a flat side
    // of the plate: top or bottom, then left or right. The direction must be a unit vector.
    const double g = static_cast<double>(reach) + PlateGap;
    if (ay > 0) {
        const double t = (g + hh) / ay;
        if (hw >= t * ax) {
            return t;
        }
    }
    if (ax > 0) {
        const double t = (g + hw) / ax;
        if (hh >= t * ay) {
            return t;
        }
    }
    // The nearest point is a corner, so this is the larger root of the quadratic for its distance.
    // Half sizes 3 and 4, direction (0.6, 0.8) and g 10 give b 5 and 5 + sqrt(25 - 9 - 16 + 100) =
    // 15. The max keeps a negative number out of the root.
    const double b = ax * hw + ay * hh;
    return b + std::sqrt(std::max(0.0, b * b - hw * hw - hh * hh + g * g));
}

MarkerPicture MarkerModel::Picture(int32_t angle, int32_t plateWidth) {
    const auto [ux, uy] = DirectionOf(angle);
    const int32_t reach = Reach(Length, Width);
    const double halfWidth = plateWidth / 2;  // whole pixels
    const double halfHeight = PlateHeight / 2;
    const double d = PlateDistance(ux, uy, halfWidth, halfHeight, reach);
    // The plate lies behind the arrow, opposite to where it points. These are its top left corner
    // measured from the arrow's centre.
    const double px = -ux * d - halfWidth;
    const double py = -uy * d - halfHeight;
    // The picture is the smallest whole-pixel box around both the arrow's square and the plate. At
    // angle 0 with reach 10, d 34 and a plate 40 wide, px is -54, Left is -54, Width is 10 + 54 =
    // 64 and PlateX is 0.
    const double left = std::floor(std::min<double>(-reach, px));
    const double top = std::floor(std::min<double>(-reach, py));
    MarkerPicture picture;
    picture.Left = ToInt(left);
    picture.Top = ToInt(top);
    picture.Width = ToInt(std::ceil(std::max<double>(reach, px + plateWidth)) - left);
    picture.Height = ToInt(std::ceil(std::max<double>(reach, py + PlateHeight)) - top);
    picture.PlateX = RoundToInt(px - left);
    picture.PlateY = RoundToInt(py - top);
    picture.SlideX = RoundToInt(ux * SlidePixels);
    picture.SlideY = RoundToInt(uy * SlidePixels);
    return picture;
}

std::optional<MarkerPlace> MarkerModel::Place(const MarkerAsk& ask) {
    const double dx = static_cast<double>(ask.ToX) - ask.FromX;
    const double dy = static_cast<double>(ask.ToY) - ask.FromY;
    // Equal points give no direction to point in.
    if (dx == 0 && dy == 0) {
        return std::nullopt;
    }
    // The area, worked out wide: the free room may be anything 32 bits hold.
    const int64_t minX = ask.Left;
    const int64_t minY = static_cast<int64_t>(ask.TopRoom) + ask.Top;
    const int64_t maxX = static_cast<int64_t>(ask.ScreenWidth) - ask.Right;
    const int64_t maxY = static_cast<int64_t>(ask.ScreenHeight) - ask.Bottom;
    // std::clamp below needs its low end not above its high end. An area a single pixel wide or
    // high still passes.
    if (minX > maxX || minY > maxY) {
        throw std::domain_error("The room kept free leaves the marker no area of the screen.");
    }
    const double reachX = AxisReach(ask.FromX, dx, static_cast<double>(minX), static_cast<double>(maxX));
    const double reachY = AxisReach(ask.FromY, dy, static_cast<double>(minY), static_cast<double>(maxY));
    // The smaller share is the border met first. A target inside the area gives 1 and is marked
    // where it stands. From x 320 a level step of 1000 with maxX 600 gives 0.28, so X is 600.
    const double f = std::clamp(std::min(reachX, reachY), 0.0, 1.0);
    MarkerPlace place;
    // Clamping again after rounding brings a start outside the area into it.
    place.X = ToInt(std::clamp(std::round(dx * f + ask.FromX), static_cast<double>(minX), static_cast<double>(maxX)));
    place.Y = ToInt(std::clamp(std::round(dy * f + ask.FromY), static_cast<double>(minY), static_cast<double>(maxY)));
    const int32_t raw = RoundToInt(std::atan2(dy, dx) * HalfTurn / std::numbers::pi);
    place.Angle = StepAngle(raw);
    // The picture takes the stepped angle, not the raw one, so that it fits the arrow drawn for
    // the answered angle.
    place.Picture = Picture(place.Angle, ask.PlateWidth);
    return place;
}

void MarkerModel::FillRows(std::span<const Corner> corners, int32_t fill, std::vector<MarkerRow>& rows) {
    if (corners.empty()) {
        return;
    }
    double lowest = corners[0].Y;
    double highest = corners[0].Y;
    for (const Corner& corner : corners) {
        lowest = std::min(lowest, corner.Y);
        highest = std::max(highest, corner.Y);
    }
    const auto first = static_cast<int64_t>(std::floor(lowest));
    const auto last = static_cast<int64_t>(std::ceil(highest));
    // Each row becomes one run between its outermost crossings, which is right for convex shapes
    // such as the triangles passed here.
    for (int64_t row = first; row <= last; ++row) {
        const auto y = static_cast<double>(row);
        bool crossed = false;
        double leftmost = 0;
        double rightmost = 0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Corner& a = corners[i];
            const Corner& b = corners[(i + 1) % corners.size()];
            // Level edges are skipped because the division below would be by zero; the edges that
            // join them supply their end points.
            if (a.Y == b.Y || y < std::min(a.Y, b.Y) || y > std::max(a.Y, b.Y)) {
                continue;
            }
            const double x = a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
            leftmost = crossed ? std::min(leftmost, x) : x;
            rightmost = crossed ? std::max(rightmost, x) : x;
            crossed = true;
        }
        if (!crossed) {
            continue;
        }
        // Partly covered pixels count as covered: crossings at 2.3 and 5.6 give x 2 and width 6 -
        // 2 + 1 = 5.
        const double from = std::floor(leftmost);
        rows.push_back({ToInt(from), ToInt(y), ToInt(std::ceil(rightmost) - from + 1), fill});
    }
}

std::vector<MarkerRow> MarkerModel::ArrowRows(int32_t angle, int32_t length, int32_t width) {
    const auto [ux, uy] = DirectionOf(angle);
    const int32_t reach = Reach(length, width);
    // Moves the centre so that the arrow and its outline start at about 0 instead of at negative
    // coordinates.
    const double cx = static_cast<double>(reach) + OutlineReach;
    const double cy = cx;
    const double h = length / 2.0;
    const double o = width / 2.0;
    const std::array<Corner, 3> triangle{{
        {cx + ux * h, cy + uy * h},
        {cx - ux * h - uy * o, cy - uy * h + ux * o},
        {cx - ux * h + uy * o, cy - uy * h - ux * o},
    }};
    std::vector<MarkerRow> rows;
    // Room for five passes, four for the outline and one for the fill.
    rows.reserve(static_cast<std::size_t>(5 * (2 * reach + 3)));
    constexpr std::array<Corner, 4> outline{{{-OutlineReach, 0}, {OutlineReach, 0}, {0, -OutlineReach}, {0, OutlineReach}}};
    // The outline is the triangle shifted left, right, up and down. Its rows come before the
    // fill's, so painting them in order leaves the fill on top.
    for (const Corner& shift : outline) {
        std::array<Corner, 3> moved = triangle;
        for (Corner& corner : moved) {
            corner.X += shift.X;
            corner.Y += shift.Y;
        }
        FillRows(moved, 0, rows);
    }
    FillRows(triangle, 1, rows);
    return rows;
}

std::vector<MarkerRow> MarkerModel::Arrow(int32_t angle) {
    return ArrowRows(angle, Length, Width);
}

RubyRef MarkerModel::PlaceAnswer(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    std::array<int32_t, 12> items{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i] = args[i]->AsInt();
    }
    // The request's numbers fill MarkerAsk by position, so its member order is part of the topic's
    // format.
    const MarkerAsk ask{items[0], items[1], items[2], items[3], items[4],  items[5],
                        items[6], items[7], items[8], items[9], items[10], items[11]};
    const std::optional<MarkerPlace> place = Place(ask);
    if (!place) {
        return RubyNil::Value();
    }
    const MarkerPicture& p = place->Picture;
    return RubyArray::Of({place->X, place->Y, place->Angle, p.Left, p.Top, p.Width, p.Height, p.PlateX, p.PlateY,
                          p.SlideX, p.SlideY});
}

RubyRef MarkerModel::ArrowAnswer(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    const int32_t angle = args[0]->AsInt();
    const std::vector<MarkerRow> rows = Arrow(angle);
    const int32_t reach = Reach(Length, Width);
    const int32_t size = 2 * reach + 2 * OutlineReach + 1;
    auto answer = RubyArray::Make(rows.size());
    for (const MarkerRow& row : rows) {
        answer->Add(RubyArray::Of({row.X, row.Y, row.Width, row.Fill}));
    }
    // The box's corner from the arrow's centre, while the rows count from that corner. With reach
    // 10 and an outline of 1 the box runs from -11 to 11, which is size 23.
    const int32_t corner = -reach - OutlineReach;
    return RubyArray::Of({corner, corner, size, size, answer});
}

}  // namespace qw
