#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// The website's answer to a vote on one mod. Immutable; read from any thread.
struct VoteAnswer {
    // "up" when the mod now carries this install's upvote, else none.
    std::optional<std::string> vote;
    // The mod's upvote count after the request; never negative.
    std::int32_t up = 0;

    bool operator==(const VoteAnswer&) const = default;
    std::string ToString() const {
        return "VoteAnswer { Vote = " + record_text::Of(vote) + ", Up = " + std::to_string(up) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::VoteAnswer> {
    std::size_t operator()(const qw::VoteAnswer& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.vote);
        qw::HashField(seed, record.up);
        return seed;
    }
};
