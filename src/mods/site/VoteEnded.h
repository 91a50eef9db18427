#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// A vote that has finished, waiting for the per-frame step. Immutable; made on a "mods vote" thread,
// taken on the script thread.
struct VoteEnded {
    // The mod's identifier on the website.
    std::string slug;
    // "up" or none: this install's vote as the website's answer left it; none when the vote failed.
    std::optional<std::string> vote;
    // None when the website answered, else the error code.
    std::optional<std::string> error;

    bool operator==(const VoteEnded&) const = default;
    std::string ToString() const {
        return "VoteEnded { Slug = " + slug + ", Vote = " + record_text::Of(vote) +
               ", Error = " + record_text::Of(error) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::VoteEnded> {
    std::size_t operator()(const qw::VoteEnded& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.slug);
        qw::HashField(seed, record.vote);
        qw::HashField(seed, record.error);
        return seed;
    }
};
