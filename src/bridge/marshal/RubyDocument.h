#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "bridge/marshal/ValueArena.h"

namespace qw {

// The values one Marshal document was read into, in memory of its own. The
// handles between them and to them are plain pointers (RubyRef::Borrow), so
// reading, walking and dropping a document touches no reference count; the
// values go all together when the document is cleared or destroyed, and the
// memory is kept for the next document read into it. One thread at a time.
class RubyDocument {
public:
    RubyDocument() = default;
    ~RubyDocument() { Clear(); }
    RubyDocument(const RubyDocument&) = delete;
    RubyDocument& operator=(const RubyDocument&) = delete;

    // A new value in the document's memory. A value that holds memory of its
    // own (an Integer read from a bignum) is also given to Finalize.
    template <class T, class... Args>
    T* Make(Args&&... args) {
        T* value = new (memory_.Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
        value->in_document_ = true;
        return value;
    }
    // `value`, made by Make, is destroyed by Clear instead of merely forgotten.
    void Finalize(RubyValue* value) { finalize_.push_back(value); }

    // Drops every value; the memory stays for the next document.
    void Clear();

    // Whether `value` lives in this document.
    bool Holds(const RubyValue* value) const { return memory_.Holds(value); }
    ValueArena& Memory() { return memory_; }
    const ValueArena& Memory() const { return memory_; }

    // A plain handle to a value of this document.
    static RubyRef Borrow(const RubyValue* value) { return RubyRef::Borrow(value); }

private:
    ValueArena memory_;
    std::vector<RubyValue*> finalize_;
};

}  // namespace qw
