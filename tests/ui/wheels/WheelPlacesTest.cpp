/*
 * Checks which of the eight wheel directions get an item for a given item count, comparing
 * direction numbers from a table.
 */
#include "ui/wheels/WheelPlaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qw {
namespace {

std::vector<int32_t> Numbers(const std::vector<WheelDirection>& places) {
    std::vector<int32_t> numbers;
    for (const WheelDirection place : places) {
        numbers.push_back(static_cast<int32_t>(place));
    }
    return numbers;
}

TEST(WheelPlaces, SpreadTheItemsOverTheEightDirectionsFromTheTop) {
    struct Row {
        int64_t count;
        std::vector<int32_t> places;
    };
    // Each row equals i * 8 / count rounded to the nearest place: 3 items give 0, 2.67 and 5.33,
    // so 0, 3 and 5. Counts below one give no places, and counts above eight stay at eight.
    const Row rows[] = {
        {-1000000000000, {}},
        {-1, {}},
        {0, {}},
        {1, {0}},
        {2, {0, 4}},
        {3, {0, 3, 5}},
        {4, {0, 2, 4, 6}},
        {5, {0, 2, 3, 5, 6}},
        {6, {0, 1, 3, 4, 5, 7}},
        {7, {0, 1, 2, 3, 5, 6, 7}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {9, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1000000000000, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Numbers(WheelPlaces::Of(row.count)), row.places) << "count " << row.count;
    }
}

}  // namespace
}  // namespace qw
