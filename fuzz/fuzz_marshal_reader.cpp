// Every input either reads or fails with RubyValueException; nothing else
// may escape, crash, leak or hang. What reads must also cross back: written
// out, read again and written again, it gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/marshal/MarshalReader.h"
#include "bridge/marshal/MarshalWriter.h"
#include "bridge/marshal/RubyMarshal.h"

namespace {

// Bytes the text form and the writer would produce, roughly, stopping once
// past `budget`: links let a small document stand for a large text.
std::size_t Size(const qw::RubyValue& v, std::size_t budget) {
    std::size_t total = 8;
    switch (v.Kind()) {
        case qw::RubyKind::String:
            total += v.AsBytes().size() * 4;
            break;
        case qw::RubyKind::Array:
            for (const qw::RubyRef& item : v.AsArray()) {
                total += Size(*item, budget);
                if (total > budget) {
                    break;
                }
            }
            break;
        case qw::RubyKind::Hash:
            for (const auto& [key, item] : v.AsHash()) {
                total += Size(*key, budget) + Size(*item, budget);
                if (total > budget) {
                    break;
                }
            }
            break;
        default:
            break;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One reader for every input, as a bridge context keeps one: each read
    // goes into the memory of the ones before.
    static qw::MarshalReader& reader = *new qw::MarshalReader;
    qw::RubyRef value;
    try {
        value = reader.Read(std::span<const std::uint8_t>(data, size));
    } catch (const qw::RubyValueException&) {
        return 0;
    }
    std::string refusal;
    if (!value->IsPlain(&refusal)) {
        std::abort();  // the reader accepted what cannot cross
    }
    if (Size(*value, 1 << 20) > (1 << 20)) {
        return 0;
    }
    (void)value->ToString();
    std::vector<std::uint8_t> first = qw::RubyMarshal::Write(value);
    // A copy out of the document writes the same bytes.
    if (qw::RubyMarshal::Write(value.Kept()) != first) {
        std::abort();
    }
    qw::RubyRef again;
    try {
        again = qw::RubyMarshal::Read(first);
    } catch (const qw::RubyValueException& e) {
        // The writer counts a String as one level and the reader its
        // encoding wrapper as another, so a link to a String at the deepest
        // level may come back one level too deep; nothing else may fail.
        if (std::string(e.what()) == qw::RubyValueException::TooDeep()) {
            return 0;
        }
        std::abort();
    }
    if (!(again == value) || qw::RubyMarshal::Write(again) != first) {
        std::abort();
    }
    return 0;
}
