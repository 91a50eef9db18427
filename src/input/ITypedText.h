#pragma once

#include <cstdint>
#include <string>

namespace qw {

// A source of typed characters for the text editor.
class ITypedText {
public:
    // What was typed since the last take: the text (UTF-8) and the source's own count of the
    // typing behind it.
    struct Typed {
        std::string text;
        int32_t count = 0;
        bool operator==(const Typed&) const = default;
    };

    virtual ~ITypedText() = default;
    // Turns gathering on or off; either way what was gathered so far is dropped.
    virtual void SetActive(bool on) = 0;
    // What was gathered since the last take, after which the source holds nothing.
    virtual Typed Take() = 0;
};

}  // namespace qw
