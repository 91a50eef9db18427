// Opens any bytes as a package and reads every entry, checking what the installer relies on: the
// only refusals are the package's own (or a lack of memory), names are UTF-8, and an entry read whole
// holds exactly the size the central directory declares, never more than the caps allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "mods/install/package/InvalidPackageException.h"
#include "mods/install/package/ZipArchive.h"
#include "runtime/TextHelpers.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        qw::ZipArchive archive(bytes);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < archive.Entries().size(); ++i) {
            const qw::ZipArchive::Entry& entry = archive.Entries()[i];
            Check(qw::TextHelpers::IsValidUtf8(entry.name));
            try {
                const std::string read = archive.Read(i);
                Check(read.size() == entry.size);
                Check(read.size() <= qw::ZipArchive::MaxEntryBytes);
                total += read.size();
                Check(total <= qw::ZipArchive::MaxTotalBytes);
            } catch (const qw::InvalidPackageException& e) {
                Check(e.Why() != qw::InvalidPackageException::Reason::Mismatch);
            }
        }
    } catch (const qw::InvalidPackageException& e) {
        Check(e.Why() != qw::InvalidPackageException::Reason::Mismatch);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
