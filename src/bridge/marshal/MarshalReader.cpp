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

MarshalReader::MarshalReader(std::span<const std::uint8_t> data)
    : data_(data), arena_(ValueArena::Create(data.size() * 4)) {
    objects_.reserve(std::min<std::size_t>(data.size() / 8 + 4, 1 << 16));
}

MarshalReader::~MarshalReader() {
    objects_.clear();
    arena_->Settle();
}

template <class T, class... Args>
std::shared_ptr<T> MarshalReader::Make(Args&&... args) {
    return std::allocate_shared<T>(ArenaAllocator<T>(arena_), std::forward<Args>(args)...);
}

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

void MarshalReader::EndsInside() {
    Broken("It ends inside a value.");
}

const std::uint8_t* MarshalReader::Take(std::size_t count) {
    if (count > data_.size() - position_) {
        Broken("It ends inside a value.");
    }
    const std::uint8_t* at = data_.data() + position_;
    position_ += count;
    return at;
}

std::int64_t MarshalReader::ReadLongRest(std::int8_t c) {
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
        NamesTooMany(n);
    }
    return static_cast<std::size_t>(n);
}

std::string_view MarshalReader::ReadBytes() {
    std::size_t count = ReadCount(1);
    return {reinterpret_cast<const char*>(Take(count)), count};
}

// ---- bookkeeping ----

void MarshalReader::NamesTooMany(std::int64_t n) const {
    Broken("It names " + std::to_string(n) + " entries at byte " + std::to_string(position_) +
           ", more than it holds.");
}

void MarshalReader::TooManyValues() {
    throw RubyValueException("The value holds more than " + std::to_string(MaxValues) + " values.");
}

void MarshalReader::TooDeep() {
    throw RubyValueException(RubyValueException::TooDeep());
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
            if (const std::shared_ptr<const RubyInteger>* shared = RubyInteger::Shared(n)) {
                return *shared;
            }
            return Make<RubyInteger>(BigInteger(n));
        }
        case 'l':
            return ReadBignum();
        case '"':
            return ReadString();
        case 'I':
            return ReadWithIvars();
        case '[':
            return ReadArray();
        case '{':
            return ReadHash();
        case '@':
            return ReadLink();
        default:
            break;
    }
    ReadRefused(type, at);
}

void MarshalReader::ReadRefused(std::uint8_t type, std::size_t at) {
    switch (type) {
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

RubyRef MarshalReader::ReadString() {
    std::string_view bytes = ReadBytes();
    CountValues(1);
    char* kept = static_cast<char*>(arena_->Allocate(bytes.size(), 1));
    std::copy(bytes.begin(), bytes.end(), kept);
    RubyRef s = Make<RubyString>(RubyString::ReaderKey(), std::string_view(kept, bytes.size()));
    Register(s);
    return s;
}

RubyRef MarshalReader::ReadBignum() {
    bool negative = ReadByte() == '-';
    std::size_t words = ReadCount(2);
    const std::uint8_t* magnitude = Take(words * 2);
    CountValues(1);
    RubyRef n = Make<RubyInteger>(BigInteger::FromMagnitude({magnitude, words * 2}, negative));
    Register(n);
    return n;
}

RubyRef MarshalReader::ReadArray() {
    std::size_t count = ReadCount(1);
    CountValues(1);
    std::size_t before = values_ - 1;
    auto array = Make<RubyArray>(std::min(count, MaxReservedEntries), arena_);
    std::size_t index = objects_.size();
    Register(array);
    objects_[index].open = true;
    for (std::size_t i = 0; i < count; ++i) {
        array->Add(ReadValue());
    }
    objects_[index].open = false;
    objects_[index].weight = static_cast<std::uint32_t>(values_ - before);
    return array;
}

RubyRef MarshalReader::ReadHash() {
    std::size_t count = ReadCount(2);
    CountValues(1);
    std::size_t before = values_ - 1;
    auto hash = Make<RubyHash>(std::min(count, MaxReservedEntries), arena_);
    std::size_t index = objects_.size();
    Register(hash);
    objects_[index].open = true;
    // One bit per key read so far, from a cheap digest that equal keys
    // share: a key whose bit is clear cannot equal an earlier one, so it is
    // appended without a search. Otherwise the setter finds the equal key.
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        RubyRef key = ReadValue();
        std::uint64_t bit;
        if (key->Kind() == RubyKind::String) {
            std::string_view bytes = static_cast<const RubyString&>(*key).Bytes();
            std::size_t digest = bytes.empty()
                                     ? 0
                                     : bytes.size() * 7 + static_cast<unsigned char>(bytes.front()) * 3 +
                                           static_cast<unsigned char>(bytes.back());
            bit = std::uint64_t{1} << (digest & 63);
        } else if (key->Kind() == RubyKind::Integer) {
            bit = std::uint64_t{1} << (static_cast<const RubyInteger&>(*key).Value().Hash() & 63);
        } else {
            Refuse(key->KindName() + " as a Hash key");
        }
        RubyRef value = ReadValue();
        if ((seen & bit) == 0) {
            seen |= bit;
            hash->Append(std::move(key), std::move(value));
        } else {
            seen |= bit;
            hash->Set(std::move(key), std::move(value));
        }
    }
    objects_[index].open = false;
    objects_[index].weight = static_cast<std::uint32_t>(values_ - before);
    return hash;
}

RubyRef MarshalReader::ReadLink() {
    std::size_t index = ReadCount(0);
    if (index >= objects_.size()) {
        Broken("It points to object " + std::to_string(index) + ", which it does not hold yet.");
    }
    const Registered& linked = objects_[index];
    if (linked.open) {
        Refuse(linked.value->KindName() + " that holds itself");
    }
    CountValues(linked.weight);
    return linked.value;
}

RubyRef MarshalReader::ReadWithIvars() {
    std::size_t slot = objects_.size();
    RubyRef inner;
    if (position_ < data_.size() && data_[position_] == '"') {
        // The usual case, a String body, read as ReadValue would.
        Enter();
        ++position_;
        inner = ReadString();
        Leave();
    } else {
        inner = ReadValue();
    }
    std::size_t count = ReadCount(0);
    if (inner->Kind() != RubyKind::String) {
        Refuse(inner->KindName() + " with instance variables");
    }
    RubyEncoding encoding = RubyEncoding::Binary;
    std::optional<std::string> name;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t symbol = ReadSymbol();
        const std::string& ivar = symbols_[symbol];
        bool flag = symbol == encoding_flag_ || ivar == EncodingFlag;
        if (flag && position_ < data_.size() && (data_[position_] == 'T' || data_[position_] == 'F')) {
            // The usual E true or E false, read without making a value.
            encoding_flag_ = symbol;
            Enter();
            bool utf8 = data_[position_++] == 'T';
            CountValues(1);
            Leave();
            encoding = utf8 ? RubyEncoding::Utf8 : RubyEncoding::UsAscii;
            name.reset();
            continue;
        }
        RubyRef value = ReadValue();
        if (flag) {
            encoding = value.get() == RubyBool::True().get() ? RubyEncoding::Utf8 : RubyEncoding::UsAscii;
            name.reset();
        } else if (symbols_[symbol] == EncodingNameIvar) {
            encoding = RubyEncoding::Other;
            name = value->Kind() == RubyKind::String
                       ? Utf8::Decode(static_cast<const RubyString&>(*value).Bytes())
                       : std::string("?");
        } else {
            Refuse("a String with the instance variable " + symbols_[symbol]);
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
    if (slot < objects_.size() && objects_[slot].value.get() == inner.get()) {
        // The String was made by this reader a moment ago, as a non-const
        // object: mark it where it stands, so every link to it sees the mark.
        RubyString& fresh = const_cast<RubyString&>(text);
        fresh.encoding_ = encoding;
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
