/*
 * Reads or writes a single Marshal document per call, each with a reader or writer made for that
 * call alone.
 */
#include "bridge/marshal/RubyMarshal.h"

#include <stdexcept>

#include "bridge/marshal/MarshalReader.h"
#include "bridge/marshal/MarshalWriter.h"

namespace qw {

RubyRef RubyMarshal::Read(std::span<const std::uint8_t> bytes) {
    MarshalReader reader;
    return reader.ReadKept(bytes);
}

RubyRef RubyMarshal::Read(std::string_view bytes) {
    return Read(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The vector is local, so a failed write discards the partial bytes.
std::vector<std::uint8_t> RubyMarshal::Write(const RubyRef& value) {
    std::vector<std::uint8_t> output;
    Write(value, output);
    return output;
}

void RubyMarshal::Write(const RubyRef& value, std::vector<std::uint8_t>& output) {
    // Checked before the handle is dereferenced below.
    if (!value) {
        throw std::invalid_argument("The argument value is missing.");
    }
    MarshalWriter writer;
    writer.Write(*value, output);
}

}  // namespace qw
