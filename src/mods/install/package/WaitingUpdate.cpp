#include "mods/install/package/WaitingUpdate.h"

#include <limits>
#include <system_error>

#include "mods/local/PatchFolder.h"
#include "runtime/Files.h"
#include "runtime/Log.h"

namespace qw {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The lines of the list's bytes: a byte-order mark at the start is skipped, and CR LF, LF and a lone
// CR each end a line. A last line without its end counts; nothing after the last end adds no line.
std::vector<std::string_view> LinesOf(std::string_view text) {
    if (text.starts_with(ByteOrderMark)) {
        text.remove_prefix(ByteOrderMark.size());
    }
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::vector<std::string_view> FieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

bool IsDigits(std::string_view field) {
    if (field.empty()) {
        return false;
    }
    for (char c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The number of a run of decimal digits when it fits a signed 32-bit integer, else -1.
std::int64_t SmallNumber(std::string_view digits) {
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return -1;
        }
    }
    return value;
}

std::string Cleaned(std::string_view field) {
    std::string text(field);
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

std::string ReadIfThere(const std::string& path) {
    return Files::IsMissing(path) ? std::string() : Files::ReadAll(path);
}

// Writes the list whole to its ".tmp" file, flushed to the disk, and moves that over the list.
void Replace(const std::string& list, std::string_view bytes) {
    const std::string temporary = list + ".tmp";
    try {
        Files::WriteFlushed(temporary, bytes);
        Files::MoveOver(temporary, list);
    } catch (...) {
        Files::TryDelete(temporary);
        throw;
    }
}

}  // namespace

std::mutex& WaitingUpdate::Lock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}

std::string WaitingUpdate::FolderOf(std::string_view game_folder) {
    return Files::Join(Files::Join(PatchFolder::PathOf(game_folder), PatchFolder::FrameworkFolder), FolderName);
}

std::vector<std::string> WaitingUpdate::Stage(std::string_view game_folder, std::span<const StagedMod> mods) {
    const std::string game = Files::FullPath(game_folder);
    const std::string folder = FolderOf(game);
    Files::CreateFolders(folder);
    std::int64_t number = NextNumber(Files::Join(folder, ListName));
    std::vector<std::string> lines;
    for (const StagedMod& mod : mods) {
        lines.push_back(Line({ModLine, mod.name, mod.version}));
        for (const PackageFile& file : mod.files) {
            // Numbers past the signed 32-bit range are not read back, so a file under one would be
            // overwritten by the next Stage while its line still names it.
            if (number > std::numeric_limits<std::int32_t>::max()) {
                throw std::system_error(std::make_error_code(std::errc::value_too_large),
                                        Files::Join(folder, ListName) + " has no file number left");
            }
            const std::string name = std::to_string(number);
            Files::WriteFlushed(Files::Join(folder, name), file.bytes);
            lines.push_back(Line({FileLine, name, Relative(game, file.target)}));
            ++number;
        }
        for (const std::string& path : mod.removes) {
            lines.push_back(Line({RemoveLine, Relative(game, path)}));
        }
        Log::Write(mod.name + " " + mod.version + " waits for the next start: " + std::to_string(mod.files.size()) +
                   " files, " + std::to_string(mod.removes.size()) + " to remove");
    }
    return lines;
}

void WaitingUpdate::Commit(std::string_view game_folder, std::span<const std::string> lines) {
    if (lines.empty()) {
        return;
    }
    const std::string list = Files::Join(FolderOf(game_folder), ListName);
    std::string text = ReadIfThere(list);
    if (text.starts_with(ByteOrderMark)) {
        text.erase(0, ByteOrderMark.size());
    }
    // A list whose last line has no end (a hand edit, a loader) gets one, so the first new line
    // stays a line of its own.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
        text += '\n';
    }
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    Replace(list, text);
}

bool WaitingUpdate::Drop(std::string_view game_folder, std::string_view name) {
    const std::string folder = FolderOf(Files::FullPath(game_folder));
    const std::string list = Files::Join(folder, ListName);
    const std::lock_guard<std::mutex> hold(Lock());
    if (Files::IsMissing(list)) {
        return false;
    }
    const std::string text = Files::ReadAll(list);
    // The list holds the name as Line wrote it.
    const std::string key = Cleaned(name);
    bool in_block = false;
    bool found = false;
    std::vector<std::string_view> numbers;
    std::string kept;
    for (std::string_view line : LinesOf(text)) {
        const std::vector<std::string_view> fields = FieldsOf(line);
        if (fields.size() == 3 && fields[0] == ModLine) {
            in_block = fields[1] == key;
            found = found || in_block;
        }
        if (!in_block) {
            kept += line;
            kept += '\n';
        } else if (fields.size() == 3 && fields[0] == FileLine) {
            numbers.push_back(fields[1]);
        }
    }
    if (!found) {
        return false;
    }
    Replace(list, kept);
    for (std::string_view number : numbers) {
        // Only a number names a staged file; any other field is passed over, so none reaches outside.
        if (!IsDigits(number)) {
            continue;
        }
        const std::string path = Files::Join(folder, number);
        if (!Files::IsMissing(path)) {
            Files::Delete(path);
        }
    }
    Log::Write("dropped the update of " + std::string(name) + " that waited for the next start: " +
               std::to_string(numbers.size()) + " files");
    return true;
}

std::int64_t WaitingUpdate::NextNumber(const std::string& list) {
    if (Files::IsMissing(list)) {
        return 0;
    }
    const std::string text = Files::ReadAll(list);
    std::int64_t largest = -1;
    for (std::string_view line : LinesOf(text)) {
        const std::vector<std::string_view> fields = FieldsOf(line);
        if (fields.size() == 3 && fields[0] == FileLine && IsDigits(fields[1])) {
            largest = std::max(largest, SmallNumber(fields[1]));
        }
    }
    return largest + 1;
}

std::string WaitingUpdate::Relative(std::string_view game, std::string_view path) {
    const auto parts = [](std::string_view text) {
        std::vector<std::string_view> found;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || Files::IsSeparator(text[i])) {
                if (i > start) {
                    found.push_back(text.substr(start, i - start));
                }
                start = i + 1;
            }
        }
        return found;
    };
    const std::vector<std::string_view> base = parts(game);
    const std::vector<std::string_view> target = parts(path);
    std::size_t common = 0;
    while (common < base.size() && common < target.size() && SamePart(base[common], target[common])) {
        ++common;
    }
    std::string relative;
    if (common == 0 && !base.empty() && !target.empty() && base.front().back() == ':') {
        // Another drive: no way leads there from the game folder.
        relative = path;
    } else {
        for (std::size_t i = common; i < base.size(); ++i) {
            relative += relative.empty() ? ".." : "/..";
        }
        for (std::size_t i = common; i < target.size(); ++i) {
            if (!relative.empty()) {
                relative += '/';
            }
            relative += target[i];
        }
    }
    for (char& c : relative) {
        if (c == '\\') {
            c = '/';
        }
    }
    return relative.empty() ? std::string(".") : relative;
}

std::string WaitingUpdate::Line(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) {
            line += '\t';
        }
        line += Cleaned(field);
        first = false;
    }
    return line;
}

}  // namespace qw
