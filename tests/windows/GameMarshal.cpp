#include "GameMarshal.h"

#include <cstdint>
#include <stdexcept>

namespace driver {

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
        return n - (1LL << (8 * -c));
    }

    std::string Bytes() {
        long long n = Long();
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
                    if (name == "E")
                        v.encoding = iv.kind == Value::Kind::True ? "UTF-8" : "US-ASCII";
                    if (name == "encoding")
                        v.encoding = iv.bytes;
                }
                if (place < objects_.size())
                    objects_[place] = v;
                return v;
            }
            case '[': {
                v.kind = Value::Kind::Array;
                const size_t place = objects_.size();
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
