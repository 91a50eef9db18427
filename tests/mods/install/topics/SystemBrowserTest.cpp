/*
 * Checks which addresses may be handed to the system's browser. Each row goes through Opens, and
 * the refused ones also through Open, which must throw.
 */
#include "mods/install/topics/SystemBrowser.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

struct AddressCase {
    const char* url;
    bool opens;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of AddressCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const AddressCase& row, std::ostream* out) {
    *out << row.url;
}

class BrowserAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(BrowserAddresses, OnlyWebAddressesAreStarted) {
    EXPECT_EQ(SystemBrowser::Opens(GetParam().url), GetParam().opens);
    // Accepted addresses are not passed to Open, because that would start a real browser on the
    // machine running the tests.
    if (!GetParam().opens) {
        EXPECT_THROW(SystemBrowser::Open(GetParam().url), SystemBrowser::OpenFailure);
    }
}

// The scheme may be in any case, and bytes beyond ASCII pass. Other schemes, file paths and
// relative addresses are refused, as are web addresses holding a space, tab, line break, quote,
// backslash or angle bracket.
INSTANTIATE_TEST_SUITE_P(
    Addresses, BrowserAddresses,
    testing::Values(AddressCase{"https://mods.example.com/mods/tidy-ui", true},
                    AddressCase{"http://example.com:8080/a?b=c&d=e#top", true},
                    AddressCase{"HTTPS://Example.com/%20x;y=(1)*!$'+,@~", true},
                    AddressCase{"https://example.com/caf\xC3\xA9", true},
                    AddressCase{"file:///etc/passwd", false},
                    AddressCase{"file://server/share/Game.exe", false},
                    AddressCase{"\\\\server\\share\\Game.exe", false},
                    AddressCase{"C:\\Windows\\System32\\calc.exe", false},
                    AddressCase{"calc.exe", false},
                    AddressCase{"/mods/tidy-ui", false},
                    AddressCase{"javascript:alert(1)", false},
                    AddressCase{"ftp://example.com/x", false},
                    AddressCase{"mailto:a@example.com", false},
                    AddressCase{"", false},
                    AddressCase{"https://example.com/\" --ignored-flag", false},
                    AddressCase{"https://example.com/a b", false},
                    AddressCase{"https://example.com/a\\b", false},
                    AddressCase{"https://example.com/a\nb", false},
                    AddressCase{"https://example.com/a\tb", false},
                    AddressCase{"https://example.com/<x>", false}));

}  // namespace
}  // namespace qw
