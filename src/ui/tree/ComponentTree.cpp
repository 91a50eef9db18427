/*
 * Keeps the tree of UI components that scripts build and drives it once per tick. A change is read
 * into scratch lists first and then applied in a fixed order: adds, sets, slider fitting,
 * removals, openings, focus. After that the layout is settled, pointer and keys are followed, and
 * what happened is gathered into a report. nodes_ finds a component by id, roots_ keeps the
 * top-level ones ordered bottom to top, and state such as focus or hover refers to nodes weakly. A
 * change that fails halfway empties the tree and leaves the reason in resync_.
 */
#include "ui/tree/ComponentTree.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"
#include "bridge/marshal/RubyValueException.h"
#include "input/InputModel.h"
#include "ui/UiHost.h"
#include "ui/edit/EditModel.h"
#include "ui/layout/LayoutModel.h"
#include "ui/text/UiText.h"
#include "ui/tree/Focus.h"

namespace qw {

namespace {

Node* ParentOf(const Node& node) {
    // The parent outlives the call: its own parent (or the roots) holds it.
    return node.Parent.lock().get();
}

// The node and its ancestors that are a tab page or a child of a slides component.
void PagesAround(Node& node, std::vector<Node*>& pages) {
    // The walk starts at the node itself and goes up, so the innermost page comes first. A child
    // of a slides component counts as a page even without TabPage.
    for (Node* at = &node; at != nullptr; at = ParentOf(*at)) {
        const Node* up = ParentOf(*at);
        if (at->TabPage || (up != nullptr && up->Kind == NodeKind::Slides)) {
            pages.push_back(at);
        }
    }
}

}  // namespace

std::shared_ptr<ComponentTree> ComponentTree::Make(UiHost* host, std::shared_ptr<InputModel> input,
                                                   std::shared_ptr<LayoutModel> layout,
                                                   std::shared_ptr<UiText> text, std::shared_ptr<EditModel> edit) {
    // The constructor uses the input and Register uses the host right away, so both are checked
    // before anything is built.
    if (host == nullptr) {
        throw std::invalid_argument("host: missing");
    }
    if (!input) {
        throw std::invalid_argument("input: missing");
    }
    std::shared_ptr<ComponentTree> tree(
        new ComponentTree(host, std::move(input), std::move(layout), std::move(text), std::move(edit)));
    // Registering waits until a shared_ptr exists, because the handlers capture it and so keep the
    // tree alive as long as they are registered.
    Register(tree);
    return tree;
}

// flow_ is given the member text_, since the parameter has been moved from by then.
ComponentTree::ComponentTree(UiHost* host, std::shared_ptr<InputModel> input, std::shared_ptr<LayoutModel> layout,
                             std::shared_ptr<UiText> text, std::shared_ptr<EditModel> edit)
    : host_(host),
      input_(std::move(input)),
      layout_(std::move(layout)),
      text_(std::move(text)),
      edit_(std::move(edit)),
      flow_(text_) {
    // These keys are watched from the start; those of a single component are added when it takes
    // focus in SetFocus.
    for (const int32_t code : WatchedKeys) {
        input_->Watch(code);
    }
    postedStates_.reserve(3);
    topFirst_.reserve(16);
}

ComponentTree::~ComponentTree() = default;

void ComponentTree::Register(const std::shared_ptr<ComponentTree>& tree) {
    BridgeContext& context = tree->host_->Context();
    context.Register(std::string(LayoutTopic),
                     [tree](BridgeContext&, const RubyRef& request) { return tree->LayoutCall(request); });
    context.Register(std::string(ResetTopic), [tree](BridgeContext&, const RubyRef&) {
        tree->Reset();
        return RubyRef();
    });
}

// Applies a change and answers with the report at once, outside the tick: ticks_ does not advance
// and neither pointer nor keys are followed. With nothing to report the answer is an empty Hash,
// whereas Tick then posts nothing.
RubyRef ComponentTree::LayoutCall(const RubyRef& request) {
    TryChange(request);
    Settle();
    std::shared_ptr<RubyHash> report = Report();
    return report ? RubyRef(std::move(report)) : RubyRef(RubyHash::Make());
}

void ComponentTree::Tick(const RubyRef& input) {
    // Counted before the change is applied, so a root opened by it is stamped with this tick's
    // number.
    ++ticks_;
    TryChange(input);
    // The layout is settled before the pointer is followed, so that the pointer meets the
    // components as this change left them.
    Settle();
    FindCapture();
    if (Get(capture_) != nullptr) {
        FollowCapture(host_->Buttons());
    } else if (input_->Front()) {
        FollowPointer();
    } else {
        Away();
    }
    // captureHeld_ keeps the keys away for the rest of a tick in which the capture has already
    // ended, so one press does not serve both the capture and the focused component.
    if (Get(capture_) != nullptr || captureHeld_ != 0) {
        cancelKeyFirst_ = false;
        confirmKeyFirst_ = false;
    } else {
        FollowKeys(host_->Buttons());
    }
    // The capture is asked for again instead of reusing the answer from above, so its state after
    // the keys were followed decides about the hotkeys.
    if (Get(capture_) == nullptr && captureHeld_ == 0) {
        FollowHotkeys();
    }
    // Cleared only after the key and hotkey checks: a capture that ended in this tick blocks them
    // now, and they come back in the next.
    if (Get(capture_) == nullptr) {
        captureHeld_ = 0;
    }
    if (relayout_) {
        // The flag is lowered before Settle and not after it, so a request raised while settling
        // is not wiped.
        relayout_ = false;
        Settle();
    }
    if (std::shared_ptr<RubyHash> report = Report()) {
        host_->Post(EventTopic, RubyRef(std::move(report)));
    }
}

// ---- changes ----

void ComponentTree::TryChange(const RubyRef& input) {
    try {
        Change(input->As<RubyHash>("a Hash"));
    } catch (const BridgeRequestException& e) {
        // Reset comes first because it clears resync_ too; the other way round the reason would be
        // lost. The whole tree goes since the change may have been applied in part.
        Reset();
        resync_ = e.what();
    } catch (const RubyValueException& e) {
        Reset();
        resync_ = e.what();
    } catch (const std::invalid_argument& e) {
        Reset();
        resync_ = e.what();
    } catch (const std::out_of_range& e) {
        Reset();
        resync_ = e.what();
    }
}

// Reads almost the whole request before touching live nodes, then applies it. The scratch lists
// hold raw pointers to nodes in the tree, so sets and sliders must be done before the removals,
// which may free those nodes.
void ComponentTree::Change(const RubyHash& changes) {
    // The scratch lists are emptied however the change ends, so no node outlives it there.
    struct Scratch {
        ComponentTree& tree;
        ~Scratch() { tree.ClearChange(); }
    } const scratch{*this};

    std::optional<std::pair<int32_t, int32_t>> screen;
    if (const RubyRef& value = changes["screen"]; !value->IsNil()) {
        const RubyArray& size = value->As<RubyArray>("an Array");
        const int32_t width = size[0]->AsInt();
        const int32_t height = size[1]->AsInt();
        // At least 1 in each direction: a screen given as 0 by 720 is kept as 1 by 720.
        screen.emplace(std::max(width, 1), std::max(height, 1));
    }
    Adds(changes["add"]);
    Sets(changes["set"]);
    removeIds_.clear();
    if (const RubyRef& value = changes["remove"]; !value->IsNil()) {
        for (const RubyRef& id : value->As<RubyArray>("an Array")) {
            removeIds_.push_back(id->AsInt());
        }
    }
    const auto idOf = [&changes](std::string_view key) -> std::optional<int32_t> {
        const RubyRef& value = changes[key];
        return value->IsNil() ? std::nullopt : std::optional<int32_t>(value->AsInt());
    };
    const std::optional<int32_t> focus = idOf("focus");
    const std::optional<int32_t> blur = idOf("blur");
    const std::optional<int32_t> focusIn = idOf("focus_in");
    TakeHotkeys(changes["hotkeys"]);
    if (screen) {
        screen_ = screen;
    }

    // Parents stand before their children in adds_, as Adds accepts no other order, so Insert
    // finds each parent in nodes_.
    for (const Add& add : adds_) {
        Insert(add.Made, add.Parent, add.Index, opened_);
    }
    for (const Set& set : sets_) {
        Node& node = *set.Target;
        // Visibility and Z are noted before Apply, as a root that becomes visible has to be raised
        // and one with a new Z ranked again.
        const bool wasVisible = node.Visible();
        const int32_t z = node.Z;
        const RubyHash& props = set.Props->AsHash();
        Refuse(node.Id, node.Apply(props), false);
        if (props.ContainsKey(RubyRef("index")) || props.ContainsKey(RubyRef("rows")) ||
            props.ContainsKey(RubyRef("row_cells"))) {
            AddCursorSet(node);
        }
        if (!node.IsRoot()) {
            continue;
        }
        const auto isNode = [&node](const std::shared_ptr<Node>& one) { return one.get() == &node; };
        // Showing a hidden root counts as opening it, so it gets the same raise, stamp and focus
        // as a new one.
        if (!wasVisible && node.Visible()) {
            Raise(node);
            opened_.push_back(node.shared_from_this());
        }
        const bool opened = std::any_of(opened_.begin(), opened_.end(), isNode);
        if ((node.Z != z || opened) && std::any_of(roots_.begin(), roots_.end(), isNode)) {
            Rank(node);
        }
    }
    // Sliders are fitted once all properties are in, so that Number is judged against the slider's
    // final settings and not against half of them.
    for (const Add& add : adds_) {
        if (add.Made->Kind == NodeKind::Slider) {
            slidNodes_.push_back(add.Made.get());
        }
    }
    for (const Set& set : sets_) {
        if (set.Target->Kind == NodeKind::Slider) {
            slidNodes_.push_back(set.Target);
        }
    }
    for (Node* slider : slidNodes_) {
        SlideTo(*slider, Fit(*slider, slider->Number));
    }
    for (const int32_t id : removeIds_) {
        // The id is looked up at the last moment because an earlier removal may have taken it
        // along. Removing 3 and then its child 5 finds nothing for 5 and goes on.
        if (Node* node = Find(id)) {
            Remove(*node);
        }
    }
    // A root removed in the same change is still held by opened_, and Opened passes over it
    // because it is no longer known.
    for (const std::shared_ptr<Node>& root : opened_) {
        root->OpenedAt = ticks_;
        // The host's bits are signed and may carry more than the buttons: only the held group is kept.
        root->HeldAtOpen = static_cast<int32_t>((static_cast<uint32_t>(host_->Buttons().bits) >> 16) & 0xFFu);
        // The extra buttons keep their held group in four bits from bit 8 up: bits of 0x500 give
        // 5.
        root->HeldExtraAtOpen =
            static_cast<int32_t>((static_cast<uint32_t>(host_->ExtraButtons().bits) >> 8) & 0xFu);
        Opened(*root);
    }
    // Explicit focus requests come after the openings, so they win over the focus that an opening
    // root has taken.
    if (focus) {
        if (Node* node = Find(*focus)) {
            TryFocus(node, false);
        }
    }
    if (blur) {
        // A blur counts only while the named component still has focus; a late one must not take
        // it from its successor.
        if (Node* current = Get(focus_); current != nullptr && current->Id == *blur) {
            Blur(true);
        }
    }
    if (focusIn) {
        if (Node* node = Find(*focusIn)) {
            if (Node* into = Focus::Into(*node)) {
                TryFocus(into, false);
            }
        }
    }
}

// removeIds_ is not among these: it holds plain numbers, keeps no node alive and is emptied by
// Change before use.
void ComponentTree::ClearChange() {
    adds_.clear();
    sets_.clear();
    addLevels_.clear();
    slidNodes_.clear();
    opened_.clear();
}

// Reads entries of [id, parent, kind, index, properties] into adds_, where the last may be left
// off. addLevels_ remembers the depth of those accepted so far, so an entry may name a parent from
// earlier in the same list: 1 without parent, 2 under 1 and 3 under 2 get the levels 1, 2 and 3.
void ComponentTree::Adds(const RubyRef& value) {
    if (value->IsNil()) {
        return;
    }
    for (const RubyRef& item : value->As<RubyArray>("an Array")) {
        const RubyArray& entry = item->As<RubyArray>("an Array");
        const int32_t id = entry[0]->AsInt();
        const RubyRef& parentValue = entry[1];
        std::optional<int32_t> parent;
        int32_t level = 1;
        if (!parentValue->IsNil()) {
            parent = parentValue->AsInt();
            if (const Node* known = Find(*parent)) {
                level = LevelOf(*known) + 1;
            } else if (const auto seen = addLevels_.find(*parent); seen != addLevels_.end()) {
                level = seen->second + 1;
            } else {
                // An unknown parent skips the entry without a refusal. This also covers the
                // children of a refused component, so the script hears about the top one alone.
                continue;
            }
        }
        if (Find(id) != nullptr || addLevels_.contains(id)) {
            Refuse(id, "A component with the id " + std::to_string(id) + " was added already.", true);
            continue;
        }
        // The id is entered before the kind is checked, so each refusal below has to take it out
        // again, or children would be accepted under a node that is never inserted.
        addLevels_.emplace(id, level);
        const RubyRef& kindValue = entry[2];
        std::shared_ptr<Node> node;
        try {
            node = std::make_shared<Node>(id, Node::KindOf(kindValue->AsText()));
        } catch (const BridgeRequestException& e) {
            addLevels_.erase(id);
            Refuse(id, e.what(), true);
            continue;
        }
        // Every walk of the tree recurses, so a tree deeper than this could end the script thread.
        if (level > MostLevels) {
            addLevels_.erase(id);
            Refuse(id, "A component cannot lie more than " + std::to_string(MostLevels) + " levels deep.", true);
            continue;
        }
        if (entry.Count() > 4 && !entry[4]->IsNil()) {
            // Bad properties are reported but do not keep the component out, hence false for left.
            Refuse(id, node->Apply(entry[4]->As<RubyHash>("a Hash")), false);
        }
        const RubyRef& indexValue = entry[3];
        std::optional<int32_t> index;
        if (!indexValue->IsNil()) {
            index = indexValue->AsInt();
        }
        adds_.push_back(Add{std::move(node), parent, index});
    }
}

// Pairs each entry with its node, which may be one that the same change adds. An id found in
// neither place is skipped without a word, as its component may be gone already.
void ComponentTree::Sets(const RubyRef& value) {
    if (value->IsNil()) {
        return;
    }
    for (const RubyRef& item : value->As<RubyArray>("an Array")) {
        const RubyArray& entry = item->As<RubyArray>("an Array");
        const int32_t id = entry[0]->AsInt();
        Node* node = Find(id);
        if (node == nullptr) {
            const auto added = std::find_if(adds_.begin(), adds_.end(),
                                            [id](const Add& add) { return add.Made->Id == id; });
            if (added == adds_.end()) {
                continue;
            }
            node = added->Made.get();
        }
        const RubyRef& props = entry[1];
        // Called for its check alone: a malformed entry fails here, before any set has been
        // applied.
        props->As<RubyHash>("a Hash");
        sets_.push_back(Set{node, props});
    }
}

void ComponentTree::Refuse(int32_t id, const std::vector<std::string>& texts, bool left) {
    for (const std::string& text : texts) {
        Refuse(id, text, left);
    }
}

// Queues [id, text, left] for the report, where left is true when the component itself was not
// added and false when it stands but some of its properties were refused.
void ComponentTree::Refuse(int32_t id, std::string text, bool left) {
    if (!refused_) {
        refused_ = RubyArray::Make(4);
    }
    refused_->Add(RubyArray::Of({RubyRef(id), RubyRef(text), RubyRef(left)}));
}

void ComponentTree::Insert(const std::shared_ptr<Node>& node, const std::optional<int32_t>& parent,
                           const std::optional<int32_t>& index, std::vector<std::shared_ptr<Node>>& opened) {
    if (parent) {
        const auto up = nodes_.find(*parent);
        if (up == nodes_.end()) {
            return;  // Adds let no such entry through
        }
        std::vector<std::shared_ptr<Node>>& children = up->second->Children;
        const int64_t count = static_cast<int64_t>(children.size());
        // The index is clamped to the list: with three children, 7 inserts at 3 (the end), -2 at
        // 0, and no index appends.
        const int64_t at = index ? std::clamp<int64_t>(*index, 0, count) : count;
        children.insert(children.begin() + at, node);
        node->Parent = up->second;
        node->MarkDirty();
    } else {
        // Rank compares Raise when Z is equal, so the root is raised first. The index of a root is
        // not used; Z and Raise alone decide its place.
        Raise(*node);
        roots_.push_back(node);
        Rank(*node);
        opened.push_back(node);
    }
    nodes_[node->Id] = node;
    if (node->Cursor >= 0) {
        AddCursorSet(*node);
    }
}

// Counts from 1, so a root gives 1 and its child 2, the same scale that Adds checks against
// MostLevels.
int32_t ComponentTree::LevelOf(const Node& node) {
    int32_t level = 1;
    for (const Node* up = ParentOf(node); up != nullptr; up = ParentOf(*up)) {
        ++level;
    }
    return level;
}

Node* ComponentTree::Find(int32_t id) const {
    const auto found = nodes_.find(id);
    return found == nodes_.end() ? nullptr : found->second.get();
}

bool ComponentTree::Known(const Node* node) const {
    // The pointer is compared as well as the id, since a new component may have taken over the id
    // of a removed one. The node must still be alive, as its id is read.
    return node != nullptr && Find(node->Id) == node;
}

void ComponentTree::AddCursorSet(Node& node) {
    // The list holds raw pointers, each once; Forget takes a node out before it can be freed.
    if (std::find(cursorsSet_.begin(), cursorsSet_.end(), &node) == cursorsSet_.end()) {
        cursorsSet_.push_back(&node);
    }
}

// ---- roots ----

bool ComponentTree::Above(const Node& one, const Node& other) {
    // A higher Z wins, and with equal Z the higher Raise.
    return one.Z > other.Z || (one.Z == other.Z && one.Raise > other.Raise);
}

// Takes the root out and puts it back before the first one that lies above it. With roots of Z 0
// and 5, another of Z 0 and a higher Raise lands between them.
void ComponentTree::Rank(Node& root) {
    const auto at = std::find_if(roots_.begin(), roots_.end(),
                                 [&root](const std::shared_ptr<Node>& one) { return one.get() == &root; });
    if (at == roots_.end()) {
        return;
    }
    std::shared_ptr<Node> held = std::move(*at);
    roots_.erase(at);
    const auto before = std::find_if(roots_.begin(), roots_.end(),
                                     [&root](const std::shared_ptr<Node>& one) { return Above(*one, root); });
    roots_.insert(before, std::move(held));
    orderChanged_ = true;
}

// Walks roots_ backwards, as it is stored bottom first, and leaves out hidden and crowded roots.
void ComponentTree::TopFirstInto(std::vector<Node*>& into) const {
    into.clear();
    for (auto at = roots_.rbegin(); at != roots_.rend(); ++at) {
        if ((*at)->Visible() && !(*at)->Crowded) {
            into.push_back(at->get());
        }
    }
}

std::vector<Node*> ComponentTree::TopFirst() const {
    std::vector<Node*> roots;
    TopFirstInto(roots);
    return roots;
}

std::vector<int32_t> ComponentTree::BottomFirst() const {
    std::vector<int32_t> ids;
    ids.reserve(roots_.size());
    for (const std::shared_ptr<Node>& root : roots_) {
        ids.push_back(root->Id);
    }
    return ids;
}

std::vector<Node*> ComponentTree::Unblocked() const {
    std::vector<Node*> roots = TopFirst();
    const auto modal = std::find_if(roots.begin(), roots.end(), [](const Node* root) { return root->Modal; });
    if (modal != roots.end()) {
        // The modal root itself stays in the list: from top to bottom A, modal B, C leaves A and
        // B.
        roots.erase(modal + 1, roots.end());
    }
    return roots;
}

bool ComponentTree::Blocked(const Node& root) const {
    for (auto at = roots_.rbegin(); at != roots_.rend(); ++at) {
        // The root is looked for before Modal is tested, so a modal root does not block itself,
        // only what lies below it.
        if (at->get() == &root) {
            return false;
        }
        if ((*at)->Modal && (*at)->Visible()) {
            return true;
        }
    }
    return false;
}

// Chooses the focus for a root that has just opened: the component that had it last if it can
// still hold it, else the root's start.
void ComponentTree::Opened(Node& root) {
    EndCarryUnder();
    Node* candidate = Get(root.LastFocus);
    if (candidate != nullptr && !(Known(candidate) && Focus::CanHold(*candidate))) {
        candidate = nullptr;
    }
    if (!Known(&root) || !root.FocusesOnOpen() || !root.Visible()) {
        return;
    }
    if (candidate == nullptr) {
        candidate = Focus::Start(root);
        if (candidate == nullptr) {
            return;
        }
    }
    // Home is set at the first opening and then kept for as long as its component is known.
    if (!Known(Get(root.Home))) {
        root.Home = candidate->weak_from_this();
    }
    if (Blocked(root)) {
        // Under a modal root the choice is only remembered, so that Restore can give it the focus
        // once the way is free.
        KeepRootFocus(root, candidate);
    } else {
        TryFocus(candidate, false);
    }
}

// Takes out a subtree and finds a new place for the focus if it was inside. Focus, key and root
// are noted first, because the links they are found through are cut further down.
void ComponentTree::Remove(Node& node) {
    // The subtree lives until the call ends, so the boxes told below are real nodes.
    const std::shared_ptr<Node> held = node.shared_from_this();
    Node* const focus = Get(focus_);
    const bool inside = focus != nullptr && Focus::Inside(focus, &node);
    const std::optional<std::string> key = inside ? focus->FocusKey : std::nullopt;
    Node& root = *Focus::RootOf(node);
    const std::shared_ptr<Node> heldRoot = root.shared_from_this();
    const bool isRoot = &root == &node;

    if (isRoot) {
        std::erase_if(roots_, [&node](const std::shared_ptr<Node>& one) { return one.get() == &node; });
        moved_.erase(&node);
        orderChanged_ = true;
    } else if (Node* parent = ParentOf(node)) {
        std::erase_if(parent->Children, [&node](const std::shared_ptr<Node>& one) { return one.get() == &node; });
        parent->MarkDirty();
    }
    // The node has to be unlinked by now, as Forget clears the index and the references but not
    // the parent's list.
    Forget(node);

    if (isRoot) {
        if (Node* last = Get(node.LastFocus)) {
            TellBoxes(last, nullptr);
        }
    } else if (Node* last = Get(root.LastFocus); last != nullptr && Focus::Inside(last, &node)) {
        // The remembered focus moves to the component with the same key, or is cleared when there
        // is none.
        KeepRootFocus(root, Keyed(root, last->FocusKey));
    }
    if (inside) {
        // No blur event is sent for it, since the component no longer exists for the script.
        focus_.reset();
    }
    if (isRoot) {
        if (Get(focus_) == nullptr) {
            Restore(nullptr);
        }
        return;
    }
    if (!inside) {
        return;
    }
    // Adds are applied before removals, so a component rebuilt under the same key is already there
    // and takes over the focus of the old one.
    if (Node* keyed = Keyed(root, key); keyed != nullptr && TryFocus(keyed, false)) {
        return;
    }
    if (root.FocusesOnOpen()) {
        if (Node* first = Focus::First(root)) {
            TryFocus(first, false);
        }
    }
}

// Searches depth first, the node before its children, and gives the first match. A missing key is
// turned away at the start, as it would otherwise equal that of any node without one.
Node* ComponentTree::Keyed(Node& node, const std::optional<std::string>& key) {
    if (!key) {
        return nullptr;
    }
    if (node.FocusKey == key) {
        return &node;
    }
    for (const std::shared_ptr<Node>& child : node.Children) {
        if (Node* found = Keyed(*child, key)) {
            return found;
        }
    }
    return nullptr;
}

bool ComponentTree::TryFocusKey(Node& root, const std::optional<std::string>& key) {
    if (!key) {
        return false;
    }
    Node* keyed = Keyed(root, key);
    return keyed != nullptr && TryFocus(keyed, false);
}

// Clears what the tree remembers about a subtree, children first. The weak references are reset by
// hand because the caller still holds the nodes, so they would not expire yet. focus_ is left to
// Remove, which decides where it goes.
void ComponentTree::Forget(Node& node) {
    for (const std::shared_ptr<Node>& child : node.Children) {
        Forget(*child);
    }
    if (const auto found = nodes_.find(node.Id); found != nodes_.end() && found->second.get() == &node) {
        nodes_.erase(found);
    }
    std::erase(cursorsSet_, &node);
    const auto drop = [&node](NodeRef& ref) {
        if (Get(ref) == &node) {
            ref.reset();
        }
    };
    drop(hover_);
    drop(pressed_);
    drop(slid_);
    if (thumb_ && Get(thumb_->Bar) == &node) {
        thumb_.reset();
    }
    if (dragFrom_ && Get(dragFrom_->Item) == &node) {
        dragFrom_.reset();
    }
    if (preview_ && Get(preview_->Rating) == &node) {
        preview_.reset();
    }
    if (lastSubmit_ && Get(lastSubmit_->List) == &node) {
        lastSubmit_.reset();
    }
    if (hoverRow_ && Get(hoverRow_->List) == &node) {
        hoverRow_.reset();
    }
    if (Get(tipNode_) == &node) {
        tipNode_.reset();
        // The tip is hidden along with its component, whether it is known through tipNode_ or just
        // by id.
        HideTip();
    } else if (tip_ && tip_->Id == node.Id) {
        HideTip();
    }
}

// Drops all components and everything waiting to be reported, without sending blur or other
// events. screen_ and ticks_ stay, so the script can send its components again without the screen
// size.
void ComponentTree::Reset() {
    nodes_.clear();
    roots_.clear();
    moved_.clear();
    cursorsSet_.clear();
    postedStates_.clear();
    postedOrder_.clear();
    events_.reset();
    cues_.reset();
    taken_.reset();
    refused_.reset();
    orderChanged_ = false;
    settledScreen_.reset();
    late_ = 0;
    resync_.reset();
    focus_.reset();
    hover_.reset();
    pressed_.reset();
    thumb_.reset();
    lastSubmit_.reset();
    tipNode_.reset();
    tip_.reset();
    hoverRow_.reset();
    over_.reset();
    crowdedChanged_ = false;
    overChanged_ = false;
    tipChanged_ = false;
    relayout_ = false;
    // No reference to a forgotten node stays, so no later tick drags, previews or captures for one;
    // the plain values of these states stay.
    slid_.reset();
    preview_.reset();
    heldConfirm_.reset();
    tabLeft_.reset();
    capture_.reset();
    carried_.reset();
    carriedByPointer_ = false;
    dragFrom_.reset();
    ClearChange();
}

// ---- holding focus ----

bool ComponentTree::TryFocus(Node* node, bool cancelled) {
    // A null node is refused here, so callers can pass the result of a search straight in. The
    // null test has to stay first, as the others dereference the node.
    if (node == nullptr || !Focus::CanHold(*node) || !Focus::Enabled(*node) || Blocked(*Focus::RootOf(*node))) {
        return false;
    }
    SetFocus(*node, cancelled);
    return true;
}

// Moves the focus without asking whether it may; TryFocus does that. Events are queued in the
// order the script should see them: the old component's drop and blur, the boxes left and entered,
// then the new one's focus.
void ComponentTree::SetFocus(Node& node, bool cancelled) {
    Node* const old = Get(focus_);
    if (old == &node) {
        return;
    }
    if (old != nullptr) {
        // An item being moved is put down where its cursor stands before the focus leaves it.
        if (old->Moving) {
            old->Moving = false;
            Event(old->Id, "drop", RubyRef(old->Cursor));
        }
        old->EndRest();
        Event(old->Id, "blur");
    }
    HideFocusTip();
    EndCarryOutside(node);
    NoteWayIn(old, node);
    NoteHandOver(old, node, cancelled);
    focus_ = node.weak_from_this();
    KeepRootFocus(*Focus::RootOf(node), &node);
    // Each ancestor remembers the node as the last one focused inside it.
    for (Node* up = ParentOf(node); up != nullptr; up = ParentOf(*up)) {
        up->LastInner = node.weak_from_this();
    }
    Event(node.Id, "focus");
    for (const int32_t code : node.Keys) {
        // A code with AltFlag added stands for the key together with Alt, and the bare key is what
        // is watched: AltFlag + 65 watches 65.
        input_->Watch(code >= Node::AltFlag ? code - Node::AltFlag : code);
    }
}

void ComponentTree::Blur(bool forget) {
    Node* const focus = Get(focus_);
    if (focus == nullptr) {
        return;
    }
    if (focus->Moving) {
        focus->Moving = false;
        Event(focus->Id, "drop", RubyRef(focus->Cursor));
    }
    focus->EndRest();
    Event(focus->Id, "blur");
    HideFocusTip();
    // With forget the root loses its memory too and the boxes around it are told; without it
    // Restore can bring the focus back to the same component.
    if (forget) {
        Node& root = *Focus::RootOf(*focus);
        Node* const last = Get(root.LastFocus);
        root.LastFocus.reset();
        if (last != nullptr) {
            TellBoxes(last, nullptr);
        }
    }
    focus_.reset();
}

// The new value is stored before the boxes are told, and they are told only when it differs from
// the old one.
void ComponentTree::KeepRootFocus(Node& root, Node* node) {
    Node* const old = Get(root.LastFocus);
    root.LastFocus = node != nullptr ? node->weak_from_this() : NodeRef();
    if (old != node) {
        TellBoxes(old, node);
    }
}

// Tells boxes with Enter that the focus came out or went in. A box around both ends hears nothing:
// going from B to C, both inside A, sends came_out for parents of the old node up to A and went_in
// for those of the new one. A box that is itself the target counts as left.
void ComponentTree::TellBoxes(Node* from, Node* to) {
    if (from != nullptr) {
        for (Node* box = ParentOf(*from); box != nullptr; box = ParentOf(*box)) {
            if (box->Enter && !(to != nullptr && to != box && Focus::Inside(to, box))) {
                Event(box->Id, "came_out");
            }
        }
    }
    if (to != nullptr) {
        for (Node* box = ParentOf(*to); box != nullptr; box = ParentOf(*box)) {
            if (box->Enter && !(from != nullptr && from != box && Focus::Inside(from, box))) {
                Event(box->Id, "went_in");
            }
        }
    }
}

// Remembers on each page entered where the focus came from, within one Layer root. Nothing is
// noted when the old component could no longer hold focus, since that was no move of the player's
// choice.
void ComponentTree::NoteWayIn(Node* from, Node& to) {
    if (from == nullptr) {
        return;
    }
    Node* const root = Focus::RootOf(to);
    if (!root->Layer || Focus::RootOf(*from) != root || !Focus::CanHold(*from) || !Focus::Enabled(*from)) {
        return;
    }
    std::vector<Node*> left;     // around `from`, not holding `to`
    std::vector<Node*> entered;  // around `to`, not holding `from`
    PagesAround(*from, left);
    PagesAround(to, entered);
    // A page around both ends was neither left nor entered, so it drops out of both lists.
    std::erase_if(left, [&to](const Node* page) { return Focus::Inside(&to, page); });
    std::erase_if(entered, [from](const Node* page) { return Focus::Inside(from, page); });
    // The move is a way back when a page left had been entered from a place inside all pages now
    // entered. Going from button T into page P sets P's CameFrom to T; returning to T enters no
    // page, so the test holds and the note is cleared.
    const bool backward = std::any_of(left.begin(), left.end(), [&entered](const Node* page) {
        const Node* came = Get(page->CameFrom);
        return came != nullptr && std::all_of(entered.begin(), entered.end(),
                                              [came](const Node* other) { return Focus::Inside(came, other); });
    });
    if (!backward) {
        for (Node* page : entered) {
            page->CameFrom = from->weak_from_this();
        }
    } else {
        for (Node* page : left) {
            page->CameFrom.reset();
        }
    }
}

void ComponentTree::NoteHandOver(Node* from, Node& to, bool cancelled) {
    if (from == nullptr) {
        return;
    }
    Node* const root = Focus::RootOf(to);
    if (!root->Layer || Focus::RootOf(*from) != root || Focus::Inside(from, &to) || Focus::Inside(&to, from) ||
        !Focus::CanHold(*from) || !Focus::Enabled(*from)) {
        return;
    }
    // Going from A to B notes A on B; going back from B to A clears that note and writes none on
    // A, so the two never point at each other through one round trip. A cancelled move writes no
    // new note.
    if (Get(from->HandedFrom) == &to) {
        from->HandedFrom.reset();
    } else if (!cancelled) {
        to.HandedFrom = from->weak_from_this();
    }
}

// Offers the focus to the roots from the top down, none below a modal one. In each the last
// component comes first, then in a Layer root the nearest to it if it is disabled, then the start.
// If nobody takes it, nothing changes.
void ComponentTree::Restore(Node* except) {
    for (Node* root : Unblocked()) {
        if (root == except || root->Joined) {
            continue;
        }
        if (Node* last = Get(root->LastFocus); Known(last)) {
            if (TryFocus(last, false)) {
                return;
            }
            if (root->Layer && Focus::CanHold(*last) && !Focus::Enabled(*last) &&
                TryFocus(Focus::Nearest(*root, last), false)) {
                return;
            }
        }
        if (root->FocusesOnOpen() && TryFocus(Focus::Start(*root), false)) {
            return;
        }
    }
}

// Called with the focused component to check that it may keep the focus, and moves it on if not.
void ComponentTree::KeepFocus(Node& focus) {
    Node& root = *Focus::RootOf(focus);
    const bool blocked = !root.Visible() || Blocked(root);
    Node* next = nullptr;
    if (!Focus::CanHold(focus) || blocked) {
        next = blocked || !root.FocusesOnOpen() ? nullptr : NextFocus(root, focus);
        // When the root is hidden or blocked its memory is kept, so the focus can return there
        // later; otherwise the component itself has become unfit and is forgotten.
        Blur(!blocked);
        if (blocked) {
            Restore(&root);
            return;
        }
    } else {
        // Outside a Layer root a disabled component keeps the focus.
        if (!root.Layer || Focus::Enabled(focus)) {
            return;
        }
        next = Focus::Nearest(root, &focus);
    }
    if (next != nullptr) {
        TryFocus(next, false);
    }
}

Node* ComponentTree::NextFocus(Node& root, Node& focus) {
    if (!root.Layer) {
        return Focus::First(root);
    }
    if (Node* page = IntoPageShown(focus)) {
        return page;
    }
    return Focus::Nearest(root, &focus);
}

// When a tab page was hidden around the node, leads into the page now shown by the same tabs. The
// climb stops at the innermost hidden ancestor, and if that is no tab page the caller looks
// elsewhere.
Node* ComponentTree::IntoPageShown(Node& node) {
    Node* hidden = &node;
    while (hidden != nullptr && hidden->Visible()) {
        hidden = ParentOf(*hidden);
    }
    if (hidden == nullptr || !hidden->TabPage) {
        return nullptr;
    }
    Node* const tabs = ParentOf(*hidden);
    if (tabs == nullptr || tabs->Kind != NodeKind::Tabs) {
        return nullptr;
    }
    Node* const shown = Focus::PageShown(*tabs);
    return shown != nullptr ? Focus::Into(*shown) : nullptr;
}

bool ComponentTree::InLayerWindow(Node& node) {
    const Node& root = *Focus::RootOf(node);
    return root.Layer && (root.Kind == NodeKind::Window || root.Kind == NodeKind::Dialog);
}

// ---- events and cues ----

void ComponentTree::Event(int32_t id, std::string_view name, RubyRef value) {
    // An event without a value has two elements, one with a value three, such as [7, "drop", 2].
    Event(value ? RubyRef(RubyArray::Of({RubyRef(id), RubyRef(name), std::move(value)}))
                : RubyRef(RubyArray::Of({RubyRef(id), RubyRef(name)})));
}

void ComponentTree::Event(RubyRef event) {
    // The Array is made with the first event, so a tick without events leaves events_ null.
    if (!events_) {
        events_ = RubyArray::Make(4);
    }
    events_->Add(std::move(event));
}

void ComponentTree::Cue(std::string_view name) {
    if (!cues_) {
        cues_ = RubyArray::Make(2);
    }
    cues_->Add(RubyRef(name));
}

}  // namespace qw
