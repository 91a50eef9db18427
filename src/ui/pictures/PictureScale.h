#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyValue.h"

namespace qw {

class BridgeContext;

// How a picture fits its box: wholly inside it, covering it, or taking its size exactly.
enum class PictureFit { Contain, Cover, Fill };
// How target pixels are taken from the source: the nearest pixel, or a blend of the two nearest.
enum class PictureSampling { Sharp, Smooth };
// How one axis gets to its drawn size.
enum class ScaleWay { Copy, Samples, Stretch };

// One target pixel: the source pixel `From` blended toward the source pixel `Toward` by Weight/255.
struct ScaleSample {
    int32_t From = 0;
    int32_t Toward = 0;
    int32_t Weight = 0;
    bool operator==(const ScaleSample&) const = default;
};

// The way of one axis and, for Samples, one sample per target pixel in order.
struct SideScale {
    ScaleWay Way = ScaleWay::Copy;
    std::vector<ScaleSample> Samples;
    bool operator==(const SideScale&) const = default;
};

// The drawn size of a picture and how each axis gets there.
struct PictureScalePlan {
    int32_t Width = 0;
    int32_t Height = 0;
    SideScale Across;
    SideScale Down;
    bool operator==(const PictureScalePlan&) const = default;
};

// Scaling plans for pictures drawn into boxes of the ui, and the topic "ui.picture.scale". No state;
// script thread only.
class PictureScale {
public:
    static constexpr std::string_view Topic = "ui.picture.scale";
    // The weight of a sample taken wholly from `Toward`.
    static constexpr int32_t Whole = 255;
    // The longest drawn side: a plan lists up to one sample per target pixel of a side.
    static constexpr int32_t MostSide = 16384;

    static void Register(BridgeContext& context);

    // The plan, or none when any of the four sizes is 0 or less. A drawn side above MostSide is
    // refused (BridgeRequestException).
    static std::optional<PictureScalePlan> Plan(int32_t width, int32_t height, int32_t roomWidth,
                                                int32_t roomHeight, PictureFit fit, PictureSampling sampling);
    // The drawn size of a picture of positive size in a box of positive size, each side at least 1;
    // a side above MostSide is refused (BridgeRequestException).
    static std::pair<int32_t, int32_t> Fitted(int32_t width, int32_t height, int32_t roomWidth,
                                              int32_t roomHeight, PictureFit fit);
    // One axis from `from` source pixels to `to` target pixels, both positive.
    static SideScale Side(int32_t from, int32_t to, PictureSampling sampling);
    // The sample of target pixel `at`, sharp and smooth.
    static ScaleSample Nearest(int32_t at, int32_t from, int32_t to);
    static ScaleSample Blended(int32_t at, int32_t from, int32_t to);

    // The topic's body: [width, height, room width, room height, fit, sampling] to
    // [width, height, [way, samples], [way, samples]], or nil when a size is 0 or less.
    static RubyRef Answer(const RubyRef& request);
    // [way, [[from, toward, weight], ...]]
    static RubyRef SideOf(const SideScale& side);

    // The member named by a word (exact, lower case); another word is refused with
    // "No fit is named {word}." or "No sampling is named {word}." (BridgeRequestException).
    static PictureFit FitOf(std::string_view name);
    static PictureSampling SamplingOf(std::string_view name);
    static std::string_view NameOf(ScaleWay way);

    // A double rounded to the nearest int32, halves away from zero; values beyond int32 stop at its ends.
    static int32_t Round(double value);
};

}  // namespace qw
