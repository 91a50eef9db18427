/*
 * Computes the SHA-256 digests of mod files and tests listed hashes against them. The file's name
 * decides whether a second digest is built beside the raw one. Hashes and OfFile both feed a
 * HashPair, whose Finish yields the FileHashes that Matches later takes, while Of filters a copy
 * of its own and returns one digest.
 */
#include "mods/local/ModHash.h"

#include <cstring>
#include <vector>

#include "mods/local/PatchFolder.h"
#include "runtime/Files.h"
#include "runtime/Sha256.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// Feeds one or both hashes as the bytes come, a piece at a time.
class HashPair {
public:
    explicit HashPair(bool script) : script_(script) {}

    void Add(std::string_view piece) {
        raw_.Add(piece);
        if (script_) {
            AddWithoutReturns(piece);
        }
    }

    FileHashes Finish() {
        FileHashes hashes;
        hashes.raw = raw_.HexDigest();
        // Other files get the raw digest in both fields, so Matches need not know the kind of
        // file.
        hashes.script = script_ ? unreturned_.HexDigest() : hashes.raw;
        return hashes;
    }

private:
    // Needs no state between pieces: each byte is judged alone, so a CR LF pair split across two
    // pieces gives the same digest.
    void AddWithoutReturns(std::string_view piece) {
        const char* at = piece.data();
        const char* end = at + piece.size();
        const char* first = static_cast<const char*>(std::memchr(at, ModHash::CarriageReturn, piece.size()));
        if (first == nullptr) {
            unreturned_.Add(piece);
            return;
        }
        // Dropping bytes never lengthens a piece, so its own size is room enough.
        kept_.resize(piece.size());
        char* out = kept_.data();
        while (at < end) {
            const char* stop = static_cast<const char*>(
                std::memchr(at, ModHash::CarriageReturn, static_cast<std::size_t>(end - at)));
            const char* run_end = stop == nullptr ? end : stop;
            // For "a\r\nb" the runs are "a" and "\nb", so three bytes are kept; adjacent returns
            // give empty runs.
            std::memcpy(out, at, static_cast<std::size_t>(run_end - at));
            out += run_end - at;
            at = stop == nullptr ? end : stop + 1;
        }
        unreturned_.Add(std::string_view(kept_.data(), static_cast<std::size_t>(out - kept_.data())));
    }

    bool script_;
    Sha256 raw_;
    Sha256 unreturned_;
    std::vector<char> kept_;
};

// A listed hash against one form, ignoring case; listed hashes mostly come in lower case already.
bool SameHash(std::string_view listed, const std::string& form) {
    return listed == form || TextHelpers::EqualsIgnoreCase(listed, form);
}

}  // namespace

std::string ModHash::Of(std::string_view name, std::string_view bytes) {
    if (!IsScript(name)) {
        return Sha256::HexOf(bytes);
    }
    std::string kept;
    kept.reserve(bytes.size());
    // Lone returns go too, not just those before a line feed: "a\rb" hashes as "ab".
    for (char c : bytes) {
        if (static_cast<std::uint8_t>(c) != CarriageReturn) {
            kept += c;
        }
    }
    return Sha256::HexOf(kept);
}

FileHashes ModHash::Hashes(std::string_view name, std::string_view bytes) {
    HashPair pair(IsScript(name));
    pair.Add(bytes);
    return pair.Finish();
}

FileHashes ModHash::OfFile(const std::string& path, std::string_view name) {
    HashPair pair(IsScript(name));
    // A failure thrown here skips Finish, so a partly read file yields no hashes.
    Files::ReadPieces(path, [&](std::string_view piece) { pair.Add(piece); });
    return pair.Finish();
}

bool ModHash::Matches(const FileHashes& hashes, std::string_view hash) {
    return SameHash(hash, hashes.raw) || SameHash(hash, hashes.script);
}

bool ModHash::IsScript(std::string_view name) {
    return PatchFolder::IsScript(name);
}

}  // namespace qw
