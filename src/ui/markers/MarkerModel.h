#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyValue.h"

namespace qw {

class BridgeContext;

// The layout of one marker picture relative to the marker's point: the picture's top-left corner
// and size, the plate's top-left corner inside it, and the pointing direction scaled to
// MarkerModel::SlidePixels.
struct MarkerPicture {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t PlateX = 0;
    int32_t PlateY = 0;
    int32_t SlideX = 0;
    int32_t SlideY = 0;
    bool operator==(const MarkerPicture&) const = default;
};

// A horizontal run of `Width` pixels from (X, Y) inside the arrow picture; Fill is 1 for the arrow's
// body and 0 for its outline.
struct MarkerRow {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Fill = 0;
    bool operator==(const MarkerRow&) const = default;
};

// Where a marker goes on the screen, the way it points (degrees, 0 right, clockwise) and its picture.
struct MarkerPlace {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Angle = 0;
    MarkerPicture Picture;
    bool operator==(const MarkerPlace&) const = default;
};

// What "ui.marker.place" asks: the point the marker points from, the target, the screen's size,
// the room kept free at each side (top_room and top both at the top) and the plate's width.
struct MarkerAsk {
    int32_t FromX = 0, FromY = 0, ToX = 0, ToY = 0;
    int32_t ScreenWidth = 0, ScreenHeight = 0;
    int32_t TopRoom = 0, Top = 0, Right = 0, Bottom = 0, Left = 0;
    int32_t PlateWidth = 0;
};

// Target markers: a small arrow with a plate behind it, kept inside an area of the screen and
// pointing toward a target that may lie outside it. Pure functions; script thread only.
class MarkerModel {
public:
    static constexpr std::string_view PlaceTopic = "ui.marker.place";
    static constexpr std::string_view ArrowTopic = "ui.marker.arrow";
    static constexpr int32_t Length = 14;  // tip to base
    static constexpr int32_t Width = 12;   // base
    static constexpr int32_t AngleStep = 10;
    static constexpr int32_t PlateHeight = 20;
    static constexpr int32_t PlateGap = 4;
    static constexpr int32_t SlidePixels = 10;
    static constexpr int32_t OutlineReach = 1;
    static constexpr int32_t HalfTurn = 180;

    // Registers "ui.marker.place" then "ui.marker.arrow".
    static void Register(BridgeContext& context);

    // The marker's place, or none when from and to are the same point. Free room that leaves no
    // area fails with std::domain_error.
    static std::optional<MarkerPlace> Place(const MarkerAsk& ask);
    // The picture of a marker pointing at `angle` with a plate `plateWidth` pixels wide.
    static MarkerPicture Picture(int32_t angle, int32_t plateWidth);
    // How far from the point, against the direction (ux, uy), the centre of a plate of half sizes
    // hw and hh lies so that the plate's nearest point is reach + PlateGap from the point.
    static double PlateDistance(double ux, double uy, double hw, double hh, int32_t reach);
    // A raw angle stepped to AngleStep degrees, halves away from zero.
    static int32_t StepAngle(int32_t raw);
    // The radius that holds an arrow of that length and base width.
    static int32_t Reach(int32_t length, int32_t width);
    // The rows of the fixed arrow pointing at `angle`: the outline first, then the body. The arrow
    // picture is 2 Reach + 3 pixels square.
    static std::vector<MarkerRow> Arrow(int32_t angle);
    static std::vector<MarkerRow> ArrowRows(int32_t angle, int32_t length, int32_t width);

    // A polygon's corner.
    struct Corner {
        double X = 0;
        double Y = 0;
    };
    // Appends the rows that fill the polygon, top to bottom, with the given fill.
    static void FillRows(std::span<const Corner> corners, int32_t fill, std::vector<MarkerRow>& rows);

    // The topics' bodies.
    static RubyRef PlaceAnswer(const RubyRef& request);
    static RubyRef ArrowAnswer(const RubyRef& request);
};

}  // namespace qw
