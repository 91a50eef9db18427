#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "ui/layout/LayoutRect.h"

namespace qw {

// One panel handed to Docks::Place: docked along a screen edge when it names one, else stacked in
// the column of its zone.
struct Docked {
    std::string Zone;                 // one of Docks::Names; read only when there is no edge
    std::optional<std::string> Edge;  // one of Docks::Edges
    int32_t Order = 0;                // first sort key, lower first
    int32_t LoadOrder = 0;            // the owning mod's load order, second sort key
    int64_t Opened = 0;               // third sort key, larger is newer
    LayoutRect Rect;                  // its size counts; a hidden panel keeps this position
    bool GivesRoom = false;           // may shrink to LeastHeight in a crowded column
    int32_t LeastHeight = 0;

    bool operator==(const Docked&) const = default;

    std::string ToString() const {
        return "Docked { Zone = " + Zone + ", Edge = " + (Edge ? *Edge : "none") +
               ", Order = " + std::to_string(Order) + ", LoadOrder = " + std::to_string(LoadOrder) +
               ", Opened = " + std::to_string(Opened) + ", Rect = " + Rect.ToString() +
               ", GivesRoom = " + (GivesRoom ? "true" : "false") +
               ", LeastHeight = " + std::to_string(LeastHeight) + " }";
    }
};

inline std::ostream& operator<<(std::ostream& out, const Docked& docked) {
    return out << docked.ToString();
}

}  // namespace qw
