#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// Where the install job stands: an immutable record, replaced whole on every change, so a reader
// always gets a whole one. Read from any thread.
struct InstallProgress {
    // The number of the job; 0 before the process's first install.
    std::int32_t round = 0;
    bool running = false;
    // Packages downloaded so far; Total while the files are written and after success.
    std::int32_t done = 0;
    // The number of mods of the job.
    std::int32_t total = 0;
    // The mod being downloaded, or after a failure the one it is charged to; none while the files are
    // written and after success.
    std::optional<std::string> mod;
    // After success, the Patch folder names of the installed mods in install order.
    RecordList<std::string> installed = EmptyRecordList<std::string>();
    // After a failure, the player's text.
    std::optional<std::string> error;

    // The record before the first install, one shared instance.
    static const std::shared_ptr<const InstallProgress>& None() {
        static const std::shared_ptr<const InstallProgress>& none =
            *new std::shared_ptr<const InstallProgress>(std::make_shared<const InstallProgress>());
        return none;
    }

    bool operator==(const InstallProgress&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "InstallProgress { Round = " + Of(round) + ", Running = " + Of(running) +
               ", Done = " + Of(done) + ", Total = " + Of(total) + ", Mod = " + Of(mod) +
               ", Installed = " + Of(installed) + ", Error = " + Of(error) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::InstallProgress> {
    std::size_t operator()(const qw::InstallProgress& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.round);
        qw::HashField(seed, record.running);
        qw::HashField(seed, record.done);
        qw::HashField(seed, record.total);
        qw::HashField(seed, record.mod);
        qw::HashField(seed, record.installed);
        qw::HashField(seed, record.error);
        return seed;
    }
};
