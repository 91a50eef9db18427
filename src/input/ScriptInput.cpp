/*
 * Keeps the latest device report as the current input state and gathers wheel steps and typed text
 * until they are taken. Held keys and the pointer are replaced by each report, while the wheel,
 * text and key count add up. Text is gathered only between SetActive(true) and SetActive(false).
 */
#include "input/ScriptInput.h"

#include <limits>
#include <utility>

#include "bridge/marshal/RubyValue.h"
#include "runtime/TextHelpers.h"

namespace qw {
namespace {

int32_t SaturatedSum(int64_t a, int64_t b) {
    const int64_t sum = a + b;
    // The sum of two 32-bit values fits in 64 bits, so clamping is exact: 2147483647 plus 1 stays
    // 2147483647.
    if (sum > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (sum < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(sum);
}

}  // namespace

void ScriptInput::Read(const RubyHash& input) {
    const RubyRef& report = input[DeviceKey];
    if (report->IsNil()) {
        return;  // no report this tick: what was held stays held
    }
    const RubyHash& device = report->As<RubyHash>("a Hash");

    const RubyRef& mouse = device["mouse"];
    if (mouse->Kind() == RubyKind::Array && mouse->AsArray().Count() == 4) {
        const RubyArray& m = mouse->AsArray();
        pointer_ = ClientPointer{m[0]->AsInt(), m[1]->AsInt(), m[2]->AsInt(), m[3]->AsInt()};
    } else {
        pointer_.reset();
    }

    // Each report lists the full set of held keys, so one missing from it counts as released.
    held_.clear();
    const RubyRef& keys = device["keys"];
    if (keys->Kind() == RubyKind::Array) {
        for (const RubyRef& code : keys->AsArray()) {
            held_.insert(code->AsInt());
        }
    }

    const RubyRef& wheel = device["wheel"];
    if (wheel->Kind() == RubyKind::Integer) {
        wheel_ = SaturatedSum(wheel_, wheel->AsInt());
    }

    if (active_) {
        const RubyRef& typed = device["typed"];
        if (typed->Kind() == RubyKind::String) {
            std::string text = TextHelpers::ToValidUtf8(typed->AsBytes());
            keys_ = SaturatedSum(keys_, static_cast<int64_t>(TextHelpers::Utf16Length(text)));
            typed_ += text;
        }
    }
}

int32_t ScriptInput::TakeWheel() {
    return std::exchange(wheel_, 0);
}

void ScriptInput::SetActive(bool on) {
    active_ = on;
    typed_.clear();
    keys_ = 0;
}

ITypedText::Typed ScriptInput::Take() {
    Typed taken{std::move(typed_), keys_};
    // A moved-from string has unspecified contents, so it is cleared to keep old text out of the
    // next take.
    typed_.clear();
    keys_ = 0;
    return taken;
}

}  // namespace qw
