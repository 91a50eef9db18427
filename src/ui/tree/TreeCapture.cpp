// Key capture for binding: a component given "capture" takes the next bindable key, which is bound
// once it is released; Escape-like keys, the pad's Cancel and a click outside keep the old binding.
#include <optional>
#include <string>
#include <string_view>

#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "options/KeyNames.h"
#include "ui/tree/ComponentTree.h"

namespace qw {

// Runs the key capture of one component at a time. NoteCaptures gathers candidates from the
// pending adds and sets, FindCapture picks one and clears the shared capture state, and
// FollowCapture, which needs a capture found, advances it each call. A bindable key waits in
// captureKey_ until it is released; any outcome that ends the capture leaves its key or button in
// captureHeld_ or captureCancelHeld_. EndCapture then lets the component go. Refusals leave the
// capture open for another try.
void ComponentTree::NoteCaptures() {
    for (const Add& add : adds_) {
        if (add.Made->CaptureTaken) {
            capturing_[add.Made->Id] = add.Made;
        }
    }
    for (const Set& set : sets_) {
        if (set.Target->CaptureTaken) {
            capturing_[set.Target->Id] = set.Target->shared_from_this();
        }
    }
}

// Keeps the present capture while its node is known and still asks for one, so a later candidate
// can't displace it. Otherwise the first valid entry of capturing_ takes over, and stale entries
// met on the way are erased.
void ComponentTree::FindCapture() {
    if (Node* node = Get(capture_); node == nullptr || !Known(node) || !node->CaptureTaken) {
        capture_.reset();
    } else {
        return;
    }
    // Only the nodes given "capture" are read; one forgotten or whose capture was taken away goes.
    for (auto it = capturing_.begin(); it != capturing_.end();) {
        Node* node = Get(it->second);
        if (node == nullptr || !Known(node) || !node->CaptureTaken) {
            it = capturing_.erase(it);
            continue;
        }
        capture_ = it->second;
        break;
    }
    if (Get(capture_) == nullptr) {
        return;
    }
    // EndCapture leaves captureHeld_ and captureCancelHeld_ as they were, so a new capture must
    // clear them here or FollowCapture would take it for one already decided.
    captureHeld_ = 0;
    captureCancelHeld_ = false;
    captureKey_ = 0;
    captureChord_ = false;
    for (const int32_t code : KeyNames::Bindable()) {
        input_->Watch(code);
    }
}

void ComponentTree::FollowCapture(const UiButtons& buttons) {
    Node& node = *Get(capture_);
    // The outcome is already reported here; what remains is to wait until the key or button that
    // caused it is up. Only then does EndCapture release the component.
    if (captureHeld_ != 0 || captureCancelHeld_) {
        bool held = false;
        if (captureCancelHeld_) {
            held = buttons.Pressed(UiButton::Cancel);
        } else if (captureHeld_ == CaptureMouse) {
            // CaptureMouse is a marker in captureHeld_ for the left button, not a key code, so it
            // must not reach KeyDown.
            held = input_->LeftDown();
        } else {
            held = input_->KeyDown(captureHeld_);
        }
        if (!held) {
            if (captureCancelHeld_) {
                // Ended by the pad: some code must stand held, so that the keys wait out this tick.
                captureHeld_ = CaptureMouse;
            }
            EndCapture(node);
        }
        return;
    }
    for (const int32_t code : KeyNames::Bindable()) {
        if (!input_->WentDown(code)) {
            continue;
        }
        // Taken comes before the verdict, so a refused or ignored key is claimed as well.
        Taken(code);
        if (TakeCapturedKey(node, code)) {
            return;
        }
    }
    // While a key waits for its release, the pad's Cancel and outside clicks are not looked at.
    if (captureKey_ != 0) {
        FollowHeldKey(node);
        return;
    }
    if (buttons.Triggered(UiButton::Cancel)) {
        KeepKey(node, std::nullopt, "pad");
        captureCancelHeld_ = true;
        return;
    }
    const std::optional<ScreenPoint>& pointer = input_->Pointer();
    // Without a pointer position or a laid-out rectangle, a click can't be judged to be outside
    // and the capture goes on.
    if (input_->LeftWentDown() && pointer && node.Rect && !node.Rect->Contains(pointer->x, pointer->y)) {
        KeepKey(node, std::nullopt, "click");
        captureHeld_ = CaptureMouse;
    }
}

// Answers true only when the key ends the capture. A refused key, and one that now waits for its
// release, both answer false, so the caller goes on through the other keys of the tick.
bool ComponentTree::TakeCapturedKey(Node& node, int32_t code) {
    // Stands before the verdict so that any second key spoils the pending one, even a key that is
    // refused or ignored itself.
    if (captureKey_ != 0 && captureKey_ != code) {
        captureChord_ = true;
    }
    switch (KeyNames::Judge(code, input_->Assignment())) {
        case KeyNames::Verdict::Keep:
            KeepKey(node, code, "key");
            captureHeld_ = code;
            return true;
        case KeyNames::Verdict::Game:
            Refuse(node, code, "game", nullptr);
            return false;
        case KeyNames::Verdict::Framework:
            Refuse(node, code, "framework", nullptr);
            return false;
        case KeyNames::Verdict::Bind: {
            // CaptureTaken maps the codes already in use to the text that is sent along with the
            // refusal.
            if (const auto owner = node.CaptureTaken->find(code); owner != node.CaptureTaken->end()) {
                Refuse(node, code, "hotkey", &owner->second);
                return false;
            }
            if (captureKey_ != 0) {
                return false;
            }
            captureKey_ = code;
            captureChord_ = false;
            // A key held since an earlier tick no longer counts as going down, so it is looked for
            // here. With 16 held and 65 pressed now, 65 becomes the pending key but is marked as a
            // chord.
            for (const int32_t other : KeyNames::Bindable()) {
                if (other != code && input_->KeyDown(other)) {
                    captureChord_ = true;
                    break;
                }
            }
            return false;
        }
        case KeyNames::Verdict::Ignored:
            break;
    }
    return false;
}

void ComponentTree::FollowHeldKey(Node& node) {
    if (input_->KeyDown(captureKey_)) {
        return;
    }
    // Both values are copied and cleared first, because a chord is refused without ending the
    // capture and the next key must start fresh.
    const int32_t code = captureKey_;
    const bool chord = captureChord_;
    captureKey_ = 0;
    captureChord_ = false;
    if (chord) {
        Refuse(node, code, "chord", nullptr);
        return;
    }
    Cue("ok");
    Event(node.Id, "captured", RubyRef(code));
    // EndCapture doesn't clear this code, so it still stands as held after the capture is over, as
    // with the pad.
    captureHeld_ = code;
    EndCapture(node);
}

// Only reports that the old binding stays; the caller must set the held state that later leads to
// EndCapture. The code is nil for the pad and for a click.
void ComponentTree::KeepKey(Node& node, std::optional<int32_t> code, std::string_view how) {
    Cue("cancel");
    Event(RubyRef(RubyArray::Of({RubyRef(node.Id), RubyRef(std::string_view("kept")),
                                 code ? RubyRef(*code) : RubyNil::Value(), RubyRef(how)})));
}

void ComponentTree::Refuse(Node& node, int32_t code, std::string_view why, const std::string* owner) {
    Cue("buzzer");
    Event(
        RubyRef(RubyArray::Of({RubyRef(node.Id), RubyRef(std::string_view("refused")), RubyRef(code),
                               RubyRef(why), owner ? RubyRef(std::string_view(*owner)) : RubyNil::Value()})));
}

void ComponentTree::EndCapture(Node& node) {
    // Without this reset FindCapture would find the same component valid and capture again.
    node.CaptureTaken.reset();
    capture_.reset();
    captureKey_ = 0;
    captureChord_ = false;
    capturing_.erase(node.Id);
    Event(node.Id, "released");
}

}  // namespace qw
