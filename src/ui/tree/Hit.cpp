/*
 * Writes a hit as one line of text, naming each node by its Id or as null.
 */
#include "ui/tree/Hit.h"

#include "ui/tree/Node.h"

namespace qw {

std::string Hit::ToString() const {
    const auto id = [](const Node* node) {
        return node == nullptr ? std::string("null") : std::to_string(node->Id);
    };
    return "Hit { Root = " + id(Root) + ", Part = " + id(Part) + ", OnBar = " + (OnBar ? "true" : "false") +
           " }";
}

}  // namespace qw
