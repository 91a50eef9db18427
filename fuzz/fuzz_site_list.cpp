// Reads any bytes as the website's mod list for both platforms, on a thread with the library's
// 512 KiB stack, and checks what the catalogue relies on: a list either reads or fails with the one
// player sentence; every mod read has versions, newest first; a version without a package has no
// files; the hashes are lower-case.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "mods/site/SiteFeed.h"
#include "runtime/ModFolder.h"
#include "runtime/Threads.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool Lower(const std::string& text) {
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z') {
            return false;
        }
    }
    return true;
}

void ReadFor(const std::string& bytes, const std::string& platform) {
    try {
        const qw::RecordList<qw::SiteMod> mods = qw::SiteFeed::ReadList(bytes, platform);
        Check(mods != nullptr);
        for (const qw::SiteMod& mod : *mods) {
            Check(!mod.versions->empty());
            for (std::size_t i = 1; i < mod.versions->size(); ++i) {
                Check(!(mod.versions->at(i - 1).uploaded_at < mod.versions->at(i).uploaded_at));
            }
            for (const qw::SiteVersion& version : *mod.versions) {
                Check(version.package || version.files->empty());
                Check(!version.package || Lower(version.package->sha256));
                for (const auto& [path, sha256] : *version.files) {
                    Check(Lower(sha256));
                }
                for (const qw::ModRequirement& requirement : *version.requirements) {
                    Check(!requirement.name.empty());
                }
            }
            Check(mod.meta.updated_at.has_value());
            Check(mod.meta.downloads >= 0 && mod.meta.upvotes >= 0);
        }
    } catch (const qw::SiteFeedException& failure) {
        Check(std::string(failure.what()) == qw::SiteFeed::Unreadable);
    }
}

struct Input {
    const std::string* bytes;
};

void* Run(void* argument) {
    const std::string& bytes = *static_cast<Input*>(argument)->bytes;
    ReadFor(bytes, "pc");
    ReadFor(bytes, "android");
    return nullptr;
}

}  // namespace

// The lines the reader logs (thumbnails left out, unreadable lists) go to a game folder of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string folder = "/tmp/qw-fuzz-site-list-" + std::to_string(::getpid());
    qw::ModFolder::SetGameRoot(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Input input{&bytes};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, qw::Threads::StackBytes);
    pthread_t thread;
    Check(pthread_create(&thread, &attributes, Run, &input) == 0);
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    return 0;
}
