/*
 * Lets boxes be dragged and resized with the pointer while the Alt key is down, and works out
 * where each box stands. Scripts register boxes, give default rectangles and reset places through
 * three bridge topics. Each tick brings the boxes on offer; the model follows or starts a drag,
 * updates the overlay and collects the changes in one event, posted only if something changed. A
 * finished drag becomes a stored place, which Place prefers to the default and fits to the box's
 * limits and the screen. The current drag overrides both.
 */
#include "ui/layout/LayoutModel.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <stdexcept>
#include <utility>

#include "bridge/BridgeContext.h"
#include "input/InputModel.h"
#include "runtime/TextHelpers.h"
#include "ui/UiHost.h"

namespace qw {

namespace {

// The keys of the event, made once.
struct Keys {
    RubyRef dragging = RubyString::Utf8("dragging");
    RubyRef rects = RubyString::Utf8("rects");
    RubyRef store = RubyString::Utf8("store");
    RubyRef log = RubyString::Utf8("log");
    RubyRef overlay = RubyString::Utf8("overlay");
    RubyRef hot = RubyString::Utf8("hot");
};

const Keys& TheKeys() {
    // Made on the first call and never destroyed, so the reference stays valid even while other
    // static objects are torn down at exit.
    static const Keys& keys = *new Keys;
    return keys;
}

// The new ends of one side of a resize: the edge that moves stays on the screen (0..limit) and the
// length within least..most, the maximum winning over a larger minimum.
std::pair<int64_t, int64_t> Span(int64_t low, int64_t high, int64_t lowStep, int64_t highStep, int64_t least,
                                 int64_t most, int64_t limit) {
    // A maximum of zero or less, or one beyond the screen, means that the screen is the limit.
    if (most <= 0 || most > limit) {
        most = limit;
    }
    if (least > most) {
        least = most;
    }
    // The high end stays fixed. For 100..300 with a step of -150 and a maximum of 250, the low end
    // would reach -50 but stops at 50. The outer minimum then keeps the least length.
    if (lowStep != 0) {
        return {std::min(high - least, std::max(low + lowStep, std::max<int64_t>(0, high - most))), high};
    }
    // An axis that is not being resized keeps its ends, even if they break the limits.
    if (highStep == 0) {
        return {low, high};
    }
    // The low end stays fixed. For 100..300 with a step of -180 and a minimum of 50, the high end
    // would reach 120 but stops at 150. The maximum and the screen are applied last, so they win
    // over the minimum.
    return {low, std::min(std::min(low + most, limit), std::max(high + highStep, low + least))};
}

// One length of Fit: the chosen or the default one, at least the minimum, at most the maximum
// when it is within the screen, else at most the screen.
int64_t Limited(bool resizes, int32_t chosen, int32_t fallback, int32_t least, int32_t most, int32_t screen) {
    // The minimum is applied before the maximum, so the maximum wins if they conflict. A chosen
    // 900 with a maximum of 400 on a 640 screen gives 400; with no maximum it gives 640.
    const int64_t length = std::max(resizes ? chosen : fallback, least);
    return std::min<int64_t>(length, most > 0 && most <= screen ? most : screen);
}

}  // namespace

// The event of one tick, made on its first key; its keys keep the order in which they came.
class LayoutModel::Change {
public:
    bool Empty() const { return event_ == nullptr; }
    // Moves the event out, after which Empty answers true, so it belongs at the end of a tick.
    RubyRef Take() { return std::move(event_); }

    void Dragging(bool on) { Event().Set(TheKeys().dragging, on); }
    void Rect(const std::string& id, const LayoutRect& rect) {
        Nested(rects_, TheKeys().rects).Set(RubyString::Utf8(id), rect.ToValue());
    }
    void Store(const std::string& id, RubyRef text) {
        Nested(store_, TheKeys().store).Set(RubyString::Utf8(id), std::move(text));
    }
    void Log(const std::string& line) {
        // The array is put into the event before its first line is added; both hold the same
        // object, so later lines reach the event without another Set.
        if (!log_) {
            log_ = RubyArray::Make(1);
            Event().Set(TheKeys().log, log_);
        }
        log_->Add(RubyString::Utf8(line));
    }
    // Nil for `ids` says that the overlay is gone; both keys are always sent together.
    void Overlay(RubyRef ids, RubyRef hot) {
        Event().Set(TheKeys().overlay, std::move(ids));
        Event().Set(TheKeys().hot, std::move(hot));
    }

private:
    RubyHash& Event() {
        if (!event_) {
            event_ = RubyHash::Make(4);
        }
        return *event_;
    }
    // Creates the inner hash and links it to the event on first use, so a tick without such
    // entries leaves the key out.
    RubyHash& Nested(std::shared_ptr<RubyHash>& hash, const RubyRef& key) {
        if (!hash) {
            hash = RubyHash::Make(1);
            Event().Set(key, hash);
        }
        return *hash;
    }

    std::shared_ptr<RubyHash> event_;
    std::shared_ptr<RubyHash> rects_;
    std::shared_ptr<RubyHash> store_;
    std::shared_ptr<RubyArray> log_;
};

std::shared_ptr<LayoutModel> LayoutModel::Make(UiHost* host, std::shared_ptr<InputModel> input) {
    if (host == nullptr) {
        throw std::invalid_argument("host: missing");
    }
    if (!input) {
        throw std::invalid_argument("input: missing");
    }
    std::shared_ptr<LayoutModel> model(new LayoutModel(host, std::move(input)));
    RegisterTopics(model);
    return model;
}

LayoutModel::LayoutModel(UiHost* host, std::shared_ptr<InputModel> input)
    : host_(host), input_(std::move(input)) {}

// Each handler holds a shared pointer, so the model lives as long as the context keeps the
// handlers. This needs a finished shared pointer, which is why Make calls it after construction.
void LayoutModel::RegisterTopics(const std::shared_ptr<LayoutModel>& model) {
    BridgeContext& context = model->host_->Context();
    context.Register(std::string(RegisterTopic),
                     [model](BridgeContext&, const RubyRef& request) { return model->RegisterBox(request); });
    context.Register(std::string(RectTopic),
                     [model](BridgeContext&, const RubyRef& request) { return model->SetRect(request); });
    context.Register(std::string(ResetTopic),
                     [model](BridgeContext&, const RubyRef& request) { return model->Reset(request); });
}

// Shrinks first and moves second, so the largest allowed position is never below 0. On a screen
// 640 wide, a box 100 wide at X 600 moves to 540; one 700 wide becomes 640 and sits at 0.
LayoutRect LayoutModel::OnScreen(const LayoutRect& rect, int32_t screenWidth, int32_t screenHeight) {
    const int64_t width = std::min(rect.Width, screenWidth);
    const int64_t height = std::min(rect.Height, screenHeight);
    const int64_t x = std::min(screenWidth - width, std::max<int64_t>(rect.X, 0));
    const int64_t y = std::min(screenHeight - height, std::max<int64_t>(rect.Y, 0));
    return LayoutRect::Of(x, y, width, height);
}

LayoutRect LayoutModel::Fit(const Box& box, const LayoutRect& chosen, const LayoutRect& fallback,
                            int32_t screenWidth, int32_t screenHeight) {
    const int64_t width =
        Limited(box.ResizesWidth(), chosen.Width, fallback.Width, box.MinWidth, box.MaxWidth, screenWidth);
    const int64_t height = Limited(box.ResizesHeight(), chosen.Height, fallback.Height, box.MinHeight,
                                   box.MaxHeight, screenHeight);
    // Size and position are chosen separately: a box that can be resized but not moved takes its
    // chosen size at its default position.
    const LayoutRect& at = box.Movable ? chosen : fallback;
    return OnScreen(LayoutRect::Of(at.X, at.Y, width, height), screenWidth, screenHeight);
}

const LayoutModel::Box* LayoutModel::FindBox(std::string_view id) const {
    auto found = boxes_.find(id);
    return found == boxes_.end() ? nullptr : &found->second;
}

std::optional<LayoutRect> LayoutModel::AnchorOf(std::string_view id) const {
    auto found = anchors_.find(id);
    return found == anchors_.end() ? std::nullopt : std::optional<LayoutRect>(found->second);
}

// No target removes the anchor, and removing one that is not there does nothing.
void LayoutModel::Anchor(std::string_view id, const std::optional<LayoutRect>& target) {
    if (target) {
        auto found = anchors_.find(id);
        if (found == anchors_.end()) {
            anchors_.emplace(std::string(id), *target);
        } else {
            found->second = *target;
        }
    } else if (auto found = anchors_.find(id); found != anchors_.end()) {
        anchors_.erase(found);
    }
}

// Answers only what was chosen by dragging, neither fitted to the box's limits nor replaced by the
// default; Place does both. The screen size comes from the caller here.
std::optional<LayoutRect> LayoutModel::Arranged(std::string_view id, int32_t screenWidth,
                                                int32_t screenHeight) const {
    if (drag_ && drag_->Id == id) {
        return drag_->Rect;
    }
    auto found = stored_.find(id);
    // An entry can exist without a place, left by Reset or by text that could not be read; it
    // counts as no choice.
    if (found == stored_.end() || !found->second) {
        return std::nullopt;
    }
    return found->second->Resolve(AnchorOf(id), screenWidth, screenHeight);
}

LayoutRect LayoutModel::Place(std::string_view id) const {
    // During a drag the answer is the rectangle under the pointer, so Finish has to end the drag
    // before it asks for the settled place.
    if (drag_ && drag_->Id == id) {
        return drag_->Rect;
    }
    auto given = defaults_.find(id);
    const LayoutRect fallback = given == defaults_.end() ? LayoutRect{} : given->second;
    LayoutRect chosen = fallback;
    auto found = stored_.find(id);
    if (found != stored_.end() && found->second) {
        // A stored place that does not resolve leaves the default in charge, but stays stored.
        if (auto resolved = found->second->Resolve(AnchorOf(id), screen_width_, screen_height_)) {
            chosen = *resolved;
        }
    }
    const Box* box = FindBox(id);
    return Fit(box ? *box : Box{}, chosen, fallback, screen_width_, screen_height_);
}

// Replaces the stored place and answers new text only when the given text was in the older plain
// rectangle form, so that the caller can save the converted one. Nil, or text that neither parser
// accepts, clears the place and answers nil.
RubyRef LayoutModel::Keep(const std::string& id, const RubyRef& stored) {
    std::optional<std::string> text;
    if (!stored->IsNil()) {
        // Read before the entry is touched, so a value of the wrong kind leaves the earlier place
        // as it was.
        text = stored->AsText();
    }
    std::optional<StoredPlace>& entry = stored_[id];
    entry = text ? StoredPlace::Parse(*text) : std::nullopt;
    if (entry || !text) {
        return RubyNil::Value();
    }
    const std::optional<LayoutRect> older = StoredPlace::ParseRect(*text);
    if (!older) {
        return RubyNil::Value();
    }
    // The conversion uses the current screen size, so callers set that before they call Keep.
    entry = StoredPlace::Of(*older, std::nullopt, screen_width_, screen_height_);
    return RubyString::Utf8(entry->ToString());
}

// Everything but the stored text is read into locals first, so a bad argument among them changes
// nothing. The screen size and the store flag are optional at the end of the list. The answer says
// whether a stored place is in use and carries any converted text.
RubyRef LayoutModel::RegisterBox(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    std::string id = args[0]->AsText();
    Box box;
    box.Name = args[1]->AsText();
    box.MinWidth = args[2]->AsInt();
    box.MinHeight = args[3]->AsInt();
    box.MaxWidth = args[4]->AsInt();
    box.MaxHeight = args[5]->AsInt();
    box.Resize = LayoutResizeOf(args[6]->AsText());
    box.Movable = args[7]->AsBool();
    std::optional<std::pair<int32_t, int32_t>> screen;
    // The two screen figures come as a pair at positions 9 and 10, so at least 11 arguments are
    // needed.
    if (args.Count() >= 11) {
        screen.emplace(args[9]->AsInt(), args[10]->AsInt());
    }
    if (args.Count() >= 12) {
        box.Stores = args[11]->AsBool();
    }
    if (screen) {
        std::tie(screen_width_, screen_height_) = *screen;
    }
    boxes_.insert_or_assign(id, std::move(box));
    // The box stays registered when the stored text is missing or of the wrong kind.
    RubyRef converted = Keep(id, args[8]);
    auto found = stored_.find(id);
    const bool moved = found != stored_.end() && found->second.has_value();
    return RubyArray::Of({moved, std::move(converted)});
}

RubyRef LayoutModel::SetRect(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    std::string id = args[0]->AsText();
    const LayoutRect rect{args[1]->AsInt(), args[2]->AsInt(), args[3]->AsInt(), args[4]->AsInt()};
    const int32_t screen_width = args[5]->AsInt();
    const int32_t screen_height = args[6]->AsInt();
    const RubyRef& stored = args[7];
    // `false` means leave the stored place alone, while nil clears it and text replaces it.
    const bool keep = !(stored->Kind() == RubyKind::Bool && !stored->AsBool());
    if (keep && !stored->IsNil()) {
        (void)stored->AsText();  // refused before anything changes
    }
    defaults_.insert_or_assign(id, rect);
    screen_width_ = screen_width;
    screen_height_ = screen_height;
    RubyRef converted = keep ? Keep(id, stored) : RubyNil::Value();
    auto found = stored_.find(id);
    const bool moved = found != stored_.end() && found->second.has_value();
    // Has to follow the new default, screen size and stored place, as it reads all three.
    const LayoutRect placed = Place(id);
    return RubyArray::Of({placed.X, placed.Y, placed.Width, placed.Height, moved, std::move(converted)});
}

// Forgets the stored place and any drag of this box, so the rectangle answered is the default one,
// fitted. The registration and the default stay.
RubyRef LayoutModel::Reset(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    const std::string id = args[0]->AsText();
    if (auto found = stored_.find(id); found != stored_.end()) {
        found->second.reset();
    }
    if (drag_ && drag_->Id == id) {
        drag_.reset();
    }
    return Place(id).ToValue();
}

void LayoutModel::ReadOffers(const RubyRef& value) {
    const RubyArray& offers = value->AsArray();
    offers_.clear();
    offers_.reserve(offers.Count());
    for (const RubyRef& item : offers) {
        const RubyArray& fields = item->AsArray();
        Offer& offer = offers_.emplace_back();
        offer.Id = fields[0]->AsText();
        offer.Rect = LayoutRect{fields[1]->AsInt(), fields[2]->AsInt(), fields[3]->AsInt(), fields[4]->AsInt()};
        offer.Z = fields[5]->AsInt();
    }
}

// Offers and screen size are refreshed before the drag is handled, because hit tests and clamping
// use them. Alt is needed only to start a drag; one under way goes on after the key is released.
void LayoutModel::Tick(const RubyRef& value) {
    const bool alt = input_->KeyDown(AltKey);
    ReadOffers(value);
    std::tie(screen_width_, screen_height_) = input_->ScreenSize();
    std::optional<LayoutPoint> pointer;
    if (const std::optional<ScreenPoint>& at = input_->Pointer()) {
        pointer = LayoutPoint{at->x, at->y};
    }
    Change change;
    if (drag_) {
        FollowDrag(pointer, input_->LeftDown(), change);
    } else if (alt && input_->LeftWentDown() && pointer) {
        StartDrag(*pointer, change);
    }
    // Runs after the drag step, so a drag that ends with Alt already up takes the overlay away in
    // the same tick.
    if (!alt && !drag_) {
        offers_.clear();
    }
    ShowOverlay(pointer, change);
    if (!change.Empty()) {
        host_->Post(EventTopic, change.Take());
    }
}

// Of overlapping boxes the highest Z wins, and on a tie the one offered first. The pointer leads
// into offers_ and is good only until that list changes.
const LayoutModel::Offer* LayoutModel::TopOffer(LayoutPoint point) const {
    const Offer* top = nullptr;
    for (const Offer& offer : offers_) {
        if (offer.Rect.Contains(point.X, point.Y) && (top == nullptr || offer.Z > top->Z)) {
            top = &offer;
        }
    }
    return top;
}

void LayoutModel::StartDrag(LayoutPoint point, Change& change) {
    const Offer* top = TopOffer(point);
    if (top == nullptr) {
        return;
    }
    const Box* box = FindBox(top->Id);
    if (box == nullptr) {
        return;
    }
    const int64_t now = host_->Now();
    // A double click needs the same box, a short time and little pointer movement on both axes. It
    // puts the box back instead of starting a drag.
    if (last_click_ && last_click_->Id == top->Id && now - last_click_->Frame <= DoubleClickTicks &&
        std::abs(int64_t{point.X} - last_click_->Point.X) <= DoubleClickReach &&
        std::abs(int64_t{point.Y} - last_click_->Point.Y) <= DoubleClickReach) {
        // Forgotten so that a quick third click counts as a first one again.
        last_click_.reset();
        // The place is dropped before Place is called below, which therefore answers the default.
        stored_[top->Id].reset();
        // A box that does not store is never named under "store".
        if (box->Stores) {
            change.Store(top->Id, RubyNil::Value());
        }
        change.Rect(top->Id, Place(top->Id));
        change.Log("put " + box->Name + " back (a double click with Alt)");
        return;
    }
    // Remembered before the checks below, so a box that can be neither moved nor resized at this
    // point can still be double-clicked.
    last_click_ = Click{top->Id, now, point};

    const LayoutRect& rect = top->Rect;
    Sides sides;
    // Pulling the left or top side shifts the box's corner, so these two need a movable box as
    // well.
    sides.Left = box->Movable && box->ResizesWidth() && point.X < int64_t{rect.X} + Grab;
    sides.Top = box->Movable && box->ResizesHeight() && point.Y < int64_t{rect.Y} + Grab;
    // On a box so narrow that both grab strips cover the pointer, the left side wins; otherwise
    // both sides would move at once.
    sides.Right = !sides.Left && box->ResizesWidth() && point.X >= rect.Right() - Grab;
    sides.Bottom = !sides.Top && box->ResizesHeight() && point.Y >= rect.Bottom() - Grab;
    if (!box->Movable && !sides.Any()) {
        return;
    }
    // The start rectangle is kept twice: one copy stays as the origin, the other follows the
    // pointer, and Finish compares them.
    drag_ = Drag{top->Id, point, rect, sides, rect};
    change.Dragging(true);
}

// Works from the origin and the total pointer travel, not from the last rectangle, so travel
// beyond a limit is not lost. On a 640 screen, a box 100 wide at X 500 pulled 80 right stops at
// 540; with the pointer back at 20 it stands at 520.
LayoutRect LayoutModel::Dragged(const Box& box, const Drag& drag, LayoutPoint point) const {
    const int64_t dx = int64_t{point.X} - drag.Start.X;
    const int64_t dy = int64_t{point.Y} - drag.Start.Y;
    const LayoutRect& origin = drag.Origin;
    const Sides& sides = drag.Grabbed;
    if (!sides.Any()) {
        return OnScreen(LayoutRect::Of(origin.X + dx, origin.Y + dy, origin.Width, origin.Height), screen_width_,
                        screen_height_);
    }
    // Each axis is solved alone; a side that was not grabbed passes a step of 0 and so leaves its
    // end in place.
    const auto [x0, x1] = Span(origin.X, origin.Right(), sides.Left ? dx : 0, sides.Right ? dx : 0,
                               box.MinWidth, box.MaxWidth, screen_width_);
    const auto [y0, y1] = Span(origin.Y, origin.Bottom(), sides.Top ? dy : 0, sides.Bottom ? dy : 0,
                               box.MinHeight, box.MaxHeight, screen_height_);
    return LayoutRect::Of(x0, y0, x1 - x0, y1 - y0);
}

void LayoutModel::FollowDrag(const std::optional<LayoutPoint>& pointer, bool held, Change& change) {
    Drag& drag = *drag_;
    // Without a pointer position the last rectangle stands, but letting go of the button still
    // ends the drag.
    if (pointer) {
        const Box* found = FindBox(drag.Id);
        Box still;
        still.Resize = LayoutResize::None;
        const LayoutRect rect = Dragged(found ? *found : still, drag, *pointer);
        if (rect != drag.Rect) {
            drag.Rect = rect;
            change.Rect(drag.Id, rect);
        }
    }
    // Comes after the move, so the pointer position of the release tick still counts.
    if (!held) {
        Finish(change);
    }
}

void LayoutModel::Finish(Change& change) {
    const Drag drag = std::move(*drag_);
    // Must come before the call to Place below, which would otherwise answer the drag's own
    // rectangle.
    drag_.reset();
    change.Dragging(false);
    // A press without a lasting change stores nothing and keeps the remembered click, which is
    // what lets a second press become a double click.
    if (drag.Rect == drag.Origin) {
        return;
    }
    StoredPlace place = StoredPlace::Of(drag.Rect, AnchorOf(drag.Id), screen_width_, screen_height_);
    // Taken before the place is moved into the map on the next line.
    const std::string text = place.ToString();
    stored_.insert_or_assign(drag.Id, std::move(place));
    // A real drag must not count as the first half of a double click.
    last_click_.reset();
    const Box* box = FindBox(drag.Id);
    if (box == nullptr || box->Stores) {
        change.Store(drag.Id, RubyString::Utf8(text));
    }
    change.Rect(drag.Id, Place(drag.Id));
    const LayoutRect& r = drag.Rect;
    change.Log(std::string(drag.Grabbed.Any() ? "resized " : "moved ") + (box ? box->Name : std::string()) +
               " to " + std::to_string(r.X) + "," + std::to_string(r.Y) + " at " + std::to_string(r.Width) + "x" +
               std::to_string(r.Height));
}

void LayoutModel::JoinSortedIds() {
    // The scripts usually show the same boxes frame after frame: sort only when the ids change.
    bool same = joined_for_.size() == offers_.size();
    // Compares in the order offered, so the same ids in another order are sorted again but give
    // the same joined text.
    for (std::size_t i = 0; same && i < offers_.size(); ++i) {
        same = joined_for_[i] == offers_[i].Id;
    }
    if (same) {
        return;
    }
    joined_for_.resize(offers_.size());
    sorted_.clear();
    for (uint32_t i = 0; i < offers_.size(); ++i) {
        joined_for_[i] = offers_[i].Id;
        sorted_.push_back(i);
    }
    // Sorts indexes rather than offers, which leaves offers_ in its given order for the list that
    // is sent out.
    std::sort(sorted_.begin(), sorted_.end(), [this](uint32_t a, uint32_t b) {
        return TextHelpers::CompareOrdinal(offers_[a].Id, offers_[b].Id) < 0;
    });
    sorted_ids_.clear();
    for (std::size_t k = 0; k < sorted_.size(); ++k) {
        if (k > 0) {
            sorted_ids_ += ',';
        }
        sorted_ids_ += offers_[sorted_[k]].Id;
    }
}

// Sends the overlay only when the set of boxes or the hot one has changed since it was last sent,
// and sends nil ids once when it disappears.
void LayoutModel::ShowOverlay(const std::optional<LayoutPoint>& pointer, Change& change) {
    std::optional<std::string_view> hot;
    if (drag_) {
        // The dragged box stays hot even when the pointer slides over another box.
        hot = drag_->Id;
    } else if (pointer) {
        if (const Offer* top = TopOffer(*pointer)) {
            hot = top->Id;
        }
    }
    const bool shown = !offers_.empty();
    if (shown) {
        JoinSortedIds();
        // For boxes a and b the key is "a,b|b" with b hot and "a,b|" with none, so a change of
        // either part shows up. Because the ids are sorted, a mere change in their order sends
        // nothing.
        key_.assign(sorted_ids_);
        key_ += '|';
        if (hot) {
            key_ += *hot;
        }
        if (overlay_key_ && *overlay_key_ == key_) {
            return;
        }
    } else if (!overlay_key_) {
        // Nothing is shown and nothing was shown before, so there is nothing to take away.
        return;
    }
    RubyRef ids = RubyNil::Value();
    if (shown) {
        overlay_key_ = key_;
        auto list = RubyArray::Make(offers_.size());
        for (const Offer& offer : offers_) {
            list->Add(RubyString::Utf8(offer.Id));
        }
        ids = std::move(list);
    } else {
        overlay_key_.reset();
    }
    change.Overlay(std::move(ids), hot ? RubyRef(RubyString::Utf8(*hot)) : RubyNil::Value());
}

}  // namespace qw
