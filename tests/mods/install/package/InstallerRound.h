/*
 * Builds matching test data from one list of path and byte pairs: the ZIP a download would deliver
 * and the catalogue record that lists a hash for each path. Since both come from the same list, a
 * package fits its record unless a test gives them different lists. After an install, the folder
 * is read back from disk into a map, so a test can compare the whole tree at once.
 */
#pragma once

#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mods/install/package/ModInstaller.h"
#include "mods/local/ModHash.h"
#include "mods/records/CatalogMod.h"
#include "support/TempFolder.h"

namespace qw::test {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive of the entries in order, deflated, made by libzip in memory.
inline std::string MakeZip(const Entries& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // A buffer source that starts empty; libzip grows it when the finished archive is written into
    // it.
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up its reference to the source. This extra one keeps the bytes
    // readable afterwards and is dropped by zip_source_free below.
    zip_source_keep(source);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument 0 leaves ownership with the caller: libzip only points at the
            // bytes and reads them in zip_close, so the entries must live until then.
            zip_file_add(archive, name.c_str(), zip_source_buffer(archive, bytes.data(), bytes.size(), 0),
                         ZIP_FL_ENC_UTF_8);
        }
    }
    zip_close(archive);
    std::string bytes;
    zip_stat_t stat;
    if (zip_source_stat(source, &stat) == 0 && zip_source_open(source) == 0) {
        bytes.resize(static_cast<std::size_t>(stat.size));
        zip_source_read(source, bytes.data(), bytes.size());
        zip_source_close(source);
    }
    zip_source_free(source);
    zip_error_fini(&error);
    return bytes;
}

// The hash the website lists for a file.
inline std::string HashOf(const std::string& path, const std::string& bytes) {
    return ModHash::Hashes(path, bytes).raw;
}

// A path that occurs twice keeps the hash of its last bytes.
inline RecordMap FilesOf(const Entries& files) {
    std::map<std::string, std::string> map;
    for (const auto& [path, bytes] : files) {
        map[path] = HashOf(path, bytes);
    }
    return MakeRecordMap(std::move(map));
}

inline CatalogMod MakeMod(const std::string& slug, const std::string& version, const Entries& files,
                          bool archive = true, std::vector<ModVersion> older = {}) {
    CatalogMod mod;
    mod.key = "site:" + slug;
    mod.name = slug;
    mod.version = version;
    mod.files = FilesOf(files);
    mod.versions = MakeRecordList(std::move(older));
    mod.archive = archive;
    return mod;
}

inline ModVersion Older(const std::string& version, const Entries& files) {
    ModVersion older;
    older.version = version;
    older.files = FilesOf(files);
    return older;
}

// What lies under a folder: each file's relative path ('/' between parts) to its bytes, each folder's
// to "<folder>". Numbered files in the waiting folder that Waiting.txt names on no line are left out:
// the loader never applies them.
inline std::map<std::string, std::string> TreeOf(const std::filesystem::path& folder) {
    std::map<std::string, std::string> tree;
    if (!std::filesystem::exists(folder)) {
        return tree;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Generic form gives '/' on Windows too; the char8_t text is then copied unit by unit, as
        // it does not convert to std::string.
        const std::u8string generic = std::filesystem::relative(entry.path(), folder).generic_u8string();
        const std::string relative(generic.begin(), generic.end());
        tree[relative] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
    }
    const std::string waiting = "Quillwork/Waiting/";
    const auto list = tree.find(waiting + "Waiting.txt");
    for (auto at = tree.begin(); at != tree.end();) {
        const std::string& path = at->first;
        const bool numbered = path.starts_with(waiting) && path.size() > waiting.size() &&
                              path.find_first_not_of("0123456789", waiting.size()) == std::string::npos;
        // The tabs on both sides make the number match whole: file 1 is not taken as named by a
        // line for file 12.
        const bool named = numbered && list != tree.end() &&
                           list->second.find("file\t" + path.substr(waiting.size()) + "\t") != std::string::npos;
        // Erasing from a map leaves other iterators valid, and Waiting.txt is not a numbered name,
        // so the list iterator survives the loop.
        at = numbered && !named ? tree.erase(at) : std::next(at);
    }
    return tree;
}

}  // namespace qw::test
