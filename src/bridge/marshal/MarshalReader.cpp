#include "bridge/marshal/MarshalReader.h"

#include <algorithm>
#include <limits>

#include "bridge/marshal/Utf8.h"

namespace qw {

namespace {

// The byte as the character of that code (U+0000 to U+00FF), in UTF-8.
std::string CharOf(std::uint8_t b) {
    if (b < 0x80) {
        return std::string(1, static_cast<char>(b));
    }
    return {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

}  // namespace

void MarshalReader::Broken(const std::string& reason) {
    throw RubyValueException("Broken Marshal data: " + reason);
}

void MarshalReader::Refuse(std::string_view what) {
    throw RubyValueException(RubyValue::Refusal(what));
}

RubyRef MarshalReader::ReadDump() {
    std::uint8_t major = ReadByte();
    std::uint8_t minor = ReadByte();
    if (major != 4 || minor != 8) {
        Broken("It is not Marshal 4.8 data (version " + std::to_string(major) + "." + std::to_string(minor) +
               ").");
    }
    RubyRef value = ReadValue();
    if (position_ < data_.size()) {
        Broken("It has " + std::to_string(data_.size() - position_) + " bytes after its value.");
    }
    return value;
}

// ---- primitives ----

std::uint8_t MarshalReader::ReadByte() {
    if (position_ >= data_.size()) {
        Broken("It ends inside a value.");
    }
    return data_[position_++];
}

const std::uint8_t* MarshalReader::Take(std::size_t count) {
    if (count > data_.size() - position_) {
        Broken("It ends inside a value.");
    }
    const std::uint8_t* at = data_.data() + position_;
    position_ += count;
    return at;
}

std::int64_t MarshalReader::ReadLong() {
    std::int8_t c = static_cast<std::int8_t>(ReadByte());
    if (c == 0) {
        return 0;
    }
    if (c >= 5) {
        return c - 5;
    }
    if (c <= -5) {
        return c + 5;
    }
    if (c > 0) {
        const std::uint8_t* p = Take(static_cast<std::size_t>(c));
        std::int64_t n = 0;
        for (int i = 0; i < c; ++i) {
            n |= static_cast<std::int64_t>(p[i]) << (8 * i);
        }
        return n;
    }
    int count = -c;
    const std::uint8_t* p = Take(static_cast<std::size_t>(count));
    std::uint64_t n = ~std::uint64_t{0};
    for (int i = 0; i < count; ++i) {
        n &= ~(std::uint64_t{0xFF} << (8 * i));
        n |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    }
    return static_cast<std::int64_t>(n);
}

std::size_t MarshalReader::ReadCount(std::size_t bytes_each) {
    std::int64_t n = ReadLong();
    std::size_t left = data_.size() - position_;
    if (n < 0 || n > std::numeric_limits<std::int32_t>::max() ||
        static_cast<std::uint64_t>(n) * bytes_each > left) {
        Broken("It names " + std::to_string(n) + " entries at byte " + std::to_string(position_) +
               ", more than it holds.");
    }
    return static_cast<std::size_t>(n);
}

std::string_view MarshalReader::ReadBytes() {
    std::size_t count = ReadCount(1);
    return {reinterpret_cast<const char*>(Take(count)), count};
}

// ---- bookkeeping ----

void MarshalReader::Register(RubyRef value) {
    objects_.push_back(std::move(value));
    weights_.push_back(1);
    open_.push_back(0);
}

void MarshalReader::CountValues(std::size_t count) {
    values_ += count;
    if (values_ > MaxValues) {
        throw RubyValueException("The value holds more than " + std::to_string(MaxValues) + " values.");
    }
}

void MarshalReader::Enter() {
    if (++depth_ > RubyValue::MaxDepth) {
        throw RubyValueException(RubyValueException::TooDeep());
    }
}

// ---- values ----

RubyRef MarshalReader::ReadValue() {
    Enter();
    std::size_t at = position_;
    RubyRef value = ReadTyped(ReadByte(), at);
    Leave();
    return value;
}

RubyRef MarshalReader::ReadTyped(std::uint8_t type, std::size_t at) {
    switch (type) {
        case '0':
            CountValues(1);
            return RubyNil::Value();
        case 'T':
            CountValues(1);
            return RubyBool::True();
        case 'F':
            CountValues(1);
            return RubyBool::False();
        case 'i': {
            std::int64_t n = ReadLong();
            CountValues(1);
            return RubyInteger::Make(BigInteger(n));
        }
        case 'l':
            return ReadBignum();
        case '"': {
            std::string_view bytes = ReadBytes();
            CountValues(1);
            RubyRef s = std::make_shared<RubyString>(std::string(bytes), RubyEncoding::Binary);
            Register(s);
            return s;
        }
        case 'I':
            return ReadWithIvars();
        case '[':
            return ReadArray();
        case '{':
            return ReadHash();
        case '@':
            return ReadLink();
        case ':': {
            std::size_t symbol = ReadSymbolBody();
            Refuse("The Symbol :" + symbols_[symbol]);
        }
        case ';': {
            std::size_t symbol = EarlierSymbol(ReadCount(0));
            Refuse("The Symbol :" + symbols_[symbol]);
        }
        case '/':
            Refuse("a Regexp");
        case '}':
            Refuse("a Hash with a default value");
        case 'f': {
            std::string text(ReadBytes());
            for (char& c : text) {
                if (static_cast<unsigned char>(c) > 127) {
                    c = '?';
                }
            }
            Refuse("The Float " + text);
        }
        case 'c':
        case 'm':
        case 'M':
            Refuse("The class " + Utf8::Decode(ReadBytes()));
        case 'e': {
            std::size_t module = ReadSymbol();
            Refuse("an object extended with " + symbols_[module]);
        }
        case 'o':
        case 'C':
        case 'u':
        case 'S':
        case 'U': {
            std::size_t name = ReadSymbol();
            Refuse(symbols_[name]);
        }
        default:
            break;
    }
    Broken("It holds the unknown type '" + CharOf(type) + "' at byte " + std::to_string(at) + ".");
}

RubyRef MarshalReader::ReadBignum() {
    bool negative = ReadByte() == '-';
    std::size_t words = ReadCount(2);
    const std::uint8_t* magnitude = Take(words * 2);
    CountValues(1);
    RubyRef n = RubyInteger::Make(BigInteger::FromMagnitude({magnitude, words * 2}, negative));
    Register(n);
    return n;
}

RubyRef MarshalReader::ReadArray() {
    std::size_t count = ReadCount(1);
    CountValues(1);
    std::size_t before = values_ - 1;
    auto array = std::make_shared<RubyArray>(std::min(count, MaxReservedEntries));
    std::size_t index = objects_.size();
    Register(array);
    open_[index] = 1;
    for (std::size_t i = 0; i < count; ++i) {
        array->Add(ReadValue());
    }
    open_[index] = 0;
    weights_[index] = static_cast<std::uint32_t>(values_ - before);
    return array;
}

RubyRef MarshalReader::ReadHash() {
    std::size_t count = ReadCount(2);
    CountValues(1);
    std::size_t before = values_ - 1;
    auto hash = std::make_shared<RubyHash>(std::min(count, MaxReservedEntries));
    std::size_t index = objects_.size();
    Register(hash);
    open_[index] = 1;
    for (std::size_t i = 0; i < count; ++i) {
        RubyRef key = ReadValue();
        if (key->Kind() != RubyKind::String && key->Kind() != RubyKind::Integer) {
            Refuse(key->KindName() + " as a Hash key");
        }
        hash->Set(std::move(key), ReadValue());
    }
    open_[index] = 0;
    weights_[index] = static_cast<std::uint32_t>(values_ - before);
    return hash;
}

RubyRef MarshalReader::ReadLink() {
    std::size_t index = ReadCount(0);
    if (index >= objects_.size()) {
        Broken("It points to object " + std::to_string(index) + ", which it does not hold yet.");
    }
    if (open_[index]) {
        Refuse(objects_[index]->KindName() + " that holds itself");
    }
    CountValues(weights_[index]);
    return objects_[index];
}

RubyRef MarshalReader::ReadWithIvars() {
    std::size_t slot = objects_.size();
    RubyRef inner = ReadValue();
    std::size_t count = ReadCount(0);
    if (inner->Kind() != RubyKind::String) {
        Refuse(inner->KindName() + " with instance variables");
    }
    RubyEncoding encoding = RubyEncoding::Binary;
    std::optional<std::string> name;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t symbol = ReadSymbol();
        RubyRef value = ReadValue();
        const std::string& ivar = symbols_[symbol];
        if (ivar == EncodingFlag) {
            encoding = value.get() == RubyBool::True().get() ? RubyEncoding::Utf8 : RubyEncoding::UsAscii;
            name.reset();
        } else if (ivar == EncodingNameIvar) {
            encoding = RubyEncoding::Other;
            name = value->Kind() == RubyKind::String
                       ? Utf8::Decode(static_cast<const RubyString&>(*value).Bytes())
                       : std::string("?");
        } else {
            Refuse("a String with the instance variable " + ivar);
        }
    }
    const RubyString& text = static_cast<const RubyString&>(*inner);
    switch (encoding) {
        case RubyEncoding::Utf8:
            if (!Utf8::IsWellFormed(text.Bytes())) {
                Refuse("a String marked UTF-8 with bytes outside it");
            }
            break;
        case RubyEncoding::UsAscii:
            if (!Utf8::IsAscii(text.Bytes())) {
                Refuse("a String marked US-ASCII with bytes outside it");
            }
            break;
        case RubyEncoding::Other:
            Refuse("a String in " + *name);
        case RubyEncoding::Binary:
            break;
    }
    if (slot < objects_.size() && objects_[slot].get() == inner.get()) {
        // The String was made by this reader a moment ago, as a non-const
        // object: mark it where it stands, so every link to it sees the mark.
        RubyString& fresh = const_cast<RubyString&>(text);
        fresh.encoding_ = encoding;
        fresh.encoding_name_ = RubyString::DefaultName(encoding);
        return inner;
    }
    return std::make_shared<const RubyString>(std::string(text.Bytes()), encoding);
}

// ---- symbols ----

std::size_t MarshalReader::ReadSymbol() {
    std::size_t at = position_;
    std::uint8_t type = ReadByte();
    switch (type) {
        case ':':
            return ReadSymbolBody();
        case ';':
            return EarlierSymbol(ReadCount(0));
        case 'I': {
            // Counted as a level like a value, so a run of wrappers cannot
            // exhaust the stack.
            Enter();
            std::size_t symbol = ReadSymbol();
            std::size_t count = ReadCount(2);
            for (std::size_t i = 0; i < count; ++i) {
                ReadSymbol();
                ReadValue();
            }
            Leave();
            return symbol;
        }
        default:
            break;
    }
    Broken("It holds '" + CharOf(type) + "' where a symbol belongs, at byte " + std::to_string(at) + ".");
}

std::size_t MarshalReader::ReadSymbolBody() {
    symbols_.push_back(Utf8::Decode(ReadBytes()));
    return symbols_.size() - 1;
}

std::size_t MarshalReader::EarlierSymbol(std::size_t index) {
    if (index >= symbols_.size()) {
        Broken("It points to symbol " + std::to_string(index) + ", which it does not hold yet.");
    }
    return index;
}

}  // namespace qw
