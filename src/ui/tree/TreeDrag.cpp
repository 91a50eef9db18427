// Drag and drop: an item (a component with "drag") sits in a drop zone, and the zones of one drop
// container trade items. The tree carries an item by the keys (Confirm, the arrows, Cancel) or by
// the pointer, tells the scripts which zone and place it targets, and on putting it down tells the
// container where it went. It moves nothing itself: the scripts move the item in their next change.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "ui/tree/ComponentTree.h"
#include "ui/tree/Focus.h"
#include "ui/tree/HitTest.h"

namespace qw {

namespace {

Node* ParentOf(const Node& node) {
    // The parent outlives the call: its own parent (or the roots) holds it.
    return node.Parent.lock().get();
}

bool IsDragItem(const Node& child) {
    return child.Drag && child.Visible();
}

// Calls `each` with the zone's drag items (its visible children with "drag"), in order.
template <typename Each>
void DragItems(const Node& zone, Each&& each) {
    for (const std::shared_ptr<Node>& child : zone.Children) {
        if (IsDragItem(*child)) {
            each(*child);
        }
    }
}

// The item's index among the zone's drag items; an item that is none of them (hidden, or lying
// deeper inside the zone) stands at the end.
int32_t IndexOf(const Node& zone, const Node& item) {
    int32_t index = 0;
    bool found = false;
    DragItems(zone, [&](const Node& one) {
        if (&one == &item) {
            found = true;
        } else if (!found) {
            ++index;
        }
    });
    return index;
}

void Collect(Node& node, std::vector<Node*>& zones) {
    for (const std::shared_ptr<Node>& child : node.Children) {
        if (!child->Visible()) {
            continue;
        }
        if (child->DropZone) {
            zones.push_back(child.get());
        } else {
            Collect(*child, zones);
        }
    }
}

}  // namespace

// ---- relations ----

Node* ComponentTree::ZoneOf(const Node& item) {
    for (Node* up = ParentOf(item); up != nullptr; up = ParentOf(*up)) {
        if (up->DropZone) {
            return up;
        }
    }
    return nullptr;
}

Node* ComponentTree::ContainerOf(const Node& zone) {
    for (Node* up = ParentOf(zone); up != nullptr; up = ParentOf(*up)) {
        if (up->DropContainer) {
            return up;
        }
    }
    return nullptr;
}

Node* ComponentTree::DragItemAround(Node& node) {
    for (Node* at = &node; at != nullptr; at = ParentOf(*at)) {
        if (at->Drag) {
            return at;
        }
    }
    return nullptr;
}

const std::vector<Node*>& ComponentTree::CollectZones(Node& node) {
    zones_.clear();
    Collect(node, zones_);
    return zones_;
}

Node* ComponentTree::ZoneAt(const std::vector<Node*>& zones, int64_t index) {
    return index >= 0 && index < static_cast<int64_t>(zones.size()) ? zones[static_cast<std::size_t>(index)]
                                                                     : nullptr;
}

int32_t ComponentTree::Places(const Node& zone, const Node& item) {
    int32_t places = 0;
    DragItems(zone, [&](const Node& one) { places += &one != &item ? 1 : 0; });
    return places;
}

Node* ComponentTree::ZoneUnder(Node& container, LayoutPoint point) {
    for (Node* zone : CollectZones(container)) {
        // A zone takes the pointer where it is shown, like every component below a shifted one.
        const LayoutPoint shift = HitTest::ShiftOf(*zone);
        if (zone->Rect && zone->Rect->Contains(int64_t{point.X} - shift.X, int64_t{point.Y} - shift.Y)) {
            return zone;
        }
    }
    return nullptr;
}

int32_t ComponentTree::PlaceAt(const Node& zone, const Node& item, LayoutPoint point) {
    const bool row = zone.Layout == FlowLayout::Row;
    int32_t place = 0;
    DragItems(zone, [&](const Node& one) {
        if (&one == &item || !one.Rect) {
            return;
        }
        const LayoutPoint shift = HitTest::ShiftOf(one);
        const LayoutRect& r = *one.Rect;
        const int64_t centre = row ? int64_t{r.X} + r.Width / 2 : int64_t{r.Y} + r.Height / 2;
        const int64_t at = row ? int64_t{point.X} - shift.X : int64_t{point.Y} - shift.Y;
        place += centre < at ? 1 : 0;
    });
    return place;
}

// ---- the carry ----

ComponentTree::Carried* ComponentTree::CarriedNow() {
    if (!carried_) {
        return nullptr;
    }
    Node* const item = Get(carried_->Item);
    Node* const zone = Get(carried_->Zone);
    // A zone the scripts made an ordinary component again ends the carry as a removed one does.
    if (!Known(item) || !Known(zone) || !zone->DropZone || ContainerOf(*zone) == nullptr) {
        carried_.reset();
        carriedByPointer_ = false;
        return nullptr;
    }
    return &*carried_;
}

void ComponentTree::Lift(Node& item, Node& zone, bool byPointer) {
    carriedByPointer_ = byPointer;
    Event(item.Id, "lift");
    Target(item, zone, IndexOf(zone, item));
    Cue("ok");
}

void ComponentTree::Target(Node& item, Node& zone, int32_t place) {
    if (carried_) {
        Node* const old = Get(carried_->Zone);
        if (old != nullptr && old != &zone) {
            Event(old->Id, "target", RubyRef(-1));
        }
    }
    carried_ = Carried{item.weak_from_this(), zone.weak_from_this(), place};
    Event(zone.Id, "target", RubyRef(place));
}

void ComponentTree::PutDown(Carried carried) {
    Node& item = *Get(carried.Item);
    Node& zone = *Get(carried.Zone);
    Node* const from = ZoneOf(item);
    // The scripts may have taken the item out of its zone (or the zone out of the container) while
    // it was carried; the drop then goes to the target's container, naming no zone it came from
    // when it lies in none.
    Node* const fromContainer = from != nullptr ? ContainerOf(*from) : nullptr;
    Node& container = fromContainer != nullptr ? *fromContainer : *ContainerOf(zone);
    EndCarry(carried);
    Event(RubyRef(RubyArray::Of({RubyRef(container.Id), RubyRef("drop"), RubyRef(item.Id),
                                 from != nullptr ? RubyRef(from->Id) : RubyNil::Value(),
                                 RubyRef(zone.Id), RubyRef(carried.Place)})));
    Cue("ok");
}

void ComponentTree::EndCarry(Carried carried) {
    carried_.reset();
    carriedByPointer_ = false;
    if (Node* const item = Get(carried.Item)) {
        Event(item->Id, "unlift");
    }
    if (Node* const zone = Get(carried.Zone)) {
        Event(zone->Id, "target", RubyRef(-1));
    }
}

// ---- keys ----

bool ComponentTree::ConfirmDrag(Node& focus) {
    if (Carried* const carried = CarriedNow()) {
        PutDown(*carried);
        return true;
    }
    // Only an item whose zone trades within a container is lifted; any other goes on as a press.
    Node* const zone = focus.Drag && Focus::Enabled(focus) ? ZoneOf(focus) : nullptr;
    if (zone == nullptr || ContainerOf(*zone) == nullptr) {
        return false;
    }
    Lift(focus, *zone, false);
    return true;
}

bool ComponentTree::CancelDrag() {
    Carried* const carried = CarriedNow();
    if (carried == nullptr) {
        return false;
    }
    EndCarry(*carried);
    Cue("cancel");
    return true;
}

bool ComponentTree::CarryArrows(int32_t v, int32_t h) {
    Carried* const carried = CarriedNow();
    if (carried == nullptr) {
        return false;
    }
    Node& item = *Get(carried->Item);
    Node& zone = *Get(carried->Zone);
    const int32_t place = carried->Place;
    if (zone.Layout == FlowLayout::Row) {
        std::swap(v, h);  // the arrows along the zone's row change the place
    }
    if (v == 0 && h == 0) {
        return true;
    }
    const std::vector<Node*>& zones = CollectZones(*ContainerOf(zone));
    int64_t i = -1;
    for (std::size_t at = 0; at < zones.size(); ++at) {
        if (zones[at] == &zone) {
            i = static_cast<int64_t>(at);
            break;
        }
    }
    // A zone that is hidden now is none of the container's zones: its carry only moves within it.
    auto next = [&](int32_t step) { return i < 0 ? nullptr : ZoneAt(zones, i + step); };
    Node* to = nullptr;
    int32_t toPlace = 0;
    if (v != 0) {
        const int64_t moved = int64_t{place} + v;
        if (moved >= 0 && moved <= Places(zone, item)) {
            to = &zone;
            toPlace = static_cast<int32_t>(moved);
        } else if ((to = next(v)) != nullptr) {
            toPlace = v < 0 ? Places(*to, item) : 0;
        }
    } else if ((to = next(h)) != nullptr) {
        toPlace = std::min(place, Places(*to, item));
    }
    if (to == nullptr) {
        Cue("buzzer");
        return true;
    }
    Target(item, *to, toPlace);
    Cue("cursor");
    return true;
}

void ComponentTree::EndCarryOutside(Node& node) {
    Carried* const carried = CarriedNow();
    if (carried != nullptr && !Focus::Inside(&node, ContainerOf(*Get(carried->Zone)))) {
        EndCarry(*carried);
    }
}

void ComponentTree::EndCarryUnder() {
    Carried* const carried = CarriedNow();
    if (carried != nullptr && Blocked(*Focus::RootOf(*Get(carried->Item)))) {
        EndCarry(*carried);
    }
}

// ---- pointer ----

void ComponentTree::PressDrag(Node& node, LayoutPoint point) {
    if (Node* const item = DragItemAround(node)) {
        dragFrom_ = DragFrom{item->weak_from_this(), point};
    } else {
        dragFrom_.reset();
    }
}

void ComponentTree::FollowDrag(const std::optional<LayoutPoint>& point) {
    if (!point) {
        return;
    }
    Carried* carried = CarriedNow();
    if (carried == nullptr && dragFrom_ && input_->LeftDown()) {
        Node* const node = Get(dragFrom_->Item);
        const int64_t distance = std::llabs(int64_t{point->X} - dragFrom_->At.X) +
                                 std::llabs(int64_t{point->Y} - dragFrom_->At.Y);
        if (Known(node) && distance >= DragStart && Focus::Enabled(*node)) {
            Node* const zone = ZoneOf(*node);
            if (zone != nullptr && ContainerOf(*zone) != nullptr) {
                dragFrom_.reset();
                pressed_.reset();
                Lift(*node, *zone, true);
                carried = CarriedNow();
            }
        }
    }
    if (carried == nullptr || !carriedByPointer_) {
        return;
    }
    Node& item = *Get(carried->Item);
    Node* const zone = ZoneUnder(*ContainerOf(*Get(carried->Zone)), *point);
    if (zone == nullptr) {
        return;
    }
    const int32_t place = PlaceAt(*zone, item, *point);
    if (zone != Get(carried->Zone) || place != carried->Place) {
        Target(item, *zone, place);
    }
}

bool ComponentTree::ReleaseDrag(const std::optional<LayoutPoint>& point) {
    dragFrom_.reset();
    Carried* const carried = CarriedNow();
    if (carried == nullptr || !carriedByPointer_) {
        return false;
    }
    if (point && ZoneUnder(*ContainerOf(*Get(carried->Zone)), *point) != nullptr) {
        PutDown(*carried);
    } else {
        EndCarry(*carried);
        Cue("cancel");
    }
    return true;
}

}  // namespace qw
