#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qw {

// The kinds of component the scripts declare; a component's kind is fixed when it is added.
// Script thread only.
enum class NodeKind : int32_t {
    Window = 0,
    Dialog = 1,
    Box = 2,
    TextField = 3,
    Tooltip = 4,
    Stack = 5,
    Grid = 6,
    Tabs = 7,
    Label = 8,
    Icon = 9,
    Picture = 10,
    Button = 11,
    IconButton = 12,
    Checkbox = 13,
    Select = 14,
    List = 15,
    Gauge = 16,
    Divider = 17,
    Stats = 18,
    Slides = 19,
    Custom = 20,
    NumericField = 21,
    Slider = 22,
    Adopted = 23,
};

// The scripts' name of each kind, by the kind's value.
inline constexpr std::array<std::string_view, 24> NodeKindNames{
    "window", "dialog",  "box",     "text_field", "tooltip",     "stack",         "grid",   "tabs",
    "label",  "icon",    "picture", "button",     "icon_button", "checkbox",      "select", "list",
    "gauge",  "divider", "stats",   "slides",     "custom",      "numeric_field", "slider", "adopted"};

}  // namespace qw
