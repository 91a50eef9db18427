/*
 * Turns a byte dump into a tree of values held in one RubyDocument. ReadDump copies the input into
 * the document, resets the tables and descends through ReadValue and ReadTyped, which picks a
 * reader by the type byte. Two tables fill in input order and give the back references their
 * meaning: symbols_ for ';' and objects_ for '@'. A container therefore has to be registered
 * before its children are read, or later links would point at the wrong object. Totals of values,
 * text and depth are checked on the way down, and a failure leaves as an exception after the
 * document has been cleared.
 */
#include "bridge/marshal/MarshalReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bridge/marshal/Utf8.h"

namespace qw {

namespace {

// The byte as the character of that code (U+0000 to U+00FF), in UTF-8.
std::string CharOf(std::uint8_t b) {
    if (b < 0x80) {
        return std::string(1, static_cast<char>(b));
    }
    // Codes from 0x80 up take two bytes, the top two bits in the first and the low six in the
    // second: 0xE9 gives 0xC3 0xA9.
    return {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

}  // namespace

MarshalReader::MarshalReader() : document_(std::make_shared<RubyDocument>()) {}

// For input that breaks the format; Refuse is for input that is well formed but holds something
// the reader does not take.
void MarshalReader::Broken(const std::string& reason) {
    throw RubyValueException("Broken Marshal data: " + reason);
}

void MarshalReader::Refuse(std::string_view what) {
    throw RubyValueException(RubyValue::Refusal(what));
}

RubyRef MarshalReader::Read(std::span<const std::uint8_t> bytes) {
    return RubyRef::Borrow(ReadDump(bytes));
}

RubyRef MarshalReader::ReadKept(std::span<const std::uint8_t> bytes) {
    const RubyValue* value = ReadDump(bytes);
    RubyRef kept;
    // The handle points at the value but shares ownership of the whole document. That raises the
    // use count ReadDump looks at, so the next read leaves this document alone.
    kept.value_ = std::shared_ptr<const RubyValue>(document_, value);
    return kept;
}

RubyRef MarshalReader::Keep(const RubyRef& value) const {
    // An empty handle is caught first, before it is followed. Shared instances such as nil, which
    // ReadTyped hands out from outside the document, have no document to keep alive.
    if (!value || !value->InDocument() || !document_->Holds(value.get())) {
        return value.Kept();
    }
    RubyRef kept;
    kept.value_ = std::shared_ptr<const RubyValue>(document_, value.get());
    return kept;
}

const RubyValue* MarshalReader::ReadDump(std::span<const std::uint8_t> bytes) {
    // The reader holds one reference itself, so a count above 1 means that a handle from ReadKept
    // or Keep is still around.
    if (document_.use_count() > 1) {
        // Someone keeps the latest document: it stays theirs.
        document_ = std::make_shared<RubyDocument>();
    } else {
        document_->Clear();
    }
    RubyDocument& document = *document_;
    // Values take about six times the bytes that stand for them.
    document.Memory().Reserve(std::max(bytes.size(), std::min(bytes.size() * 7, ValueArena::MostKept)));
    // Strings and symbol names refer to this copy, so the caller's buffer need not outlive the
    // call.
    auto* copy = static_cast<std::uint8_t*>(document.Memory().Allocate(bytes.size(), 1));
    // An empty span may have a null pointer, which memcpy must not be given even for a size of 0.
    if (!bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    values_in_ = &document;
    data_ = copy;
    size_ = bytes.size();
    position_ = 0;
    symbols_.clear();
    objects_.clear();
    values_ = 0;
    text_ = 0;
    // No symbol has this index, so the quick comparison in ReadWithIvars fails until E has been
    // met.
    encoding_flag_ = SIZE_MAX;
    // A read that threw skipped its Leave calls, so the depth cannot be taken over from it.
    depth_ = 0;
    try {
        std::uint8_t major = ReadByte();
        std::uint8_t minor = ReadByte();
        if (major != 4 || minor != 8) {
            Broken("It is not Marshal 4.8 data (version " + std::to_string(major) + "." +
                   std::to_string(minor) + ").");
        }
        const RubyValue* value = ReadValue();
        // A dump is exactly one value: 04 08 '0' '0' yields nil from the first '0' and is then
        // rejected for the 1 byte left.
        if (position_ < size_) {
            Broken("It has " + std::to_string(size_ - position_) + " bytes after its value.");
        }
        // The entries are raw pointers into the document. Clearing drops them but keeps the
        // vector's capacity for the next read.
        objects_.clear();
        return value;
    } catch (...) {
        objects_.clear();
        document.Clear();
        throw;
    }
}

// ---- primitives ----

void MarshalReader::EndsInside() {
    Broken("It ends inside a value.");
}

// ReadLong has dealt with 0 and the one-byte forms, so c is 1 to 4 or -4 to -1 here: its size is
// the number of bytes that follow, lowest first, and its sign is the sign of the number. 02 E8 03
// is 0x03E8, or 1000.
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
    // Starting from all ones fills the bytes that are not stored with the sign. FE 18 FC replaces
    // the low two bytes, giving 0xFF...FC18, or -1000.
    std::uint64_t n = ~std::uint64_t{0};
    for (int i = 0; i < count; ++i) {
        n &= ~(std::uint64_t{0xFF} << (8 * i));
        n |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    }
    return static_cast<std::int64_t>(n);
}

// ---- bookkeeping ----

void MarshalReader::NamesTooMany(std::int64_t n) const {
    // The position is the one just after the count. n can be negative, since ReadCount casts it to
    // unsigned and so finds it too large.
    Broken("It names " + std::to_string(n) + " entries at byte " + std::to_string(position_) +
           ", more than it holds.");
}

void MarshalReader::TooManyValues() {
    throw RubyValueException("The value holds more than " + std::to_string(MaxValues) + " values.");
}

void MarshalReader::TooMuchText() {
    throw RubyValueException("The value holds more than " + std::to_string(MaxTextBytes) + " bytes of text.");
}

void MarshalReader::TooDeep() {
    throw RubyValueException(RubyValueException::TooDeep());
}

// ---- values ----

const RubyValue* MarshalReader::ReadTyped(std::uint8_t type, std::size_t at) {
    switch (type) {
        case '0':
            // Values without storage of their own count too, because the limit is on what a walk
            // of the result visits. They are not registered: in Marshal nil, true, false and 'i'
            // Integers take no object index, and registering them would shift later links.
            CountValues(1);
            return RubyNil::Value().get();
        case 'T':
            CountValues(1);
            return RubyBool::True().get();
        case 'F':
            CountValues(1);
            return RubyBool::False().get();
        case 'i': {
            std::int64_t n = ReadLong();
            CountValues(1);
            if (const std::shared_ptr<const RubyInteger>* shared = RubyInteger::Shared(n)) {
                return shared->get();
            }
            return values_in_->Make<RubyInteger>(BigInteger(n));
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

std::string MarshalReader::SymbolText(std::size_t index) const {
    return Utf8::Decode(symbols_[index]);
}

// Reads on just far enough to name what is refused, so a name that is itself malformed is reported
// as broken data instead. Refuse does not return, which is why the cases that call it need no
// break.
void MarshalReader::ReadRefused(std::uint8_t type, std::size_t at) {
    switch (type) {
        case ':': {
            std::size_t symbol = ReadSymbolBody();
            Refuse("The Symbol :" + SymbolText(symbol));
        }
        case ';': {
            // The number is an index, not a count of bytes to come, so ReadCount(0) leaves out the
            // check against the remaining input; EarlierSymbol checks the range.
            std::size_t symbol = EarlierSymbol(ReadCount(0));
            Refuse("The Symbol :" + SymbolText(symbol));
        }
        case '/':
            Refuse("a Regexp");
        case '}':
            Refuse("a Hash with a default value");
        case 'f': {
            std::string text(ReadBytes());
            // The text of a Float comes straight from the input; replacing bytes above 127 keeps
            // the message ASCII.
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
            Refuse("an object extended with " + SymbolText(module));
        }
        case 'o':
        case 'C':
        case 'u':
        case 'S':
        case 'U': {
            std::size_t name = ReadSymbol();
            Refuse(SymbolText(name));
        }
        default:
            break;
    }
    Broken("It holds the unknown type '" + CharOf(type) + "' at byte " + std::to_string(at) + ".");
}

RubyString* MarshalReader::ReadString() {
    std::string_view bytes = ReadBytes();
    CountValues(1);
    // Both limits are checked before the String is made. Passing this one also means that the size
    // fits the 31-bit text field.
    CountText(bytes.size());
    RubyString* s = values_in_->Make<RubyString>(RubyString::ReaderKey(), bytes);
    Register(s, static_cast<std::uint32_t>(bytes.size()));
    return s;
}

const RubyValue* MarshalReader::ReadBignum() {
    bool negative = ReadByte() == '-';
    // The length counts 16-bit words, so a five-byte magnitude arrives as 3 words, or 6 bytes with
    // a zero at the end, which FromMagnitude allows.
    std::size_t words = ReadCount(2);
    const std::uint8_t* magnitude = Take(words * 2);
    CountValues(1);
    RubyInteger* n = values_in_->Make<RubyInteger>(BigInteger::FromMagnitude({magnitude, words * 2}, negative));
    // Its magnitude may hold heap memory even when the number fits 64 bits.
    values_in_->Finalize(n);
    // Unlike an 'i' Integer, a bignum takes an object index, however small its number is.
    Register(n);
    return n;
}

const RubyValue* MarshalReader::ReadArray() {
    // An item takes at least one byte, so a count larger than the remaining input is rejected
    // before anything is allocated.
    std::size_t count = ReadCount(1);
    CountValues(1);
    // The Array itself has just been counted, and the 1 taken off keeps it in its own weight:
    // [nil, nil] weighs 3.
    std::size_t before = values_ - 1;
    std::uint64_t text_before = text_;
    // The count is still a claim of the input, so the memory reserved for it is capped; past the
    // cap the list grows as items arrive.
    RubyArray* array =
        values_in_->Make<RubyArray>(std::min(count, MaxReservedEntries), &values_in_->Memory());
    // Kept as an index, not a reference, because registering the children can move objects_.
    std::size_t index = objects_.size();
    Register(array);
    // Until the items are read the weight is unknown, and a link to this Array from inside would
    // form a cycle. ReadLink refuses links to open entries.
    objects_[index].open = 1;
    for (std::size_t i = 0; i < count; ++i) {
        array->items_.push_back(RubyRef::Borrow(ReadValue()));
    }
    objects_[index].open = 0;
    objects_[index].weight = static_cast<std::uint32_t>(values_ - before);
    objects_[index].text = static_cast<std::uint32_t>(text_ - text_before);
    return array;
}

const RubyValue* MarshalReader::ReadHash() {
    // An entry takes at least two bytes, one for the key and one for the value.
    std::size_t count = ReadCount(2);
    CountValues(1);
    std::size_t before = values_ - 1;
    std::uint64_t text_before = text_;
    RubyHash* hash = values_in_->Make<RubyHash>(std::min(count, MaxReservedEntries), &values_in_->Memory());
    std::size_t index = objects_.size();
    Register(hash);
    objects_[index].open = 1;
    // One bit per key read so far, from a cheap digest that equal keys
    // share: a key whose bit is clear cannot equal an earlier one, so it is
    // appended without a search. Otherwise the setter finds the equal key.
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const RubyValue* key = ReadValue();
        std::uint64_t bit;
        if (key->Kind() == RubyKind::String) {
            std::string_view bytes = static_cast<const RubyString&>(*key).Bytes();
            // front() and back() need a byte to look at. For "ab" the digest is 2*7 + 97*3 + 98 =
            // 403, which picks bit 19. Different keys that share a bit cost a search, not
            // correctness.
            std::size_t digest = bytes.empty()
                                     ? 0
                                     : bytes.size() * 7 + static_cast<unsigned char>(bytes.front()) * 3 +
                                           static_cast<unsigned char>(bytes.back());
            bit = std::uint64_t{1} << (digest & 63);
        } else if (key->Kind() == RubyKind::Integer) {
            bit = std::uint64_t{1} << (static_cast<const RubyInteger&>(*key).Value().Hash() & 63);
        } else {
            // Refuse does not return, so bit is set wherever the code goes on.
            Refuse(key->KindName() + " as a Hash key");
        }
        const RubyValue* value = ReadValue();
        if ((seen & bit) == 0) {
            seen |= bit;
            hash->Append(RubyRef::Borrow(key), RubyRef::Borrow(value));
        } else {
            hash->Set(RubyRef::Borrow(key), RubyRef::Borrow(value));
        }
    }
    objects_[index].open = 0;
    // These totals cover what was read, so an entry whose key repeats an earlier one adds to them
    // as well.
    objects_[index].weight = static_cast<std::uint32_t>(values_ - before);
    objects_[index].text = static_cast<std::uint32_t>(text_ - text_before);
    return hash;
}

const RubyValue* MarshalReader::ReadLink() {
    std::size_t index = ReadCount(0);
    if (index >= objects_.size()) {
        Broken("It points to object " + std::to_string(index) + ", which it does not hold yet.");
    }
    const Registered& linked = objects_[index];
    if (linked.open) {
        Refuse(linked.value->KindName() + " that holds itself");
    }
    // A link adds as much as a second copy would. An Array of ten nils weighs 11, so ten links to
    // it add 110 values from about 20 bytes of input. The link takes no object index itself.
    CountValues(linked.weight);
    CountText(linked.text);
    return linked.value;
}

const RubyValue* MarshalReader::ReadWithIvars() {
    // The index the wrapped value gets if it is made here; compared further down to tell a new
    // String from one reached by a link.
    std::size_t slot = objects_.size();
    const RubyValue* inner;
    if (position_ < size_ && data_[position_] == '"') {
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
    // Stays so when no instance variable names an encoding.
    RubyEncoding encoding = RubyEncoding::Binary;
    const RubyValue* name = nullptr;  // the value of the instance variable "encoding"
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t symbol = ReadSymbol();
        // The index settles it for a symbol already recognised. The name is compared as well,
        // because a symbol spelled out again gets a new index.
        bool flag = symbol == encoding_flag_ || symbols_[symbol] == EncodingFlag;
        if (flag && position_ < size_ && (data_[position_] == 'T' || data_[position_] == 'F')) {
            // The usual E true or E false, read without making a value.
            encoding_flag_ = symbol;
            // The same steps ReadValue would take, so depth and value limits apply alike on both
            // paths.
            Enter();
            bool utf8 = data_[position_++] == 'T';
            CountValues(1);
            Leave();
            encoding = utf8 ? RubyEncoding::Utf8 : RubyEncoding::UsAscii;
            continue;
        }
        const RubyValue* value = ReadValue();
        if (flag) {
            encoding = value == RubyBool::True().get() ? RubyEncoding::Utf8 : RubyEncoding::UsAscii;
        } else if (symbols_[symbol] == EncodingNameIvar) {
            encoding = RubyEncoding::Other;
            name = value;
        } else {
            Refuse("a String with the instance variable " + SymbolText(symbol));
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
        // name is set together with Other, so it is not null here.
        case RubyEncoding::Other:
            Refuse("a String in " + (name->Kind() == RubyKind::String
                                         ? Utf8::Decode(static_cast<const RubyString&>(*name).Bytes())
                                         : std::string("?")));
        case RubyEncoding::Binary:
            break;
    }
    RubyString* marked;
    if (slot < objects_.size() && objects_[slot].value == inner) {
        // The String was made by this reader a moment ago: mark it where it
        // stands, so every link to it sees the mark.
        marked = const_cast<RubyString*>(&text);
    } else {
        // The String stands elsewhere, as when it was reached by a link. Marking it in place would
        // change it for those who already refer to it, so a separate String is marked.
        marked = values_in_->Make<RubyString>(RubyString::ReaderKey(), text.Bytes());
    }
    marked->encoding_ = encoding;
    // For UTF-8 and US-ASCII the checks above have proved this; the bytes of a binary String were
    // not examined.
    marked->well_formed_ = encoding != RubyEncoding::Binary;
    return marked;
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
            // Taken before the instance variables are read, since their names can add symbols of
            // their own.
            std::size_t symbol = ReadSymbol();
            std::size_t count = ReadCount(2);
            for (std::size_t i = 0; i < count; ++i) {
                ReadSymbol();
                // The value is dropped, but reading it moves past its bytes and registers its
                // objects, which keeps the indexes of later links right.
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
    // A name spelled out twice gets two entries on purpose: ';' indexes count the spelled-out
    // symbols in order, so merging equal names would shift them.
    symbols_.push_back(ReadBytes());
    return symbols_.size() - 1;
}

std::size_t MarshalReader::EarlierSymbol(std::size_t index) {
    if (index >= symbols_.size()) {
        Broken("It points to symbol " + std::to_string(index) + ", which it does not hold yet.");
    }
    return index;
}

}  // namespace qw
