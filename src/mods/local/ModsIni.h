#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mods/local/ModsIniEntry.h"
#include "mods/local/PatchFolder.h"
#include "runtime/IniLines.h"

namespace qw {

// Patch/Quillwork/Mods.ini: for every mod folder or script in Patch, whether the game loads it and the
// tag group it was last planned in. Line order is load order. Used on the script thread only.
class ModsIni {
public:
    static constexpr std::string_view FilePath = "Patch/Quillwork/Mods.ini";
    static constexpr std::string_view Shown = "Mods.ini";
    static constexpr std::string_view On = "on";
    static constexpr std::string_view Off = "off";

    using Line = std::pair<std::string, ModsIniEntry>;

    // The entries of the file in file order, names compared ignoring case. Setting a name that is
    // there in any letter case replaces its entry and keeps its first place and spelling.
    class Entries {
    public:
        const ModsIniEntry* Find(std::string_view name) const;
        void Set(std::string_view name, const ModsIniEntry& entry);
        const std::vector<Line>& Lines() const { return lines_; }
        std::size_t Size() const { return lines_.size(); }
        bool Empty() const { return lines_.empty(); }

    private:
        friend class ModsIni;

        std::vector<Line> lines_;
        std::map<std::string, std::size_t, PatchFolder::NameLess> index_;
        // The file's lines as Load read them.
        IniLines read_;
    };

    // The entries of the game's Mods.ini; empty when the file is missing, none when it cannot be read.
    static std::optional<Entries> Load(std::string_view game_folder);

    // Loads of Mods.ini that read the file's bytes every time but parse them only when they differ
    // from the last load's: the same bytes give the same Entries object again. Script thread only.
    class Reader {
    public:
        // As Load: empty entries when the file is missing, null when it cannot be read (logged as Load
        // logs it).
        std::shared_ptr<const Entries> Load(std::string_view game_folder);

    private:
        std::string path_;
        // The bytes last parsed, none for a missing file.
        std::optional<std::string> bytes_;
        std::shared_ptr<const Entries> entries_;
    };

    // Whether the file as `read` found it holds exactly these lines, in this order: then Write leaves
    // it as it is.
    static bool Holds(std::span<const Line> entries, const Entries& read);

    // Makes the file hold exactly these lines, in this order; writes only when it holds other lines.
    // True when the file holds them afterwards.
    static bool Write(std::string_view game_folder, std::span<const Line> entries);
    // The same, for a file that `read` (what Load gave in the same call) tells the lines of, so it is
    // not read again.
    static bool Write(std::string_view game_folder, std::span<const Line> entries, const Entries& read);

    static ModsIniEntry Parse(std::string_view value);
    static std::string Format(const ModsIniEntry& entry);

    // The full path of the file under a game folder.
    static std::string PathIn(std::string_view game_folder);

private:
    // The entries of a file's lines.
    static Entries EntriesOf(IniLines lines);
    // The lines a file holding these entries has.
    static IniLines LinesOf(std::span<const Line> entries);
    // Write, comparing with `read` when given instead of reading the file.
    static bool Write(std::string_view game_folder, std::span<const Line> entries, const IniLines* read);
};

}  // namespace qw
