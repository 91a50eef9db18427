/*
 * Gives a rectangle the Array the scripts read, in the order x, y, width, height, and writes
 * rectangles and points as text with each field named.
 */
#include "ui/layout/LayoutRect.h"

#include "bridge/marshal/RubyArray.h"

namespace qw {

RubyRef LayoutRect::ToValue() const {
    return RubyArray::Of({X, Y, Width, Height});
}

std::string LayoutRect::ToString() const {
    return "LayoutRect { X = " + std::to_string(X) + ", Y = " + std::to_string(Y) + ", Width = " +
           std::to_string(Width) + ", Height = " + std::to_string(Height) + " }";
}

std::string LayoutPoint::ToString() const {
    return "LayoutPoint { X = " + std::to_string(X) + ", Y = " + std::to_string(Y) + " }";
}

}  // namespace qw
