/*
 * Gathers typed text in two buffers, one fed by character messages and one by translated key
 * presses, and hands over only one of them. The first character message sets `translated` for
 * good; from then on the key buffer is neither filled nor read. Take empties both under the lock,
 * then puts the clipboard's text in place of paste characters and returns UTF-8. SetActive drops
 * the gathered text and the key count but leaves `translated` as it is.
 */
#include "host/windows/Keyboard.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "runtime/Clipboard.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

struct KeyboardState {
    std::mutex gate;  // guards everything below but `active`
    std::u16string from_messages;
    std::u16string from_keys;
    std::atomic<bool> active{false};
    std::atomic<bool> state_failed{false};
    bool translated = false;
    std::int32_t keys = 0;
};

KeyboardState& TheState() {
    // Never destroyed, so the window's thread can still use it while static objects are torn down
    // at exit.
    static KeyboardState& state = *new KeyboardState;
    return state;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsControl(char16_t unit) {
    return unit <= 0x1F || (unit >= 0x7F && unit <= 0x9F);
}

}  // namespace

bool Keyboard::Active() {
    return TheState().active.load(std::memory_order_acquire);
}

void Keyboard::SetActive(bool on) {
    KeyboardState& state = TheState();
    std::lock_guard<std::mutex> lock(state.gate);
    state.active.store(on, std::memory_order_release);
    state.from_messages.clear();
    state.from_keys.clear();
    state.keys = 0;
}

void Keyboard::TakeCharacter(char16_t character) {
    KeyboardState& state = TheState();
    std::lock_guard<std::mutex> lock(state.gate);
    if (!state.translated) {
        state.translated = true;
        Log::Write("keyboard: the game window gets typed characters");
    }
    state.from_messages.push_back(character);
}

void Keyboard::TakeKey(std::uint32_t virtualKey, std::uint32_t scanCode) {
    KeyboardState& state = TheState();
    std::lock_guard<std::mutex> lock(state.gate);
    // Counted even when the text comes from messages, so keys that type nothing are still
    // reported.
    ++state.keys;
    if (!state.translated) {
        state.from_keys += Characters(virtualKey, scanCode);
    }
}

TypedText Keyboard::Take() {
    KeyboardState& state = TheState();
    std::u16string text;
    std::int32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(state.gate);
        // The first key may reach from_keys before its character message arrives. When both wait
        // for the same take, using one buffer and clearing both keeps the letter from appearing
        // twice.
        std::u16string& source = state.translated ? state.from_messages : state.from_keys;
        text.swap(source);
        state.from_messages.clear();
        state.from_keys.clear();
        if (!text.empty() && IsHighSurrogate(text.back())) {
            // Put back only after the clearing above, which would otherwise wipe it.
            source.push_back(text.back());
            text.pop_back();
        }
        count = state.keys;
        state.keys = 0;
    }
    // The clipboard is opened outside the lock.
    if (text.find(Paste) != std::u16string::npos) {
        // Read once, so several paste characters in one take all become the same text.
        const std::u16string pasted = Pasted();
        std::u16string expanded;
        expanded.reserve(text.size() + pasted.size());
        for (char16_t unit : text) {
            if (unit == Paste) {
                expanded += pasted;
            } else {
                expanded.push_back(unit);
            }
        }
        text.swap(expanded);
    }
    return {TextHelpers::Utf16ToUtf8(text), count};
}

std::u16string Keyboard::Pasted() {
    std::u16string text = TextHelpers::Utf8ToUtf16(Clipboard::GetText().value_or(""));
    if (text.size() > PasteMost) {
        const std::size_t length = text.size();
        // Unit 65535 is the last one that fits; if it is a high surrogate, its partner would be
        // cut off, so 65535 units are kept instead of 65536.
        const std::size_t kept = IsHighSurrogate(text[PasteMost - 1]) ? PasteMost - 1 : PasteMost;
        text.resize(kept);
        Log::Write("keyboard: cut a paste of " + std::to_string(length) + " characters to " +
                   std::to_string(kept));
    }
    // Line breaks and tabs go too, so pasted lines run together. This follows the cut, so the
    // result may be shorter than the logged count.
    std::erase_if(text, IsControl);
    return text;
}

std::u16string Keyboard::Characters(std::uint32_t virtualKey, std::uint32_t scanCode) {
    BYTE keys[256];
    // This state and the layout below belong to the calling thread, so the call must come from the
    // thread that receives the key messages.
    if (!::GetKeyboardState(keys)) {
        const DWORD code = ::GetLastError();
        // The exchange lets only the first failure write to the log.
        if (!TheState().state_failed.exchange(true)) {
            Log::Write("keyboard: its state could not be read, Windows error " + std::to_string(code) +
                       ", so keys type nothing");
        }
        return {};
    }
    wchar_t buffer[8];
    const int n =
        ::ToUnicodeEx(virtualKey, scanCode, keys, buffer, 8, KeepKeyboardState, ::GetKeyboardLayout(0));
    // Zero means the key has no character, a negative result means a dead key; neither adds text.
    if (n <= 0) {
        return {};
    }
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n > 8 ? 8 : n));
}

}  // namespace qw
