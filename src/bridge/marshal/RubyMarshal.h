#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyValue.h"

namespace qw {

// The bridge's wire format: Ruby's Marshal 4.8, for the values of the Ruby
// value family.
// Any thread, one object per thread.
class RubyMarshal {
public:
    static constexpr std::uint8_t MajorVersion = 4;
    static constexpr std::uint8_t MinorVersion = 8;

    // The value of a whole document; fails with RubyValueException. The
    // handle keeps the document's memory alive; handles to the values inside
    // are plain, valid as long as it is (see RubyRef). Readers of many
    // documents keep a MarshalReader instead.
    static RubyRef Read(std::span<const std::uint8_t> bytes);
    static RubyRef Read(std::string_view bytes);

    // A new byte array holding the document.
    static std::vector<std::uint8_t> Write(const RubyRef& value);
    // Appends the document to `output`; on failure the bytes written so far
    // stay there for the caller to discard.
    static void Write(const RubyRef& value, std::vector<std::uint8_t>& output);
};

}  // namespace qw
