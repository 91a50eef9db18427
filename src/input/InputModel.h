#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "input/ButtonAssignment.h"
#include "input/IInputSource.h"
#include "ui/IUiModel.h"
#include "ui/UiButtons.h"
#include "ui/UiExtraButtons.h"

namespace qw {

class UiHost;

// A point in the game's screen pixels.
struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// A mouse button's state at one tick.
struct ButtonState {
    bool held = false;      // down now
    bool pressed = false;   // went down this tick
    bool released = false;  // went up this tick
    bool operator==(const ButtonState&) const = default;
};

// The ui model "input": each tick it reads its input source and turns it into this frame's
// pointer, mouse buttons, double click, drag, wheel notches, watched keys and the game's key
// assignment; the other models query it, and the scripts get the frame as the event "ui.input".
// Script thread only.
class InputModel : public IUiModel {
public:
    static constexpr std::string_view ModelName = "input";
    static constexpr std::string_view EventTopic = "ui.input";
    static constexpr int DoubleClickFrames = 24;
    static constexpr int StillPixels = 6;
    static constexpr int SwapReadFrames = 60;
    static constexpr int32_t LeftHeld = 1, RightHeld = 2, LeftPressed = 4, RightPressed = 8,
                             LeftReleased = 16, RightReleased = 32, Dragging = 64;
    static constexpr int32_t KeyHeld = 1, KeyWentDown = 2;
    static constexpr int32_t PhysicalLeft = 1, PhysicalRight = 2;
    static constexpr int32_t NumpadZero = 96, NumpadNine = 105;
    static constexpr int32_t LowestCode = 1, HighestCode = 254;

    // `host` and `source` must be given. The model does not add itself to the host.
    InputModel(UiHost* host, std::shared_ptr<IInputSource> source);

    std::string_view Name() const override { return ModelName; }
    void Tick(const RubyRef& input) override;

    // Queries, valid after the latest tick.
    bool Front() const { return front_; }
    const std::optional<ScreenPoint>& Pointer() const { return pointer_; }
    bool LeftDown() const { return left_down_; }
    bool LeftWentDown() const { return left_went_down_; }
    bool LeftWentUp() const { return left_went_up_; }
    bool RightWentDown() const { return right_went_down_; }
    bool DoubleClicked() const { return double_clicked_; }
    int32_t Notches() const { return notches_; }
    bool PadLast() const { return pad_last_; }
    // The game's key assignment; the same object until the assignment changes.
    const ButtonAssignment& Assignment() const { return *assignment_; }
    const std::shared_ptr<const ButtonAssignment>& AssignmentShared() const { return assignment_; }
    // The keys the assignment gives the game's cancel ("B").
    const std::vector<int32_t>& CancelKeys() const { return assignment_->KeysOf("B"); }
    std::pair<int32_t, int32_t> ScreenSize() const { return {screen_width_, screen_height_}; }
    IInputSource& Source() const { return *source_; }

    // Whether the source says the key is down; false while the game is not in front.
    bool KeyDown(int32_t code) const;
    // Starts watching a key for the other models: true when added, false when watched already.
    // Codes outside 1..254 are refused (std::out_of_range).
    bool Watch(int32_t code);
    // A watched model key went down this tick.
    bool WentDown(int32_t code) const { return went_down_.contains(code); }
    // The keyboard produces the pad button now (its fixed keys or the keys of its letter).
    bool FromKeyboard(UiButton button) const;
    bool FromKeyboard(UiExtraButton button) const;
    // A numpad digit key of the direction button is down or went down since the last tick.
    bool NumpadTyped(UiButton direction) const;
    // The pad button went down this frame and not from the keyboard.
    bool PadPressed(const UiButtons& buttons, UiButton button) const {
        return buttons.Triggered(button) && !FromKeyboard(button);
    }

private:
    bool KeyComesNow(int32_t code) const;
    bool AnyComesNow(const std::vector<int32_t>& codes) const;
    void ReadAssignment();
    // The state an event without a happening reports; posted only when it changes.
    struct Steady {
        bool front = false;
        std::optional<ScreenPoint> mouse;
        int32_t buttons = 0;
        bool pad = false;
        std::vector<std::pair<int32_t, int32_t>> keys;
    };
    void PostSteady(const Steady& now);
    RubyRef Build(const Steady& now, bool double_click, int32_t notches, bool assign) const;

    UiHost* host_;
    std::shared_ptr<IInputSource> source_;
    std::map<int32_t, bool> model_keys_;
    std::unordered_set<int32_t> went_down_;
    KeySet pressed_{};
    std::map<int32_t, bool> keys_;
    int32_t screen_width_ = 640;
    int32_t screen_height_ = 480;
    int64_t ticks_ = 0;
    bool swapped_ = false;
    bool left_ = false;
    bool right_ = false;
    std::optional<std::pair<int64_t, ScreenPoint>> last_press_;
    std::optional<ScreenPoint> pressed_at_;
    bool dragging_ = false;
    bool read_assignment_ = true;
    bool tell_assignment_ = false;
    bool told_ = false;
    // This tick's watched keys for the event (code, bits), and the last steady state posted.
    std::vector<std::pair<int32_t, int32_t>> steady_keys_;
    std::optional<Steady> last_steady_;

    bool front_ = false;
    std::optional<ScreenPoint> pointer_;
    bool left_down_ = false;
    bool left_went_down_ = false;
    bool left_went_up_ = false;
    bool right_went_down_ = false;
    bool double_clicked_ = false;
    int32_t notches_ = 0;
    bool pad_last_ = false;
    std::shared_ptr<const ButtonAssignment> assignment_;
};

}  // namespace qw
