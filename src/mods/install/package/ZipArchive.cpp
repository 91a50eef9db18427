#include "mods/install/package/ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <new>

#include "mods/install/package/InvalidPackageException.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

using Reason = InvalidPackageException::Reason;

// Reads of an entry grow its buffer by at least this much when the entry declared less than it holds.
constexpr std::size_t GrowthStep = 64 * 1024;

std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

[[noreturn]] void Refuse(Reason reason, const std::string& what) {
    switch (reason) {
        case Reason::Unsupported:
            throw InvalidPackageException(
                reason, "The package uses a kind of compression or encryption that cannot be read: " + what + ".");
        case Reason::TooLarge:
            throw InvalidPackageException(reason, "The package unpacks to more than can be taken: " + what + ".");
        case Reason::Damaged:
        case Reason::Mismatch:
            break;
    }
    throw InvalidPackageException(Reason::Damaged, "The package is damaged: " + what + ".");
}

// Refuses for a libzip error code: what it cannot read is unsupported, a lack of memory is
// std::bad_alloc, and anything else comes from the bytes, so the package is damaged.
[[noreturn]] void RefuseFor(int code, const std::string& where) {
    std::string what = ErrorText(code);
    if (!where.empty()) {
        what += " in " + where;
    }
    switch (code) {
        case ZIP_ER_MEMORY:
            throw std::bad_alloc();
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_MULTIDISK:
            Refuse(Reason::Unsupported, what);
        default:
            Refuse(Reason::Damaged, what);
    }
}

zip_t* OpenOver(std::string_view bytes, int flags, int& code) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = nullptr;
    if (source != nullptr) {
        archive = zip_open_from_source(source, flags, &error);
        if (archive == nullptr) {
            zip_source_free(source);
        }
    }
    code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return archive;
}

class OpenFile {
public:
    explicit OpenFile(zip_file_t* file) : file_(file) {}
    ~OpenFile() {
        if (file_ != nullptr) {
            zip_fclose(file_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    zip_file_t* get() const { return file_; }

private:
    zip_file_t* file_;
};

}  // namespace

ZipArchive::ZipArchive(std::string_view bytes) {
    if (bytes.empty()) {
        // libzip takes no bytes for an empty archive; a package of no bytes is none.
        RefuseFor(ZIP_ER_NOZIP, "");
    }
    int code = ZIP_ER_OK;
    archive_ = OpenOver(bytes, ZIP_RDONLY | ZIP_CHECKCONS, code);
    if (archive_ == nullptr && code == ZIP_ER_EXISTS) {
        // The check refuses two entries of one name only after the headers have passed it, so the
        // archive is opened again without it: which names may repeat is the caller's to say.
        archive_ = OpenOver(bytes, ZIP_RDONLY, code);
    }
    if (archive_ == nullptr) {
        RefuseFor(code, "");
    }
    try {
        const zip_int64_t count = zip_get_num_entries(archive_, 0);
        entries_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            // The zip tool of Linux and macOS writes UTF-8 names without the UTF-8 flag.
            const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
            zip_stat_t stat;
            if (name == nullptr || zip_stat_index(archive_, index, 0, &stat) != 0) {
                RefuseFor(zip_error_code_zip(zip_get_error(archive_)), "entry " + std::to_string(i));
            }
            if (!TextHelpers::IsValidUtf8(name)) {
                Refuse(Reason::Damaged, "a name of entry " + std::to_string(i) + " is no UTF-8");
            }
            entries_.push_back({name, (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0});
        }
    } catch (...) {
        zip_discard(archive_);
        throw;
    }
}

ZipArchive::~ZipArchive() {
    zip_discard(archive_);
}

std::string ZipArchive::Read(std::size_t index) {
    const Entry& entry = entries_.at(index);
    zip_stat_t stat;
    if (zip_stat_index(archive_, index, 0, &stat) != 0) {
        RefuseFor(zip_error_code_zip(zip_get_error(archive_)), entry.name);
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || stat.encryption_method != ZIP_EM_NONE) {
        Refuse(Reason::Unsupported, entry.name + " is encrypted");
    }
    if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0 ||
        (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)) {
        Refuse(Reason::Unsupported, entry.name + " is packed by method " + std::to_string(stat.comp_method));
    }
    const std::uint64_t limit = std::min(MaxEntryBytes, MaxTotalBytes - read_);
    const auto too_large = [&](const std::string& what) {
        Refuse(Reason::TooLarge, limit == MaxEntryBytes
                                     ? entry.name + " " + what + " more than " + std::to_string(MaxEntryBytes) + " bytes"
                                     : entry.name + " " + what + " more than is left of the " +
                                           std::to_string(MaxTotalBytes) + " bytes all entries may take");
    };
    if (entry.size > limit) {
        too_large("declares");
    }

    OpenFile file(zip_fopen_index(archive_, index, 0));
    if (file.get() == nullptr) {
        RefuseFor(zip_error_code_zip(zip_get_error(archive_)), entry.name);
    }
    // Room for the declared size and one byte more, so the read that ends the entry (and checks its
    // CRC-32 and size) comes without growing; an entry that holds more than it declares grows the
    // buffer up to one byte past the limit, never further.
    std::string bytes(static_cast<std::size_t>(entry.size) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > limit) {
                too_large("unpacks to");
            }
            const std::uint64_t grown = std::max<std::uint64_t>(have * 2, have + GrowthStep);
            bytes.resize(static_cast<std::size_t>(std::min(grown, limit + 1)));
        }
        const zip_int64_t got = zip_fread(file.get(), bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            RefuseFor(zip_error_code_zip(zip_file_get_error(file.get())), entry.name);
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    // libzip checks the size a data descriptor gives, not always the central directory's.
    if (have != entry.size) {
        Refuse(Reason::Damaged, entry.name + " holds " + std::to_string(have) + " bytes, not the " +
                                    std::to_string(entry.size) + " it declares");
    }
    bytes.resize(have);
    read_ += have;
    return bytes;
}

}  // namespace qw
