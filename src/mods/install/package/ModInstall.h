#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mods/install/package/InstallProgress.h"
#include "mods/install/package/ModInstaller.h"
#include "mods/records/BrowsedMod.h"

namespace qw {

// The install job: one install at a time, on the thread "mods install". It downloads the package of
// every mod of the job first, each verified against the website's list and spilled to the job's own
// folder (a new "hgqw-mods-..." folder under the system's temporary folder, deleted when the job ends),
// so no more than one package is held in memory; then it hands them, one at a time, to the package
// installer. Nothing is written into Patch when a download fails. Its progress is an immutable
// InstallProgress record, replaced whole under `gate_`.
//
// Threads: Start and Progress on the script thread (Progress from any thread); Run, Report and Finish
// on the job's thread.
class ModInstall {
public:
    static constexpr const char* ThreadName = "mods install";
    static constexpr std::string_view RunningText = "Another install is running.";
    static constexpr std::string_view NoModText = "No mod was named.";
    static constexpr std::string_view NotStartedText = "The install could not start.";
    static constexpr std::string_view WriteFailedText = "The files could not be written: ";
    static constexpr std::string_view WentWrongText = "Something went wrong: ";

    // The verified package bytes of a mod, or a failure whose message is the player's text.
    using Download = std::function<std::string(const BrowsedMod&)>;
    // Starts the work on a thread of its own; false when the thread could not start.
    using Starter = std::function<bool(std::function<void()> work)>;

    ModInstall(Download download, Starter start);
    ModInstall(const ModInstall&) = delete;
    ModInstall& operator=(const ModInstall&) = delete;

    // The process's job: the website's verified package downloads (ModUpdates::Download), each job on
    // a thread of its own named ThreadName.
    static ModInstall& Live();

    // The current record; the same object until the job changes it.
    std::shared_ptr<const InstallProgress> Progress() const;

    // Starts a job installing `mods` in order into the game folder's Patch; the mods whose folder
    // `running` names (ignoring case), and the library's own, are staged for the next start. Answers
    // none when the job started, else the player's text why not; the record is then the one before.
    // A failure of the start function passes to the caller, the record put back first.
    std::optional<std::string> Start(std::vector<BrowsedMod> mods, const std::string& game_folder,
                                     std::span<const std::string> running);

    // The job itself: the downloads, then the installer; every failure ends the job with the player's text.
    void Run(const std::vector<BrowsedMod>& mods, const std::string& game_folder,
             const ModInstaller::PathSet& waiting);
    // `done` packages downloaded, `mod` being the one downloaded now (none while the files are written).
    void Report(std::int32_t done, std::optional<std::string> mod);
    // The job ended: with the folders installed, or with the mod the failure is charged to and the
    // player's text.
    void Finish(RecordList<std::string> installed, std::optional<std::string> failed,
                std::optional<std::string> error);

    // The player's text for a failure of the job. The website's and the package checks' failures carry
    // it as their message; disk failures and refused access read WriteFailedText and their message;
    // anything else WentWrongText and the message of the innermost failure.
    static std::string ReasonFor(const std::exception_ptr& failure);
    // The message of the innermost of nested failures.
    static std::string InnermostMessage(const std::exception_ptr& failure);
    static std::string ByHandText(std::string_view name);

private:
    // Replaces the record with `next` applied to a copy of it.
    void Change(const std::function<void(InstallProgress&)>& next);

    const Download download_;
    const Starter start_;

    mutable std::mutex gate_;
    std::shared_ptr<const InstallProgress> progress_ = InstallProgress::None();
};

}  // namespace qw
