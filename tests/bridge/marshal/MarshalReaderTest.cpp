/*
 * Feeds Marshal 4.8 documents to RubyMarshal::Read and MarshalReader and checks the values,
 * refusals and lifetimes that come out. Documents come from fixture files, from bytes spelled out
 * here or from RubyMarshal::Write. Many checks go through ReadFailure, which turns a read into one
 * string, either the failure text or the Shape of the value. The limits on nesting, on the number
 * of values and on text are tested on both sides. The later tests cover values that are borrowed
 * from a document and those kept beyond it.
 */
#include "bridge/marshal/MarshalReader.h"

#include <gtest/gtest.h>

#include <thread>

#include "bridge/marshal/MarshalTestSupport.h"
#include "bridge/marshal/RubyMarshal.h"

namespace qw {
namespace {

using test::Hex;
using test::Shape;

// Gives one string for both outcomes, so a document that reads when it should fail shows its value
// in the mismatch. Exceptions of other types are not caught and fail the test.
std::string ReadFailure(const std::vector<std::uint8_t>& bytes) {
    try {
        RubyRef value = RubyMarshal::Read(bytes);
        return "(read " + Shape(value) + ")";
    } catch (const RubyValueException& e) {
        return e.what();
    }
}

std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::vector<std::uint8_t> bytes =
        test::ReadFile(std::string(QW_TEST_DATA_DIR) + "/bridge/marshal/fixtures/" + name + ".bin");
    // A non-fatal check, since gtest's ASSERT macros need a function that returns void. The empty
    // vector then goes on to the reader, which fails on it with "It ends inside a value".
    EXPECT_FALSE(bytes.empty()) << "fixture " << name << " is missing";
    return bytes;
}

// Builds the Shape of Arrays nested in each other: Nested(2, "") is "[[]]", two Arrays of which
// the inner one is empty.
std::string Nested(int levels, const std::string& inner) {
    std::string out;
    for (int i = 0; i < levels; ++i) {
        out += '[';
    }
    out += inner;
    for (int i = 0; i < levels; ++i) {
        out += ']';
    }
    return out;
}

struct AcceptedFixture {
    const char* name;
    // In Shape's notation u".." is a UTF-8 String, a".." a US-ASCII one and b<..> a binary one in
    // hex, which keeps Strings of equal bytes but different encodings apart.
    std::string shape;
};

TEST(MarshalReader, ReadsEveryAcceptedShapeRubyDumps) {
    // Many of the Integers stand next to a change in the dump form. 122 and -123 are the last that
    // fit one byte, 255 and -256 the last with one byte after the length byte, and 1073741823 and
    // -1073741824 the last that Ruby dumps as a fixnum; 2^30 and beyond come as bignums.
    const AcceptedFixture cases[] = {
        {"nil", "nil"},
        {"true", "true"},
        {"false", "false"},
        {"int_0", "0"},
        {"int_1", "1"},
        {"int_minus_1", "-1"},
        {"int_122", "122"},
        {"int_123", "123"},
        {"int_minus_123", "-123"},
        {"int_minus_124", "-124"},
        {"int_255", "255"},
        {"int_256", "256"},
        {"int_minus_256", "-256"},
        {"int_minus_257", "-257"},
        {"int_65536", "65536"},
        {"int_fixnum_max", "1073741823"},
        {"int_fixnum_min", "-1073741824"},
        {"int_2_30", "1073741824"},
        {"int_minus_2_30_minus_1", "-1073741825"},
        {"int_2_31", "2147483648"},
        {"int_2_32", "4294967296"},
        {"int_2_62", "4611686018427387904"},
        {"int_2_63", "9223372036854775808"},
        {"int_minus_2_64", "-18446744073709551616"},
        {"int_2_70", "1180591620717411303424"},
        {"int_big_odd_bytes", "4722366482869645213697"},
        {"str_utf8", "u\"h\xC3\xA9llo\""},
        {"str_utf8_empty", "u\"\""},
        {"str_ascii", "a\"abc\""},
        {"str_binary", "b<ff0061>"},
        {"str_binary_empty", "b<>"},
        {"array_nested", "[1, [2, [3, []]], u\"x\"]"},
        {"hash_mixed", "{u\"a\"=>[1, {u\"b\"=>nil}], 2=>u\"two\", b<c3a9>=>true}"},
        {"hash_int_keys", "{1=>2, -3=>1180591620717411303424}"},
        {"hash_empty", "{}"},
        {"link_string_twice", "[u\"shared\", u\"shared\"]"},
        {"link_array_twice", "[[], []]"},
        {"link_bignum_twice", "[1208925819614629174706176, 1208925819614629174706176]"},
        {"link_key_in_two_hashes", "[{u\"k\"=>1}, {u\"k\"=>2}]"},
        {"nest_256", Nested(256, "")},
    };
    for (const AcceptedFixture& c : cases) {
        RubyRef value;
        try {
            value = RubyMarshal::Read(Fixture(c.name));
        } catch (const RubyValueException& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(Shape(value), c.shape) << c.name;
    }
}

TEST(MarshalReader, LinksShareTheLinkedValue) {
    for (const char* name : {"link_string_twice", "link_array_twice", "link_bignum_twice"}) {
        RubyRef value = RubyMarshal::Read(Fixture(name));
        const RubyArray& pair = value->AsArray();
        ASSERT_EQ(pair.Count(), 2u);
        // Equal pointers, not equal contents: a link has to give the very object read before, not
        // a second copy of it.
        EXPECT_EQ(pair[0].get(), pair[1].get()) << name;
    }
    // A link to a String read with its encoding finds the marked String.
    RubyRef keys = RubyMarshal::Read(Fixture("link_key_in_two_hashes"));
    RubyRef first = keys->AsArray()[0]->AsHash().Keys()[0];
    RubyRef second = keys->AsArray()[1]->AsHash().Keys()[0];
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(second->As<RubyString>("a String").Encoding(), RubyEncoding::Utf8);
}

struct RefusedFixture {
    const char* name;
    const char* message;
};

TEST(MarshalReader, RefusesEveryOtherRubyObjectByName) {
    const RefusedFixture cases[] = {
        {"nest_257", "The value nests deeper than 256 values."},
        {"nest_255_utf8", "The value nests deeper than 256 values."},
        {"symbol", "The Symbol :a cannot cross the bridge."},
        {"symbol_link", "The Symbol :b cannot cross the bridge."},
        {"float", "The Float 1.5 cannot cross the bridge."},
        {"regexp", "A Regexp cannot cross the bridge."},
        {"hash_default", "A Hash with a default value cannot cross the bridge."},
        {"struct", "Point cannot cross the bridge."},
        {"time", "Time cannot cross the bridge."},
        {"rational", "Rational cannot cross the bridge."},
        {"class", "The class String cannot cross the bridge."},
        {"module", "The class Kernel cannot cross the bridge."},
        {"object", "Plain cannot cross the bridge."},
        {"extended", "An object extended with Tagged cannot cross the bridge."},
        {"string_subclass", "MyString cannot cross the bridge."},
        {"array_subclass", "MyArray cannot cross the bridge."},
        {"user_dump", "Dumped cannot cross the bridge."},
        {"user_marshal", "Loaded cannot cross the bridge."},
        {"shift_jis", "A String in Shift_JIS cannot cross the bridge."},
        {"euc_jp_ascii", "A String in EUC-JP cannot cross the bridge."},
        {"string_ivar", "A String with the instance variable @tag cannot cross the bridge."},
        {"array_ivar", "An Array with instance variables cannot cross the bridge."},
        {"self_array", "An Array that holds itself cannot cross the bridge."},
        {"self_hash", "A Hash that holds itself cannot cross the bridge."},
        {"utf8_bad_bytes", "A String marked UTF-8 with bytes outside it cannot cross the bridge."},
        {"ascii_bad_bytes", "A String marked US-ASCII with bytes outside it cannot cross the bridge."},
        {"key_symbol", "The Symbol :a cannot cross the bridge."},
        {"key_nil", "Nil as a Hash key cannot cross the bridge."},
        {"key_true", "True as a Hash key cannot cross the bridge."},
        {"key_array", "An Array as a Hash key cannot cross the bridge."},
        {"key_float", "The Float 2.5 cannot cross the bridge."},
    };
    for (const RefusedFixture& c : cases) {
        EXPECT_EQ(ReadFailure(Fixture(c.name)), c.message) << c.name;
    }
}

struct BytesCase {
    const char* hex;
    const char* outcome;  // the failure text, or "=" and the shape read
};

// Positions in the messages count from 0 and include the two header bytes, so the type byte of the
// top value is byte 2. Objects are numbered from 0 in the order they start, with the top value
// first: in 5B 07 5B 00 40 06 the outer Array is object 0, the empty one is object 1, and the link
// 40 06 finds it. Integers take no number, so with 69 06 in place of the inner Array the same link
// points to nothing.
TEST(MarshalReader, HandMadeDocuments) {
    // A long's first byte, read as signed, decides its form. 0 is zero; 5 to 127 stands for itself
    // minus 5 and -128 to -5 for itself plus 5, so 7F is 122 and 80 is -123. 1 to 4 gives the
    // number of little-endian bytes that follow, and -1 to -4 the same for a negative number,
    // whose missing high bytes are filled with ones: FF 00 and FE 00 FF are both -256. Counts,
    // lengths and link numbers use this form too.
    const BytesCase cases[] = {
        // framing
        {"04 08 30 30", "Broken Marshal data: It has 1 bytes after its value."},
        {"04 09 30", "Broken Marshal data: It is not Marshal 4.8 data (version 4.9)."},
        {"03 08 30", "Broken Marshal data: It is not Marshal 4.8 data (version 3.8)."},
        {"04 08", "Broken Marshal data: It ends inside a value."},
        {"04", "Broken Marshal data: It ends inside a value."},
        {"", "Broken Marshal data: It ends inside a value."},
        {"04 08 7A", "Broken Marshal data: It holds the unknown type 'z' at byte 2."},
        {"04 08 5B 06 E9", "Broken Marshal data: It holds the unknown type '\xC3\xA9' at byte 4."},
        // counts promise no more than the bytes left
        {"04 08 5B 7F", "Broken Marshal data: It names 122 entries at byte 4, more than it holds."},
        {"04 08 7B 07 30 30", "Broken Marshal data: It names 2 entries at byte 4, more than it holds."},
        {"04 08 22 FA", "Broken Marshal data: It names -1 entries at byte 4, more than it holds."},
        {"04 08 22 04 FF FF FF FF",
         "Broken Marshal data: It names 4294967295 entries at byte 8, more than it holds."},
        {"04 08 6C 2B 07 00 00 00", "Broken Marshal data: It names 2 entries at byte 5, more than it holds."},
        {"04 08 22 06", "Broken Marshal data: It names 1 entries at byte 4, more than it holds."},
        {"04 08 69 02 2C", "Broken Marshal data: It ends inside a value."},
        // longs
        {"04 08 69 00", "=0"},
        {"04 08 69 7F", "=122"},
        {"04 08 69 80", "=-123"},
        {"04 08 69 01 FF", "=255"},
        {"04 08 69 FF 00", "=-256"},
        {"04 08 69 FE 00 FF", "=-256"},
        {"04 08 69 04 FF FF FF 7F", "=2147483647"},
        {"04 08 69 FC 00 00 00 C0", "=-1073741824"},
        {"04 08 69 05", "=0"},
        {"04 08 69 08", "=3"},
        // bignums may carry trailing zero bytes; any sign byte but '-' is positive
        {"04 08 6C 2B 08 01 00 00 00 00 00", "=1"},
        {"04 08 6C 30 06 02 00", "=2"},
        {"04 08 6C 2D 07 01 00 00 40", "=-1073741825"},
        // links
        {"04 08 5B 06 40 00", "An Array that holds itself cannot cross the bridge."},
        {"04 08 5B 07 5B 00 40 06", "=[[], []]"},
        {"04 08 5B 07 5B 00 40 01", "Broken Marshal data: It ends inside a value."},
        {"04 08 5B 06 40 06", "Broken Marshal data: It points to object 1, which it does not hold yet."},
        {"04 08 5B 07 69 06 40 06",
         "Broken Marshal data: It points to object 1, which it does not hold yet."},
        {"04 08 40 00", "Broken Marshal data: It points to object 0, which it does not hold yet."},
        // symbols
        {"04 08 3A 06 61", "The Symbol :a cannot cross the bridge."},
        {"04 08 3B 00", "Broken Marshal data: It points to symbol 0, which it does not hold yet."},
        {"04 08 49 22 06 61 06 69 06 54",
         "Broken Marshal data: It holds 'i' where a symbol belongs, at byte 7."},
        {"04 08 49 22 06 61 06 3A 06 45 54", "=u\"a\""},
        {"04 08 49 22 06 61 06 3A 06 45 46", "=a\"a\""},
        {"04 08 49 22 06 61 06 3A 06 45 69 06", "=a\"a\""},
        {"04 08 49 22 06 61 00", "=b<61>"},
        // a symbol wrapped with instance variables is the inner symbol
        {"04 08 49 22 06 61 06 49 3A 06 45 06 3A 06 45 54 54", "=u\"a\""},
        // the last of several encoding instance variables decides
        {"04 08 49 22 06 61 07 3A 0D 65 6E 63 6F 64 69 6E 67 22 06 58 3A 06 45 54", "=u\"a\""},
        {"04 08 49 22 06 61 06 3A 0D 65 6E 63 6F 64 69 6E 67 69 06",
         "A String in ? cannot cross the bridge."},
        // Hashes
        {"04 08 7B 06 69 06 69 07", "={1=>2}"},
        {"04 08 7B 06 30 69 07", "Nil as a Hash key cannot cross the bridge."},
        {"04 08 7B 06 30 7A", "Nil as a Hash key cannot cross the bridge."},
        // a later equal key replaces the value in place and keeps the first key
        {"04 08 7B 08 49 22 06 61 06 3A 06 45 54 69 06 69 07 69 08 22 06 61 69 09", "={u\"a\"=>4, 2=>3}"},
        // refused at once or after a name
        {"04 08 2F", "A Regexp cannot cross the bridge."},
        {"04 08 7D", "A Hash with a default value cannot cross the bridge."},
        {"04 08 66 08 31 2E 35", "The Float 1.5 cannot cross the bridge."},
        {"04 08 66 07 31 FF", "The Float 1? cannot cross the bridge."},
        {"04 08 63 0B 53 74 72 69 6E 67", "The class String cannot cross the bridge."},
        {"04 08 6F 3A 0A 70 6F 69 6E 74 00", "Point cannot cross the bridge."},
        {"04 08 6F 3A 0A C3 A9 6C 61 6E 00", "\xC3\x89lan cannot cross the bridge."},
        {"04 08 6F 69 06", "Broken Marshal data: It holds 'i' where a symbol belongs, at byte 3."},
        {"04 08 49 5B 00 06 3A 06 45 54", "An Array with instance variables cannot cross the bridge."},
        {"04 08 49 69 06 00", "An Integer with instance variables cannot cross the bridge."},
        // a String's encoding is checked against its bytes
        {"04 08 49 22 06 FF 06 3A 06 45 54",
         "A String marked UTF-8 with bytes outside it cannot cross the bridge."},
        {"04 08 49 22 07 ED A0 06 3A 06 45 54",
         "A String marked UTF-8 with bytes outside it cannot cross the bridge."},
        {"04 08 49 22 08 ED A0 80 06 3A 06 45 54",
         "A String marked UTF-8 with bytes outside it cannot cross the bridge."},
    };
    for (const BytesCase& c : cases) {
        std::string got = ReadFailure(Hex(c.hex));
        // An outcome that starts with '=' is a Shape, wrapped here as ReadFailure wraps a value it
        // could read; the others are failure texts as they stand.
        std::string want = c.outcome[0] == '=' ? "(read " + std::string(c.outcome + 1) + ")" : c.outcome;
        EXPECT_EQ(got, want) << c.hex;
    }
}

std::vector<std::uint8_t> Document(const std::string& body) {
    // Sized once and filled: GCC 12 at -O2 takes an insert after the two
    // header bytes for an overflow (-Warray-bounds).
    std::vector<std::uint8_t> bytes(body.size() + 2);
    bytes[0] = 4;
    bytes[1] = 8;
    std::copy(body.begin(), body.end(), bytes.begin() + 2);
    return bytes;
}

// `levels` one-element Arrays around `inner`.
std::string ArraysAround(int levels, const std::string& inner) {
    std::string out;
    for (int i = 0; i < levels; ++i) {
        // 0x5b opens an Array and 0x06 is its count of 1, as small longs are stored plus 5.
        // Nothing closes an Array in this format, so inner simply follows the last opening.
        out += "\x5b\x06";
    }
    return out + inner;
}

TEST(MarshalReader, NestingLimit) {
    // The length is given because the second byte, the count 0, would end a plain C string after
    // one byte.
    const std::string empty_array("\x5b\x00", 2);
    // A one-byte String wrapped in 'I' with one instance variable, :E set to true, which marks it
    // UTF-8. The literal is split before "ET" because a hex escape takes every hex digit after it
    // and \x06E would swallow the E.
    const std::string utf8_string =
        "I\x22\x06x\x06:\x06"
        "ET";
    // The top value counts as one; a String with an encoding counts two.
    EXPECT_EQ(ReadFailure(Document(ArraysAround(255, empty_array))), "(read " + Nested(256, "") + ")");
    EXPECT_EQ(ReadFailure(Document(ArraysAround(256, empty_array))),
              "The value nests deeper than 256 values.");
    // A String without an encoding is one level, so 255 + 1 = 256 fits. With an encoding, 254 + 2
    // fits and 255 + 2 = 257 does not.
    EXPECT_EQ(ReadFailure(Document(ArraysAround(255, "\x22\x06x"))), "(read " + Nested(255, "b<78>") + ")");
    EXPECT_EQ(ReadFailure(Document(ArraysAround(254, utf8_string))), "(read " + Nested(254, "u\"x\"") + ")");
    EXPECT_EQ(ReadFailure(Document(ArraysAround(255, utf8_string))),
              "The value nests deeper than 256 values.");
    // A Hash key counts a level like any value.
    std::string hashes;  // 254 Hashes, each the value of the one around it
    for (int i = 0; i < 254; ++i) {
        hashes += "\x7b\x06i\x06";
    }
    // The 255th Hash puts its key at level 256, which fits for a String without an encoding; the
    // encoded key below needs level 257. Only the start is compared, since what matters here is
    // that the document reads at all.
    EXPECT_EQ(ReadFailure(Document(hashes + "\x7b\x06\x22\x06x0")).substr(0, 6), "(read ");
    EXPECT_EQ(ReadFailure(Document(hashes + "\x7b\x06" + utf8_string + "0")),
              "The value nests deeper than 256 values.");
    // A long run of symbol wrappers fails cleanly instead of exhausting the stack.
    EXPECT_EQ(ReadFailure(Document("o" + std::string(100000, 'I'))),
              "The value nests deeper than 256 values.");
}

TEST(MarshalReader, BoundsTheValuesALinkedGraphStandsFor) {
    // a0 = []; a(n+1) = [a(n), a(n)]: 250 levels are about 1 KB and stand
    // for 2^251 values.
    std::string body;
    for (int i = 0; i < 250; ++i) {
        // An Array of two: the first element follows at once, the second only after everything
        // inside the first.
        body += "\x5b\x07";
    }
    body += std::string("\x5b\x00", 2);
    // The links are written from the innermost level out, since that is the order in which the
    // Arrays get to their second element. Level n is object n, so level 249 links to object 250,
    // the empty Array, and level 0 to object 1.
    for (int level = 249; level >= 0; --level) {
        // the second element of level `level` links to the level below it
        int index = level + 1;
        // Up to 122 the number fits the one-byte form, 122 as 0x7F. From 123 on it takes a length
        // byte of 1 and the number itself, which is enough for the largest, 250.
        if (index < 123) {
            body += '@';
            body += static_cast<char>(index + 5);
        } else {
            body += "@\x01";
            body += static_cast<char>(index);
        }
    }
    // Each link has to count for all it leads to: the document itself spells out just 251 Arrays
    // and 250 links, far below the bound.
    EXPECT_EQ(ReadFailure(Document(body)), "The value holds more than 1000000 values.");

    // The same shape of 19 levels stands for 2^20 - 1 = 1048575 values, and
    // 18 levels for 524287, which still reads.
    auto doubling = [](int levels) {
        std::string b;
        for (int i = 0; i < levels; ++i) {
            b += "\x5b\x07";
        }
        b += std::string("\x5b\x00", 2);
        for (int level = levels - 1; level >= 0; --level) {
            b += '@';
            b += static_cast<char>(level + 1 + 5);
        }
        return b;
    };
    EXPECT_EQ(ReadFailure(Document(doubling(19))), "The value holds more than 1000000 values.");
    RubyRef wide = RubyMarshal::Read(Document(doubling(18)));
    EXPECT_EQ(wide->AsArray().Count(), 2u);
    EXPECT_TRUE(wide->IsPlain());
}

TEST(MarshalReader, ExactlyTheValueBoundStillReads) {
    // An Array of 999,999 nils is 1,000,000 values; one nil more is past it.
    auto array_of_nils = [](std::uint32_t count) {
        // A count with three length bytes, lowest first: 999999 is 0x0F423F and goes out as 3F 42
        // 0F.
        std::string b = "\x5b\x03";
        b += static_cast<char>(count & 0xFF);
        b += static_cast<char>((count >> 8) & 0xFF);
        b += static_cast<char>((count >> 16) & 0xFF);
        b += std::string(count, '0');
        return b;
    };
    EXPECT_EQ(RubyMarshal::Read(Document(array_of_nils(999999)))->AsArray().Count(), 999999u);
    EXPECT_EQ(ReadFailure(Document(array_of_nils(1000000))), "The value holds more than 1000000 values.");
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(MarshalReader, LargeHashWithRepeatedKeysMatchesTheSetter) {
    // Keys repeat at every distance, in both marks and as Integers, so some
    // repeats are found by the search of small Hashes and some by the index.
    auto expected = RubyHash::Make();
    std::string body;
    int pairs = 0;
    for (int i = 0; i < 300; ++i) {
        // 37 and 120 share no factor, so k runs through all 120 values before it repeats. As 120
        // is a multiple of 3, turn i + 120 builds the same kind of key again: 300 pairs, but 120
        // different keys.
        int k = (i * 37) % 120;
        std::string text = "k" + std::to_string(k);
        RubyRef key = i % 3 == 0   ? RubyRef(k)
                      : i % 3 == 1 ? RubyRef(text)
                                   : RubyRef(RubyString::Binary(text));
        expected->Set(key, i);
        ++pairs;
    }
    std::vector<std::uint8_t> bytes = RubyMarshal::Write(RubyRef(expected));
    RubyRef read = RubyMarshal::Read(bytes);
    EXPECT_EQ(read, RubyRef(expected));
    EXPECT_EQ(test::Shape(read), test::Shape(expected));

    // The same pairs written with their repeats left in, as a Hash Ruby
    // never writes, must come out as the setter makes them.
    std::string raw = "\x7b";
    // 300 is 0x012C: the length byte 2, then 2C and 01. The count takes in the repeats, since the
    // reader has to meet every pair.
    raw += "\x02";
    raw += static_cast<char>(pairs & 0xFF);
    raw += static_cast<char>(pairs >> 8);
    for (int i = 0; i < 300; ++i) {
        int k = (i * 37) % 120;
        std::string text = "k" + std::to_string(k);
        std::vector<std::uint8_t> key_doc =
            RubyMarshal::Write(i % 3 == 0   ? RubyRef(k)
                               : i % 3 == 1 ? RubyRef(text)
                                            : RubyRef(RubyString::Binary(text)));
        std::vector<std::uint8_t> value_doc = RubyMarshal::Write(RubyRef(i));
        // Both were written as whole documents, so their two header bytes are cut off to leave the
        // bare value.
        raw.append(key_doc.begin() + 2, key_doc.end());
        raw.append(value_doc.begin() + 2, value_doc.end());
    }
    // Each String key written by itself reuses the symbol E by name, which
    // the document must define once: spell it out the first time only.
    std::string fixed;
    bool defined = false;
    for (std::size_t at = 0; at < raw.size(); ++at) {
        // Looks for :E followed by true, with the 0x06 before it that counts one instance
        // variable. From the second time on it becomes 3B 00, a link to symbol 0, still followed
        // by true, and at += 3 with the loop's own step passes the four bytes.
        if (raw.compare(at, 4, "\x3a\x06\x45\x54") == 0 && at > 0 && raw[at - 1] == '\x06') {
            fixed += defined ? std::string("\x3b\x00\x54", 3) : std::string("\x3a\x06\x45\x54");
            defined = true;
            at += 3;
        } else {
            fixed += raw[at];
        }
    }
    RubyRef repeated = RubyMarshal::Read(Document(fixed));
    EXPECT_EQ(test::Shape(repeated), test::Shape(expected));
}

TEST(MarshalReader, KeptValuesOutliveTheDocumentTheyCameFrom) {
    // Declared outside the block so that they outlive doc and ints, whose handles go at its end.
    RubyRef kept_text, kept_array, kept_big, kept_doc;
    {
        RubyRef doc = RubyMarshal::Read(
            test::ReadFile(std::string(QW_TEST_DATA_DIR) + "/bridge/marshal/fixtures/hash_mixed.bin"));
        // The document's own handle counts; the handles inside it are plain.
        EXPECT_FALSE(doc.IsBorrowed());
        EXPECT_TRUE(doc->AsHash()["a"].IsBorrowed());
        // The handle of a whole document counts already, so Kept gives the same object back; the
        // values inside are borrowed and need Kept to become counting handles.
        kept_doc = doc.Kept();
        EXPECT_EQ(kept_doc.get(), doc.get());
        kept_text = doc->AsHash()[RubyRef(2)].Kept();
        kept_array = doc->AsHash()["a"].Kept();
        RubyRef ints = RubyMarshal::Read(
            test::ReadFile(std::string(QW_TEST_DATA_DIR) + "/bridge/marshal/fixtures/hash_int_keys.bin"));
        kept_big = ints->AsHash()[RubyRef(-3)].Kept();
    }
    EXPECT_FALSE(kept_text.IsBorrowed());
    EXPECT_EQ(kept_text->AsText(), "two");
    EXPECT_EQ(test::Shape(kept_array), "[1, {u\"b\"=>nil}]");
    EXPECT_EQ(kept_big->ToString(), "1180591620717411303424");
    EXPECT_EQ(test::Shape(kept_doc->AsHash()["a"]), "[1, {u\"b\"=>nil}]");
}

// One reader, document after document in the same memory: each read is
// whole, a failed read leaves the reader fit for the next, and a kept
// document is not read over.
TEST(MarshalReader, ReadsDocumentAfterDocumentIntoTheSameMemory) {
    MarshalReader reader;
    std::vector<std::vector<std::uint8_t>> documents;
    for (int i = 0; i < 4; ++i) {
        auto row = RubyHash::Make();
        row->Set("name", "row " + std::to_string(i) + " caf\xC3\xA9");
        row->Set("big", BigInteger::FromUnsigned(std::uint64_t{1} << 63) );
        row->Set("list", RubyArray::Of({i, i * 1000, RubyString::Binary("\xFF")}));
        documents.push_back(RubyMarshal::Write(RubyRef(row)));
    }
    RubyRef first = reader.Read(documents[0]);
    // Taken before the next Read, which reuses the reader's memory; first is borrowed and must not
    // be used after that.
    RubyRef kept = reader.Keep(first->AsHash()["list"]);
    EXPECT_FALSE(kept.IsBorrowed());
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            RubyRef value = reader.Read(documents[i]);
            // Unlike RubyMarshal::Read, the reader hands out a borrowed handle, even for the top
            // value.
            EXPECT_TRUE(value.IsBorrowed());
            EXPECT_EQ(value->AsHash()["name"]->AsText(), "row " + std::to_string(i) + " caf\xC3\xA9");
            EXPECT_EQ(value->AsHash()["big"]->ToString(), "9223372036854775808");
            EXPECT_EQ(value->AsHash()["list"]->AsArray()[1]->AsInt(), i * 1000);
            // Names two elements but holds one. The count passes, as two bytes are left, so the
            // read fails only after the first element, and the next turn shows that the reader
            // recovered.
            EXPECT_THROW(reader.Read(Document("[\x07i\x06")), RubyValueException);
        }
    }
    // Still the list of row 0, after 12 more reads and 12 failed ones.
    EXPECT_EQ(test::Shape(kept), "[0, 0, b<ff>]");
    reader.Read(documents[0]);
    EXPECT_GT(reader.DocumentBytes(), documents[0].size());
    // A value built elsewhere is copied out as Kept does.
    RubyRef built = RubyArray::Of({"x"});
    EXPECT_EQ(reader.Keep(built).get(), built.get());
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(MarshalReader, DocumentsAndKeptValuesMayBeDroppedOnOtherThreads) {
    auto rows = RubyArray::Make();
    for (int i = 0; i < 64; ++i) {
        auto row = RubyHash::Make();
        row->Set("name", "row " + std::to_string(i) + " \xC3\xA9");
        row->Set("big", BigInteger::FromUnsigned(std::uint64_t{1} << 63));
        rows->Add(row);
    }
    std::vector<std::uint8_t> bytes = RubyMarshal::Write(RubyRef(rows));
    for (int round = 0; round < 20; ++round) {
        RubyRef doc = RubyMarshal::Read(bytes);
        std::vector<std::thread> threads;
        // Eight threads, for rows 0, 8 and so on up to 56. Those at 0, 16, 32 and 48 hold the
        // document, the other four a kept row.
        for (std::size_t i = 0; i < doc->AsArray().Count(); i += 8) {
            // Half the threads hold the document, half a copy of one row.
            RubyRef held = i % 16 == 0 ? doc : doc->AsArray()[i].Kept();
            // held is captured by value, so the thread has a handle of its own, and mutable lets
            // it drop that handle.
            threads.emplace_back([held, i]() mutable {
                // The document is the Array of rows, while a kept row is a Hash already.
                const RubyRef& part = held->Kind() == RubyKind::Array ? held->AsArray()[i] : held;
                EXPECT_EQ(part->AsHash()["big"]->ToString(), "9223372036854775808");
                // Dropped here, so the release runs on this thread. part may refer to held itself
                // and must not be used after this.
                held = RubyRef();
            });
        }
        // Gives up this thread's handle before the joins, so that the last one may well go on one
        // of the others.
        doc = RubyRef();
        for (std::thread& t : threads) {
            t.join();
        }
    }
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// The Marshal long of a count below 2^24.
std::string Long24(std::uint32_t n) {
    // The length byte 3 says three bytes follow, lowest first: 1 MiB, 0x100000, becomes 03 00 00
    // 10.
    std::string b = "\x03";
    b += static_cast<char>(n & 0xFF);
    b += static_cast<char>((n >> 8) & 0xFF);
    b += static_cast<char>((n >> 16) & 0xFF);
    return b;
}

struct TextBoundCase {
    const char* name;
    bool wrapped;  // the String sits in an Array of its own, and the links lead to that Array
    std::uint32_t links;
    bool reads;
};

class MarshalReaderTextBound : public ::testing::TestWithParam<TextBoundCase> {};

// One String of 1 MiB, then `links` links to it (or to the Array around it): the document is about
// 1 MiB, the text it stands for is 1 MiB more for every link.
TEST_P(MarshalReaderTextBound, CountsTheTextBehindLinks) {
    const TextBoundCase& c = GetParam();
    const std::uint32_t mib = 1u << 20;
    // A String in an 'I' wrapper with :E set to true, so the text is UTF-8 and every x is one
    // byte.
    std::string text = "\x49\x22" + Long24(mib) + std::string(mib, 'x') + "\x06\x3a\x06\x45\x54";
    std::string body = "\x5b" + Long24(c.links + 1);
    body += c.wrapped ? "\x5b\x06" + text : text;
    for (std::uint32_t i = 0; i < c.links; ++i) {
        body += "\x40\x06";  // object 1: the String, or the Array around it
    }
    if (c.reads) {
        const RubyRef value = RubyMarshal::Read(Document(body));
        EXPECT_EQ(value->AsArray().Count(), c.links + 1);
    } else {
        EXPECT_EQ(ReadFailure(Document(body)), "The value holds more than 67108864 bytes of text.");
    }
}

// The String counts once itself and once per link: 1 + 63 = 64 MiB, 67108864 bytes, still reads,
// and 64 links make 65 MiB, which does not. 20000 links add just 40 KB to the document but stand
// for over 19 GiB of text.
INSTANTIATE_TEST_SUITE_P(Cases, MarshalReaderTextBound,
                         ::testing::Values(TextBoundCase{"Exactly64MiB", false, 63, true},
                                           TextBoundCase{"OneLinkMore", false, 64, false},
                                           TextBoundCase{"ThroughAnArrayExactly64MiB", true, 63, true},
                                           TextBoundCase{"ThroughAnArrayOneLinkMore", true, 64, false},
                                           TextBoundCase{"TwentyThousandLinks", false, 20000, false}),
                         [](const ::testing::TestParamInfo<TextBoundCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qw
