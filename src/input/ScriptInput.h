#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "input/IInputSource.h"
#include "input/ITypedText.h"

namespace qw {

// The input source of the Android player: the scripts report the device each tick under the
// input model's request key "device". It is also the player's source of typed text.
// Script thread only.
class ScriptInput : public IInputSource, public ITypedText {
public:
    static constexpr std::string_view DeviceKey = "device";

    void Read(const RubyHash& input) override;
    bool GameInFront() override { return true; }
    std::optional<ClientPointer> Pointer() override { return pointer_; }
    bool KeyDown(int32_t code) override { return held_.contains(code); }
    bool ButtonsSwapped() override { return false; }
    int32_t TakeWheel() override;

    void SetActive(bool on) override;
    Typed Take() override;

private:
    std::unordered_set<int32_t> held_;
    std::optional<ClientPointer> pointer_;
    int32_t wheel_ = 0;
    std::string typed_;
    int32_t keys_ = 0;
    bool active_ = false;
};

}  // namespace qw
