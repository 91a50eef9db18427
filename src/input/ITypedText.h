#pragma once

#include "runtime/TypedText.h"

namespace qw {

// A source of typed characters for the text editor.
// Taken on the script thread.
class ITypedText {
public:
    using Typed = TypedText;

    virtual ~ITypedText() = default;
    // Turns gathering on or off; either way what was gathered so far is dropped.
    virtual void SetActive(bool on) = 0;
    // What was gathered since the last take, after which the source holds nothing.
    virtual Typed Take() = 0;
};

}  // namespace qw
