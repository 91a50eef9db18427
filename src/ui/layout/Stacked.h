#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "ui/layout/ColumnPlace.h"
#include "ui/layout/LayoutRect.h"

namespace qw {

// One member of a named column handed to Docks::Stack.
struct Stacked {
    ColumnPlace Column;
    int64_t Opened = 0;  // larger is newer; the newest stands at the top
    LayoutRect Rect;     // only the size is read

    bool operator==(const Stacked&) const = default;

    std::string ToString() const {
        return "Stacked { Column = " + Column.ToString() + ", Opened = " + std::to_string(Opened) +
               ", Rect = " + Rect.ToString() + " }";
    }
};

inline std::ostream& operator<<(std::ostream& out, const Stacked& stacked) {
    return out << stacked.ToString();
}

}  // namespace qw
