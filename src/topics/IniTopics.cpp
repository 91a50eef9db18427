/*
 * Checks the scripts' ini requests and carries them between Ruby values and IniFile. Each path is
 * kept in two forms: the one the scripts gave, for messages, and the one ModFolder resolves, for
 * file access. A write reads and checks the whole request before it touches the disk, so a refused
 * key leaves the file as it was.
 */
#include "topics/IniTopics.h"

#include <exception>
#include <string>

#include "bridge/BridgeRequestException.h"
#include "runtime/Files.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "runtime/ModFolder.h"

namespace qw {

namespace {

// The path as the scripts gave it; refuses an empty one, and one holding U+0000, which the file system
// would take for its end and so reach another file than the one named.
std::string PathOf(const RubyValue& value) {
    std::string path = value.AsText();
    if (path.empty()) {
        throw BridgeRequestException("The path is empty.");
    }
    if (path.find('\0') != std::string::npos) {
        throw BridgeRequestException("The path holds the character U+0000.");
    }
    return path;
}

// A key with = or a line break would be split differently when the file is read back.
void CheckKey(const std::string& key) {
    if (key.empty() || key.find_first_of("=\r\n") != std::string::npos) {
        throw BridgeRequestException("The key " + key + " is empty or holds = or a line break.");
    }
}

// Cuts at the last slash of either kind: "a/b.ini" gives "a", while "b.ini" gives an empty folder.
std::string FolderOf(const std::string& path) {
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

void IniTopics::Register(BridgeContext& context) {
    context.Register(ReadTopic, [](BridgeContext&, const RubyRef& request) { return Read(*request); });
    context.Register(WriteTopic, [](BridgeContext&, const RubyRef& request) { return Write(*request); });
}

RubyRef IniTopics::Read(const RubyValue& request) {
    const RubyArray& items = request.AsArray();
    if (items.Count() != 1) {
        throw BridgeRequestException("A read is [path].");
    }
    const std::string shown = PathOf(*items[0]);
    std::optional<IniLines> lines = IniFile::Load(ModFolder::GamePathOf(shown), shown, false);
    if (!lines) {
        return RubyNil::Value();
    }
    auto hash = RubyHash::Make(lines->Size());
    for (const auto& [key, value] : lines->Pairs()) {
        hash->Add(RubyString::Utf8(key), RubyString::Utf8(value));
    }
    return hash;
}

RubyRef IniTopics::Write(const RubyValue& request) {
    const RubyArray& items = request.AsArray();
    if (items.Count() != 2) {
        throw BridgeRequestException("A write is [path, {key => value}].");
    }
    const std::string shown = PathOf(*items[0]);
    const RubyHash& pairs = items[1]->AsHash();
    IniLines lines;
    // Pairs are set in the Hash's own order, and one bad key refuses the whole write.
    for (const auto& [key, value] : pairs) {
        std::string keyText = key->AsText();
        CheckKey(keyText);
        lines.Set(keyText, value->AsText());
    }

    const std::string path = ModFolder::GamePathOf(shown);
    // The loaded lines are not used or merged. The load only shows whether an existing file can be
    // read; if it cannot, the write stops here rather than replace contents nobody could see.
    if (!IniFile::Load(path, shown, true)) {
        Log::Write("did not write " + shown + ": it exists but could not be read, so it keeps what it holds");
        return RubyBool::False();
    }
    try {
        Files::CreateFolders(FolderOf(path));
    } catch (const std::exception&) {
        // The write below fails on the missing folder and logs why.
    }
    return RubyBool::Of(IniFile::Write(path, shown, lines));
}

}  // namespace qw
