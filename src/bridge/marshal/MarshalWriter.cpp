#include "bridge/marshal/MarshalWriter.h"

#include <functional>

namespace qw {

bool MarshalWriter::SameMarkedBytes::operator()(const RubyString& a, const RubyString& b) const {
    return a.Encoding() == b.Encoding() && a.Bytes() == b.Bytes();
}

std::size_t MarshalWriter::SameMarkedBytes::Hash(const RubyString& s) const {
    return std::hash<std::string_view>{}(s.Bytes());
}

void MarshalWriter::Write(const RubyValue& value, std::vector<std::uint8_t>& output) {
    output_ = &output;
    symbols_.clear();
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
    WriteByte(4);
    WriteByte(8);
    WriteValue(value);
    output_ = nullptr;
}

void MarshalWriter::WriteValue(const RubyValue& value) {
    if (++depth_ > RubyValue::MaxDepth) {
        throw RubyValueException(RubyValueException::TooDeep());
    }
    switch (value.Kind()) {
        case RubyKind::Nil:
            WriteByte('0');
            break;
        case RubyKind::Bool:
            WriteByte(static_cast<const RubyBool&>(value).Flag() ? 'T' : 'F');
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
            WriteByte('[');
            WriteLong(static_cast<std::int64_t>(array.Count()));
            for (const RubyRef& item : array) {
                WriteValue(*item);
            }
            break;
        }
        case RubyKind::Hash: {
            const RubyHash& hash = static_cast<const RubyHash&>(value);
            ++objects_;
            WriteByte('{');
            WriteLong(static_cast<std::int64_t>(hash.Count()));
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
        WriteByte('i');
        WriteLong(*small);
        return;
    }
    ++objects_;
    WriteByte('l');
    WriteByte(n.IsNegative() ? '-' : '+');
    std::size_t bytes = n.MagnitudeByteCount();
    WriteLong(static_cast<std::int64_t>((bytes + 1) / 2));
    n.AppendMagnitude(*output_);
    if (bytes % 2 != 0) {
        WriteByte(0);
    }
}

void MarshalWriter::WriteString(const RubyString& value) {
    if (value.Encoding() == RubyEncoding::Other) {
        throw RubyValueException(RubyValue::Refusal(value.KindName()));
    }
    ++objects_;
    std::string_view bytes = value.Bytes();
    if (value.Encoding() == RubyEncoding::Binary) {
        WriteByte('"');
        WriteLong(static_cast<std::int64_t>(bytes.size()));
        output_->insert(output_->end(), bytes.begin(), bytes.end());
        return;
    }
    WriteByte('I');
    WriteByte('"');
    WriteLong(static_cast<std::int64_t>(bytes.size()));
    output_->insert(output_->end(), bytes.begin(), bytes.end());
    WriteLong(1);
    WriteSymbol(EncodingFlag);
    WriteByte(value.Encoding() == RubyEncoding::Utf8 ? 'T' : 'F');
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
            if (slot.hash == hash && same(*slot.key, key)) {
                WriteByte('@');
                WriteLong(slot.index);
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
    WriteByte(':');
    WriteLong(static_cast<std::int64_t>(name.size()));
    output_->insert(output_->end(), name.begin(), name.end());
}

void MarshalWriter::WriteLong(std::int64_t n) {
    if (n == 0) {
        WriteByte(0);
    } else if (n > 0 && n < 123) {
        WriteByte(static_cast<std::uint8_t>(n + 5));
    } else if (n < 0 && n > -124) {
        WriteByte(static_cast<std::uint8_t>((n - 5) & 0xFF));
    } else {
        std::uint8_t buffer[9];
        int k = 0;
        std::uint64_t bits = static_cast<std::uint64_t>(n);
        do {
            buffer[1 + k] = static_cast<std::uint8_t>(bits);
            ++k;
            bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 8);
        } while (k < 8 && bits != (n < 0 ? ~std::uint64_t{0} : 0));
        buffer[0] = static_cast<std::uint8_t>(n < 0 ? 256 - k : k);
        output_->insert(output_->end(), buffer, buffer + 1 + k);
    }
}

}  // namespace qw
