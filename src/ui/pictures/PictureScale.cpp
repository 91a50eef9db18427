/*
 * Works out the drawn size of a picture in a box and, for each axis on its own, how source pixels
 * become target pixels. A request enters through Answer, which turns its words into enum values
 * and calls Plan; Plan gets the size from Fitted and hands each side to Side, which fills its
 * samples from Nearest or Blended. The finished plan goes back as nested Ruby arrays. Nothing is
 * kept between calls, and no pixels are touched here.
 */
#include "ui/pictures/PictureScale.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"

namespace qw {

void PictureScale::Register(BridgeContext& context) {
    context.Register(std::string(Topic), [](BridgeContext&, const RubyRef& request) { return Answer(request); });
}

int32_t PictureScale::Round(double value) {
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    // NaN passes through clamp unchanged, and casting it to an integer is undefined, so it is
    // caught first.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(std::round(value), lowest, highest));
}

std::pair<int32_t, int32_t> PictureScale::Fitted(int32_t width, int32_t height, int32_t roomWidth,
                                                 int32_t roomHeight, PictureFit fit) {
    double drawnWidth = roomWidth;
    double drawnHeight = roomHeight;
    if (fit != PictureFit::Fill) {
        const double across = static_cast<double>(roomWidth) / width;
        const double down = static_cast<double>(roomHeight) / height;
        // The smaller ratio keeps both sides inside the box, the larger leaves no gap. A 100x50
        // picture in a 40x40 box has ratios 0.4 and 0.8: Contain draws 40x20, Cover 80x40.
        const double scale = fit == PictureFit::Contain ? std::min(across, down) : std::max(across, down);
        // A very thin picture could round to 0: 1000x1 in a 10x10 box has scale 0.01, so its
        // height of 0.01 is raised to 1.
        drawnWidth = std::max(1.0, std::round(width * scale));
        drawnHeight = std::max(1.0, std::round(height * scale));
    }
    // Compared while still doubles, so the casts below only see values that fit an int32.
    if (drawnWidth > MostSide || drawnHeight > MostSide) {
        throw BridgeRequestException("The picture would be drawn larger than " + std::to_string(MostSide) +
                                     " pixels on a side.");
    }
    return {static_cast<int32_t>(drawnWidth), static_cast<int32_t>(drawnHeight)};
}

ScaleSample PictureScale::Nearest(int32_t at, int32_t from, int32_t to) {
    // Takes the source pixel under the target pixel's centre, (at + 0.5) * from / to, in whole
    // numbers. From 4 to 2 pixels this picks 1 and 3. The product needs 64 bits for long sides.
    const int64_t k = ((2 * static_cast<int64_t>(at) + 1) * from) / (2 * static_cast<int64_t>(to));
    const auto pixel = static_cast<int32_t>(std::min<int64_t>(k, from - 1));
    return {pixel, pixel, 0};
}

ScaleSample PictureScale::Blended(int32_t at, int32_t from, int32_t to) {
    // Maps pixel centre to pixel centre; the clamp holds the outer target pixels on the edge
    // pixels. From 2 to 4 pixels, the positions 0, 0.25, 0.75 and 1 give the weights 0, 64, 191
    // and 0.
    const double f = std::clamp((at + 0.5) * from / to - 0.5, 0.0, static_cast<double>(from - 1));
    const double g = std::floor(f);
    const auto low = static_cast<int32_t>(g);
    const int32_t high = std::min(low + 1, from - 1);
    const int32_t weight = low == high ? 0 : Round((f - g) * Whole);
    return {low, high, weight};
}

SideScale PictureScale::Side(int32_t from, int32_t to, PictureSampling sampling) {
    if (from == to) {
        return {ScaleWay::Copy, {}};
    }
    // Two neighbours would skip source pixels in a strong reduction, so this case carries no
    // samples, only the way.
    if (to < from && sampling == PictureSampling::Smooth) {
        return {ScaleWay::Stretch, {}};
    }
    SideScale side{ScaleWay::Samples, {}};
    side.Samples.reserve(static_cast<std::size_t>(to));
    for (int32_t i = 0; i < to; ++i) {
        side.Samples.push_back(sampling == PictureSampling::Sharp ? Nearest(i, from, to) : Blended(i, from, to));
    }
    return side;
}

std::optional<PictureScalePlan> PictureScale::Plan(int32_t width, int32_t height, int32_t roomWidth,
                                                   int32_t roomHeight, PictureFit fit, PictureSampling sampling) {
    // Has to come before Fitted, which divides by width and height.
    if (width <= 0 || height <= 0 || roomWidth <= 0 || roomHeight <= 0) {
        return std::nullopt;
    }
    const auto [drawnWidth, drawnHeight] = Fitted(width, height, roomWidth, roomHeight, fit);
    return PictureScalePlan{drawnWidth, drawnHeight, Side(width, drawnWidth, sampling),
                            Side(height, drawnHeight, sampling)};
}

PictureFit PictureScale::FitOf(std::string_view name) {
    if (name == "contain") {
        return PictureFit::Contain;
    }
    if (name == "cover") {
        return PictureFit::Cover;
    }
    if (name == "fill") {
        return PictureFit::Fill;
    }
    throw BridgeRequestException("No fit is named " + std::string(name) + ".");
}

PictureSampling PictureScale::SamplingOf(std::string_view name) {
    if (name == "sharp") {
        return PictureSampling::Sharp;
    }
    if (name == "smooth") {
        return PictureSampling::Smooth;
    }
    throw BridgeRequestException("No sampling is named " + std::string(name) + ".");
}

std::string_view PictureScale::NameOf(ScaleWay way) {
    switch (way) {
        case ScaleWay::Copy:
            return "copy";
        case ScaleWay::Samples:
            return "samples";
        case ScaleWay::Stretch:
            break;
    }
    return "stretch";
}

RubyRef PictureScale::SideOf(const SideScale& side) {
    auto samples = RubyArray::Make(side.Samples.size());
    for (const ScaleSample& sample : side.Samples) {
        samples->Add(RubyArray::Of({sample.From, sample.Toward, sample.Weight}));
    }
    return RubyArray::Of({NameOf(side.Way), samples});
}

RubyRef PictureScale::Answer(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    const int32_t width = args[0]->AsInt();
    const int32_t height = args[1]->AsInt();
    const int32_t roomWidth = args[2]->AsInt();
    const int32_t roomHeight = args[3]->AsInt();
    // Both words are read before the sizes are judged, so an unknown word throws even where a size
    // of 0 would have given nil.
    const PictureFit fit = FitOf(args[4]->AsText());
    const PictureSampling sampling = SamplingOf(args[5]->AsText());
    const std::optional<PictureScalePlan> plan = Plan(width, height, roomWidth, roomHeight, fit, sampling);
    if (!plan) {
        return RubyNil::Value();
    }
    return RubyArray::Of({plan->Width, plan->Height, SideOf(plan->Across), SideOf(plan->Down)});
}

}  // namespace qw
