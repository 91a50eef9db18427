#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "ui/IUiModel.h"
#include "ui/UiButtons.h"
#include "ui/UiExtraButtons.h"
#include "ui/layout/Docked.h"
#include "ui/layout/Docks.h"
#include "ui/layout/LayoutRect.h"
#include "ui/layout/Stacked.h"
#include "ui/tree/Flow.h"
#include "ui/tree/Insets.h"
#include "ui/tree/Node.h"

namespace qw {

class ButtonAssignment;
class EditModel;
struct Hit;
class InputModel;
class LayoutModel;
class UiHost;
class UiText;

// The ui model "tree": the one component tree of a bridge context. The scripts declare components
// and change them with a change Hash, through "ui.tree.layout" or as the tree's entry of "ui.tick";
// each tick the tree applies the change, settles its roots, follows key capture, the pointer, the
// keys and the hotkeys, and posts what changed as "ui.tree". It draws nothing.
//
// The tree owns its nodes through nodes_ and roots_. Every other node reference it keeps is weak,
// so a node it has forgotten is never read through one.
//
// The operations are split by subject over several files: ComponentTree.cpp (construction, the
// tick, changes, roots and focus holding), TreeSettle.cpp, TreeReport.cpp, and the key, arrow,
// pointer, drag, hotkey and capture files, each filling the hooks of its subject.
// Script thread only.
class ComponentTree : public IUiModel {
public:
    static constexpr std::string_view ModelName = "tree";
    static constexpr std::string_view EventTopic = "ui.tree";
    static constexpr std::string_view LayoutTopic = "ui.tree.layout";
    static constexpr std::string_view ResetTopic = "ui.tree.reset";
    static constexpr int32_t TooltipFrames = 30;
    static constexpr int32_t Hovered = 1, Pressed = 2, Focused = 4;
    static constexpr int32_t TabKey = 9, ShiftKey = 16, EnterKey = 13, EscapeKey = 27, SpaceKey = 32,
                             InsertKey = 45, PageUpKey = 33, PageDownKey = 34;
    static constexpr int32_t QKey = 81, WKey = 87, UpKey = 38, DownKey = 40, XKey = 88, ZKey = 90,
                             NumpadZero = 96, MenuKey = 93, CtrlKey = 17;
    static constexpr int32_t CaptureMouse = 1;
    static constexpr int32_t DragStart = 4;
    static constexpr std::string_view SilentlyQuiet = "";
    static constexpr std::string_view JumpHotkey = "list_jump";
    static constexpr std::string_view MoveUpHotkey = "list_move_up";
    static constexpr std::string_view MoveDownHotkey = "list_move_down";
    static constexpr std::array<UiExtraButton, 4> ExtraButtonOrder{UiExtraButton::A, UiExtraButton::X,
                                                                   UiExtraButton::Y, UiExtraButton::Z};
    static constexpr int32_t ContextHoldTicks = 30;
    // The deepest a component may lie, a root being level 1: every walk of the tree recurses.
    static constexpr int32_t MostLevels = 64;

    // The keys the tree watches for itself, in the order it starts watching them.
    static constexpr std::array<int32_t, 25> WatchedKeys{9,  13, 27, 32, 45, 33, 34, 38, 40, 88, 90, 96, 81,
                                                         87, 93, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57};

    using NodeRef = std::weak_ptr<Node>;

    // Makes the tree of the host's context and registers "ui.tree.layout" and "ui.tree.reset" there;
    // the context keeps the tree for as long as it lives. The tree does not add itself to the host.
    // Host and input must be given (std::invalid_argument naming "host" or "input"); layout, text and
    // edit may be null.
    static std::shared_ptr<ComponentTree> Make(UiHost* host, std::shared_ptr<InputModel> input,
                                               std::shared_ptr<LayoutModel> layout, std::shared_ptr<UiText> text,
                                               std::shared_ptr<EditModel> edit);
    ComponentTree(const ComponentTree&) = delete;
    ComponentTree& operator=(const ComponentTree&) = delete;
    ~ComponentTree() override;

    std::string_view Name() const override { return ModelName; }
    // One frame; `input` is a change Hash like the request of "ui.tree.layout".
    void Tick(const RubyRef& input) override;

    // ---- changes (ComponentTree.cpp) ----
    // Change, turning a failure of the scripts' values into a reset and a "resync" text.
    void TryChange(const RubyRef& input);
    void Change(const RubyHash& changes);
    void Refuse(int32_t id, const std::vector<std::string>& texts, bool left);
    void Refuse(int32_t id, std::string text, bool left);

    // ---- roots ----
    static bool Above(const Node& one, const Node& other);
    void Rank(Node& root);
    // The visible roots that are not crowded, from the top down.
    std::vector<Node*> TopFirst() const;
    void TopFirstInto(std::vector<Node*>& into) const;
    // The ids of every root, bottom-first.
    std::vector<int32_t> BottomFirst() const;
    // TopFirst up to and including the first modal root.
    std::vector<Node*> Unblocked() const;
    // Whether a visible modal root lies above the root.
    bool Blocked(const Node& root) const;
    void Opened(Node& root);
    // Removes the node with its descendants.
    void Remove(Node& node);
    // The node or the first node below it, depth first, whose FocusKey is the key; null for no key.
    static Node* Keyed(Node& node, const std::optional<std::string>& key);
    bool TryFocusKey(Node& root, const std::optional<std::string>& key);
    // Forgets every component.
    void Reset();

    // ---- holding focus ----
    bool TryFocus(Node* node, bool cancelled);
    void SetFocus(Node& node, bool cancelled);
    void Blur(bool forget);
    void KeepRootFocus(Node& root, Node* node);
    void TellBoxes(Node* from, Node* to);
    void NoteWayIn(Node* from, Node& to);
    void NoteHandOver(Node* from, Node& to, bool cancelled);
    void Restore(Node* except);
    void KeepFocus(Node& focus);
    Node* NextFocus(Node& root, Node& focus);
    static Node* IntoPageShown(Node& node);
    // The node's root is a layer of kind Window or Dialog.
    static bool InLayerWindow(Node& node);

    // ---- what the other parts add to the report ----
    void Event(int32_t id, std::string_view name, RubyRef value = RubyRef());
    void Event(RubyRef event);  // an event Array built in place
    void Cue(std::string_view name);

    // ---- settling (TreeSettle.cpp) ----
    void Settle();
    bool Arranges(const Node& root) const;
    void ArrangeRoot(Node& root, const LayoutRect& rect, bool dirty);
    void PlaceBeside(Node& root, int32_t width, int32_t height, bool everything);
    static std::optional<LayoutRect> ShownRect(const Node& node);

    // ---- the report (TreeReport.cpp) ----
    // The report of what changed since the last one; null when nothing did (nothing is allocated).
    std::shared_ptr<RubyHash> Report();
    void Compare(Node& node, std::shared_ptr<RubyHash>& rects, std::shared_ptr<RubyHash>& scroll,
                 std::shared_ptr<RubyHash>& cuts);
    // The changed state bits; null when none changed.
    std::shared_ptr<RubyHash> States();

    // ---- queries for tests and the other parts ----
    Node* Find(int32_t id) const;
    Node* FocusNode() const { return focus_.lock().get(); }
    const std::vector<std::shared_ptr<Node>>& Roots() const { return roots_; }
    std::size_t Count() const { return nodes_.size(); }
    int64_t Ticks() const { return ticks_; }
    const std::optional<std::pair<int32_t, int32_t>>& Screen() const { return screen_; }

private:
    // The key sets of one key assignment.
    struct KeySets {
        std::shared_ptr<const ButtonAssignment> Assignment;
        std::vector<int32_t> Confirm;
        std::vector<int32_t> Cancel;
        std::vector<int32_t> Shoulders;
        std::vector<int32_t> B;
    };
    struct Hotkey {
        std::optional<std::string> OffScene;
        int32_t Code = 0;
    };
    struct Thumb {
        NodeRef Bar;
        int32_t Grab = 0;
    };
    struct Preview {
        NodeRef Rating;
        std::optional<int32_t> Cell;
    };
    struct ListRow {
        NodeRef List;
        int32_t Row = 0;
    };
    struct HeldConfirm {
        NodeRef Held;
        int32_t Ticks = 0;
    };
    struct Tip {
        int32_t Id = 0;
        int32_t X = 0;
        int32_t Y = 0;
        bool FocusTip = false;
    };
    struct Carried {
        NodeRef Item;
        NodeRef Zone;
        int32_t Place = 0;
    };
    struct DragFrom {
        NodeRef Item;
        LayoutPoint At;
    };
    // One add of a change: the node, its parent's id and the index among the parent's children.
    struct Add {
        std::shared_ptr<Node> Made;
        std::optional<int32_t> Parent;
        std::optional<int32_t> Index;
    };
    struct Set {
        Node* Target = nullptr;
        RubyRef Props;  // a Hash of the change, good while the change runs
    };
    // A root as the settle placed it.
    struct PlacedRoot {
        Node* Root = nullptr;
        bool Dirty = false;
        LayoutRect Rect;
        bool Crowded = false;  // the docks hid it
    };

    ComponentTree(UiHost* host, std::shared_ptr<InputModel> input, std::shared_ptr<LayoutModel> layout,
                  std::shared_ptr<UiText> text, std::shared_ptr<EditModel> edit);
    static void Register(const std::shared_ptr<ComponentTree>& tree);
    RubyRef LayoutCall(const RubyRef& request);

    // Reads the "add" entries into adds_; the depths of the ids this change adds are kept meanwhile.
    void Adds(const RubyRef& value);
    void Sets(const RubyRef& value);
    void ClearChange();
    void Insert(const std::shared_ptr<Node>& node, const std::optional<int32_t>& parent,
                const std::optional<int32_t>& index, std::vector<std::shared_ptr<Node>>& opened);
    void Raise(Node& root) { root.Raise = ++raise_; }
    void Forget(Node& node);
    // The level of a node in the tree, a root being 1.
    static int32_t LevelOf(const Node& node);
    static Node* Get(const NodeRef& ref) { return ref.lock().get(); }
    bool Known(const Node* node) const;
    void AddCursorSet(Node& node);

    // ---- hooks of the later parts; each does nothing until its part is built ----
    // Key capture (TreeCapture.cpp).
    void FindCapture();
    void FollowCapture(const UiButtons& buttons);
    // Pointer and tooltips (TreePointer.cpp).
    void FollowPointer();
    void Away();
    void HideTip();
    void HideFocusTip();
    // Hotkeys (TreeHotkeys.cpp).
    void TakeHotkeys(const RubyRef& value);
    void FollowHotkeys();
    // Drag and drop (TreeDrag.cpp).
    void EndCarryUnder();
    void EndCarryOutside(Node& node);
    // The pointer's side of drag and drop: a press on a drag item, each pointer tick, and the release
    // (answers true when the release ended a carry and does nothing else).
    void PressDrag(Node& node, LayoutPoint point);
    void FollowDrag(const std::optional<LayoutPoint>& point);
    bool ReleaseDrag(const std::optional<LayoutPoint>& point);
    // The carry under way, or null. A carry whose item or zone was forgotten, whose zone is no drop
    // zone or lies in no drop container any more, ends here without a word. Every drag step starts
    // with it.
    Carried* CarriedNow();
    void Lift(Node& item, Node& zone, bool byPointer);
    void Target(Node& item, Node& zone, int32_t place);
    void PutDown(Carried carried);
    void EndCarry(Carried carried);
    // The nearest ancestor that is a drop zone, and the nearest one that is a drop container.
    static Node* ZoneOf(const Node& item);
    static Node* ContainerOf(const Node& zone);
    // The node itself or its nearest ancestor that is a drag item.
    static Node* DragItemAround(Node& node);
    // The visible zones under the node, depth first, a zone's own inside not searched; kept in
    // zones_ until the next call.
    const std::vector<Node*>& CollectZones(Node& node);
    static Node* ZoneAt(const std::vector<Node*>& zones, int64_t index);
    // The number of the zone's drag items other than the item: its places run from 0 to that.
    static int32_t Places(const Node& zone, const Node& item);
    // The first zone of the container whose rectangle holds the point, or null.
    Node* ZoneUnder(Node& container, LayoutPoint point);
    // The place in the zone that the point falls on: the drag items other than the item whose
    // centre lies before it along the zone's axis.
    static int32_t PlaceAt(const Node& zone, const Node& item, LayoutPoint point);

    // ---- keys, confirm and cancel (TreeKeys.cpp) ----
    // The routing of one tick's keys.
    void FollowKeys(const UiButtons& buttons);
    // The key sets of the input model's assignment, made again when the assignment changes.
    const KeySets& Keys();
    // The Triggered, Repeated and Pressed bits of the pad buttons held since the keys' root opened.
    int32_t HeldSinceOpen(const UiButtons& buttons);
    void FieldKeys(Node& field, const UiButtons& buttons);
    // Answers true when a cancel key of the tree's own (Insert, Numpad 0) acted.
    bool PlainKeys(const UiButtons& buttons);
    // None when no cancel came; else whether a cancel key of the tree's own acted.
    std::optional<bool> CancelKeys(const UiButtons& buttons);
    void ConfirmKeys(const UiButtons& buttons);
    void Confirm(Node& focus);
    void Click(Node& node);
    void Submit(Node& list, int32_t row);
    Node* SubmitTaker(Node& list);
    // The cancel chain; answers whether something happened.
    bool Cancel();
    Node* ClosableAbove(Node& root);
    bool CancelStep(Node& focus);
    Node* HandedBack(Node& list, Node& focus);
    Node* WayBack(Node& page);
    void StopTyping(Node& field);
    // Closes a root, or with no reason asks the scripts when it guards cancel.
    void Close(Node& root, std::optional<std::string_view> why);
    static bool Pressable(const Node& node);
    // Appends a key code the tree consumed to the report's "taken".
    void Taken(int32_t code);
    // Hooks of the arrows and steps.
    void TabKeys(Node* root, bool split, bool carrying);
    bool ShoulderKeys(const UiButtons& buttons, Node* root, bool split, bool shoulders, bool carrying);
    void ArrowKeys(Node& focus, const UiButtons& buttons, bool split, bool shoulders, bool carrying);
    void TabRule(Node& root);
    void StepTabs(Node& tabs, int32_t step);
    bool StepPage(Node& from, int32_t step, bool pad);
    int32_t PadShoulder(const UiButtons& buttons);
    int32_t PadVertical(const UiButtons& buttons);
    Node* NearestTabs(Node& from, const std::function<bool(const Node&)>& steps);
    void MoveTab(Node& root);
    void StepTyped(Node& field, int32_t by);
    void MoveFocus(Node* node);
    void MoveAlong(Node& focus, int32_t step, bool jumping);
    int32_t CaretSide(Node& field, const UiButtons& buttons);
    bool JumpHeld(Node& root);
    static bool StepsByTab(const Node& tabs);
    static bool StepsByPad(const Node& tabs);
    // Hooks of the pointer's confirm hold and context menus (TreePointer.cpp).
    bool HoldsConfirm(const UiButtons& buttons);
    Node* ContextPart(Node& node);
    void OpenContext(Node& part, Node& focus);

    // ---- the pointer (TreePointer.cpp) ----
    // A hit names nodes of the tree; FollowPointer holds the hit root for its tick and drops a target
    // whose component a step removed, so no step reads a forgotten node through one.
    void SetOver(std::optional<int32_t> id);
    void SetHover(Node* node);
    // A null list is no hovered row.
    void SetHoverRow(Node* list, int32_t row);
    void Press(const Hit* hit, const Hit* target, LayoutPoint point);
    void Release(const Hit* target, const std::optional<LayoutPoint>& point);
    Node* ClosesOutside(const Hit* hit);
    void CloseOutside(Node& root);
    void SubmitOnce(Node& list, int32_t row);
    // A list starts carrying a row dragged off it.
    void Carry(Node& list, int32_t row);
    void PressBar(Node& node, int64_t y);
    void FollowThumb(const std::optional<LayoutPoint>& point);
    void FollowSlide(Node& slider, const std::optional<LayoutPoint>& point);
    void FollowPreview(Node* node, const std::optional<LayoutPoint>& point);
    void Wheel(Node& node, int32_t notches);
    void RightPress(const Hit* target, LayoutPoint point);
    void RightCancel();
    static bool InContextPart(const Node& node);
    static bool FollowsPointer(Node& list);
    void FollowTip(const Hit* target, const std::optional<LayoutPoint>& point, bool moved);
    // Hooks of drag and drop.
    bool ConfirmDrag(Node& focus);
    bool CancelDrag();
    // Hook of the extra buttons.
    void PressExtraButtons();

public:
    // ---- arrows, tabs, shoulders, pages, list cursors and steps (TreeArrows.cpp, TreeCursor.cpp) ----
    // Shoulders and pages.
    void SplitShoulders(Node& root, const UiButtons& buttons);
    int32_t Shoulders(Node& focus, int32_t step);
    void PageUnused(Node& focus, const UiButtons& buttons);
    void PageFocused(Node& from, int32_t step);
    void PageList(Node& list, int32_t step);
    void Page(Node& node, int32_t step);
    void Scrolled(Node& node, bool moved);
    bool ScrollBy(Node& node, int64_t pixels);
    // Arrows.
    void ListArrows(Node& list, const UiButtons& buttons, int32_t v, int32_t h, int32_t page, bool carrying);
    void OtherArrows(Node& focus, const UiButtons& buttons, int32_t v, int32_t h, int32_t page);
    bool WrapGrid(Node& focus, const UiButtons& buttons, int32_t v, int32_t h);
    void Jump(Node& focus, int32_t v, int32_t h);
    bool PadJumpHeld(Node& root);
    static bool LayerWraps(Node& list);
    // The list cursor; row counts are 64-bit, so that a page of a long list times its cells fits.
    bool StepLine(Node& list, int32_t step);
    bool StepCell(Node& list, int32_t step);
    void WrapLine(Node& list, int32_t step);
    void WrapCell(Node& list, int32_t step);
    void StepCursor(Node& list, int64_t rows);
    void StepCarried(Node& list, int64_t rows);
    bool StepToggle(Node& list, int32_t step);
    void SetToggle(Node& list, int32_t toggle);
    void MoveCursor(Node& list, int32_t row, bool cue);
    Node* SteeringField(Node& list);
    static bool AtSide(const Node& list, int32_t step);
    static bool Beside(const Node& from, const Node& to, int32_t step);
    // Moving the focus.
    void StepAlong(Node& node, int32_t step);
    void MoveIntoPage(Node& slides, Node& focus, int32_t step);
    void MoveFocusOrLeave(Node& focus, Node* node, std::string_view way);
    void Reveal(Node& node);
    // Numbers.
    void StepNumeric(Node& field, int32_t by);
    void StepSlider(Node& slider, int32_t by);
    // The number snapped onto the slider's steps (halves away from zero) and held in its range.
    static int32_t Fit(const Node& slider, int64_t number);
    // Answers whether the number changed.
    bool SlideTo(Node& slider, int32_t number);
    // What a screen x (less the component's shift) means to a numeric field's arrows (-1, 0, +1), a
    // slider's track (its number there, fitted) and a rating's cells (the cell, 1 first; none off
    // the cells). Sums of script-given numbers are 64-bit.
    static int32_t ArrowAt(const Node& field, int64_t x);
    static int32_t ValueAt(const Node& slider, int64_t x);
    static std::optional<int32_t> CellAt(const Node& rating, int64_t x);

private:
    // Hooks of the pointer's focus tooltip and of carrying a row by drag and drop.
    void ShowFocusTip(Node& node);
    bool CarryArrows(int32_t v, int32_t h);

    // ---- hotkeys and key capture (TreeHotkeys.cpp, TreeCapture.cpp) ----
    // Keeps apart the nodes of this change that were given "capture", so FindCapture reads only them.
    void NoteCaptures();
    bool TakeCapturedKey(Node& node, int32_t code);
    void FollowHeldKey(Node& node);
    void KeepKey(Node& node, std::optional<int32_t> code, std::string_view how);
    void Refuse(Node& node, int32_t code, std::string_view why, const std::string* owner);
    void EndCapture(Node& node);
    std::map<int32_t, NodeRef> capturing_;  // id => a node given "capture"; the lowest id captures first

    // ---- wiring ----
    UiHost* host_;
    std::shared_ptr<InputModel> input_;
    std::shared_ptr<LayoutModel> layout_;
    std::shared_ptr<UiText> text_;
    std::shared_ptr<EditModel> edit_;
    Flow flow_;

    // ---- components ----
    std::unordered_map<int32_t, std::shared_ptr<Node>> nodes_;
    std::vector<std::shared_ptr<Node>> roots_;  // bottom-first
    int64_t raise_ = 0;
    int64_t ticks_ = 0;
    std::optional<std::pair<int32_t, int32_t>> screen_;
    std::vector<Node*> cursorsSet_;  // in the order added, once each
    std::unordered_set<const Node*> moved_;
    std::optional<std::pair<int32_t, int32_t>> settledScreen_;
    int64_t settledLearned_ = -1;
    std::vector<std::pair<std::string_view, int32_t>> dockRooms_;  // in Docks::Place's order
    bool docksChanged_ = false;
    bool crowdedChanged_ = false;
    bool relayout_ = false;

    // ---- what was last reported ----
    // The rectangles, scroll values and padding cuts last reported live in each node, so they go
    // with the node when it is forgotten.
    std::vector<std::pair<int32_t, int32_t>> postedStates_;  // id, bits; at most three
    std::vector<int32_t> postedOrder_;
    bool orderChanged_ = false;

    // ---- emptied by every report; each made when it gets its first entry ----
    std::shared_ptr<RubyArray> events_;
    std::shared_ptr<RubyArray> cues_;
    std::shared_ptr<RubyArray> taken_;
    std::shared_ptr<RubyArray> refused_;
    std::shared_ptr<RubyArray> quiet_;
    std::shared_ptr<RubyHash> clashes_;
    std::optional<std::string> resync_;
    int32_t late_ = 0;

    // ---- focus, hover and pressing ----
    NodeRef focus_;
    NodeRef hover_;
    NodeRef pressed_;
    int32_t pressedRow_ = -1;
    bool pressedOnCursor_ = false;
    bool pressedTwice_ = false;
    bool clickSubmitted_ = false;
    std::optional<ListRow> lastSubmit_;
    std::optional<Thumb> thumb_;
    NodeRef slid_;
    std::optional<Preview> preview_;
    std::optional<LayoutPoint> lastPointer_;
    std::optional<int32_t> over_;
    bool overChanged_ = false;
    std::optional<ListRow> hoverRow_;
    bool padCancel_ = false;
    std::optional<HeldConfirm> heldConfirm_;
    bool cancelKeyFirst_ = false;
    bool confirmKeyFirst_ = false;
    NodeRef tabLeft_;

    // ---- tooltips ----
    NodeRef tipNode_;
    int32_t rest_ = 0;
    std::optional<Tip> tip_;
    bool tipChanged_ = false;

    // ---- key capture ----
    NodeRef capture_;
    int32_t captureHeld_ = 0;
    bool captureCancelHeld_ = false;
    int32_t captureKey_ = 0;
    bool captureChord_ = false;

    // ---- drag and drop ----
    std::optional<Carried> carried_;
    bool carriedByPointer_ = false;
    std::optional<DragFrom> dragFrom_;
    std::vector<Node*> zones_;  // CollectZones' answer

    // ---- keys and hotkeys ----
    std::optional<KeySets> keys_;
    std::vector<std::pair<std::string, Hotkey>> hotkeys_;  // in the order the scripts gave

    // ---- scratch kept between calls, so an idle tick allocates nothing ----
    std::vector<Add> adds_;
    std::vector<Set> sets_;
    std::unordered_map<int32_t, int32_t> addLevels_;  // id added by this change => its level
    std::vector<int32_t> removeIds_;
    // The roots opened by this change; held, so one removed by the same change is still safe to read.
    std::vector<std::shared_ptr<Node>> opened_;
    std::vector<Node*> topFirst_;
    std::vector<Node*> slidNodes_;
    std::vector<PlacedRoot> placed_;
    std::vector<Node*> beside_;
    std::vector<Docked> docked_;
    std::vector<std::size_t> dockedAt_;
    std::vector<Stacked> stacked_;
    std::vector<std::size_t> stackedAt_;
    // The last answers of the docks, kept with what they were asked.
    std::vector<Docked> lastDocked_;
    std::pair<int32_t, int32_t> lastDockScreen_{0, 0};
    std::optional<DockPlacement> lastPlacement_;
    std::vector<Stacked> lastStacked_;
    std::vector<LayoutRect> lastStack_;
};

}  // namespace qw
