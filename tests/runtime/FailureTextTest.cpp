/*
 * Checks that FailureText turns an exception into its bare type name and message, both from an
 * object and from inside a catch block.
 */
#include "runtime/FailureText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "runtime/Pattern.h"

namespace qw {
namespace {

TEST(FailureTextTest, NamesTheTypeWithoutNamespacesAndAddsTheMessage) {
    EXPECT_EQ(FailureText::Of(std::runtime_error("the disk is full")), "runtime_error: the disk is full");
    EXPECT_EQ(FailureText::Kind(PatternException("x")), "PatternException");
    EXPECT_EQ(FailureText::Kind(std::filesystem::filesystem_error("f", std::error_code())),
              "filesystem_error");
    try {
        throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
    } catch (...) {
        // Only the start is compared, because the system's own wording for the error code follows
        // it.
        EXPECT_EQ(FailureText::OfCurrent().rfind("system_error: pthread_create: ", 0), 0u);
    }
    try {
        // An int carries no message, so the fixed text is expected.
        throw 7;
    } catch (...) {
        EXPECT_EQ(FailureText::OfCurrent(), "unknown: a failure of an unknown kind");
    }
}

}  // namespace
}  // namespace qw
