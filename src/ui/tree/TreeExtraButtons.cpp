// The game's extra buttons A, X, Y and Z: each one that went down goes to the focused component, or
// the nearest ancestor, that asks for it, and the keys the game gives that button are taken from
// the game for the frame. A button held since the taker's window opened waits until it is released.
#include <algorithm>
#include <string>
#include <vector>

#include "bridge/marshal/RubyArray.h"
#include "input/ButtonAssignment.h"
#include "input/InputModel.h"
#include "ui/UiHost.h"
#include "ui/tree/ComponentTree.h"
#include "ui/tree/Focus.h"

namespace qw {

namespace {

constexpr int32_t kExtraBits = (1 << UiExtraButtons::Count) - 1;

std::string_view LetterOf(UiExtraButton button) {
    switch (button) {
        case UiExtraButton::A:
            return "A";
        case UiExtraButton::X:
            return "X";
        case UiExtraButton::Y:
            return "Y";
        case UiExtraButton::Z:
            break;
    }
    return "Z";
}

int32_t BitOf(UiExtraButton button) {
    return 1 << static_cast<int>(button);
}

}  // namespace

void ComponentTree::PressExtraButtons() {
    const UiExtraButtons& extra = host_->ExtraButtons();
    const int32_t held = static_cast<int32_t>((static_cast<uint32_t>(extra.bits) >> 8) & kExtraBits);
    for (const std::shared_ptr<Node>& root : roots_) {
        root->HeldExtraAtOpen &= held;
    }
    for (const UiExtraButton button : ExtraButtonOrder) {
        if (!extra.Triggered(button)) {
            continue;
        }
        Node* const taker = ExtraButtonTaker(button);
        if (taker == nullptr || (Focus::RootOf(*taker)->HeldExtraAtOpen & BitOf(button)) != 0) {
            continue;
        }
        const std::string_view letter = LetterOf(button);
        Event(taker->Id, "button", RubyRef(letter));
        // The game leaves the keys of the button alone this frame.
        for (const int32_t code : Keys().Assignment->KeysOf(letter)) {
            Taken(code);
        }
    }
}

Node* ComponentTree::ExtraButtonTaker(UiExtraButton button) {
    Node* start = Get(focus_);
    if (start == nullptr) {
        for (auto at = roots_.rbegin(); at != roots_.rend(); ++at) {
            Node& root = **at;
            if (!root.Visible() || root.Crowded) {
                continue;
            }
            if (root.Layer && root.Captures) {
                start = &root;
                break;
            }
            if (root.Modal) {
                break;
            }
        }
    }
    if (start == nullptr || !Focus::RootOf(*start)->Layer) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(button);
    for (Node* node = start; node != nullptr; node = node->Parent.lock().get()) {
        if (node->ExtraButtons[index] && Focus::Shown(*node) && Focus::Enabled(*node)) {
            return node;
        }
    }
    return nullptr;
}

std::optional<std::string> ComponentTree::GameButtonClash(int32_t code) {
    const ButtonAssignment& assignment = input_->Assignment();
    for (const UiExtraButton button : ExtraButtonOrder) {
        const std::vector<int32_t>& codes = assignment.KeysOf(LetterOf(button));
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
            continue;
        }
        const std::string letter(LetterOf(button));
        if (ExtraButtonTaker(button) != nullptr) {
            return "the window in front takes the game's " + letter + " button";
        }
        if (host_->ExtraButtons().Asked(button)) {
            return "the game's screen uses the game's " + letter + " button";
        }
    }
    return std::nullopt;
}

}  // namespace qw
