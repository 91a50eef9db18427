#pragma once

#include <ostream>
#include <string>

namespace qw {

class Node;

// What lies under the pointer: the root that took it, the deepest component there (or the root
// itself), and whether the pointer is on that component's scroll bar. The nodes are not owned:
// a hit is read at once, while the tree stands as it was. Script thread only.
struct Hit {
    Node* Root = nullptr;
    Node* Part = nullptr;
    bool OnBar = false;

    bool operator==(const Hit&) const = default;

    std::string ToString() const;
};

inline std::ostream& operator<<(std::ostream& out, const Hit& hit) {
    return out << hit.ToString();
}

}  // namespace qw
