#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "runtime/Log.h"
#include "runtime/ModFolder.h"
#include "support/TempFolder.h"

namespace qw::test {
namespace {

// The process's day log of this test program writes under a temporary game folder, never into the
// source tree; the time zone is pinned.
class RuntimeTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
#ifndef _WIN32
        setenv("TZ", "UTC", 1);
#else
        _putenv_s("TZ", "UTC");
#endif
        // A child run of this program names its own game folder.
        if (const char* child = std::getenv("QW_CHILD_GAME_ROOT")) {
            ModFolder::SetGameRoot(child);
        } else {
            folder_ = std::make_unique<TempFolder>();
            ModFolder::SetGameRoot(folder_->Text());
        }
    }

    void TearDown() override {
        // End any pending streak now, so the exit flush finds nothing to write into the removed folder.
        // A child run leaves its log to the exit flush.
        if (folder_) {
            Log::FlushAtClose();
            folder_.reset();
        }
    }

private:
    std::unique_ptr<TempFolder> folder_;
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new RuntimeTestEnvironment);

}  // namespace
}  // namespace qw::test
