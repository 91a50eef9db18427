#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "input/InputModel.h"
#include "ui/IUiModel.h"
#include "ui/wheels/WheelDirection.h"
#include "ui/wheels/WheelPointer.h"

namespace qw {

class UiHost;

// One wheel menu: up to eight places around a centre, one per compass direction, with an optional
// centre place. The scripts define wheels by name ("ui.wheel.define"), tick each under its name in
// "ui.tick" and draw it; the model decides when it opens and closes, which place is selected (by
// the arrows or by the pointer) and what was taken, and tells the scripts through "ui.wheel".
// Script thread only.
class WheelModel : public IUiModel {
public:
    static constexpr std::string_view EventTopic = "ui.wheel";
    static constexpr std::string_view DefineTopic = "ui.wheel.define";
    static constexpr std::string_view CloseTopic = "ui.wheel.close";
    static constexpr std::string_view PlacesTopic = "ui.wheel.places";
    static constexpr int32_t Center = -1;
    static constexpr int32_t NumpadZero = 96;
    static constexpr int32_t InsertKey = 45;

    // A drawn place's hit box; Direction is a direction number or Center.
    struct WheelBox {
        int32_t Direction = 0;
        int32_t Left = 0;
        int32_t Top = 0;
        int32_t Width = 0;
        int32_t Height = 0;

        // The right and bottom edges lie outside.
        bool Holds(ScreenPoint point) const;
        bool operator==(const WheelBox&) const = default;
    };

    // Where the wheel is drawn this frame: its centre, its radii and, when the scripts give them,
    // the hit boxes of its places (HasBoxes tells an empty list from none).
    struct Ring {
        int32_t X = 0;
        int32_t Y = 0;
        int32_t Inner = 0;
        int32_t Outer = 0;
        bool HasBoxes = false;
        std::vector<WheelBox> Boxes;

        // The ring of [x, y, inner, outer] and, when given, [[direction, left, top, width, height],
        // ...]. Radii with outer below inner or inner below 0 are refused (BridgeRequestException);
        // a short Array fails (std::out_of_range).
        static Ring Of(const RubyArray& values, const RubyArray* boxes);
        // The same into an existing ring, keeping the memory of its boxes.
        static void Read(const RubyArray& values, const RubyArray* boxes, Ring& into);

        // Within the bounding rectangle of the boxes when there are any, else within the outer
        // radius.
        bool Holds(ScreenPoint point) const;
        // The place the point points at: a direction number among `places`, Center (only with a
        // centre) or none.
        std::optional<int32_t> Pointed(ScreenPoint point, std::span<const WheelDirection> places,
                                       bool hasCenter) const;
        bool operator==(const Ring&) const = default;
    };

    // Registers "ui.wheel.define", "ui.wheel.close" and "ui.wheel.places" on the host's context;
    // each wheel defined there is added to the host. Host and input must be given
    // (std::invalid_argument).
    static void RegisterTopics(UiHost* host, std::shared_ptr<InputModel> input);

    // A closed wheel with no places; it asks the input model to watch Numpad 0 and Insert, its
    // cancel keys. It does not add itself to the host.
    WheelModel(UiHost* host, std::shared_ptr<InputModel> input, std::string name, bool hasCenter,
               bool closesOnConfirm);

    std::string_view Name() const override { return name_; }
    // `input` is [reason, key, cancel, confirm, arrows, count, ring, boxes], the last two optional.
    void Tick(const RubyRef& input) override;

    bool HasCenter() const { return has_center_; }
    bool ClosesOnConfirm() const { return closes_on_confirm_; }
    bool IsOpen() const { return open_; }
    // A direction number, Center, or none.
    const std::optional<int32_t>& Selected() const { return selected_; }
    const std::vector<WheelDirection>& Places() const { return places_; }

    // Opens the wheel with its selection at the centre (or none) and posts it with its places.
    void Open();
    // Closes the wheel and posts it with the reason and the cue, when there is one.
    void CloseWith(std::string_view reason, std::optional<std::string_view> cue);
    // Closes the wheel without telling the scripts.
    void Close() { open_ = false; }
    // Moves the selection by the arrows or else the pointed place, takes it on confirm, and posts
    // what changed.
    void Follow(int32_t arrows, std::optional<int32_t> pick, bool confirm, bool placesChanged);

private:
    bool Offers(int32_t direction) const;
    // Posts the state; `take` is posted when given (its value may be none).
    void Post(bool withPlaces, const std::optional<std::optional<int32_t>>& take,
              std::optional<std::string_view> reason, std::optional<std::string_view> cue);

    UiHost* host_;
    std::shared_ptr<InputModel> input_;
    std::string name_;
    RubyRef name_value_;
    bool has_center_;
    bool closes_on_confirm_;
    std::vector<WheelDirection> places_;
    bool open_ = false;
    std::optional<int32_t> selected_;
    std::optional<ScreenPoint> last_pointer_;
    WheelPointer pointer_;
    // This tick's ring, kept to spare the boxes' memory.
    Ring ring_;
};

}  // namespace qw
