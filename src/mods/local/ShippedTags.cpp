/*
 * Answers which tag a mod name has, from text built into the library. The first lookup loads the
 * table: the bytes are decoded to UTF-8 as their byte-order mark says, then split into lines.
 * Later lookups share that one table.
 */
#include "mods/local/ShippedTags.h"

#include "mods/local/ModTag.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

const ShippedTags::Map& ShippedTags::Tags() {
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    // The language runs this initialiser once, even when threads race to it.
    static const Map& tags = *new Map(Load());
    return tags;
}

std::optional<std::string> ShippedTags::Of(std::string_view name) {
    const Map& tags = Tags();
    auto found = tags.find(name);
    if (found == tags.end()) {
        return std::nullopt;
    }
    return found->second;
}

ShippedTags::Map ShippedTags::Parse(std::string_view text) {
    Map tags;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        size_t equals = line.find('=');
        // Only the first "=" splits the line, so a later one belongs to the tag text. A line with
        // no "=" or nothing before it is skipped.
        if (equals != std::string_view::npos && equals > 0) {
            if (auto tag = ModTag::Parse(line.substr(equals + 1))) {
                // When a name comes twice, the later tag wins.
                tags.insert_or_assign(std::string(TextHelpers::Trim(line.substr(0, equals))), *tag);
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return tags;
}

ShippedTags::Map ShippedTags::Load() {
    auto bytes = BuiltIn(Resource);
    if (!bytes) {
        Log::Write("the DLL holds no copy of the website's tags");
        return Parse("");
    }
    std::string text;
    if (bytes->size() >= 2 && (*bytes)[0] == '\xFF' && (*bytes)[1] == '\xFE') {
        text = IniFile::Utf16(bytes->substr(2), true);
    } else if (bytes->size() >= 2 && (*bytes)[0] == '\xFE' && (*bytes)[1] == '\xFF') {
        text = IniFile::Utf16(bytes->substr(2), false);
    } else {
        std::string_view utf8 = *bytes;
        if (utf8.substr(0, 3) == "\xEF\xBB\xBF") {
            utf8.remove_prefix(3);
        }
        text = TextHelpers::ToValidUtf8(utf8);
    }
    return Parse(text);
}

}  // namespace qw
