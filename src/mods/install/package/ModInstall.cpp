/*
 * Runs one install job at a time: Start validates the chosen mods and claims the job, and Run
 * downloads the packages into a temporary folder, hands them to ModInstaller and deletes the
 * folder. Progress is the one state both sides share, kept behind gate_ and replaced whole, so
 * callers poll Progress while the worker moves it on through Report and Finish. Installing begins
 * after the last download, so a failed download ends the job before ModInstaller::Install is
 * called. Failures inside the job are turned into a text for the player and a more detailed log
 * line.
 */
#include "mods/install/package/ModInstall.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "mods/install/package/InvalidPackageException.h"
#include "mods/install/topics/ModUpdates.h"
#include "mods/local/PatchFolder.h"
#include "mods/site/SiteDownloadException.h"
#include "mods/site/SiteFeedException.h"
#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/Threads.h"

namespace qw {

namespace {

constexpr std::string_view UnknownKind = "a failure of an unknown kind";

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text += ", ";
        }
        text += part;
    }
    return text;
}

// Follows nested exceptions down to the deepest one, whose message names the root cause.
// rethrow_if_nested returns quietly when nothing is nested, which ends the recursion at the final
// return.
std::string InnermostOf(const std::exception& failure) {
    try {
        std::rethrow_if_nested(failure);
    } catch (const std::exception& inner) {
        return InnermostOf(inner);
    } catch (...) {
        return std::string(UnknownKind);
    }
    return failure.what();
}

}  // namespace

ModInstall::ModInstall(Download download, Starter start)
    : download_(std::move(download)), start_(std::move(start)) {}

// The instance is allocated and never deleted, so a worker still running while the process shuts
// down doesn't touch a destroyed object.
ModInstall& ModInstall::Live() {
    static ModInstall& live = *new ModInstall([](const BrowsedMod& mod) { return ModUpdates::Download(mod); },
                                              [](std::function<void()> work) {
                                                  return Threads::TryStart(ThreadName, std::move(work));
                                              });
    return live;
}

// The lock covers just the pointer copy; the record behind it is immutable and can be read without
// the gate.
std::shared_ptr<const InstallProgress> ModInstall::Progress() const {
    std::lock_guard lock(gate_);
    return progress_;
}

// Returns nothing once the work has been handed over, else the text saying why not. The running
// check and the claim share one lock, so two simultaneous calls cannot both start a job.
std::optional<std::string> ModInstall::Start(std::vector<BrowsedMod> mods, const std::string& game_folder,
                                             std::span<const std::string> running) {
    std::shared_ptr<const InstallProgress> old;
    {
        std::lock_guard lock(gate_);
        if (progress_->running) {
            return std::string(RunningText);
        }
        if (mods.empty()) {
            return std::string(NoModText);
        }
        const auto by_hand =
            std::find_if(mods.begin(), mods.end(), [](const BrowsedMod& mod) { return mod.ByHand(); });
        if (by_hand != mods.end()) {
            return ByHandText(by_hand->name);
        }
        // Kept so a job that never starts can be undone completely, its number included: round 3
        // becomes 4 here and goes back to 3.
        old = progress_;
        InstallProgress next;
        next.round = old->round + 1;
        next.running = true;
        next.total = static_cast<std::int32_t>(mods.size());
        next.mod = mods.front().name;
        progress_ = std::make_shared<const InstallProgress>(std::move(next));
    }

    try {
        const ModInstaller::PathSet loaded(running.begin(), running.end());
        ModInstaller::PathSet waiting;
        std::vector<std::string> shown;
        std::vector<std::string> staged;
        for (const BrowsedMod& mod : mods) {
            shown.push_back(mod.id + " " + mod.install.version + " as Patch/" + mod.folder);
            // A match on any known version counts, since the loaded one may differ from the
            // version being installed.
            const bool in_use =
                std::any_of(mod.known->begin(), mod.known->end(),
                            [&](const ModVersion& version) { return loaded.contains(version.name); });
            // The insert comes last in the condition, so it runs just for folders that must wait,
            // and a folder already in the set isn't logged twice.
            if ((ModUpdates::IsFramework(mod) || in_use) && waiting.insert(mod.folder).second) {
                staged.push_back(mod.folder);
            }
        }
        Log::Write("installing " + Joined(shown) +
                   (staged.empty() ? std::string() : "; " + Joined(staged) + " wait for the next start"));

        // The work owns its mods and folder texts because it may outlive this call; `this` is
        // captured bare, so the object must outlive the job. The gate is not held here, since the
        // work takes it itself to report.
        std::function<void()> work = [this, mods = std::move(mods), game_folder,
                                      waiting = std::move(waiting)] { Run(mods, game_folder, waiting); };
        if (start_(std::move(work))) {
            return std::nullopt;
        }
    } catch (...) {
        // Without this restore the record would stay at running, and each later Start would be
        // refused.
        std::lock_guard lock(gate_);
        progress_ = std::move(old);
        throw;
    }
    std::lock_guard lock(gate_);
    progress_ = std::move(old);
    return std::string(NotStartedText);
}

void ModInstall::Run(const std::vector<BrowsedMod>& mods, const std::string& game_folder,
                     const ModInstaller::PathSet& waiting) {
    if (mods.empty()) {
        Finish(EmptyRecordList<std::string>(), std::nullopt, std::nullopt);
        return;
    }
    // Moves along with the downloads and then stays on the last mod, so a disk error while
    // installing three mods is charged to the third.
    const BrowsedMod* current = &mods.front();
    // The mod whose package the installer is checking; a failed check is charged to it.
    const BrowsedMod* checking = nullptr;
    std::string spill;
    std::optional<std::string> failed;
    std::optional<std::string> reason;
    RecordList<std::string> installed = EmptyRecordList<std::string>();
    try {
        // Inside the try, so a failure here is reported like any other; spill then stays empty and
        // the cleanup is skipped.
        spill = ModInstaller::NewRoundFolder(PatchFolder::PathOf(Files::FullPath(game_folder)));
        for (std::size_t i = 0; i < mods.size(); ++i) {
            current = &mods[i];
            Report(static_cast<std::int32_t>(i), current->name);
            const std::string bytes = download_(*current);
            // Spilling each package to a file named by its index means one download at a time is
            // held in memory here.
            Files::Rewrite(Files::Join(spill, std::to_string(i)), bytes);
            Log::Write("downloaded " + current->id + " " + current->install.version + ": " +
                       std::to_string(bytes.size()) + " bytes");
        }
        Report(static_cast<std::int32_t>(mods.size()), std::nullopt);

        std::vector<ModInstaller::RoundMod> round;
        round.reserve(mods.size());
        for (const BrowsedMod& mod : mods) {
            round.push_back({mod.install, mod.folder});
        }
        // Maps the installer's entry back to its position, which is the same in round, mods and
        // the spill file names. Noting the mod before reading lets a refused package be charged to
        // it.
        const auto package = [&](const CatalogMod& entry) {
            const auto at = std::find_if(round.begin(), round.end(),
                                         [&](const ModInstaller::RoundMod& one) { return one.mod == entry; });
            const std::size_t index = static_cast<std::size_t>(at - round.begin());
            checking = index < mods.size() ? &mods[index] : nullptr;
            return Files::ReadAll(Files::Join(spill, std::to_string(index)));
        };
        const std::vector<std::string> written = ModInstaller::Install(round, package, game_folder, waiting);

        std::vector<std::string> names;
        std::vector<std::string> folders;
        for (const BrowsedMod& mod : mods) {
            names.push_back(mod.name + " " + mod.install.version);
            folders.push_back(mod.folder);
        }
        Log::Write("installed " + Joined(names) + ": " + std::to_string(written.size()) + " files");
        installed = MakeRecordList(std::move(folders));
    } catch (...) {
        // Held as a pointer so the same failure can be rethrown several times: for its type here,
        // then for the player's text and the log.
        const std::exception_ptr failure = std::current_exception();
        bool package_failed = false;
        try {
            std::rethrow_exception(failure);
        } catch (const InvalidPackageException&) {
            package_failed = true;
        } catch (...) {
        }
        const BrowsedMod& charged = package_failed && checking != nullptr ? *checking : *current;
        reason = ReasonFor(failure);
        failed = charged.name;
        Log::Write("the install of " + charged.name + " failed: " + InnermostMessage(failure) +
                   "; the player reads: " + *reason);
    }
    // Done before Finish, while running still blocks a new job, and after success and failure
    // alike.
    if (!spill.empty()) {
        ModInstaller::DeleteTree(spill);
    }
    Finish(std::move(installed), std::move(failed), std::move(reason));
}

void ModInstall::Report(std::int32_t done, std::optional<std::string> mod) {
    Change([&](InstallProgress& next) {
        next.done = done;
        next.mod = std::move(mod);
    });
}

// A failure leaves done at its last reported value: if the third of five downloads fails, it stays
// 2.
void ModInstall::Finish(RecordList<std::string> installed, std::optional<std::string> failed,
                        std::optional<std::string> error) {
    Change([&](InstallProgress& next) {
        next.running = false;
        if (!error) {
            next.done = next.total;
        }
        next.mod = std::move(failed);
        next.installed = std::move(installed);
        next.error = std::move(error);
    });
}

// Edits a copy and swaps it in, so readers holding the old record see no change. The callback runs
// under the gate and must not call Progress or Change.
void ModInstall::Change(const std::function<void(InstallProgress&)>& next) {
    std::lock_guard lock(gate_);
    InstallProgress copy = *progress_;
    next(copy);
    progress_ = std::make_shared<const InstallProgress>(std::move(copy));
}

// The first three types carry sentences fit for the player and pass through unchanged; the others
// get a lead-in before the technical message.
std::string ModInstall::ReasonFor(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const InvalidPackageException& player) {
        return player.what();
    } catch (const SiteDownloadException& player) {
        return player.what();
    } catch (const SiteFeedException& player) {
        return player.what();
    } catch (const std::system_error& disk) {
        return std::string(WriteFailedText) + disk.what();
    } catch (...) {
        return std::string(WentWrongText) + InnermostMessage(failure);
    }
}

std::string ModInstall::InnermostMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& outer) {
        return InnermostOf(outer);
    } catch (...) {
        return std::string(UnknownKind);
    }
}

std::string ModInstall::ByHandText(std::string_view name) {
    return std::string(name) + " is installed by hand from its page on the website.";
}

}  // namespace qw
