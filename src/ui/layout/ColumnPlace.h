#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace qw {

// A free-standing column of panels, named by the scripts: its members stack downward from (X, Y),
// lined up on X by Align ("left", "center" or "right"; anything else is "left").
struct ColumnPlace {
    std::string Name;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Gap = 0;  // pixels below a member before the next one
    std::string Align = "left";

    bool operator==(const ColumnPlace&) const = default;

    std::string ToString() const {
        return "ColumnPlace { Name = " + Name + ", X = " + std::to_string(X) + ", Y = " + std::to_string(Y) +
               ", Gap = " + std::to_string(Gap) + ", Align = " + Align + " }";
    }
};

inline std::ostream& operator<<(std::ostream& out, const ColumnPlace& column) {
    return out << column.ToString();
}

}  // namespace qw
