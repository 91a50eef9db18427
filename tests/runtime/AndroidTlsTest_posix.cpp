/*
 * Checks how AndroidTls loads a library and points SSL_CERT_DIR at the first folder that holds
 * certificate files. The tests use temporary folders in place of the device's and a real shared
 * library found at run time. Since the variable belongs to the whole process, the fixture saves
 * it, clears it before each test and puts it back afterwards.
 */
#include "runtime/AndroidTls.h"

#include <dlfcn.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TempFolder.h"

namespace qw {
namespace {

using test::TempFolder;
using test::WriteFile;

// Keeps SSL_CERT_DIR as it was before the test.
class AndroidTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = std::getenv("SSL_CERT_DIR")) {
            saved_ = value;
        }
        // Each test starts with the variable unset, because Ready leaves a value that is already
        // there alone.
        unsetenv("SSL_CERT_DIR");
        Dl_info info{};
        // dladdr answers 0 on failure, and info then holds no usable path. Looking up a zlib
        // function gives the file the running program loaded it from.
        ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
        library_ = info.dli_fname;
        // These are only paths so far. Each test creates the folders it needs, so a missing folder
        // can be tested too.
        conscrypt_ = (folder_.Path() / "apex/cacerts").string();
        system_ = (folder_.Path() / "system/cacerts").string();
    }
    void TearDown() override {
        if (saved_) {
            setenv("SSL_CERT_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("SSL_CERT_DIR");
        }
    }

    TempFolder folder_;
    // Empty when the variable was not set, so that TearDown can remove it again instead of leaving
    // it as an empty string.
    std::optional<std::string> saved_;
    std::string library_;  // a real shared library: zlib's
    std::string conscrypt_;
    std::string system_;
};

// The first folder exists but holds only a subfolder, so the search moves on to the second.
TEST_F(AndroidTlsTest, AnEmptyFirstFolderIsSkippedForOneThatHoldsCertificates) {
    std::filesystem::create_directories(conscrypt_);
    std::filesystem::create_directories(conscrypt_ + "/sub");  // a folder is no certificate
    WriteFile(system_ + "/5ed36f99.0", "certificate");
    EXPECT_EQ(AndroidTls::Ready(library_, {conscrypt_, system_}),
              "loaded " + library_ + "; SSL_CERT_DIR is " + system_);
    EXPECT_EQ(AndroidTls::GetEnv("SSL_CERT_DIR"), system_);
}

TEST_F(AndroidTlsTest, TheFirstFolderHoldingFilesWins) {
    WriteFile(conscrypt_ + "/a.0", "certificate");
    WriteFile(system_ + "/b.0", "certificate");
    EXPECT_EQ(AndroidTls::Ready(library_, {conscrypt_, system_}),
              "loaded " + library_ + "; SSL_CERT_DIR is " + conscrypt_);
}

// A usable folder is on offer here, which shows that the existing value wins because it was set
// first.
TEST_F(AndroidTlsTest, AVariableAlreadySetStays) {
    WriteFile(system_ + "/b.0", "certificate");
    setenv("SSL_CERT_DIR", "/etc/ssl/certs", 1);
    EXPECT_EQ(AndroidTls::Ready(library_, {conscrypt_, system_}),
              "loaded " + library_ + "; SSL_CERT_DIR stays /etc/ssl/certs");
    EXPECT_EQ(AndroidTls::GetEnv("SSL_CERT_DIR"), "/etc/ssl/certs");
}

// One folder is empty and the other was never created. Both count as holding nothing, the message
// names them in the order given, and the variable stays unset.
TEST_F(AndroidTlsTest, NoFolderWithCertificatesIsReported) {
    std::filesystem::create_directories(conscrypt_);
    EXPECT_EQ(AndroidTls::Ready(library_, {conscrypt_, system_}), "loaded " + library_ + "; none of " +
                                                                      conscrypt_ + ", " + system_ +
                                                                      " holds certificates, so HTTPS fails");
    EXPECT_EQ(AndroidTls::GetEnv("SSL_CERT_DIR"), std::nullopt);
    // The device's own folders are named when none of them holds files.
    EXPECT_EQ(
        AndroidTls::CertificateFolders(),
        (std::vector<std::string>{"/apex/com.android.conscrypt/cacerts", "/system/etc/security/cacerts"}));
}

TEST_F(AndroidTlsTest, ALibraryThatCannotLoadFailsTheCall) {
    // With a certificate in place, the library is the only reason left for the call to fail.
    WriteFile(system_ + "/b.0", "certificate");
    const std::string missing = (folder_.Path() / "libmissing.so").string();
    EXPECT_THROW(AndroidTls::Ready(missing, {system_}), std::runtime_error);
    // An empty path would load the program itself and pass for success.
    EXPECT_THROW(AndroidTls::Ready("", {system_}), std::invalid_argument);
    // A failed load must not leave the variable set, even though a suitable folder was given.
    EXPECT_EQ(AndroidTls::GetEnv("SSL_CERT_DIR"), std::nullopt);
}

TEST_F(AndroidTlsTest, HoldsFilesAndEnvironment) {
    EXPECT_FALSE(AndroidTls::HoldsFiles(conscrypt_));  // missing
    WriteFile(system_ + "/b.0", "certificate");
    EXPECT_TRUE(AndroidTls::HoldsFiles(system_));
    EXPECT_FALSE(AndroidTls::HoldsFiles(system_ + "/b.0"));  // a file, not a folder
    EXPECT_EQ(AndroidTls::SetEnv("QW_TLS_TEST", "one", true), 0);
    // Without overwriting, the call still reports success but the old value "one" remains.
    EXPECT_EQ(AndroidTls::SetEnv("QW_TLS_TEST", "two", false), 0);
    EXPECT_EQ(AndroidTls::GetEnv("QW_TLS_TEST"), "one");
    // A variable name may not contain "=", so this is refused with a result other than zero.
    EXPECT_NE(AndroidTls::SetEnv("QW=BAD", "x", true), 0);
    // TearDown restores only SSL_CERT_DIR, so this variable has to be removed here.
    unsetenv("QW_TLS_TEST");
}

}  // namespace
}  // namespace qw
