#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace qw::testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end of the
// test. Paths are UTF-8 texts with the platform's separators.
class TempTree {
public:
    TempTree() {
        static std::atomic<int> counter{0};
        auto base = std::filesystem::temp_directory_path() /
                    ("qw-mods-local-" + std::to_string(Pid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        root_ = base;
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    std::filesystem::path Fs(std::string_view relative) const {
        return relative.empty()
                   ? root_
                   : root_ / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
    }
    // The full path of a relative path ('/' between parts) under the tree.
    std::string Path(std::string_view relative = "") const { return Text(Fs(relative).make_preferred()); }

    void Folder(std::string_view relative) const { std::filesystem::create_directories(Fs(relative)); }
    void File(std::string_view relative, std::string_view bytes = "x") const {
        auto path = Fs(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Read(std::string_view relative) const {
        std::ifstream in(Fs(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(std::string_view relative) const { return std::filesystem::exists(Fs(relative)); }

    static std::string Text(const std::filesystem::path& path) {
        std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

private:
    static long Pid() {
#ifdef _WIN32
        return static_cast<long>(_getpid());
#else
        return static_cast<long>(getpid());
#endif
    }
    std::filesystem::path root_;
};

}  // namespace qw::testing_support
