/*
 * Turns Marshal 4.8 bytes into a Value tree and back, and prints such a tree for test failures.
 * Decode runs a Reader, whose ReadValue takes a type byte and calls itself for nested values;
 * Encode runs a Writer, whose Write walks the tree the same way. Both number symbols and objects
 * from 0 in the order they stand in the bytes, because links carry those numbers, so what one side
 * counts the other must count too. The tables hold for one document, and both functions make a new
 * Reader or Writer for each call.
 */
#include "GameMarshal.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace driver {

// Steps through the flat list of keys and values two at a time; the first match wins. The pointer
// reaches into this Value's own items, so it is good only while they stay unchanged.
const Value* Value::Get(const std::string& key) const {
    if (kind != Kind::Hash)
        return nullptr;
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        if (items[i].IsText(key))
            return &items[i + 1];
    }
    return nullptr;
}

std::vector<std::string> Value::Keys() const {
    std::vector<std::string> keys;
    for (size_t i = 0; kind == Kind::Hash && i + 1 < items.size(); i += 2) {
        keys.push_back(items[i].kind == Kind::String ? items[i].bytes : "?");
    }
    return keys;
}

namespace {

class Reader {
public:
    explicit Reader(const std::string& data) : data_(data) {}

    Value ReadDocument() {
        if (Byte() != 4 || Byte() != 8)
            throw std::runtime_error("not Marshal 4.8");
        Value v = ReadValue();
        if (at_ != data_.size())
            throw std::runtime_error("bytes after the value");
        return v;
    }

private:
    uint8_t Byte() {
        if (at_ >= data_.size())
            throw std::runtime_error("Marshal data ends early");
        return static_cast<uint8_t>(data_[at_++]);
    }

    // Marshal's variable-length integer. The first byte, taken as signed, is 0 for zero, 1 to 4 or
    // -1 to -4 for the count of little-endian bytes that follow, and otherwise the number itself
    // moved 5 away from zero. So 06 is 1, FA (-6) is -1, and 02 2C 01 is 0x2C + 1 * 256 = 300.
    long long Long() {
        int8_t c = static_cast<int8_t>(Byte());
        if (c == 0)
            return 0;
        if (c >= 5)
            return c - 5;
        if (c <= -5)
            return c + 5;
        long long n = 0;
        if (c > 0) {
            for (int i = 0; i < c; ++i)
                n |= static_cast<long long>(Byte()) << (8 * i);
            return n;
        }
        for (int i = 0; i < -c; ++i)
            n |= static_cast<long long>(Byte()) << (8 * i);
        // The stored bytes lack the sign bits above them, so the next power of 256 is taken off:
        // FF 84 reads one byte, 0x84 = 132, and 132 - 256 = -124.
        return n - (1LL << (8 * -c));
    }

    std::string Bytes() {
        long long n = Long();
        // The negative test comes first, as the cast would turn -1 into a huge size. Comparing
        // with the bytes left cannot wrap, since at_ never passes the size.
        if (n < 0 || static_cast<size_t>(n) > data_.size() - at_)
            throw std::runtime_error("bad length");
        std::string s = data_.substr(at_, static_cast<size_t>(n));
        at_ += static_cast<size_t>(n);
        return s;
    }

    std::string Symbol() {
        uint8_t t = Byte();
        if (t == ':') {
            symbols_.push_back(Bytes());
            return symbols_.back();
        }
        if (t == ';') {
            long long i = Long();
            if (i < 0 || static_cast<size_t>(i) >= symbols_.size())
                throw std::runtime_error("bad symbol link");
            return symbols_[static_cast<size_t>(i)];
        }
        throw std::runtime_error("a symbol was expected");
    }

    // Strings, Arrays, Hashes and big integers take a number in objects_ for later '@' links; nil,
    // true, false, small integers and the links themselves take none. One entry too many or too
    // few shifts the links after it.
    Value ReadValue() {
        Value v;
        uint8_t t = Byte();
        switch (t) {
            case '0':
                return v;
            case 'T':
                v.kind = Value::Kind::True;
                return v;
            case 'F':
                v.kind = Value::Kind::False;
                return v;
            case 'i':
                v.kind = Value::Kind::Int;
                v.number = Long();
                return v;
            case 'l': {
                char sign = static_cast<char>(Byte());
                long long words = Long();
                // A word is 16 bits, so four of them fill n; a fifth would be shifted past its
                // width.
                if (words < 0 || words > 4)
                    throw std::runtime_error("Bignum too large for the driver");
                unsigned long long n = 0;
                for (long long i = 0; i < words * 2; ++i)
                    n |= static_cast<unsigned long long>(Byte()) << (8 * i);
                v.kind = Value::Kind::Int;
                v.number = sign == '-' ? -static_cast<long long>(n) : static_cast<long long>(n);
                objects_.push_back(v);
                return v;
            }
            case '"':
                v.kind = Value::Kind::String;
                v.bytes = Bytes();
                objects_.push_back(v);
                return v;
            case '@': {
                // A value written before: the bridge's writer links Hash keys of equal text.
                long long i = Long();
                if (i < 0 || static_cast<size_t>(i) >= objects_.size())
                    throw std::runtime_error("bad object link");
                return objects_[static_cast<size_t>(i)];
            }
            case 'I': {
                const size_t place = objects_.size();
                v = ReadValue();
                long long n = Long();
                for (long long i = 0; i < n; ++i) {
                    std::string name = Symbol();
                    Value iv = ReadValue();
                    // E set to true means UTF-8 and to false US-ASCII; other encodings come by
                    // name under "encoding". With neither, the string stays binary.
                    if (name == "E")
                        v.encoding = iv.kind == Value::Kind::True ? "UTF-8" : "US-ASCII";
                    if (name == "encoding")
                        v.encoding = iv.bytes;
                }
                // The inner ReadValue stored the string at this place before its encoding was
                // known. Without the replacement a linked Hash key would come back as binary, and
                // Value::Get would miss it.
                if (place < objects_.size())
                    objects_[place] = v;
                return v;
            }
            case '[': {
                v.kind = Value::Kind::Array;
                const size_t place = objects_.size();
                // Takes the Array's number before its elements take theirs: in ["a"] the Array is
                // 0 and the string 1. The place is kept as an index, not a reference, because
                // nested reads can grow objects_ and move its storage.
                objects_.emplace_back();
                long long n = Long();
                for (long long i = 0; i < n; ++i)
                    v.items.push_back(ReadValue());
                objects_[place] = v;
                return v;
            }
            case '{': {
                v.kind = Value::Kind::Hash;
                const size_t place = objects_.size();
                objects_.emplace_back();
                long long n = Long();
                for (long long i = 0; i < 2 * n; ++i)
                    v.items.push_back(ReadValue());
                objects_[place] = v;
                return v;
            }
            default:
                throw std::runtime_error("Marshal type byte " + std::to_string(t) +
                                         " is not one the bridge answers with");
        }
    }

    const std::string& data_;
    size_t at_ = 0;
    std::vector<std::string> symbols_;
    std::vector<Value> objects_;  // in the order written, for links
};

}  // namespace

// A Hash with the UTF-8 key ok and the value true prints as {"ok"(UTF-8) => true}. The encoding is
// shown so that strings differing in nothing else can be told apart.
std::string Describe(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Nil:
            return "nil";
        case Value::Kind::True:
            return "true";
        case Value::Kind::False:
            return "false";
        case Value::Kind::Int:
            return std::to_string(v.number);
        case Value::Kind::String:
            return "\"" + v.bytes + "\"(" + (v.encoding.empty() ? "binary" : v.encoding) + ")";
        case Value::Kind::Array: {
            std::string s = "[";
            for (size_t i = 0; i < v.items.size(); ++i)
                s += (i ? ", " : "") + Describe(v.items[i]);
            return s + "]";
        }
        case Value::Kind::Hash: {
            std::string s = "{";
            for (size_t i = 0; i + 1 < v.items.size(); i += 2) {
                s += (i ? ", " : "") + Describe(v.items[i]) + " => " + Describe(v.items[i + 1]);
            }
            return s + "}";
        }
    }
    return "?";
}

// How gtest shows a value in a failure.
void PrintTo(const Value& v, std::ostream* os) {
    *os << Describe(v);
}

Value Decode(const std::string& bytes) {
    return Reader(bytes).ReadDocument();
}

}  // namespace driver

namespace driver {

namespace {

class Writer {
public:
    std::string Document(const Value& v) {
        // Only out_ starts afresh here; the symbol, key and object counts would carry on, so a
        // Writer serves a single document.
        out_ = "\x04\x08";
        Write(v, false);
        return out_;
    }

private:
    // The inverse of Reader::Long. Numbers from -123 to 122 fit one byte, moved 5 away from zero
    // to leave 1 to 4 and -1 to -4 free as byte counts: 122 becomes 127 and -123 becomes -128.
    // Others follow as at most four low bytes, lowest first.
    void Long(long long n) {
        if (n == 0) {
            out_ += '\0';
        } else if (n > 0 && n < 123) {
            out_ += static_cast<char>(n + 5);
        } else if (n < 0 && n > -124) {
            out_ += static_cast<char>(n - 5);
        } else {
            std::string bytes;
            long long rest = n;
            for (int i = 0; i < 4; ++i) {
                bytes += static_cast<char>(rest & 0xff);
                rest >>= 8;
                // Stops once only the sign is left: 300 leaves 0 after 2C 01, and -124 leaves -1
                // after the single byte 84.
                if ((n >= 0 && rest == 0) || (n < 0 && rest == -1))
                    break;
            }
            out_ += static_cast<char>(n >= 0 ? bytes.size() : -static_cast<int>(bytes.size()));
            out_ += bytes;
        }
    }

    void Bytes(const std::string& bytes) {
        Long(static_cast<long long>(bytes.size()));
        out_ += bytes;
    }

    void Symbol(const std::string& name) {
        for (size_t i = 0; i < symbols_.size(); ++i) {
            if (symbols_[i] == name) {
                out_ += ';';
                Long(static_cast<long long>(i));
                return;
            }
        }
        symbols_.push_back(name);
        out_ += ':';
        Bytes(name);
    }

    // The key flag is true only for a Hash's keys, the one place where a repeated string becomes a
    // link.
    void Write(const Value& v, bool key) {
        switch (v.kind) {
            case Value::Kind::Nil:
                out_ += '0';
                return;
            case Value::Kind::True:
                out_ += 'T';
                return;
            case Value::Kind::False:
                out_ += 'F';
                return;
            case Value::Kind::Int:
                // The small form holds -2^30 to 2^30 - 1. Numbers outside it become big integers,
                // which count as objects just as they do in Reader.
                if (v.number >= -(1LL << 30) && v.number < (1LL << 30)) {
                    out_ += 'i';
                    Long(v.number);
                } else {
                    ++objects_;
                    // Negating after the cast gives the right magnitude even for the lowest long
                    // long, which has no positive counterpart.
                    unsigned long long n = v.number < 0 ? -static_cast<unsigned long long>(v.number)
                                                        : static_cast<unsigned long long>(v.number);
                    std::string bytes;
                    while (n != 0) {
                        bytes += static_cast<char>(n & 0xff);
                        n >>= 8;
                    }
                    // The length is told in 16-bit words, so 2^32, five bytes long, is padded to
                    // six and written as 3 words.
                    if (bytes.size() % 2 != 0)
                        bytes += '\0';
                    out_ += 'l';
                    out_ += v.number < 0 ? '-' : '+';
                    Long(static_cast<long long>(bytes.size() / 2));
                    out_ += bytes;
                }
                return;
            case Value::Kind::String: {
                // The zero byte parts the encoding from the text; the same bytes in two encodings
                // stay two different keys.
                const std::string identity = v.encoding + '\0' + v.bytes;
                if (key) {
                    for (const auto& [text, index] : keys_) {
                        if (text == identity) {
                            out_ += '@';
                            Long(index);
                            return;
                        }
                    }
                    // Must come before the count goes up: objects_ is now the number this string
                    // is about to take.
                    keys_.emplace_back(identity, objects_);
                }
                ++objects_;
                if (v.encoding.empty()) {
                    out_ += '"';
                    Bytes(v.bytes);
                    return;
                }
                out_ += 'I';
                out_ += '"';
                Bytes(v.bytes);
                Long(1);
                if (v.encoding == "UTF-8" || v.encoding == "US-ASCII") {
                    Symbol("E");
                    out_ += v.encoding == "UTF-8" ? 'T' : 'F';
                } else {
                    Symbol("encoding");
                    // The encoding's name is a String object of its own; left uncounted, later
                    // links would point one object too low.
                    ++objects_;
                    out_ += '"';
                    Bytes(v.encoding);
                }
                return;
            }
            case Value::Kind::Array:
                ++objects_;
                out_ += '[';
                Long(static_cast<long long>(v.items.size()));
                for (const Value& item : v.items)
                    Write(item, false);
                return;
            case Value::Kind::Hash:
                ++objects_;
                out_ += '{';
                Long(static_cast<long long>(v.items.size() / 2));
                for (size_t i = 0; i + 1 < v.items.size(); i += 2) {
                    Write(v.items[i], true);
                    Write(v.items[i + 1], false);
                }
                return;
        }
    }

    std::string out_;
    std::vector<std::string> symbols_;
    std::vector<std::pair<std::string, long long>> keys_;
    long long objects_ = 0;
};

}  // namespace

std::string Encode(const Value& v) {
    return Writer().Document(v);
}

}  // namespace driver
