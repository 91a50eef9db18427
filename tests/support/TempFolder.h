#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace qw::test {

// A path from UTF-8 text, on every platform.
inline std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A path's UTF-8 text, on every platform.
inline std::string Utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("qw-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Text() const { return Utf8Text(path_); }

private:
    std::filesystem::path path_;
};

// A fresh folder like TempFolder, with paths and files under it named by UTF-8 relative paths ('/'
// between parts); paths it answers are UTF-8 texts with the platform's separators.
class TempTree {
public:
    std::filesystem::path Fs(std::string_view relative) const {
        return relative.empty() ? folder_.Path() : folder_.Path() / Utf8Path(std::string(relative));
    }
    // The full path of a relative path under the tree.
    std::string Path(std::string_view relative = "") const { return Text(Fs(relative).make_preferred()); }

    void Folder(std::string_view relative) const { std::filesystem::create_directories(Fs(relative)); }
    void File(std::string_view relative, std::string_view bytes = "x") const {
        const auto path = Fs(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Read(std::string_view relative) const {
        std::ifstream in(Fs(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(std::string_view relative) const { return std::filesystem::exists(Fs(relative)); }

    static std::string Text(const std::filesystem::path& path) { return Utf8Text(path); }

private:
    TempFolder folder_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file at a UTF-8 path, as the library names its files.
inline std::string ReadFile(const std::string& utf8_path) {
    return ReadFile(Utf8Path(utf8_path));
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace qw::test
