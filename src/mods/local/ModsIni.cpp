/*
 * Reads the mod list of a game folder into entries, each with an on/off switch and an optional
 * tag, and writes entries back only when the stored lines would differ. Reading goes from PathIn
 * through EntriesOf to Parse; writing goes through LinesOf, which uses KeyOf and Format. Entries
 * keeps the raw lines beside the parsed ones, and Holds and the Write that is given Entries
 * compare against those raw lines. Reader::Load and Write log exceptions from the file calls and
 * answer null or false.
 */
#include "mods/local/ModsIni.h"

#include <exception>

#include "mods/local/ModTag.h"
#include "runtime/FailureText.h"
#include "runtime/Files.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// The words of a value, split at blanks with empty words dropped; only the first two matter.
std::vector<std::string_view> FirstWords(std::string_view value) {
    // The words are views into `value` and must not outlive it. A run of blanks gives end == at
    // and adds nothing: " off  Title x" yields "off" and "Title", and the loop ends before "x".
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < value.size() && words.size() < 2) {
        size_t end = value.find(' ', at);
        if (end == std::string_view::npos) {
            end = value.size();
        }
        if (end > at) {
            words.push_back(value.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

// Setting bit 0x20 turns an ASCII capital into its small letter, so "OFF" and "Off" match as well.
bool IsOffWord(std::string_view word) {
    return word.size() == 3 && (word[0] | 0x20) == 'o' && (word[1] | 0x20) == 'f' && (word[2] | 0x20) == 'f';
}

// A name as the file can hold it: valid UTF-8 (one ill-formed name must not turn the whole file into
// Latin-1 on the next read) and on one line.
std::string KeyOf(std::string_view name) {
    std::string key = TextHelpers::ToValidUtf8(name);
    for (char& c : key) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return key;
}

std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

const ModsIniEntry* ModsIni::Entries::Find(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : &lines_[found->second].second;
}

// A repeated name keeps its first place in lines_ but takes the latest entry. For a new name, the
// size taken before the append is the position its line will get.
void ModsIni::Entries::Set(std::string_view name, const ModsIniEntry& entry) {
    auto found = index_.find(name);
    if (found != index_.end()) {
        lines_[found->second].second = entry;
        return;
    }
    index_.emplace(std::string(name), lines_.size());
    lines_.emplace_back(std::string(name), entry);
}

std::string ModsIni::PathIn(std::string_view game_folder) {
    std::string path(game_folder);
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) {
        path += '/';
    }
    path += FilePath;
    return path;
}

std::optional<ModsIni::Entries> ModsIni::Load(std::string_view game_folder) {
    auto lines = IniFile::Load(PathIn(game_folder), Shown, false);
    if (!lines) {
        return std::nullopt;
    }
    return EntriesOf(std::move(*lines));
}

ModsIni::Entries ModsIni::EntriesOf(IniLines lines) {
    Entries entries;
    for (const auto& [key, value] : lines.Pairs()) {
        entries.Set(key, Parse(value));
    }
    // Moved only after the loop, which still reads `lines`. The raw lines are kept because parsing
    // drops text: an unknown second word becomes no tag, so the formatted entry differs from what
    // was read.
    entries.read_ = std::move(lines);
    return entries;
}

std::shared_ptr<const ModsIni::Entries> ModsIni::Reader::Load(std::string_view game_folder) {
    std::string path = PathIn(game_folder);
    // Read as IniFile::Load reads: a missing file holds no lines.
    std::optional<std::string> bytes;
    try {
        if (!Files::IsMissing(path)) {
            bytes = Files::ReadAll(path);
        }
    } catch (const std::exception& failure) {
        Log::Write("could not read " + std::string(Shown) + ": " + FailureText::Of(failure));
        return nullptr;
    }
    // The bytes are read on each call but parsed again only when they or the path changed;
    // otherwise callers get the same object. A missing file (no bytes) differs from an empty one.
    if (entries_ == nullptr || path != path_ || bytes != bytes_) {
        entries_ = std::make_shared<const Entries>(EntriesOf(bytes ? IniFile::Parse(*bytes) : IniLines()));
        path_ = std::move(path);
        bytes_ = std::move(bytes);
    }
    return entries_;
}

IniLines ModsIni::LinesOf(std::span<const Line> entries) {
    IniLines lines;
    for (const auto& [name, entry] : entries) {
        lines.Set(KeyOf(name), Format(entry));
    }
    return lines;
}

bool ModsIni::Holds(std::span<const Line> entries, const Entries& read) {
    return read.read_.Pairs() == LinesOf(entries).Pairs();
}

ModsIniEntry ModsIni::Parse(std::string_view value) {
    std::vector<std::string_view> words = FirstWords(value);
    ModsIniEntry entry;
    // Anything but the off word means on, even an empty value. The tag comes only from the second
    // word, so "Title" alone gives on without a tag.
    entry.on = words.empty() || !IsOffWord(words[0]);
    if (words.size() >= 2) {
        entry.tag = ModTag::Parse(words[1]).value_or("");
    }
    return entry;
}

std::string ModsIni::Format(const ModsIniEntry& entry) {
    std::string value(entry.on ? On : Off);
    if (!entry.tag.empty()) {
        value += ' ';
        value += entry.tag;
    }
    return value;
}

bool ModsIni::Write(std::string_view game_folder, std::span<const Line> entries) {
    return Write(game_folder, entries, nullptr);
}

bool ModsIni::Write(std::string_view game_folder, std::span<const Line> entries, const Entries& read) {
    return Write(game_folder, entries, &read.read_);
}

bool ModsIni::Write(std::string_view game_folder, std::span<const Line> entries, const IniLines* read) {
    try {
        const IniLines lines = LinesOf(entries);
        std::string path = PathIn(game_folder);
        // Lines the caller has already read stand in for the disk, so the file is not loaded again
        // to compare.
        if (read != nullptr) {
            // A missing file read as no lines, which is what it holds.
            if (read->Pairs() == lines.Pairs()) {
                return true;
            }
        } else if (!Files::IsMissing(path)) {
            auto held = IniFile::Load(path, Shown, true);
            if (held && held->Pairs() == lines.Pairs()) {
                return true;
            }
        } else if (lines.Empty()) {
            // With no file and nothing to store, succeed without creating one.
            return true;
        }
        Files::CreateFolders(FolderOf(path));
        return IniFile::Write(path, Shown, lines);
    } catch (const std::exception& failure) {
        Log::Write(std::string("did not write Mods.ini: ") + failure.what());
        return false;
    }
}

}  // namespace qw
