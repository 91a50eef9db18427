/*
 * Samples an input source once per tick, derives presses, releases, drags and double clicks by
 * comparing with the previous tick, and posts the result to the host. Tick first lets the source
 * take the request, then applies the watch lists, samples keys and mouse, and finally decides
 * between pad and keyboard. Ticks with a happening post an event at once; the rest go through
 * PostSteady, which drops repeats. Query results are members that Tick refreshes, so models asking
 * before it runs see the previous tick. Two separate key maps serve the scripts and the other
 * models.
 */
#include "input/InputModel.h"

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "bridge/BridgeRequestException.h"
#include "bridge/IBridgeLog.h"
#include "ui/UiHost.h"

namespace qw {
namespace {

// The keyboard origin of each pad button, in UiButton order: the letter of the game's key settings
// (empty for none) and the fixed keys.
struct ButtonKeysRow {
    UiButton button;
    std::string_view letter;
    std::array<int32_t, 2> fixed;  // 0 for no key
};

constexpr std::array<ButtonKeysRow, 8> ButtonKeys = {{
    {UiButton::Confirm, "C", {0, 0}},
    {UiButton::Cancel, "B", {0, 0}},
    {UiButton::Up, "", {38, 104}},
    {UiButton::Down, "", {40, 98}},
    {UiButton::Left, "", {37, 100}},
    {UiButton::Right, "", {39, 102}},
    {UiButton::L, "L", {0, 0}},
    {UiButton::R, "R", {0, 0}},
}};

// FromKeyboard indexes this table by the enum value, so the rows must stay in the order of
// UiExtraButton.
constexpr std::array<std::pair<UiExtraButton, std::string_view>, 4> ExtraButtonsInOrder = {{
    {UiExtraButton::A, "A"},
    {UiExtraButton::X, "X"},
    {UiExtraButton::Y, "Y"},
    {UiExtraButton::Z, "Z"},
}};

const ButtonKeysRow& RowOf(UiButton button) {
    return ButtonKeys[static_cast<std::size_t>(button)];
}

// Keys of the event Hashes, made once.
const RubyRef& Key(int which) {
    static const auto& keys =
        *new std::array<RubyRef, 8>{"mouse", "buttons", "double", "wheel", "keys", "front", "pad", "assign"};
    return keys[static_cast<std::size_t>(which)];
}
// These are positions in the array inside Key, so both lists must change together.
enum { kMouse, kButtons, kDouble, kWheel, kKeys, kFront, kPad, kAssign };

std::vector<int32_t> ReadCodes(const RubyRef& value) {
    std::vector<int32_t> codes;
    if (value->IsNil()) {
        return codes;
    }
    const RubyArray& list = value->As<RubyArray>("an Array");
    codes.reserve(list.Count());
    for (const RubyRef& item : list) {
        // The range is checked on the 64-bit value, before the narrowing cast could turn a huge
        // number into a valid code.
        const int64_t code = item->AsLong();
        if (code < InputModel::LowestCode || code > InputModel::HighestCode) {
            throw BridgeRequestException("There is no key code " + std::to_string(code) + ".");
        }
        codes.push_back(static_cast<int32_t>(code));
    }
    return codes;
}

std::optional<std::pair<int32_t, int32_t>> ReadScreen(const RubyRef& value) {
    if (value->IsNil()) {
        return std::nullopt;
    }
    const RubyArray& size = value->As<RubyArray>("an Array");
    bool fits = size.Count() == 2;
    int32_t sides[2] = {0, 0};
    // The loop stops at the first side that does not fit, and one bad side rejects the whole size:
    // [640, 480] passes, while [640, 0], [640] and [640, 480, 1] throw.
    for (std::size_t i = 0; fits && i < 2; ++i) {
        fits = size[i]->Kind() == RubyKind::Integer;
        if (fits) {
            const std::optional<int64_t> side = size[i]->As<RubyInteger>("an Integer").Value().ToInt64();
            fits = side && *side > 0 && *side <= std::numeric_limits<int32_t>::max();
            sides[i] = fits ? static_cast<int32_t>(*side) : 0;
        }
    }
    if (!fits) {
        throw BridgeRequestException("The screen cannot be " + value->ToString() + ".");
    }
    return std::pair{sides[0], sides[1]};
}

}  // namespace

// The starting assignment points at the shared static default, so its deleter does nothing;
// deleting that object here would break every other user of it.
InputModel::InputModel(UiHost* host, std::shared_ptr<IInputSource> source)
    : host_(host),
      source_(std::move(source)),
      assignment_(std::shared_ptr<const ButtonAssignment>(&ButtonAssignment::Default(),
                                                          [](const ButtonAssignment*) {})) {
    if (host_ == nullptr) {
        throw std::invalid_argument("host: missing");
    }
    if (!source_) {
        throw std::invalid_argument("source: missing");
    }
}

bool InputModel::KeyDown(int32_t code) const {
    return front_ && source_->KeyDown(code);
}

bool InputModel::Watch(int32_t code) {
    if (code < LowestCode || code > HighestCode) {
        throw std::out_of_range("code: " + std::to_string(code) + " is no key code from 1 to 254");
    }
    if (model_keys_.contains(code)) {
        return false;
    }
    // The entry starts with the key's present state, so a key already held when watching begins
    // does not count as going down until it has been released and pressed again.
    model_keys_.emplace(code, source_->KeyDown(code));
    return true;
}

bool InputModel::KeyComesNow(int32_t code) const {
    // The second test catches a tap that began and ended between two ticks, which the current key
    // state no longer shows.
    return source_->KeyDown(code) || KeySetHolds(pressed_, code);
}

bool InputModel::AnyComesNow(const std::vector<int32_t>& codes) const {
    for (int32_t code : codes) {
        if (KeyComesNow(code)) {
            return true;
        }
    }
    return false;
}

bool InputModel::FromKeyboard(UiButton button) const {
    const ButtonKeysRow& row = RowOf(button);
    for (int32_t code : row.fixed) {
        if (code != 0 && KeyComesNow(code)) {
            return true;
        }
    }
    return !row.letter.empty() && AnyComesNow(assignment_->KeysOf(row.letter));
}

bool InputModel::FromKeyboard(UiExtraButton button) const {
    return AnyComesNow(assignment_->KeysOf(ExtraButtonsInOrder[static_cast<std::size_t>(button)].second));
}

bool InputModel::NumpadTyped(UiButton direction) const {
    for (int32_t code : RowOf(direction).fixed) {
        // The range keeps only the numpad half of a direction row: for Left, 37 is skipped and 100
        // is tested. Rows without fixed keys hold zeros, so they give false.
        if (code >= NumpadZero && code <= NumpadNine && KeyComesNow(code)) {
            return true;
        }
    }
    return false;
}

void InputModel::Tick(const RubyRef& input) {
    const RubyHash& request = input->As<RubyHash>("a Hash");
    // The source must take the request before any KeyDown call below, because a source fed by the
    // scripts answers from this report.
    source_->Read(request);

    // Everything the request asks is read before any of it is applied.
    const std::optional<std::pair<int32_t, int32_t>> screen = ReadScreen(request["screen"]);
    const std::vector<int32_t> watch = ReadCodes(request["watch"]);
    const std::vector<int32_t> unwatch = ReadCodes(request["unwatch"]);
    if (screen) {
        std::tie(screen_width_, screen_height_) = *screen;
    }
    for (int32_t code : watch) {
        if (!keys_.contains(code)) {
            keys_.emplace(code, source_->KeyDown(code));
        }
    }
    // Removal comes second, so a code present in both lists ends up unwatched.
    for (int32_t code : unwatch) {
        keys_.erase(code);
    }

    ++ticks_;
    // True on ticks 1, 61, 121 and so on, so the setting is known from the first tick without
    // asking the source each time.
    if (ticks_ % SwapReadFrames == 1) {
        swapped_ = source_->ButtonsSwapped();
    }
    const bool front = source_->GameInFront();
    // Presses are taken even when the game is behind another window, then discarded, so they
    // cannot show up as fresh presses on return.
    source_->TakeKeyPresses(pressed_);
    if (!front) {
        pressed_.fill(0);
    } else if (read_assignment_) {
        ReadAssignment();
    }
    if (!front) {
        // The game's settings dialog takes the focus while the player changes the keys.
        read_assignment_ = true;
    }
    const int32_t notches = source_->TakeWheel();

    bool left_now = source_->KeyDown(PhysicalLeft);
    bool right_now = source_->KeyDown(PhysicalRight);
    if (swapped_) {
        std::swap(left_now, right_now);
    }
    const ButtonState left{left_now, left_now && !left_, !left_now && left_};
    const ButtonState right{right_now, right_now && !right_, !right_now && right_};
    // The previous states are updated even while the game is away, so a button already held on
    // return is not reported as a new press.
    left_ = left_now;
    right_ = right_now;

    steady_keys_.clear();
    bool watched_went_down = false;
    for (auto& [code, was_held] : keys_) {
        const bool held = source_->KeyDown(code);
        // A tap shorter than a tick gives bits 2 alone, the first tick of a longer hold gives 3,
        // and later ticks give 1. A key that was held at the last tick reports no new press, even
        // if pressed_ contains it.
        const bool went_down = !was_held && (held || KeySetHolds(pressed_, code));
        was_held = held;
        if (front && (held || went_down)) {
            steady_keys_.emplace_back(code, (went_down ? KeyWentDown : 0) + (held ? KeyHeld : 0));
            watched_went_down = watched_went_down || went_down;
        }
    }

    went_down_.clear();
    for (auto& [code, was_held] : model_keys_) {
        const bool held = source_->KeyDown(code);
        if (front && !was_held && (held || KeySetHolds(pressed_, code))) {
            went_down_.insert(code);
        }
        // Updated outside the front test, so a key pressed while the game was away does not count
        // as going down on return.
        was_held = held;
    }

    front_ = front;
    // Cleared before the early return below, so queries made while the game is away find no
    // pointer, clicks or wheel. pad_last_ is left out on purpose of this reset and keeps its
    // value.
    pointer_.reset();
    left_down_ = left_went_down_ = left_went_up_ = right_went_down_ = false;
    double_clicked_ = false;
    notches_ = 0;

    if (!front) {
        last_press_.reset();
        pressed_at_.reset();
        dragging_ = false;
        PostSteady(Steady{});
        return;
    }

    if (const std::optional<ClientPointer> at = source_->Pointer()) {
        if (at->width > 0 && at->height > 0 && at->x >= 0 && at->x < at->width && at->y >= 0 &&
            at->y < at->height) {
            // Scales client pixels to game pixels: x 960 in a client area 1280 wide becomes 960 *
            // 640 / 1280 = 480 on a 640 wide screen. The 64-bit product avoids overflow, and the
            // bounds test above keeps the result below the screen size.
            pointer_ =
                ScreenPoint{static_cast<int32_t>(static_cast<int64_t>(at->x) * screen_width_ / at->width),
                            static_cast<int32_t>(static_cast<int64_t>(at->y) * screen_height_ / at->height)};
        }
    }
    left_down_ = left.held;
    left_went_down_ = left.pressed;
    left_went_up_ = left.released;
    right_went_down_ = right.pressed;

    if (left.pressed && pointer_) {
        // With the first press at tick 100, a second counts up to tick 124, if it lies within 6
        // pixels on both axes. A completed pair is forgotten, so a third quick press starts a new
        // pair instead of making another double click.
        if (last_press_ && ticks_ - last_press_->first <= DoubleClickFrames &&
            std::abs(pointer_->x - last_press_->second.x) <= StillPixels &&
            std::abs(pointer_->y - last_press_->second.y) <= StillPixels) {
            double_clicked_ = true;
            last_press_.reset();
        } else {
            last_press_ = std::pair{ticks_, *pointer_};
        }
    }
    notches_ = notches;

    if (left.pressed) {
        // Stays empty when the press lands outside the client area, and such a press never becomes
        // a drag. Otherwise moving 6 pixels is still a click and 7 starts the drag, which then
        // lasts until release even if the pointer comes back.
        pressed_at_ = pointer_;
        dragging_ = false;
    }
    if (left.held) {
        if (!dragging_ && pressed_at_ && pointer_ &&
            (std::abs(pointer_->x - pressed_at_->x) > StillPixels ||
             std::abs(pointer_->y - pressed_at_->y) > StillPixels)) {
            dragging_ = true;
        }
    } else {
        pressed_at_.reset();
        dragging_ = false;
    }

    // Pad or keyboard: the game's buttons that went down this tick, unless one of them comes from
    // the keyboard; with none, a click or a watched key counts as keyboard and mouse.
    const UiButtons& buttons = host_->Buttons();
    const UiExtraButtons& extra = host_->ExtraButtons();
    bool any = false;
    bool keyboard = false;
    for (const ButtonKeysRow& row : ButtonKeys) {
        if (buttons.Triggered(row.button)) {
            any = true;
            if (FromKeyboard(row.button)) {
                keyboard = true;
                break;
            }
        }
    }
    for (std::size_t i = 0; !keyboard && i < ExtraButtonsInOrder.size(); ++i) {
        if (extra.Triggered(ExtraButtonsInOrder[i].first)) {
            any = true;
            keyboard = FromKeyboard(ExtraButtonsInOrder[i].first);
        }
    }
    // With no trigger, click or watched key this tick, the earlier answer stands. A pad trigger
    // wins over a mouse click in the same tick.
    if (any) {
        pad_last_ = !keyboard;
    } else if (left.pressed || right.pressed || watched_went_down) {
        pad_last_ = false;
    }

    Steady now;
    now.front = true;
    now.mouse = pointer_;
    // A left press reports 1 + 4 = 5, the following held ticks 1, a drag 1 + 64 = 65, and the
    // release 16.
    now.buttons = (left.held ? LeftHeld : 0) | (right.held ? RightHeld : 0) |
                  (left.pressed ? LeftPressed : 0) | (right.pressed ? RightPressed : 0) |
                  (left.released ? LeftReleased : 0) | (right.released ? RightReleased : 0) |
                  (dragging_ ? Dragging : 0);
    now.pad = pad_last_;
    // These happenings must reach the scripts each time, even when two ticks look alike, such as
    // one wheel notch after another; they therefore bypass the comparison in PostSteady.
    const bool one_off = notches != 0 || double_clicked_ ||
                         (now.buttons & (LeftPressed | RightPressed | LeftReleased | RightReleased)) != 0 ||
                         watched_went_down || tell_assignment_;
    if (!one_off) {
        PostSteady(now);
        return;
    }
    RubyRef event = Build(now, double_clicked_, notches, tell_assignment_);
    tell_assignment_ = false;
    // Forgetting the last steady state makes the next quiet tick post, so the scripts see 5 turn
    // into 1 after a press.
    last_steady_.reset();
    host_->Post(EventTopic, std::move(event));
}

void InputModel::PostSteady(const Steady& now) {
    // The keys are compared with steady_keys_, since Tick leaves now.keys unfilled; Build reads
    // them from the same member.
    if (last_steady_ && last_steady_->front == now.front && last_steady_->mouse == now.mouse &&
        last_steady_->buttons == now.buttons && last_steady_->pad == now.pad &&
        last_steady_->keys == steady_keys_) {
        return;
    }
    RubyRef event = Build(now, false, 0, false);
    if (!last_steady_) {
        last_steady_ = Steady{};
    }
    last_steady_->front = now.front;
    last_steady_->mouse = now.mouse;
    last_steady_->buttons = now.buttons;
    last_steady_->pad = now.pad;
    last_steady_->keys.assign(steady_keys_.begin(), steady_keys_.end());
    host_->Post(EventTopic, std::move(event));
}

RubyRef InputModel::Build(const Steady& now, bool double_click, int32_t notches, bool assign) const {
    auto event = RubyHash::Make(8);
    if (now.mouse) {
        event->Add(Key(kMouse), RubyArray::Of({now.mouse->x, now.mouse->y}));
    } else {
        event->Add(Key(kMouse), RubyNil::Value());
    }
    event->Add(Key(kButtons), now.buttons);
    event->Add(Key(kDouble), double_click);
    event->Add(Key(kWheel), notches);
    auto keys = RubyHash::Make(now.front ? steady_keys_.size() : 0);
    if (now.front) {
        for (const auto& [code, bits] : steady_keys_) {
            keys->Add(code, bits);
        }
    }
    event->Add(Key(kKeys), std::move(keys));
    event->Add(Key(kFront), now.front);
    // An event sent while the game is away has neither "pad" nor "assign", and its "keys" Hash is
    // empty.
    if (now.front) {
        event->Add(Key(kPad), now.pad);
        if (assign) {
            auto letters = RubyHash::Make(ButtonAssignment::Letters.size());
            for (std::string_view letter : ButtonAssignment::Letters) {
                const std::vector<int32_t>& codes = assignment_->KeysOf(letter);
                auto list = RubyArray::Make(codes.size());
                for (int32_t code : codes) {
                    list->Add(code);
                }
                letters->Add(letter, std::move(list));
            }
            event->Add(Key(kAssign), std::move(letters));
        }
    }
    return event;
}

void InputModel::ReadAssignment() {
    // Cleared first, so the settings are read once per return to the front rather than every tick.
    read_assignment_ = false;
    std::string why;
    ButtonAssignment result = ButtonAssignment::Read(source_->ButtonAssign(), why);
    // The first read is reported even when it equals the default, because told_ is still false;
    // later reads count only if the codes differ.
    if (told_ && result.SameAs(*assignment_)) {
        return;
    }
    tell_assignment_ = true;
    told_ = true;
    // A new object replaces the old one, so anyone holding the earlier shared pointer keeps an
    // unchanged assignment.
    assignment_ = std::make_shared<const ButtonAssignment>(std::move(result));
    // Cancel keys of an earlier assignment stay watched; Watch skips codes it already has.
    for (int32_t code : CancelKeys()) {
        Watch(code);
    }
    host_->Log().Write(why.empty()
                           ? "input: the keys of F1 are " + assignment_->ToString()
                           : "input: " + why + ", so the game's own keys stand: " + assignment_->ToString());
}

}  // namespace qw
