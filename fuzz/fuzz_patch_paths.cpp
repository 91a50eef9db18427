// Reads any bytes as a path a package lists and checks what the installer relies on: the rules never
// fail, a path no mod is refused is refused to the library's own entry neither, and a path any mod may
// write names none of the protected files and keeps to names Windows does not alter. Each line is also
// a package file for the loader's rows and name, and a Mods.ini value read back after writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mods/local/ModTag.h"
#include "mods/local/ModsIni.h"
#include "mods/local/PatchFolder.h"
#include "mods/local/ReleaseVersion.h"
#include "runtime/TextHelpers.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::vector<std::string> PartsOf(std::string_view path) {
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (c == '/' || c == '\\') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view path(reinterpret_cast<const char*>(data), size);
    auto ordinary = qw::PatchFolder::RefusalOf(path, false);
    auto framework = qw::PatchFolder::RefusalOf(path, true);
    if (!ordinary) {
        Check(!framework);
        Check(!qw::PatchFolder::IsFrameworkFile(qw::TextHelpers::ToValidUtf8(path)) ||
              !qw::TextHelpers::IsValidUtf8(path));
        std::vector<std::string> parts = PartsOf(path);
        Check(!(parts.size() == 1 && qw::PatchFolder::Same(parts[0], qw::PatchFolder::Loader)));
        Check(!qw::PatchFolder::Same(parts[0], qw::PatchFolder::FrameworkFolder));
    }
    if (!framework) {
        for (const std::string& part : PartsOf(path)) {
            Check(!part.empty() && part != "." && part != "..");
            Check(part.back() != '.' && part.back() != ' ');
            Check(part.find(':') == std::string::npos);
        }
    }
    qw::PatchFolder::IsName(path);

    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\n', start);
        lines.emplace_back(path.substr(start, end == std::string_view::npos ? path.npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    qw::PatchFolder::RowsOf(lines);
    qw::PatchFolder::NameOf("key", std::span<const std::string>(lines));
    for (const std::string& line : lines) {
        qw::ModsIniEntry entry = qw::ModsIni::Parse(line);
        Check(entry.tag.empty() || qw::ModTag::Rank(entry.tag) >= 0);
        Check(qw::ModsIni::Parse(qw::ModsIni::Format(entry)) == entry);
        qw::ReleaseVersion::Parse(line);
    }
    return 0;
}
