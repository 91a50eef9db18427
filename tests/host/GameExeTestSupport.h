#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "host/GameExe.h"
#include "support/GameFolderFixture.h"

namespace qw::test {

// A test program built by fixtures/make_pe_fixtures.sh: "plain32.exe" (no large-address flag) or
// "large32.exe" (with it).
inline std::string PeFixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(QW_TEST_DATA_DIR) / "host" / "fixtures" / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where the fixture programs keep their PE signature (the value at 0x3C).
constexpr std::size_t kFixturePe = 128;
constexpr std::size_t kFixtureCharacteristics = kFixturePe + GameExe::CharacteristicsAt;

inline std::string With16(std::string bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
    return bytes;
}

inline std::string With32(std::string bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

inline std::uint16_t Read16At(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// A game folder holding Game.exe and a Game.ini that names the RGSS3 library, as a game ships them.
class GameExeFolder : public GameFolderFixture {
protected:
    static constexpr const char* kIni = "[Game]\r\nLibrary=System\\RGSS301.dll\r\nTitle=Test\r\n";

    void SetUp() override {
        GameFolderFixture::SetUp();
        exe_ = Path("Game.exe");
        backup_ = exe_ + ".before-4gb";
        fresh_ = exe_ + ".new";
    }

    void MakeGame(const std::string& program, const std::string& ini = kIni) {
        WriteBytes(exe_, program);
        WriteBytes(Path("Game.ini"), ini);
    }

    // Every file under the game's folder but the day logs, by path relative to it, with its bytes.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            const std::string relative = entry.path().lexically_relative(root_).generic_string();
            if (relative.rfind("Logs", 0) == 0) {
                continue;
            }
            files[relative] = entry.is_regular_file() ? ReadBytes(entry.path().string()) : "(folder)";
        }
        return files;
    }

    // The value of `key` in Patch/Quillwork/Install.ini, or "(none)".
    std::string InstallLine(const std::string& key) const {
        const std::map<std::string, std::string> files = Files();
        const auto found = files.find("Patch/Quillwork/Install.ini");
        if (found == files.end()) {
            return "(none)";
        }
        const std::string& text = found->second;
        const std::string prefix = key + "=";
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string line = text.substr(start, end - start);
            if (line.rfind(prefix, 0) == 0) {
                return line.substr(prefix.size());
            }
            start = end + 1;
        }
        return "(none)";
    }

    std::string exe_;
    std::string backup_;
    std::string fresh_;
};

}  // namespace qw::test
