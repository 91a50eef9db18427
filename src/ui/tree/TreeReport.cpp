// The tree's report: what changed since the last one, as one Hash. Every Hash and Array of it is
// made only when it gets an entry, so a frame in which nothing happens allocates nothing.
#include <algorithm>
#include <array>
#include <vector>

#include "bridge/marshal/RubyNil.h"
#include "ui/tree/ComponentTree.h"
#include "ui/tree/Focus.h"

namespace qw {

namespace {

// The Integers of a report are mostly small (ids, pixels, rows): those are made once and shared,
// which saves most of a report's allocations.
constexpr int32_t kLeastShared = -64;
// The bound is exclusive: 4095 is the largest shared number, and 4096 is made anew.
constexpr int32_t kMostShared = 4096;

// The result refers either into the shared table or to scratch, so the caller has to keep scratch
// alive for as long as it uses the result. The overload below has only a local scratch and
// therefore returns by value.
const RubyRef& Int(int32_t number, RubyRef& scratch) {
    // The table is built whole on the first call and is never deleted, so no destructor runs on it
    // at program exit.
    static const std::vector<RubyRef>& shared = *[] {
        auto* made = new std::vector<RubyRef>();
        made->reserve(static_cast<std::size_t>(kMostShared - kLeastShared));
        for (int32_t n = kLeastShared; n < kMostShared; ++n) {
            made->emplace_back(n);
        }
        return made;
    }();
    if (number >= kLeastShared && number < kMostShared) {
        // Slot 0 holds -64, so 10 is found at 10 - (-64) = 74 and 4095 in the last slot, 4159.
        return shared[static_cast<std::size_t>(number - kLeastShared)];
    }
    scratch = RubyRef(number);
    return scratch;
}

RubyRef Int(int32_t number) {
    RubyRef scratch;
    return Int(number, scratch);
}

RubyRef Four(int32_t a, int32_t b, int32_t c, int32_t d) {
    auto array = RubyArray::Make(4);
    array->Add(Int(a));
    array->Add(Int(b));
    array->Add(Int(c));
    array->Add(Int(d));
    return array;
}

// The hash is taken by reference because the first entry creates it in the caller's own pointer. A
// pointer that is still null afterwards means there was nothing to say.
void Put(std::shared_ptr<RubyHash>& report, std::string_view key, RubyRef value) {
    if (!report) {
        report = RubyHash::Make(4);
    }
    report->Add(RubyRef(key), std::move(value));
}

void Put(std::shared_ptr<RubyHash>& hash, int32_t id, RubyRef value) {
    if (!hash) {
        hash = RubyHash::Make(4);
    }
    hash->Add(Int(id), std::move(value));
}

// Puts a buffer under its key when it holds anything, and empties it.
template <class Buffer>
void PutTaken(std::shared_ptr<RubyHash>& report, std::string_view key, std::shared_ptr<Buffer>& buffer) {
    if (buffer && buffer->Count() > 0) {
        Put(report, key, RubyRef(std::move(buffer)));
    }
    // This also drops a buffer that exists but is empty, so a member such as events_ is null after
    // each report, whether or not it was sent.
    buffer.reset();
}

}  // namespace

// Returns null when nothing changed. Settle fills moved_ and raises several of the flags read
// here, so it has to run first for its changes to be in this report. Reporting uses the changes
// up: buffers, flags and the posted copies are brought up to date on the way, so a second call
// with no change in between finds nothing.
std::shared_ptr<RubyHash> ComponentTree::Report() {
    std::shared_ptr<RubyHash> rects;
    std::shared_ptr<RubyHash> scroll;
    std::shared_ptr<RubyHash> cuts;
    if (!moved_.empty() || std::any_of(roots_.begin(), roots_.end(), [](const std::shared_ptr<Node>& root) {
            return root->LayoutDirty;
        })) {
        // The walk goes over roots_ and only looks addresses up in moved_, so an address left
        // there by a root that has gone is never followed.
        for (const std::shared_ptr<Node>& root : roots_) {
            if (moved_.contains(root.get()) || (root->LayoutDirty && root->Visible())) {
                Compare(*root, rects, scroll, cuts);
            }
        }
        moved_.clear();
    }
    // States overwrites its record of what was posted, so it runs once per report and its result
    // must be sent, or those changes are lost.
    std::shared_ptr<RubyHash> states = States();

    std::shared_ptr<RubyHash> report;
    PutTaken(report, "rects", rects);
    PutTaken(report, "states", states);
    PutTaken(report, "scroll", scroll);
    PutTaken(report, "padding_cut", cuts);
    PutTaken(report, "events", events_);
    PutTaken(report, "cues", cues_);
    PutTaken(report, "taken", taken_);
    PutTaken(report, "refused", refused_);
    PutTaken(report, "quiet", quiet_);
    PutTaken(report, "clashes", clashes_);
    if (resync_) {
        Put(report, "resync", RubyRef(*resync_));
        resync_.reset();
    }
    if (late_ != 0) {
        Put(report, "late", RubyRef(late_));
        late_ = 0;
    }
    if (orderChanged_) {
        orderChanged_ = false;
        // The flag says only that the order may differ. If roots 3 and 5 swap and swap back before
        // the report, the ids still match the posted 3, 5 and nothing is sent.
        bool same = postedOrder_.size() == roots_.size();
        for (std::size_t i = 0; same && i < roots_.size(); ++i) {
            same = postedOrder_[i] == roots_[i]->Id;
        }
        if (!same) {
            postedOrder_.clear();
            std::shared_ptr<RubyArray> order = RubyArray::Make(roots_.size());
            for (const std::shared_ptr<Node>& root : roots_) {
                postedOrder_.push_back(root->Id);
                order->Add(Int(root->Id));
            }
            Put(report, "order", RubyRef(std::move(order)));
        }
    }
    if (overChanged_) {
        // An empty over_ is sent as nil, which is not the same as leaving the key out: a missing
        // key means no change.
        Put(report, "over", over_ ? RubyRef(*over_) : RubyNil::Value());
        overChanged_ = false;
    }
    if (docksChanged_) {
        std::shared_ptr<RubyHash> docks = RubyHash::Make(dockRooms_.size());
        for (const auto& [zone, room] : dockRooms_) {
            docks->Add(RubyRef(zone), RubyRef(room));
        }
        Put(report, "docks", RubyRef(std::move(docks)));
        docksChanged_ = false;
    }
    if (crowdedChanged_) {
        // The list is sent whole, not as a difference, so it goes out empty when the last crowded
        // root stops being crowded.
        std::shared_ptr<RubyArray> crowded = RubyArray::Make();
        for (const std::shared_ptr<Node>& root : roots_) {
            if (root->Crowded) {
                crowded->Add(Int(root->Id));
            }
        }
        Put(report, "crowded", RubyRef(std::move(crowded)));
        crowdedChanged_ = false;
    }
    if (tipChanged_) {
        RubyRef tip = RubyNil::Value();
        if (tip_) {
            tip = tip_->FocusTip ? RubyArray::Of({RubyRef(tip_->Id), RubyRef(tip_->X), RubyRef(tip_->Y), RubyRef(true)})
                                 : RubyArray::Of({RubyRef(tip_->Id), RubyRef(tip_->X), RubyRef(tip_->Y)});
        }
        Put(report, "tooltip", std::move(tip));
        tipChanged_ = false;
    }
    return report;
}

// Walks the whole subtree and adds an entry for each value that differs from its posted copy,
// updating the copy in the same step. A node without a rectangle adds nothing itself, but its
// children are still visited.
void ComponentTree::Compare(Node& node, std::shared_ptr<RubyHash>& rects, std::shared_ptr<RubyHash>& scroll,
                            std::shared_ptr<RubyHash>& cuts) {
    if (node.Rect) {
        const LayoutRect& rect = *node.Rect;
        if (node.PostedRect != rect) {
            node.PostedRect = rect;
            Put(rects, node.Id, Four(rect.X, rect.Y, rect.Width, rect.Height));
        }
        if (node.Scrolls()) {
            // The three numbers are compared as one, so a change in a single one sends them all.
            const std::array<int32_t, 3> now{node.ScrollTop(), node.ScrollShown, node.ScrollTotal};
            if (node.PostedScroll != now) {
                node.PostedScroll = now;
                Put(scroll, node.Id, RubyArray::Of({Int(now[0]), Int(now[1]), Int(now[2])}));
            }
        }
        const Insets& cut = node.PaddingCut;
        if (cut != node.PostedCut) {
            node.PostedCut = cut;
            Put(cuts, node.Id, Four(cut.Top, cut.Right, cut.Bottom, cut.Left));
        }
    }
    for (const std::shared_ptr<Node>& child : node.Children) {
        Compare(*child, rects, scroll, cuts);
    }
}

// Works out the present bits, then sends the difference from postedStates_. A component whose bits
// stayed the same gets no entry, and one that lost its last bit gets 0.
std::shared_ptr<RubyHash> ComponentTree::States() {
    // At most three components have a state bit: the hovered, the pressed and the focused one.
    std::array<std::pair<int32_t, int32_t>, 3> now{};
    std::size_t count = 0;
    const auto mark = [&](Node* node, int32_t bit) {
        if (!Known(node)) {
            return;
        }
        // Bits for the same component are merged into one entry: if component 7 is hovered and
        // focused, now holds a single pair of 7 and both bits.
        for (std::size_t i = 0; i < count; ++i) {
            if (now[i].first == node->Id) {
                now[i].second |= bit;
                return;
            }
        }
        now[count++] = {node->Id, bit};
    };
    Node* const hover = Get(hover_);
    if (hover != nullptr && !InLayerWindow(*hover) && Focus::Enabled(*hover)) {
        mark(hover, Hovered);
    }
    // The bit goes while the pointer is off the pressed component and comes back when it returns,
    // since pressed_ itself is not changed here.
    if (Node* pressed = Get(pressed_); pressed != nullptr && pressed == hover) {
        mark(pressed, Pressed);
    }
    mark(Get(focus_), Focused);

    std::shared_ptr<RubyHash> states;
    for (std::size_t i = 0; i < count; ++i) {
        // A component that was not posted before counts as 0, so its first bit is a change.
        int32_t before = 0;
        for (const auto& [id, bits] : postedStates_) {
            if (id == now[i].first) {
                before = bits;
            }
        }
        if (before != now[i].second) {
            Put(states, now[i].first, Int(now[i].second));
        }
    }
    for (const auto& [id, bits] : postedStates_) {
        // Only the first count entries are filled. The rest are pairs of zeros and must not be
        // searched.
        const bool still = std::any_of(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(count),
                                       [id = id](const auto& entry) { return entry.first == id; });
        if (!still && Find(id) != nullptr) {
            Put(states, id, Int(0));
        }
    }
    postedStates_.assign(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(count));
    return states;
}

}  // namespace qw
