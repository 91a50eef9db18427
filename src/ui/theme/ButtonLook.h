#pragma once

#include <optional>

#include "ui/theme/Paint.h"

namespace qw {

// The five paints of one button, each of which may be nothing. Script thread only.
struct ButtonLook {
    std::optional<Paint> Fill;
    std::optional<Paint> Edge;
    std::optional<Paint> Text;
    std::optional<Paint> Lit;
    std::optional<Paint> Focus;

    friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

}  // namespace qw
