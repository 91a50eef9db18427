#pragma once

#include <string_view>

#include "bridge/marshal/RubyRef.h"

namespace qw {

// A ui model of the host: it advances one frame each time the scripts name it in "ui.tick".
// Script thread only.
class IUiModel {
public:
    virtual ~IUiModel() = default;
    // The model's name, unique within its host.
    virtual std::string_view Name() const = 0;
    // Advances the model by one frame; `input` is what the scripts gave under the model's name.
    virtual void Tick(const RubyRef& input) = 0;
};

}  // namespace qw
