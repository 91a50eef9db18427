/*
 * Runs selection wheels that scripts define by name and then feed once per tick with keys, a
 * number of places and the ring's geometry. Tick reads that input, finds what the pointer or the
 * arrows choose, and either opens the wheel, closes it or passes the choice to Follow. Each change
 * leaves through Post as one event, built from open_, selected_ and places_, so these must be set
 * before Post is called. A direction is a number from 0 to 7, the centre is a choice of its own,
 * and an empty selection means nothing is chosen.
 */
#include "ui/wheels/WheelModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"
#include "ui/UiCue.h"
#include "ui/UiHost.h"
#include "ui/wheels/WheelPlaces.h"

namespace qw {

namespace {

// Rounds to a double in memory. The 32-bit Windows build computes on the x87 unit, whose wider
// intermediate results would otherwise put a point just beyond a radius inside it there only.
double Narrow(double value) {
    // The volatile forces a store and a reload, which cuts the value down to 64 bits.
    volatile double kept = value;
    return kept;
}

// The distance of a point from the ring's centre.
double Distance(ScreenPoint point, int32_t x, int32_t y) {
    // The subtraction is done in 64 bits, since two int32 coordinates far apart could overflow.
    const auto dx = static_cast<double>(static_cast<int64_t>(point.x) - x);
    const auto dy = static_cast<double>(static_cast<int64_t>(point.y) - y);
    return Narrow(std::sqrt(Narrow(dx * dx + dy * dy)));
}

// Only an empty selection becomes nil; the centre goes out as the Integer -1.
RubyRef Selection(const std::optional<int32_t>& selection) {
    return selection ? RubyRef(*selection) : RubyNil::Value();
}

using Wheels = std::map<std::string, std::shared_ptr<WheelModel>, std::less<>>;

}  // namespace

// The left and top edges belong to the box, the right and bottom ones do not: Left 10 with Width 5
// covers 10 to 14. Boxes that touch therefore never share a point, and a box of no width holds
// none.
bool WheelModel::WheelBox::Holds(ScreenPoint point) const {
    return Left <= point.x && point.x < static_cast<int64_t>(Left) + Width && Top <= point.y &&
           point.y < static_cast<int64_t>(Top) + Height;
}

WheelModel::Ring WheelModel::Ring::Of(const RubyArray& values, const RubyArray* boxes) {
    Ring ring;
    Read(values, boxes, ring);
    return ring;
}

void WheelModel::Ring::Read(const RubyArray& values, const RubyArray* boxes, Ring& into) {
    const int32_t x = values[0]->AsInt();
    const int32_t y = values[1]->AsInt();
    const int32_t inner = values[2]->AsInt();
    const int32_t outer = values[3]->AsInt();
    // The radii are checked before anything is written, so a ring refused here keeps its old
    // values. Equal radii are allowed, and so is an inner radius of 0.
    if (outer < inner || inner < 0) {
        throw BridgeRequestException("A wheel cannot show with the radii " + std::to_string(inner) + " and " +
                                     std::to_string(outer) + ".");
    }
    into.Boxes.clear();
    if (boxes != nullptr) {
        for (const RubyRef& item : *boxes) {
            const RubyArray& box = item->AsArray();
            into.Boxes.push_back(
                {box[0]->AsInt(), box[1]->AsInt(), box[2]->AsInt(), box[3]->AsInt(), box[4]->AsInt()});
        }
    }
    into.X = x;
    into.Y = y;
    into.Inner = inner;
    into.Outer = outer;
    // Kept apart from Boxes because a list can be given and be empty. Pointed then finds nothing,
    // while Holds falls back to the circle.
    into.HasBoxes = boxes != nullptr;
}

// Tells whether a click counts as on the wheel. With boxes this is the rectangle around them all,
// gaps included: with boxes covering 0 to 9 and 30 to 39 across, a click at 20 is inside although
// Pointed finds no place there.
bool WheelModel::Ring::Holds(ScreenPoint point) const {
    if (!Boxes.empty()) {
        int64_t left = Boxes.front().Left;
        int64_t top = Boxes.front().Top;
        int64_t right = static_cast<int64_t>(Boxes.front().Left) + Boxes.front().Width;
        int64_t bottom = static_cast<int64_t>(Boxes.front().Top) + Boxes.front().Height;
        for (const WheelBox& box : Boxes) {
            left = std::min<int64_t>(left, box.Left);
            top = std::min<int64_t>(top, box.Top);
            right = std::max(right, static_cast<int64_t>(box.Left) + box.Width);
            bottom = std::max(bottom, static_cast<int64_t>(box.Top) + box.Height);
        }
        return left <= point.x && point.x < right && top <= point.y && point.y < bottom;
    }
    return Distance(point, X, Y) <= Outer;
}

// Gives the place under a point, or nothing when the point is off the wheel or on a place that is
// not offered. Follow takes nothing as a reason to keep the present selection.
std::optional<int32_t> WheelModel::Ring::Pointed(ScreenPoint point, std::span<const WheelDirection> places,
                                                 bool hasCenter) const {
    const auto offered = [places](int32_t direction) -> std::optional<int32_t> {
        const bool found =
            std::find(places.begin(), places.end(), static_cast<WheelDirection>(direction)) != places.end();
        return found ? std::optional<int32_t>(direction) : std::nullopt;
    };
    if (HasBoxes) {
        // Where boxes overlap, the first in the list wins.
        const auto box =
            std::find_if(Boxes.begin(), Boxes.end(), [point](const WheelBox& b) { return b.Holds(point); });
        if (box == Boxes.end()) {
            return std::nullopt;
        }
        if (box->Direction == Center) {
            return hasCenter ? std::optional<int32_t>(Center) : std::nullopt;
        }
        return offered(box->Direction);
    }
    const double distance = Distance(point, X, Y);
    if (distance > Outer) {
        return std::nullopt;
    }
    // A point exactly on the inner radius belongs to the centre, and one exactly on the outer
    // radius still belongs to a direction.
    if (distance <= Inner) {
        return hasCenter ? std::optional<int32_t>(Center) : std::nullopt;
    }
    // 0 points straight up and the angle grows clockwise (y grows downward); halves round to the
    // even neighbour in the default rounding mode.
    const double across = static_cast<double>(static_cast<int64_t>(point.x) - X);
    const double up = static_cast<double>(static_cast<int64_t>(Y) - point.y);
    // The arguments of atan2 are across and up, not the usual y and x, which puts 0 at the top. A
    // point straight to the right has up = 0, so the angle is pi/2 and the result is 2, which is
    // Right.
    const double eighths = Narrow(Narrow(std::atan2(across, up)) / (std::numbers::pi / 4));
    const auto rounded = static_cast<int32_t>(std::nearbyint(eighths));
    // The rounded value lies between -4 and 4, and adding 8 keeps the remainder from being
    // negative: straight left is -2 and becomes 6. Both 4 and -4 become 4, Down.
    return offered((rounded + 8) % 8);
}

// The define and close handlers share one map of wheels, which lives as long as they do. The host
// is held as a plain pointer and has to outlive the handlers.
void WheelModel::RegisterTopics(UiHost* host, std::shared_ptr<InputModel> input) {
    if (host == nullptr) {
        throw std::invalid_argument("host: missing");
    }
    if (!input) {
        throw std::invalid_argument("input: missing");
    }
    const auto wheels = std::make_shared<Wheels>();
    BridgeContext& context = host->Context();
    context.Register(std::string(DefineTopic), [host, input, wheels](BridgeContext&, const RubyRef& request) {
        const RubyArray& args = request->AsArray();
        std::string name = args[0]->AsText();
        const bool hasCenter = args[1]->AsBool();
        const bool closesOnConfirm = args[2]->AsBool();
        // ui.tick reads these keys as the buttons, never as a model's name.
        if (name == UiHost::ButtonsKey || name == UiHost::ExtraButtonsKey) {
            throw BridgeRequestException("A wheel cannot be named " + name +
                                         ": ui.tick reads that key as the game's buttons.");
        }
        // Defining a wheel again with the same settings succeeds and changes nothing, so scripts
        // may repeat the call. This lookup comes before the one in the host, where the wheel was
        // added as well and would be taken for another model.
        if (const auto found = wheels->find(name); found != wheels->end()) {
            const WheelModel& wheel = *found->second;
            if (wheel.HasCenter() != hasCenter || wheel.ClosesOnConfirm() != closesOnConfirm) {
                throw BridgeRequestException("The wheel " + name +
                                             " is defined already with other settings.");
            }
            return RubyRef(true);
        }
        if (host->Find(name) != nullptr) {
            throw BridgeRequestException("Another ui model is named " + name + ".");
        }
        auto wheel = std::make_shared<WheelModel>(host, input, name, hasCenter, closesOnConfirm);
        host->Add(wheel);
        wheels->emplace(std::move(name), std::move(wheel));
        return RubyRef(true);
    });
    context.Register(std::string(CloseTopic), [wheels](BridgeContext&, const RubyRef& request) {
        const std::string name = request->AsArray()[0]->AsText();
        // Closing a name that was never defined is ignored.
        if (const auto found = wheels->find(name); found != wheels->end()) {
            found->second->Close();
        }
        return RubyRef();
    });
    context.Register(std::string(PlacesTopic), [](BridgeContext&, const RubyRef& request) {
        const std::vector<WheelDirection> places = WheelPlaces::Of(request->AsArray()[0]->AsLong());
        auto reply = RubyArray::Make(places.size());
        for (const WheelDirection place : places) {
            reply->Add(static_cast<int32_t>(place));
        }
        return RubyRef(std::move(reply));
    });
}

WheelModel::WheelModel(UiHost* host, std::shared_ptr<InputModel> input, std::string name, bool hasCenter,
                       bool closesOnConfirm)
    : host_(host),
      input_(std::move(input)),
      name_(std::move(name)),
      name_value_(RubyString::Utf8(name_)),
      has_center_(hasCenter),
      closes_on_confirm_(closesOnConfirm) {
    if (host_ == nullptr) {
        throw std::invalid_argument("host: missing");
    }
    if (!input_) {
        throw std::invalid_argument("input: missing");
    }
    // These are the two keys that Tick takes as cancel besides the one the scripts send.
    input_->Watch(NumpadZero);
    input_->Watch(InsertKey);
}

// The items are, in order: a reason to close, the wheel's key, cancel, confirm, the arrow bits,
// the number of places, the ring and its boxes. The last two may be missing or nil. A reason that
// is not nil ends the tick at once and closes an open wheel without a cue.
void WheelModel::Tick(const RubyRef& input) {
    const RubyArray& items = input->AsArray();
    const RubyRef& reason = items[0];
    const bool key = items[1]->AsBool();
    if (!reason->IsNil()) {
        const std::string text = reason->AsText();
        if (open_) {
            CloseWith(text, std::nullopt);
        }
        return;
    }
    // Everything is read before anything changes, so a refused tick leaves the wheel as it was.
    const bool cancel = items[2]->AsBool();
    const bool confirmAsked = items[3]->AsBool();
    const int32_t arrows = items[4]->AsInt();
    const int64_t count = items[5]->AsLong();
    const bool hasRing = items.Count() > 6 && !items[6]->IsNil();
    if (hasRing) {
        const RubyArray* boxes = items.Count() > 7 && !items[7]->IsNil() ? &items[7]->AsArray() : nullptr;
        Ring::Read(items[6]->AsArray(), boxes, ring_);
    }

    // A count outside 0..8 is compared as the places it gives, so such a wheel settles like any other.
    const int64_t places = std::clamp<int64_t>(count, 0, WheelPlaces::MostPlaces);
    const bool placesChanged = places != static_cast<int64_t>(places_.size());
    if (placesChanged) {
        places_ = WheelPlaces::Of(places);
    }
    // Without a ring the mouse is left out of this tick, and the next pointer that is read counts
    // as moved.
    const std::optional<ScreenPoint> pointer = hasRing ? input_->Pointer() : std::nullopt;
    const bool moved = pointer && (!last_pointer_ || *last_pointer_ != *pointer);
    // This is kept up while the wheel is closed too, so a pointer that was already resting there
    // when the wheel opens does not take the selection from the centre.
    last_pointer_ = pointer;

    if (!open_) {
        if (key) {
            Open();
        }
        return;
    }
    const bool click = pointer && input_->LeftWentDown();
    const bool outside = click && !ring_.Holds(*pointer);
    // The order decides which reason is given when several apply: the wheel's own key comes first,
    // then a click outside, then cancel. All of them come before a confirm in the same tick.
    if (key) {
        CloseWith("its key", UiCue::Cancel);
        return;
    }
    if (outside) {
        CloseWith("a click outside it", UiCue::Cancel);
        return;
    }
    if (cancel || input_->WentDown(NumpadZero) || input_->WentDown(InsertKey)) {
        CloseWith("cancel", UiCue::Cancel);
        return;
    }
    if (placesChanged) {
        // The old selection may not be among the new places, so it starts over as it does on
        // opening.
        selected_ = has_center_ ? std::optional<int32_t>(Center) : std::nullopt;
    }
    // A resting pointer gives no pick, so it cannot undo a choice made with the arrows. Both click
    // and moved imply a pointer, which makes the dereference valid.
    const std::optional<int32_t> pick =
        click || moved ? ring_.Pointed(*pointer, places_, has_center_) : std::nullopt;
    Follow(arrows, pick, confirmAsked || click, placesChanged);
}

// Tick has already updated places_ by the time it calls this, so the first event carries the
// places of the current tick.
void WheelModel::Open() {
    open_ = true;
    selected_ = has_center_ ? std::optional<int32_t>(Center) : std::nullopt;
    pointer_.Reset();
    Post(true, std::nullopt, std::nullopt, UiCue::Cursor);
}

// The selection is not cleared, so the event still shows it under "selected", but without "take"
// nothing counts as chosen.
void WheelModel::CloseWith(std::string_view reason, std::optional<std::string_view> cue) {
    open_ = false;
    Post(false, std::nullopt, reason, cue);
}

// The arrows go before the pointer. A direction that is not offered selects the centre if the
// wheel has one, and otherwise leaves the selection alone. A reset by Tick happened before this
// call and is not seen as a change here, but placesChanged makes sure that an event goes out.
void WheelModel::Follow(int32_t arrows, std::optional<int32_t> pick, bool confirm, bool placesChanged) {
    const std::optional<int32_t> before = selected_;
    if (const std::optional<WheelDirection> step = pointer_.Steady(arrows)) {
        const auto direction = static_cast<int32_t>(*step);
        if (Offers(direction)) {
            selected_ = direction;
        } else if (has_center_) {
            selected_ = Center;
        }
    } else if (pick) {
        selected_ = pick;
    }
    const bool changed = selected_ != before;
    if (confirm && closes_on_confirm_) {
        // Cleared before Post, which reads it, so that the event says the wheel is closed.
        open_ = false;
        if (selected_) {
            Post(false, selected_, "took a choice", std::nullopt);
        } else {
            Post(false, selected_, "confirmed with nothing pointed at", UiCue::Cancel);
        }
        return;
    }
    if (confirm) {
        // The places go along when they changed this tick, or the scripts would draw the old ones.
        Post(placesChanged, selected_, std::nullopt,
             changed ? std::optional<std::string_view>(UiCue::Cursor) : std::nullopt);
        return;
    }
    if (!changed && !placesChanged) {
        return;
    }
    Post(placesChanged, std::nullopt, std::nullopt,
         changed ? std::optional<std::string_view>(UiCue::Cursor) : std::nullopt);
}

bool WheelModel::Offers(int32_t direction) const {
    return std::find(places_.begin(), places_.end(), static_cast<WheelDirection>(direction)) != places_.end();
}

// The take has two levels. An empty outer value leaves the key out, meaning no confirm, while an
// empty inner value sends nil, meaning a confirm with nothing selected. Passing selected_ always
// fills the outer level.
void WheelModel::Post(bool withPlaces, const std::optional<std::optional<int32_t>>& take,
                      std::optional<std::string_view> reason, std::optional<std::string_view> cue) {
    auto event = RubyHash::Make(7);
    event->Add("wheel", name_value_);
    event->Add("open", open_);
    event->Add("selected", Selection(selected_));
    if (withPlaces) {
        auto places = RubyArray::Make(places_.size());
        for (const WheelDirection place : places_) {
            places->Add(static_cast<int32_t>(place));
        }
        event->Add("places", std::move(places));
    }
    if (take) {
        event->Add("take", Selection(*take));
    }
    if (reason) {
        event->Add("reason", RubyString::Utf8(*reason));
    }
    // The cue list is sent even when it is empty, so the key is in every event.
    auto cues = RubyArray::Make(1);
    if (cue) {
        cues->Add(RubyString::Utf8(*cue));
    }
    event->Add(std::string(UiCue::Key), std::move(cues));
    host_->Post(EventTopic, std::move(event));
}

}  // namespace qw
