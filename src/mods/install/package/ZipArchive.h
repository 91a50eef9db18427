#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace qw {

// A ZIP archive read from bytes in memory through libzip. Opening checks that the central directory
// and the local headers agree; entries are listed in archive order with their names as UTF-8 (a name
// without the UTF-8 flag is taken as UTF-8 when its bytes are, as Info-ZIP on Linux and macOS writes
// them, else as CP437) and the sizes the central directory declares. An entry is read
// whole, stored or deflated, its CRC-32 checked, and never past the caps: no entry larger than
// MaxEntryBytes and no more than MaxTotalBytes read from one archive, counted before inflating past
// them. Every refusal is an InvalidPackageException (damaged, unsupported or too large); a failure to
// allocate is std::bad_alloc. Used by one thread at a time (the install thread); the bytes it was
// opened on must outlive it.
class ZipArchive {
public:
    static constexpr std::uint64_t MaxEntryBytes = 64ull << 20;
    static constexpr std::uint64_t MaxTotalBytes = 256ull << 20;

    struct Entry {
        std::string name;        // UTF-8; a folder entry ends in '/'
        std::uint64_t size = 0;  // the uncompressed size the central directory declares
        bool operator==(const Entry&) const = default;
    };

    explicit ZipArchive(std::string_view bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::vector<Entry>& Entries() const { return entries_; }

    // The whole uncompressed content of the entry at `index` (below Entries().size()).
    std::string Read(std::size_t index);

private:
    zip* archive_ = nullptr;
    std::vector<Entry> entries_;
    std::uint64_t read_ = 0;  // bytes handed out so far, against MaxTotalBytes
};

}  // namespace qw
