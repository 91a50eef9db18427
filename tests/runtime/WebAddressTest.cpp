/*
 * Checks how addresses are parsed, resolved against a base and escaped. Parse yields nothing for
 * text that is no absolute address, and otherwise a value whose text is in canonical form. Resolve
 * takes such a value and a reference, as found in a redirect or link, and gives an address in the
 * same form. EscapeSegment works on plain text before it is put into a path.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/WebAddress.h"

namespace qw::test {
namespace {

// For a row without a canonical form the host, port and path are mere fillers and are not
// compared.
struct ParseCase {
    std::string text;
    // The canonical form, or none when the text is no absolute address.
    std::optional<std::string> canonical;
    std::string host;
    // When the text names no port this is the scheme's default, 443 for https and 80 for http.
    int port;
    // The path keeps its escapes and leaves out the query and the fragment.
    std::string path;
};

TEST(WebAddressParse, AbsoluteAddressesAreTakenApartAndWrittenCanonically) {
    // In the second row the scheme and host turn to lower case, the default port and the fragment
    // go, and "/a/./b/../c" shrinks to "/a/c". An escaped slash stays escaped, since decoding it
    // would add a path segment. Port 99999 is refused because ports end at 65535.
    const std::vector<ParseCase> cases = {
        {"https://mods.example/api/mods?schema=4", "https://mods.example/api/mods?schema=4", "mods.example",
         443, "/api/mods"},
        {"HTTPS://Mods.Example:443/a/./b/../c#part", "https://mods.example/a/c", "mods.example", 443, "/a/c"},
        {"https://mods.example:8443", "https://mods.example:8443/", "mods.example", 8443, "/"},
        {"http://mods.example/x", "http://mods.example/x", "mods.example", 80, "/x"},
        {"https://mods.example//api/mods", "https://mods.example//api/mods", "mods.example", 443,
         "//api/mods"},
        {"https://mods.example/api/mods/a%2Fb", "https://mods.example/api/mods/a%2Fb", "mods.example", 443,
         "/api/mods/a%2Fb"},
        {"https://127.0.0.1:9/p", "https://127.0.0.1:9/p", "127.0.0.1", 9, "/p"},
        // Both builds escape alike: blanks and bytes past ASCII, and every escape in upper case.
        {"https://mods.example/thumbs/Sounds \xC3\x89t\xC3\xA9.png",
         "https://mods.example/thumbs/Sounds%20%C3%89t%C3%A9.png", "mods.example", 443,
         "/thumbs/Sounds%20%C3%89t%C3%A9.png"},
        {"https://mods.example/caf%c3%a9/%7e?q=%2f", "https://mods.example/caf%C3%A9/%7E?q=%2F", "mods.example",
         443, "/caf%C3%A9/%7E"},
        {"/api/mods", std::nullopt, "", 0, ""},
        {"mods.example/api", std::nullopt, "", 0, ""},
        {"", std::nullopt, "", 0, ""},
        {"https://mods.example:99999/", std::nullopt, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = WebAddress::Parse(c.text);
        // ASSERT ends the test on a mismatch, so the canonical form is read below only when the
        // row has one.
        ASSERT_EQ(address.has_value(), c.canonical.has_value());
        if (address) {
            EXPECT_EQ(address->Text(), *c.canonical);
            EXPECT_EQ(address->Host(), c.host);
            EXPECT_EQ(address->Port(), c.port);
            EXPECT_EQ(address->Path(), c.path);
        }
    }
}

TEST(WebAddressResolve, ReferencesResolveAgainstTheCurrentAddress) {
    const auto base = WebAddress::Parse("https://mods.example:8443/files/v1/mod.zip?token=1");
    ASSERT_TRUE(base);
    // "p.zip" replaces the last segment, "mod.zip", and drops the base's query. "?token=2" keeps
    // the path and changes only the query, and an empty reference gives back the whole base.
    // "//cdn.example/p.zip" keeps just the scheme, so the base's port 8443 does not carry over.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/other/p.zip", "https://mods.example:8443/other/p.zip"},
        {"p.zip", "https://mods.example:8443/files/v1/p.zip"},
        {"../v2/p.zip?x=2", "https://mods.example:8443/files/v2/p.zip?x=2"},
        {"?token=2", "https://mods.example:8443/files/v1/mod.zip?token=2"},
        {"//cdn.example/p.zip", "https://cdn.example/p.zip"},
        {"http://mods.example/p.zip", "http://mods.example/p.zip"},
        {"https://Other.Example:443/p.zip", "https://other.example/p.zip"},
        {"", "https://mods.example:8443/files/v1/mod.zip?token=1"},
    };
    for (const auto& [reference, resolved] : cases) {
        const auto address = WebAddress::Resolve(*base, reference);
        ASSERT_TRUE(address) << reference;
        EXPECT_EQ(address->Text(), resolved) << reference;
    }
}

TEST(WebAddressEscape, OnlyUnreservedCharactersStay) {
    EXPECT_EQ(WebAddress::EscapeSegment("my mod"), "my%20mod");
    // The input is a single segment, so a slash in it is data and must not split the path.
    EXPECT_EQ(WebAddress::EscapeSegment("a/b"), "a%2Fb");
    EXPECT_EQ(WebAddress::EscapeSegment("Az09-._~"), "Az09-._~");
    // Each byte is escaped by itself, so the two-byte letter gives two escapes. The percent sign
    // is escaped as well, so text that is already escaped would be escaped twice: "%2F" would
    // become "%252F".
    EXPECT_EQ(WebAddress::EscapeSegment("\xC3\xA9?#%+"), "%C3%A9%3F%23%25%2B");
}

}  // namespace
}  // namespace qw::test
