/*
 * Keeps the pairs of a Hash in insertion order and finds them by key, by a plain scan while there
 * is no index and by linear probing in a table of positions once there is one. Lookups go through
 * Find or FindText, which give a position in the pair list or -1, and the public methods turn that
 * into a value, nil or a failure. Append adds the pair first and then its index entry, and relies
 * on its callers to know that the key is new.
 */
#include "bridge/marshal/RubyHash.h"

#include <functional>
#include <stdexcept>

#include "bridge/marshal/Utf8.h"

namespace qw {

RubyHash::RubyHash(std::size_t capacity) : RubyValue(kKind) {
    Reserve(capacity);
}

RubyHash::RubyHash(std::size_t capacity, std::pmr::memory_resource* memory)
    : RubyValue(kKind), pairs_(memory), places_(memory) {
    Reserve(capacity);
}

void RubyHash::Reserve(std::size_t capacity) {
    pairs_.reserve(capacity);
    // Below nine pairs no index is made. For a capacity of 9, slots doubles from 16 to 32, the
    // first power of two that is at least 18, so the reserved pairs fit without another rebuild.
    if (capacity >= kIndexFrom) {
        std::size_t slots = 16;
        while (slots < capacity * 2) {
            slots *= 2;
        }
        if (slots > places_.size()) {
            Rebuild(slots);
        }
    }
}

std::vector<RubyRef> RubyHash::Keys() const {
    std::vector<RubyRef> keys;
    keys.reserve(pairs_.size());
    for (const Pair& pair : pairs_) {
        keys.push_back(pair.first);
    }
    return keys;
}

// Makes the index anew from the pairs. The slot count must be a power of two, since slots - 1
// serves as the mask, and larger than the number of pairs, or the search for a free slot would not
// end.
void RubyHash::Rebuild(std::size_t slots) {
    places_.assign(slots, 0);
    std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        std::size_t at = pairs_[i].first->HashCode() & mask;
        while (places_[at] != 0) {
            at = (at + 1) & mask;
        }
        // Stored one too high because 0 marks a free slot: the pair at position 0 is entered as 1.
        places_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

std::ptrdiff_t RubyHash::Find(const RubyValue& key) const {
    // Without an index no hash is computed. Comparing the kind and, for Strings, the byte length
    // first spares most unequal keys the virtual Equals call.
    if (places_.empty()) {
        const bool text = key.Kind() == RubyKind::String;
        const std::size_t length = text ? static_cast<const RubyString&>(key).Bytes().size() : 0;
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            const RubyValue& present = *pairs_[i].first;
            if (&present == &key) {
                return static_cast<std::ptrdiff_t>(i);
            }
            if (present.Kind() != key.Kind() ||
                (text && static_cast<const RubyString&>(present).Bytes().size() != length)) {
                continue;
            }
            if (present.Equals(key)) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return -1;
    }
    std::size_t mask = places_.size() - 1;
    // Probes from the key's own slot and wraps at the end. A free slot proves the key absent,
    // because pairs are never removed one by one and so leave no gaps in a run. At least half the
    // slots are free, which ends the loop.
    for (std::size_t at = key.HashCode() & mask; places_[at] != 0; at = (at + 1) & mask) {
        std::size_t i = places_[at] - 1;
        if (pairs_[i].first->Equals(key)) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

namespace {

// Whether `key` is the String a UTF-8 String of `text` equals.
bool IsTextKey(const RubyValue& key, std::string_view text) {
    if (key.Kind() != RubyKind::String) {
        return false;
    }
    const RubyString& s = static_cast<const RubyString&>(key);
    if (s.Bytes() != text) {
        return false;
    }
    // Pure ASCII text matches whatever the key's encoding, while other text needs a key that is
    // UTF-8 both by kind and by name.
    return (s.Encoding() == RubyEncoding::Utf8 && s.EncodingName() == "UTF-8") || Utf8::IsAscii(text);
}

}  // namespace

std::ptrdiff_t RubyHash::FindText(std::string_view text) const {
    if (places_.empty()) {
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            if (IsTextKey(*pairs_[i].first, text)) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return -1;
    }
    std::size_t mask = places_.size() - 1;
    // Starts from the hash of the bare text, so RubyString::HashCode must give the same number for
    // a String of these bytes, or indexed keys would be missed here.
    for (std::size_t at = std::hash<std::string_view>{}(text)&mask; places_[at] != 0; at = (at + 1) & mask) {
        std::size_t i = places_[at] - 1;
        if (IsTextKey(*pairs_[i].first, text)) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

void RubyHash::CheckArgument(const RubyRef& ref, const char* name) {
    if (!ref) {
        throw std::invalid_argument(std::string("The argument ") + name + " is missing.");
    }
}

const RubyRef& RubyHash::operator[](const RubyRef& key) const {
    CheckArgument(key, "key");
    std::ptrdiff_t i = Find(*key);
    // A missing key and a key stored with nil look alike here; TryGetValue tells them apart. A
    // reference to a stored value lasts only until the pair list reallocates.
    return i < 0 ? RubyNil::Value() : pairs_[static_cast<std::size_t>(i)].second;
}

const RubyRef& RubyHash::operator[](std::string_view key) const {
    std::ptrdiff_t i = FindText(key);
    return i < 0 ? RubyNil::Value() : pairs_[static_cast<std::size_t>(i)].second;
}

// Does not look for an equal key: a duplicate would be stored as a second pair that Find never
// reaches.
void RubyHash::Append(RubyRef key, RubyRef value) {
    pairs_.emplace_back(std::move(key), std::move(value));
    if (places_.empty() && pairs_.size() < kIndexFrom) {
        return;
    }
    std::size_t hash = pairs_.back().first->HashCode();
    // Keeps the index at most half full. The ninth pair makes the first table of 32 slots, and the
    // seventeenth, needing 34, doubles it to 64. Rebuild enters the new pair as well, hence the
    // return.
    if (places_.size() < pairs_.size() * 2) {
        Rebuild(places_.empty() ? 32 : places_.size() * 2);
        return;
    }
    std::size_t mask = places_.size() - 1;
    std::size_t at = hash & mask;
    while (places_[at] != 0) {
        at = (at + 1) & mask;
    }
    // The new pair is last, so the pair count is already its position plus one.
    places_[at] = static_cast<std::uint32_t>(pairs_.size());
}

void RubyHash::Set(RubyRef key, RubyRef value) {
    CheckArgument(key, "key");
    CheckArgument(value, "value");
    std::ptrdiff_t i = Find(*key);
    if (i >= 0) {
        pairs_[static_cast<std::size_t>(i)].second = std::move(value);
    } else {
        Append(std::move(key), std::move(value));
    }
}

void RubyHash::Add(RubyRef key, RubyRef value) {
    CheckArgument(key, "key");
    CheckArgument(value, "value");
    if (Find(*key) >= 0) {
        throw std::invalid_argument("The Hash already has the key " + key->ToString() + ".");
    }
    Append(std::move(key), std::move(value));
}

bool RubyHash::TryGetValue(const RubyRef& key, RubyRef& value) const {
    CheckArgument(key, "key");
    std::ptrdiff_t i = Find(*key);
    if (i < 0) {
        // Clears what the caller's handle held before, leaving it empty rather than nil.
        value = RubyRef();
        return false;
    }
    value = pairs_[static_cast<std::size_t>(i)].second;
    return true;
}

bool RubyHash::ContainsKey(const RubyRef& key) const {
    CheckArgument(key, "key");
    return Find(*key) >= 0;
}

void RubyHash::AppendText(std::string& out) const {
    out += '{';
    bool first = true;
    for (const Pair& pair : pairs_) {
        if (!first) {
            out += ", ";
        }
        first = false;
        pair.first->AppendText(out);
        out += "=>";
        pair.second->AppendText(out);
    }
    out += '}';
}

bool RubyHash::Equals(const RubyValue& other) const {
    if (other.Kind() != kKind) {
        return false;
    }
    const RubyHash& h = static_cast<const RubyHash&>(other);
    if (&h == this) {
        return true;
    }
    // With equal counts and distinct keys on both sides, finding each pair of this Hash in the
    // other is enough. Insertion order therefore does not matter.
    if (h.pairs_.size() != pairs_.size()) {
        return false;
    }
    for (const Pair& pair : pairs_) {
        std::ptrdiff_t i = h.Find(*pair.first);
        if (i < 0 || !(h.pairs_[static_cast<std::size_t>(i)].second == pair.second)) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> RubyHash::FindRefusal(int depth) const {
    if (depth >= MaxDepth) {
        return RubyValueException::TooDeep();
    }
    for (const Pair& pair : pairs_) {
        RubyKind kind = pair.first->Kind();
        // Only Strings and Integers pass as keys, so an Array, nil or a boolean used as one is
        // refused before its contents are looked at.
        if (kind != RubyKind::String && kind != RubyKind::Integer) {
            return Refusal(pair.first->KindName() + " as a Hash key");
        }
        if (std::optional<std::string> refusal = pair.first->FindRefusal(depth + 1)) {
            return refusal;
        }
        if (std::optional<std::string> refusal = pair.second->FindRefusal(depth + 1)) {
            return refusal;
        }
    }
    return std::nullopt;
}

}  // namespace qw
