/*
 * Writes a value tree as Marshal 4.8 bytes, either onto the end of a caller's vector or into
 * memory the writer owns; output_ is null in the second case. Bytes are stored through the cursor
 * at_, so code asks for Room before it puts them, and Grow moves the cursor along with the buffer.
 * objects_ numbers the objects in the order a reader registers them, which lets a repeated String
 * key be written as a link to its first use. WriteDocument resets this state, so one writer can
 * serve document after document.
 */
#include "bridge/marshal/MarshalWriter.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace qw {

const MarshalWriter::KeySlot MarshalWriter::kNoSlots[1] = {};

bool MarshalWriter::SameMarkedBytes::operator()(const RubyString& a, const RubyString& b) const {
    // Equal bytes under different encodings are different keys; a link between them would give the
    // second one the encoding of the first.
    return a.Encoding() == b.Encoding() && a.Bytes() == b.Bytes();
}

std::size_t MarshalWriter::SameMarkedBytes::Hash(const RubyString& s) const {
    // The String remembers it, so a key used in every row is hashed once.
    return s.HashCode();
}

void MarshalWriter::Grow(std::size_t count) {
    if (output_ == nullptr) {
        const std::size_t written = static_cast<std::size_t>(at_ - own_.get());
        // At least doubles, so repeated growth stays cheap: with 4090 of 4096 bytes written,
        // asking for 10 more gives 8192.
        const std::size_t size = std::max({written + count, own_size_ * 2, std::size_t{4096}});
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[size]);
        if (written > 0) {
            std::memcpy(bigger.get(), own_.get(), written);
        }
        own_ = std::move(bigger);
        own_size_ = size;
        at_ = own_.get() + written;
        end_ = own_.get() + size;
        return;
    }
    // The resize can move the vector's data, so the cursor is carried over as an offset.
    const std::size_t written = static_cast<std::size_t>(at_ - output_->data());
    output_->resize(std::max(written + count, output_->size() * 2));
    at_ = output_->data() + written;
    end_ = output_->data() + output_->size();
}

void MarshalWriter::GiveBackMemory(std::size_t most) noexcept {
    // Releasing the memory ends the span the last Write returned. The cursor needs no reset, since
    // both forms of Write set it before use.
    if (own_size_ > most) {
        own_.reset();
        own_size_ = 0;
    }
}

void MarshalWriter::Write(const RubyValue& value, std::vector<std::uint8_t>& output) {
    output_ = &output;
    const std::size_t start = output.size();
    // Room for a short document at once, or for what the sink held before.
    output.resize(std::max(start + 256, output.capacity()));
    at_ = output.data() + start;
    end_ = output.data() + output.size();
    // Runs on a throw as well: the vector is cut back to the bytes actually written, and the
    // writer returns to its own memory. After a failure the vector keeps the part written so far.
    struct Cut {
        MarshalWriter& writer;
        ~Cut() {
            writer.output_->resize(static_cast<std::size_t>(writer.at_ - writer.output_->data()));
            writer.output_ = nullptr;
            writer.at_ = writer.end_ = nullptr;
        }
    } cut{*this};
    WriteDocument(value);
}

std::span<const std::uint8_t> MarshalWriter::Write(const RubyValue& value) {
    at_ = own_.get();
    end_ = own_.get() + own_size_;
    Room(256);
    WriteDocument(value);
    // Read afresh from own_, because Grow may have replaced the buffer. The span is good until
    // that memory is written again or released.
    return {own_.get(), static_cast<std::size_t>(at_ - own_.get())};
}

void MarshalWriter::WriteDocument(const RubyValue& value) {
    symbols_.clear();
    encoding_flag_ = -1;
    key_count_ = 0;
    // A new stamp empties the key table without touching it, since slots with another stamp count
    // as free.
    if (++generation_ == 0) {
        // The stamps wrapped around: forget every slot for real.
        for (KeySlot& slot : keys_) {
            slot.generation = 0;
        }
        // Stamps in use start at 1, so the slots zeroed above cannot pass for filled ones.
        generation_ = 1;
    }
    objects_ = 0;
    // A write that threw left the depth where it stood.
    depth_ = 0;
    Room(2);
    PutByte(4);
    PutByte(8);
    WriteValue(value);
}

void MarshalWriter::WriteArray(const RubyArray& array) {
    ++objects_;
    // The type byte and a long, which takes at most 9 bytes.
    Room(10);
    PutByte('[');
    PutLong(static_cast<std::int64_t>(array.Count()));
    if (array.Count() == 0) {
        return;
    }
    // One check serves all the items, which share a depth. An empty Array has returned already, so
    // it may stand at the deepest level.
    CheckChildDepth();
    ++depth_;
    for (const RubyRef& item : array) {
        WriteValue(*item);
    }
    --depth_;
}

void MarshalWriter::WriteHash(const RubyHash& hash) {
    ++objects_;
    Room(10);
    PutByte('{');
    PutLong(static_cast<std::int64_t>(hash.Count()));
    // The same for all entries, so worked out once. It is acted on inside the loop, which lets an
    // empty Hash through at the limit.
    const bool too_deep = depth_ + 1 >= RubyValue::MaxDepth;
    ++depth_;
    for (const auto& [key, item] : hash) {
        // A key is checked and written before the depth of its value is.
        const RubyKind kind = key->Kind();
        if (kind == RubyKind::String) {
            WriteHashKey(static_cast<const RubyString&>(*key));
        } else if (kind == RubyKind::Integer) {
            WriteInteger(static_cast<const RubyInteger&>(*key));
        } else {
            throw RubyValueException(RubyValue::Refusal(key->KindName() + " as a Hash key"));
        }
        if (too_deep) {
            CheckChildDepth();
        }
        WriteValue(*item);
    }
    --depth_;
}

void MarshalWriter::WriteBignum(const BigInteger& n) {
    ++objects_;
    std::size_t bytes = n.MagnitudeByteCount();
    // The 12 are the type, the sign, up to 9 bytes of length and the padding byte.
    Room(bytes + 12);
    PutByte('l');
    PutByte(n.IsNegative() ? '-' : '+');
    // The length is in 16-bit words, rounded up: 5 bytes give 3 words, and the zero below fills
    // the sixth byte.
    PutLong(static_cast<std::int64_t>((bytes + 1) / 2));
    magnitude_.clear();
    n.AppendMagnitude(magnitude_);
    PutBytes({reinterpret_cast<const char*>(magnitude_.data()), magnitude_.size()});
    if (bytes % 2 != 0) {
        PutByte(0);
    }
}

void MarshalWriter::WriteAnyString(const RubyString& value) {
    if (value.Encoding() == RubyEncoding::Other) {
        throw RubyValueException(RubyValue::Refusal(value.KindName()));
    }
    ++objects_;
    std::string_view bytes = value.Bytes();
    // The bytes, and for a text String the wrapper, its one instance
    // variable, the symbol E (at most 3 bytes once written) and its value.
    Room(bytes.size() + 24);
    if (value.Encoding() == RubyEncoding::Binary) {
        PutByte('"');
        PutLong(static_cast<std::int64_t>(bytes.size()));
        PutBytes(bytes);
        return;
    }
    PutByte('I');
    PutByte('"');
    PutLong(static_cast<std::int64_t>(bytes.size()));
    PutBytes(bytes);
    PutByte(6);  // the long 1
    if (encoding_flag_ >= 0) {
        PutByte(';');
        PutLong(encoding_flag_);
    } else {
        WriteEncodingFlag();
    }
    PutByte(value.Encoding() == RubyEncoding::Utf8 ? 'T' : 'F');
}

void MarshalWriter::WriteEncodingFlag() {
    // The place E is about to take in the table, so this has to come before WriteSymbol appends
    // it.
    encoding_flag_ = static_cast<std::int64_t>(symbols_.size());
    WriteSymbol(EncodingFlag);
    // For the T or F that WriteAnyString puts next without asking for room itself.
    Room(1);
}

void MarshalWriter::GrowKeys() {
    std::vector<KeySlot> old;
    old.swap(keys_);
    // The size stays a power of two, which is what makes size - 1 usable as a mask.
    keys_.assign(old.empty() ? 64 : old.size() * 2, KeySlot{});
    slots_ = keys_.data();
    key_mask_ = keys_.size() - 1;
    const std::size_t mask = key_mask_;
    for (const KeySlot& slot : old) {
        // Slots of earlier documents are left behind; their key pointers may no longer be valid.
        if (slot.generation == generation_) {
            std::size_t at = slot.hash & mask;
            while (keys_[at].generation == generation_) {
                at = (at + 1) & mask;
            }
            keys_[at] = slot;
        }
    }
}

void MarshalWriter::WriteKey(const RubyString& key) {
    // Most keys are Strings made once and put in every row: found by identity
    // before their bytes are compared, under the hash the String remembers.
    const std::size_t hash = key.HashCode();
    std::size_t mask = key_mask_;
    SameMarkedBytes same;
    // The search runs on from the hash's slot until it meets a free one. The table is kept at most
    // half full, so there is one.
    for (std::size_t at = hash & mask; slots_[at].generation == generation_; at = (at + 1) & mask) {
        const KeySlot& slot = slots_[at];
        if (slot.key == &key || (slot.hash == hash && same(*slot.key, key))) {
            Room(10);
            PutByte('@');
            PutLong(slot.index);
            return;
        }
    }
    if (key.Encoding() != RubyEncoding::Other) {
        // With 64 slots the 33rd key makes it grow, as 33 * 2 is more than 64. An empty table
        // grows at the first key.
        if ((key_count_ + 1) * 2 > keys_.size()) {
            GrowKeys();
            mask = key_mask_;
        }
        std::size_t at = hash & mask;
        while (keys_[at].generation == generation_) {
            at = (at + 1) & mask;
        }
        // objects_ is still the index this key is about to take, so the slot must be filled before
        // the String is written.
        keys_[at] = KeySlot{&key, hash, objects_, generation_};
        ++key_count_;
    }
    WriteString(key);
}

void MarshalWriter::WriteSymbol(std::string_view name) {
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        if (symbols_[i] == name) {
            WriteByte(';');
            WriteLong(static_cast<std::int64_t>(i));
            return;
        }
    }
    symbols_.emplace_back(name);
    Room(name.size() + 10);
    PutByte(':');
    PutLong(static_cast<std::int64_t>(name.size()));
    PutBytes(name);
}

void MarshalWriter::PutLongRest(std::int64_t n) {
    std::uint8_t buffer[9];
    int k = 0;
    std::uint64_t bits = static_cast<std::uint64_t>(n);
    // Runs at least once and stops when the bits left are pure sign. 1000 becomes 02 E8 03 and
    // -1000 becomes FE 18 FC, where FE is 256 - 2.
    do {
        buffer[1 + k] = static_cast<std::uint8_t>(bits);
        ++k;
        bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 8);
    } while (k < 8 && bits != (n < 0 ? ~std::uint64_t{0} : 0));
    buffer[0] = static_cast<std::uint8_t>(n < 0 ? 256 - k : k);
    std::memcpy(at_, buffer, static_cast<std::size_t>(1 + k));
    at_ += 1 + k;
}

}  // namespace qw
