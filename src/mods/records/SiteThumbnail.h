#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// A mod's picture on the website. Immutable; read from any thread. A copy with changes is a copy with
// fields assigned (see With).
struct SiteThumbnail {
    // The picture's address in canonical absolute form; always on the website.
    std::string url;
    // As listed; 0 when not given.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // True when the website marks the picture as a spoiler.
    bool spoiler = false;

    bool operator==(const SiteThumbnail&) const = default;
    std::string ToString() const {
        return "SiteThumbnail { Url = " + url + ", Width = " + std::to_string(width) +
               ", Height = " + std::to_string(height) + ", Spoiler = " + record_text::Of(spoiler) + " }";
    }

    // A copy with `change` applied to it.
    template <class Change>
    SiteThumbnail With(Change change) const {
        SiteThumbnail copy = *this;
        change(copy);
        return copy;
    }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteThumbnail> {
    std::size_t operator()(const qw::SiteThumbnail& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.url);
        qw::HashField(seed, record.width);
        qw::HashField(seed, record.height);
        qw::HashField(seed, record.spoiler);
        return seed;
    }
};
