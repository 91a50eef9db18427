#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qw {

// The read-only lists and maps the mod records hold. A record compares them by identity (the same list
// object), not element by element, so copying a record is cheap and two reads of the same data make
// unequal records. They are never null: an empty one is the shared empty instance.
template <class T>
using RecordList = std::shared_ptr<const std::vector<T>>;

// An optional record held by a shared pointer, so copying the record that holds it copies no fields;
// it can point into a record list it keeps alive. Unlike the lists it compares by value, as
// std::optional does; empty when none.
template <class T>
class SharedRecord {
public:
    SharedRecord() = default;
    SharedRecord(std::nullopt_t) {}
    SharedRecord(T value) : record_(std::make_shared<const T>(std::move(value))) {}
    SharedRecord(const std::optional<T>& value) {
        if (value) {
            record_ = std::make_shared<const T>(*value);
        }
    }
    explicit SharedRecord(std::shared_ptr<const T> record) : record_(std::move(record)) {}
    // The record at `item` of `list`, sharing the list.
    SharedRecord(const RecordList<T>& list, const T* item) : record_(list, item) {}

    bool has_value() const { return record_ != nullptr; }
    explicit operator bool() const { return record_ != nullptr; }
    const T& operator*() const { return *record_; }
    const T* operator->() const { return record_.get(); }
    const T& value() const {
        if (record_ == nullptr) {
            throw std::bad_optional_access();
        }
        return *record_;
    }
    void reset() { record_.reset(); }

    friend bool operator==(const SharedRecord& one, const SharedRecord& other) {
        return one.record_ == other.record_ ||
               (one.record_ != nullptr && other.record_ != nullptr && *one.record_ == *other.record_);
    }
    friend bool operator==(const SharedRecord& one, std::nullopt_t) { return one.record_ == nullptr; }

private:
    std::shared_ptr<const T> record_;
};

// Path to text; keys compare exactly, byte by byte.
using RecordMap = std::shared_ptr<const std::map<std::string, std::string>>;

template <class T>
const RecordList<T>& EmptyRecordList() {
    static const RecordList<T>& empty = *new RecordList<T>(std::make_shared<const std::vector<T>>());
    return empty;
}

inline const RecordMap& EmptyRecordMap() {
    static const RecordMap& empty =
        *new RecordMap(std::make_shared<const std::map<std::string, std::string>>());
    return empty;
}

// `items` as a read-only list; an empty one is the shared empty list.
template <class T>
RecordList<T> MakeRecordList(std::vector<T>&& items) {
    if (items.empty()) {
        return EmptyRecordList<T>();
    }
    return std::make_shared<const std::vector<T>>(std::move(items));
}

inline RecordMap MakeRecordMap(std::map<std::string, std::string>&& items) {
    if (items.empty()) {
        return EmptyRecordMap();
    }
    return std::make_shared<const std::map<std::string, std::string>>(std::move(items));
}

// Folds one more field's hash into a record's hash.
inline void HashField(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
void HashField(std::size_t& seed, const T& value) {
    HashField(seed, std::hash<T>{}(value));
}

template <class T>
void HashField(std::size_t& seed, const std::optional<T>& value) {
    HashField(seed, value ? std::hash<T>{}(*value) : std::size_t{0x6e6f6e65});
}

template <class T>
void HashField(std::size_t& seed, const SharedRecord<T>& value) {
    HashField(seed, value ? std::hash<T>{}(*value) : std::size_t{0x6e6f6e65});
}

// The text forms of the records: `Name { Field = value, ... }`, lists as `[a, b]`.
namespace record_text {

inline std::string Of(const std::string& text) {
    return text;
}
inline std::string Of(bool flag) {
    return flag ? "true" : "false";
}
inline std::string Of(int value) {
    return std::to_string(value);
}
inline std::string Of(long long value) {
    return std::to_string(value);
}
inline std::string Of(long value) {
    return std::to_string(value);
}
template <class T>
auto Of(const T& record) -> decltype(record.ToString()) {
    return record.ToString();
}
template <class T>
std::string Of(const std::optional<T>& value) {
    return value ? Of(*value) : std::string("none");
}
template <class T>
std::string Of(const SharedRecord<T>& value) {
    return value ? Of(*value) : std::string("none");
}
template <class T>
std::string Of(const RecordList<T>& list) {
    std::string text = "[";
    for (const T& item : *list) {
        if (text.size() > 1) {
            text += ", ";
        }
        text += Of(item);
    }
    return text + "]";
}
inline std::string Of(const RecordMap& map) {
    std::string text = "{";
    for (const auto& [key, value] : *map) {
        if (text.size() > 1) {
            text += ", ";
        }
        text += key + ": " + value;
    }
    return text + "}";
}

}  // namespace record_text

}  // namespace qw
