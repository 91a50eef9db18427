#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "ui/IUiModel.h"
#include "ui/layout/LayoutRect.h"
#include "ui/layout/LayoutResize.h"
#include "ui/layout/StoredPlace.h"

namespace qw {

class InputModel;
class UiHost;

// The ui model "layout": the player moves and resizes the game's panels (boxes) by dragging them
// with the left Alt key held; the model remembers each box's chosen place and hands it to the
// scripts as a stored-place text to keep and give back. The scripts register boxes with their
// limits, give their default rectangles, list the boxes shown each frame under the "layout" key of
// "ui.tick", and get the drags as the event "ui.layout". Script thread only.
class LayoutModel : public IUiModel {
public:
    static constexpr std::string_view ModelName = "layout";
    static constexpr std::string_view RegisterTopic = "ui.layout.register";
    static constexpr std::string_view RectTopic = "ui.layout.rect";
    static constexpr std::string_view ResetTopic = "ui.layout.reset";
    static constexpr std::string_view BesideZone = StoredPlace::BesideZone;
    static constexpr std::string_view EventTopic = "ui.layout";
    static constexpr int32_t AltKey = 164;  // the left Alt key
    static constexpr int32_t Grab = 8;      // pixels from an edge that grab it for resizing
    static constexpr int64_t DoubleClickTicks = 24;
    static constexpr int32_t DoubleClickReach = 6;

    // A registered box. A maximum of 0 or less, or one above the screen's size, is the screen's size.
    struct Box {
        std::string Name;  // shown in the log lines
        int32_t MinWidth = 0;
        int32_t MinHeight = 0;
        int32_t MaxWidth = 0;
        int32_t MaxHeight = 0;
        LayoutResize Resize = LayoutResize::Both;
        bool Movable = true;
        bool Stores = true;  // the box's place is reported for storing

        bool ResizesWidth() const { return Resize == LayoutResize::Both || Resize == LayoutResize::Width; }
        bool ResizesHeight() const { return Resize == LayoutResize::Both || Resize == LayoutResize::Height; }
        bool operator==(const Box&) const = default;
    };

    // The edges grabbed for a resize.
    struct Sides {
        bool Left = false;
        bool Top = false;
        bool Right = false;
        bool Bottom = false;

        bool Any() const { return Left || Top || Right || Bottom; }
        bool operator==(const Sides&) const = default;
    };

    // The drag under way.
    struct Drag {
        std::string Id;
        LayoutPoint Start;  // the pointer when it began
        LayoutRect Origin;  // the box then
        Sides Grabbed;
        LayoutRect Rect;  // the box now
    };

    // One box the scripts show this frame; a higher Z is in front.
    struct Offer {
        std::string Id;
        LayoutRect Rect;
        int32_t Z = 0;
    };

    // Makes the model of the host's context and registers its three topics there; it is not added
    // to the host. Host and input must be given (std::invalid_argument).
    static std::shared_ptr<LayoutModel> Make(UiHost* host, std::shared_ptr<InputModel> input);
    LayoutModel(const LayoutModel&) = delete;
    LayoutModel& operator=(const LayoutModel&) = delete;

    std::string_view Name() const override { return ModelName; }
    // `value` is the Array of this frame's offers, each [id, x, y, width, height, z].
    void Tick(const RubyRef& value) override;

    // The rectangle the player chose for the box on a screen of that size: the drag's rectangle
    // while the box is dragged, else its stored place; none without a place, or for a "beside"
    // place without an anchor. Neither the box's limits nor the screen are applied.
    std::optional<LayoutRect> Arranged(std::string_view id, int32_t screenWidth, int32_t screenHeight) const;
    // Remembers the rectangle the box is placed beside; none forgets it.
    void Anchor(std::string_view id, const std::optional<LayoutRect>& target);
    // The box's placed rectangle: the drag's while dragged, else its stored place (or its default
    // rectangle) within its limits and on the model's screen.
    LayoutRect Place(std::string_view id) const;

    // The rectangle cut to the screen's size and moved onto it.
    static LayoutRect OnScreen(const LayoutRect& rect, int32_t screenWidth, int32_t screenHeight);
    // The chosen rectangle within the box's limits: the sides it does not resize and, when it does
    // not move, the position come from the default rectangle; then kept on screen.
    static LayoutRect Fit(const Box& box, const LayoutRect& chosen, const LayoutRect& fallback,
                          int32_t screenWidth, int32_t screenHeight);

    // The model's screen size, as the latest request or tick set it.
    int32_t ScreenWidth() const { return screen_width_; }
    int32_t ScreenHeight() const { return screen_height_; }
    const std::optional<Drag>& Dragging() const { return drag_; }

private:
    class Change;
    struct Click {
        std::string Id;
        int64_t Frame = 0;
        LayoutPoint Point;
    };

    LayoutModel(UiHost* host, std::shared_ptr<InputModel> input);
    static void RegisterTopics(const std::shared_ptr<LayoutModel>& model);

    RubyRef RegisterBox(const RubyRef& request);
    RubyRef SetRect(const RubyRef& request);
    RubyRef Reset(const RubyRef& request);
    // Takes the stored text (nil or text) as the box's stored place; answers the five-field text
    // when it came in the older four-number form.
    RubyRef Keep(const std::string& id, const RubyRef& stored);

    void ReadOffers(const RubyRef& value);
    const Offer* TopOffer(LayoutPoint point) const;
    void StartDrag(LayoutPoint point, Change& change);
    void FollowDrag(const std::optional<LayoutPoint>& pointer, bool held, Change& change);
    void Finish(Change& change);
    void JoinSortedIds();
    void ShowOverlay(const std::optional<LayoutPoint>& pointer, Change& change);
    LayoutRect Dragged(const Box& box, const Drag& drag, LayoutPoint point) const;
    std::optional<LayoutRect> AnchorOf(std::string_view id) const;
    const Box* FindBox(std::string_view id) const;

    UiHost* host_;
    std::shared_ptr<InputModel> input_;
    std::map<std::string, Box, std::less<>> boxes_;
    std::map<std::string, std::optional<StoredPlace>, std::less<>> stored_;
    std::map<std::string, LayoutRect, std::less<>> anchors_;
    std::map<std::string, LayoutRect, std::less<>> defaults_;
    int32_t screen_width_ = 640;
    int32_t screen_height_ = 480;
    std::optional<Drag> drag_;
    std::optional<Click> last_click_;
    std::optional<std::string> overlay_key_;
    // This tick's offers and the scratch of the overlay key, kept to spare allocations; the ids
    // last sorted, in the order given, and their sorted join.
    std::vector<Offer> offers_;
    std::vector<uint32_t> sorted_;
    std::string key_;
    std::vector<std::string> joined_for_;
    std::string sorted_ids_;
};

}  // namespace qw
