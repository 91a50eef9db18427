#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "ui/layout/LayoutRect.h"

namespace qw {

// Where the player put a box, kept relative to the screen zone it sits in (or to the rectangle it
// was placed beside), so that it survives a change of screen size. The scripts keep it as the text
// "zone,dx,dy,width,height" and give it back. A plain value, used on the script thread.
struct StoredPlace {
    static constexpr std::string_view BesideZone = "beside";

    std::string Zone;  // one of Docks::Names, or "beside"
    int32_t Dx = 0;
    int32_t Dy = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    bool operator==(const StoredPlace&) const = default;

    // The text form: the five fields joined by commas.
    std::string ToString() const;

    // The place of a rectangle: relative to the anchor when there is one, else to the zone of the
    // screen its centre lies in (the offset of the left edge, the centre or the right edge from the
    // screen's, by the zone's column; likewise down).
    static StoredPlace Of(const LayoutRect& rect, const std::optional<LayoutRect>& anchor, int32_t screenWidth,
                          int32_t screenHeight);
    // The rectangle of the place on a screen of that size; none for a "beside" place without an
    // anchor. It inverts Of for the same screen size.
    std::optional<LayoutRect> Resolve(const std::optional<LayoutRect>& anchor, int32_t screenWidth,
                                      int32_t screenHeight) const;

    // The five-field text; none when it does not parse. Empty fields at the end are dropped and
    // white space around each field is ignored; names are exact and case-sensitive.
    static std::optional<StoredPlace> Parse(std::string_view text);
    // The older form, four whole numbers "x,y,width,height"; none when it does not parse.
    static std::optional<LayoutRect> ParseRect(std::string_view text);
};

inline std::ostream& operator<<(std::ostream& out, const StoredPlace& place) {
    return out << place.ToString();
}

}  // namespace qw
