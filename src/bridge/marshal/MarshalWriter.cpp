#include "bridge/marshal/MarshalWriter.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace qw {

bool MarshalWriter::SameMarkedBytes::operator()(const RubyString& a, const RubyString& b) const {
    return a.Encoding() == b.Encoding() && a.Bytes() == b.Bytes();
}

std::size_t MarshalWriter::SameMarkedBytes::Hash(const RubyString& s) const {
    // Keys are short: eight bytes at a time, each word mixed in by a multiply.
    std::string_view bytes = s.Bytes();
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    if (n > 0) {
        // The last one to seven bytes, in at most two loads of fixed size.
        std::uint64_t w;
        if (n >= 4) {
            std::uint32_t first, last;
            std::memcpy(&first, p, 4);
            std::memcpy(&last, p + n - 4, 4);
            w = (std::uint64_t{first} << 32) | last;
        } else {
            w = static_cast<unsigned char>(p[0]) | (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
                (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
        }
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    }
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

void MarshalWriter::Grow(std::size_t count) {
    const std::size_t written = static_cast<std::size_t>(at_ - output_->data());
    output_->resize(std::max(written + count, output_->size() * 2));
    at_ = output_->data() + written;
    end_ = output_->data() + output_->size();
}

void MarshalWriter::PutBytes(std::string_view bytes) {
    if (!bytes.empty()) {
        std::memcpy(at_, bytes.data(), bytes.size());
        at_ += bytes.size();
    }
}

void MarshalWriter::Write(const RubyValue& value, std::vector<std::uint8_t>& output) {
    output_ = &output;
    const std::size_t start = output.size();
    // Room for a short document at once, or for what the sink held before.
    output.resize(std::max(start + 256, output.capacity()));
    at_ = output.data() + start;
    end_ = output.data() + output.size();
    struct Cut {
        MarshalWriter& writer;
        ~Cut() {
            writer.output_->resize(static_cast<std::size_t>(writer.at_ - writer.output_->data()));
            writer.output_ = nullptr;
            writer.at_ = writer.end_ = nullptr;
        }
    } cut{*this};
    symbols_.clear();
    encoding_flag_ = -1;
    key_count_ = 0;
    if (++generation_ == 0) {
        // The stamps wrapped around: forget every slot for real.
        for (KeySlot& slot : keys_) {
            slot.generation = 0;
        }
        generation_ = 1;
    }
    objects_ = 0;
    depth_ = 0;
    PutByte(4);
    PutByte(8);
    WriteValue(value);
}

void MarshalWriter::WriteValue(const RubyValue& value) {
    if (++depth_ > RubyValue::MaxDepth) {
        throw RubyValueException(RubyValueException::TooDeep());
    }
    Room(16);
    switch (value.Kind()) {
        case RubyKind::Nil:
            PutByte('0');
            break;
        case RubyKind::Bool:
            PutByte(static_cast<const RubyBool&>(value).Flag() ? 'T' : 'F');
            break;
        case RubyKind::Integer:
            WriteInteger(static_cast<const RubyInteger&>(value));
            break;
        case RubyKind::String:
            WriteString(static_cast<const RubyString&>(value));
            break;
        case RubyKind::Array: {
            const RubyArray& array = static_cast<const RubyArray&>(value);
            ++objects_;
            PutByte('[');
            PutLong(static_cast<std::int64_t>(array.Count()));
            for (const RubyRef& item : array) {
                WriteValue(*item);
            }
            break;
        }
        case RubyKind::Hash: {
            const RubyHash& hash = static_cast<const RubyHash&>(value);
            ++objects_;
            PutByte('{');
            PutLong(static_cast<std::int64_t>(hash.Count()));
            for (const auto& [key, item] : hash) {
                if (key->Kind() == RubyKind::String) {
                    WriteKey(static_cast<const RubyString&>(*key));
                } else if (key->Kind() == RubyKind::Integer) {
                    WriteInteger(static_cast<const RubyInteger&>(*key));
                } else {
                    throw RubyValueException(RubyValue::Refusal(key->KindName() + " as a Hash key"));
                }
                WriteValue(*item);
            }
            break;
        }
    }
    --depth_;
}

void MarshalWriter::WriteInteger(const RubyInteger& value) {
    const BigInteger& n = value.Value();
    if (std::optional<std::int64_t> small = n.ToInt64();
        small && *small >= FixnumMin && *small <= FixnumMax) {
        Room(10);
        PutByte('i');
        PutLong(*small);
        return;
    }
    ++objects_;
    std::size_t bytes = n.MagnitudeByteCount();
    Room(bytes + 12);
    PutByte('l');
    PutByte(n.IsNegative() ? '-' : '+');
    PutLong(static_cast<std::int64_t>((bytes + 1) / 2));
    magnitude_.clear();
    n.AppendMagnitude(magnitude_);
    PutBytes({reinterpret_cast<const char*>(magnitude_.data()), magnitude_.size()});
    if (bytes % 2 != 0) {
        PutByte(0);
    }
}

void MarshalWriter::WriteString(const RubyString& value) {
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
    encoding_flag_ = static_cast<std::int64_t>(symbols_.size());
    WriteSymbol(EncodingFlag);
    Room(1);
}

void MarshalWriter::GrowKeys() {
    std::vector<KeySlot> old;
    old.swap(keys_);
    keys_.assign(old.empty() ? 64 : old.size() * 2, KeySlot{});
    std::size_t mask = keys_.size() - 1;
    for (const KeySlot& slot : old) {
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
    SameMarkedBytes same;
    std::size_t hash = same.Hash(key);
    if (!keys_.empty()) {
        std::size_t mask = keys_.size() - 1;
        for (std::size_t at = hash & mask; keys_[at].generation == generation_; at = (at + 1) & mask) {
            const KeySlot& slot = keys_[at];
            if (slot.hash == hash && (slot.key == &key || same(*slot.key, key))) {
                Room(10);
                PutByte('@');
                PutLong(slot.index);
                return;
            }
        }
    }
    if (key.Encoding() != RubyEncoding::Other) {
        if ((key_count_ + 1) * 2 > keys_.size()) {
            GrowKeys();
        }
        std::size_t mask = keys_.size() - 1;
        std::size_t at = hash & mask;
        while (keys_[at].generation == generation_) {
            at = (at + 1) & mask;
        }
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
