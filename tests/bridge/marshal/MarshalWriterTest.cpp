#include "bridge/marshal/MarshalWriter.h"

#include <gtest/gtest.h>

#include "bridge/marshal/MarshalTestSupport.h"
#include "bridge/marshal/RubyMarshal.h"

namespace qw {
namespace {

using test::Hex;
using test::ToHex;

RubyRef Big(const char* decimal) {
    return *BigInteger::FromDecimal(decimal);
}

RubyRef Str(std::string bytes, RubyEncoding encoding, std::optional<std::string> name = {}) {
    return std::make_shared<const RubyString>(std::move(bytes), encoding, std::move(name));
}

std::string WriteHex(const RubyRef& value) {
    return ToHex(RubyMarshal::Write(value));
}

std::string WriteFailure(const RubyRef& value) {
    try {
        return "(wrote " + WriteHex(value) + ")";
    } catch (const RubyValueException& e) {
        return e.what();
    }
}

RubyRef HashOf(std::initializer_list<RubyHash::Pair> pairs) {
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : pairs) {
        hash->Set(key, value);
    }
    return hash;
}

TEST(MarshalWriter, WorkedExamples) {
    const struct {
        RubyRef value;
        const char* hex;
    } cases[] = {
        {RubyNil::Value(), "04 08 30"},
        {true, "04 08 54"},
        {false, "04 08 46"},
        {0, "04 08 69 00"},
        {122, "04 08 69 7F"},
        {123, "04 08 69 01 7B"},
        {-123, "04 08 69 80"},
        {-124, "04 08 69 FF 84"},
        {255, "04 08 69 01 FF"},
        {256, "04 08 69 02 00 01"},
        {-256, "04 08 69 FF 00"},
        {-257, "04 08 69 FE FF FE"},
        {300, "04 08 69 02 2C 01"},
        {1073741823, "04 08 69 04 FF FF FF 3F"},
        {-1073741824, "04 08 69 FC 00 00 00 C0"},
        {1073741824, "04 08 6C 2B 07 00 00 00 40"},
        {-1073741825, "04 08 6C 2D 07 01 00 00 40"},
        {std::int64_t{1} << 40, "04 08 6C 2B 08 00 00 00 00 00 01"},
        {INT64_MIN, "04 08 6C 2D 09 00 00 00 00 00 00 00 80"},
        {Big("1180591620717411303424"), "04 08 6C 2B 0A 00 00 00 00 00 00 00 00 40 00"},
        {"abc", "04 08 49 22 08 61 62 63 06 3A 06 45 54"},
        {Str("abc", RubyEncoding::UsAscii), "04 08 49 22 08 61 62 63 06 3A 06 45 46"},
        {Str("abc", RubyEncoding::Binary), "04 08 22 08 61 62 63"},
        {Str("", RubyEncoding::Utf8, "utf8-mac"), "04 08 49 22 00 06 3A 06 45 54"},
        {RubyArray::Of({HashOf({{"a", 1}}), HashOf({{"a", 1}})}),
         "04 08 5B 07 7B 06 49 22 06 61 06 3A 06 45 54 69 06 7B 06 40 07 69 06"},
        // the symbol E is written once, then linked
        {RubyArray::Of({"a", "b"}), "04 08 5B 07 49 22 06 61 06 3A 06 45 54 49 22 06 62 06 3B 00 54"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteHex(c.value), ToHex(Hex(c.hex))) << c.value;
    }
}

TEST(MarshalWriter, OnlyEqualKeysOfTheSameMarkAreLinked) {
    // Same non-ASCII bytes, different marks: two keys, both written in full.
    RubyRef two_marks = HashOf({{Str("\xC3\xA9", RubyEncoding::Binary), 1}, {"\xC3\xA9", 2}});
    EXPECT_EQ(WriteHex(two_marks),
              ToHex(Hex("04 08 7B 07 22 07 C3 A9 69 06 49 22 07 C3 A9 06 3A 06 45 54 69 07")));
    // A String value equal to an earlier key is written in full, and a later
    // key equal to both links to the first key (object 2).
    RubyRef value_then_key = RubyArray::Of({HashOf({{"k", "k"}}), HashOf({{"k", 0}})});
    EXPECT_EQ(WriteHex(value_then_key),
              ToHex(Hex("04 08 5B 07 7B 06 49 22 06 6B 06 3A 06 45 54 49 22 06 6B 06 3B 00 54"
                        " 7B 06 40 07 69 00")));
    // Bignum keys take an object index, so the link after them counts it.
    RubyRef after_bignum =
        RubyArray::Of({HashOf({{Big("1180591620717411303424"), 1}, {"k", 2}}), HashOf({{"k", 3}})});
    EXPECT_EQ(WriteHex(after_bignum),
              ToHex(Hex("04 08 5B 07 7B 07 6C 2B 0A 00 00 00 00 00 00 00 00 40 00 69 06"
                        " 49 22 06 6B 06 3A 06 45 54 69 07 7B 06 40 08 69 08")));
}

TEST(MarshalWriter, Refusals) {
    RubyRef nil_key = HashOf({{RubyNil::Value(), 1}});
    RubyRef deep = RubyArray::Make();
    for (int i = 0; i < 256; ++i) {
        deep = RubyArray::Of({deep});
    }
    RubyRef fits = deep->AsArray()[0];
    const struct {
        RubyRef value;
        const char* message;
    } cases[] = {
        {Str("x", RubyEncoding::Other, "EUC-JP"), "A String in EUC-JP cannot cross the bridge."},
        {HashOf({{Str("x", RubyEncoding::Other, "EUC-JP"), 1}}),
         "A String in EUC-JP cannot cross the bridge."},
        {nil_key, "Nil as a Hash key cannot cross the bridge."},
        {HashOf({{RubyArray::Make(), 1}}), "An Array as a Hash key cannot cross the bridge."},
        {deep, "The value nests deeper than 256 values."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteFailure(c.value), c.message);
    }
    EXPECT_EQ(RubyMarshal::Read(RubyMarshal::Write(fits)), fits);
    EXPECT_THROW(RubyMarshal::Write(RubyRef()), std::invalid_argument);
}

TEST(MarshalWriter, AppendsToAReusedSinkAndResetsItsTables) {
    MarshalWriter writer;
    std::vector<std::uint8_t> sink = {0xAA};
    RubyRef records = RubyArray::Of({HashOf({{"id", 1}}), HashOf({{"id", 2}})});
    writer.Write(*records, sink);
    std::vector<std::uint8_t> first(sink.begin() + 1, sink.end());
    EXPECT_EQ(sink[0], 0xAA);
    EXPECT_EQ(first, RubyMarshal::Write(records));
    // The second document links its keys to its own objects only.
    sink.clear();
    writer.Write(*records, sink);
    EXPECT_EQ(sink, first);
    // A failure leaves what was written in the sink, and the writer stays usable.
    sink.clear();
    EXPECT_THROW(writer.Write(*RubyArray::Of({1, HashOf({{true, 1}})}), sink), RubyValueException);
    EXPECT_EQ(ToHex(sink), "04 08 5B 07 69 06 7B 06");
    sink.clear();
    writer.Write(*records, sink);
    EXPECT_EQ(sink, first);
}

TEST(MarshalWriter, ManyDistinctKeysEachLinkToTheirOwnFirstUse) {
    auto first = RubyHash::Make(), second = RubyHash::Make();
    for (int i = 0; i < 3000; ++i) {
        first->Set("key" + std::to_string(i), i);
    }
    for (int i = 2999; i >= 0; --i) {
        second->Set("key" + std::to_string(i), i);
    }
    RubyRef both = RubyArray::Of({first, second});
    std::vector<std::uint8_t> bytes = RubyMarshal::Write(both);
    RubyRef back = RubyMarshal::Read(bytes);
    EXPECT_EQ(back, both);
    EXPECT_EQ(back->AsArray()[1]->AsHash().Keys()[0]->AsText(), "key2999");
    // Each key's bytes appear once: the second Hash holds only links.
    std::string text(bytes.begin(), bytes.end());
    std::size_t copies = 0;
    for (std::size_t at = text.find("key"); at != std::string::npos; at = text.find("key", at + 1)) {
        ++copies;
    }
    EXPECT_EQ(copies, 3000u);
}

TEST(MarshalWriter, WritesRubysOwnBytesForEveryFixtureItDoesNotLinkDifferently) {
    // Ruby links a String, Array or bignum object used twice; we write those
    // values in full, so those fixtures are left out. Hash keys we link as Ruby does.
    for (const char* name : {"nil",
                             "true",
                             "false",
                             "int_0",
                             "int_123",
                             "int_minus_124",
                             "int_minus_257",
                             "int_fixnum_max",
                             "int_fixnum_min",
                             "int_2_30",
                             "int_minus_2_30_minus_1",
                             "int_2_62",
                             "int_2_63",
                             "int_minus_2_64",
                             "int_2_70",
                             "int_big_odd_bytes",
                             "str_utf8",
                             "str_utf8_empty",
                             "str_ascii",
                             "str_binary",
                             "str_binary_empty",
                             "array_nested",
                             "hash_mixed",
                             "hash_int_keys",
                             "hash_empty",
                             "link_key_in_two_hashes",
                             "nest_256"}) {
        std::vector<std::uint8_t> dumped =
            test::ReadFile(std::string(QW_TEST_DATA_DIR) + "/bridge/marshal/fixtures/" + name + ".bin");
        ASSERT_FALSE(dumped.empty()) << name;
        EXPECT_EQ(ToHex(RubyMarshal::Write(RubyMarshal::Read(dumped))), ToHex(dumped)) << name;
    }
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// Keys are found by identity before their bytes are compared: each case
// gives the same bytes whichever objects carry the texts.
TEST(MarshalWriter, KeysLinkByTheirBytesWhicheverObjectsCarryThem) {
    const RubyRef k = RubyString::Utf8("k");
    const RubyRef other_k = RubyString::Utf8("k");
    const RubyRef binary_k = Str("k", RubyEncoding::Binary);
    const RubyRef ascii_k = Str("k", RubyEncoding::UsAscii);
    // The full key "k" is object 2 after the Array (0) and the Hash (1).
    const char* k_full = "49 22 06 6B 06 3A 06 45 54";
    const struct {
        const char* name;
        RubyRef value;
        std::string hex;
    } cases[] = {
        {"one object in two Hashes", RubyArray::Of({HashOf({{k, 1}}), HashOf({{k, 2}})}),
         std::string("5B 07 7B 06 ") + k_full + " 69 06 7B 06 40 07 69 07"},
        {"another object of the same bytes", RubyArray::Of({HashOf({{k, 1}}), HashOf({{other_k, 2}})}),
         std::string("5B 07 7B 06 ") + k_full + " 69 06 7B 06 40 07 69 07"},
        {"the same object as a key again and as a value",
         RubyArray::Of({HashOf({{k, 1}}), HashOf({{other_k, k}})}),
         std::string("5B 07 7B 06 ") + k_full + " 69 06 7B 06 40 07 49 22 06 6B 06 3B 00 54"},
        {"a value first, then the same object as a key",
         RubyArray::Of({k, HashOf({{k, 1}}), HashOf({{k, 2}})}),
         "5B 08 49 22 06 6B 06 3A 06 45 54 7B 06 49 22 06 6B 06 3B 00 54 69 06 7B 06 40 08 69 07"},
        {"the same bytes under other marks",
         RubyArray::Of({HashOf({{binary_k, 1}}), HashOf({{ascii_k, 2}}), HashOf({{k, 3}}), HashOf({{binary_k, 4}})}),
         "5B 09 7B 06 22 06 6B 69 06 7B 06 49 22 06 6B 06 3A 06 45 46 69 07 7B 06 49 22 06 6B 06 3B 00 54 69 08"
         " 7B 06 40 07 69 09"},
        {"Integer keys at the fixnum limits and past them",
         RubyArray::Of({HashOf({{1073741823, 1}, {-1073741824, 2}, {1073741824, 3}, {k, 4}}), HashOf({{k, 5}})}),
         std::string("5B 07 7B 09 69 04 FF FF FF 3F 69 06 69 FC 00 00 00 C0 69 07 6C 2B 07 00 00 00 40 69 08 ") +
             k_full + " 69 09 7B 06 40 08 69 0A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteHex(c.value), ToHex(Hex("04 08 " + c.hex))) << c.name;
        EXPECT_EQ(RubyMarshal::Read(RubyMarshal::Write(c.value)), c.value) << c.name;
    }
}

// The bytes of Strings of every length around the sizes copied without
// memcpy, as values and as keys, and lengths needing a long of two bytes.
TEST(MarshalWriter, StringsOfEveryShortLengthAndLongOnesKeepTheirBytes) {
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 122u, 123u, 255u, 256u, 70000u}) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) {
            bytes += static_cast<char>('a' + (i * 7) % 26);
        }
        std::string expected_long;
        if (length == 0) {
            expected_long = "00";
        } else if (length < 123) {
            expected_long = ToHex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(length + 5)});
        } else if (length < 256) {
            expected_long = "01 " + ToHex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(length)});
        } else if (length < 65536) {
            expected_long = "02 " + ToHex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(length & 0xFF),
                                                                    static_cast<std::uint8_t>(length >> 8)});
        } else {
            expected_long = "03 " + ToHex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(length & 0xFF),
                                                                    static_cast<std::uint8_t>((length >> 8) & 0xFF),
                                                                    static_cast<std::uint8_t>(length >> 16)});
        }
        const std::string text = ToHex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const std::string body = expected_long + (text.empty() ? "" : " " + text);
        EXPECT_EQ(WriteHex(Str(bytes, RubyEncoding::Binary)), ToHex(Hex("04 08 22 " + body))) << length;
        // As a key of two Hashes: written once, then linked.
        const RubyRef twice = RubyArray::Of({HashOf({{bytes, true}}), HashOf({{std::string(bytes), false}})});
        EXPECT_EQ(WriteHex(twice),
                  ToHex(Hex("04 08 5B 07 7B 06 49 22 " + body + " 06 3A 06 45 54 54 7B 06 40 07 46")))
            << length;
    }
}

// A Hash's key is checked before the depth of its value; containers as
// deep as allowed may be written when they are empty.
TEST(MarshalWriter, DepthIsCheckedAtTheValuesBelowTheDeepestContainer) {
    const auto nest = [](RubyRef inner, int around) {
        for (int i = 0; i < around; ++i) {
            inner = RubyArray::Of({inner});
        }
        return inner;
    };
    const struct {
        const char* name;
        RubyRef value;
        const char* message;  // null when it is written
    } cases[] = {
        {"an empty Hash 256 deep", nest(RubyHash::Make(), 255), nullptr},
        {"an empty Array 256 deep", nest(RubyArray::Make(), 255), nullptr},
        {"a Hash 256 deep with a pair", nest(HashOf({{1, 1}}), 255), "The value nests deeper than 256 values."},
        {"a Hash 255 deep with a pair", nest(HashOf({{1, 1}}), 254), nullptr},
        {"a Hash 256 deep with a refused key", nest(HashOf({{RubyArray::Make(), 1}}), 255),
         "An Array as a Hash key cannot cross the bridge."},
        {"a String in EUC-JP 257 deep", nest(Str("x", RubyEncoding::Other, "EUC-JP"), 256),
         "The value nests deeper than 256 values."},
        {"nil 257 deep", nest(RubyNil::Value(), 256), "The value nests deeper than 256 values."},
        {"nil 256 deep", nest(RubyNil::Value(), 255), nullptr},
    };
    for (const auto& c : cases) {
        if (c.message == nullptr) {
            EXPECT_EQ(RubyMarshal::Read(RubyMarshal::Write(c.value)), c.value) << c.name;
        } else {
            EXPECT_EQ(WriteFailure(c.value), c.message) << c.name;
        }
    }
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// Documents written into the writer's own memory are those written into a
// sink, whatever the memory held before: a longer document, a failed one,
// or nothing after the memory was given back.
TEST(MarshalWriter, WritesIntoItsOwnMemoryAsIntoASink) {
    const RubyRef records = RubyArray::Of({HashOf({{"id", 1}}), HashOf({{"id", 2}})});
    const RubyRef big = RubyArray::Of({std::string(100000, 'x'), records});
    const RubyRef refused = RubyArray::Of({1, HashOf({{true, 1}})});
    MarshalWriter writer;
    const auto own = [&writer](const RubyRef& value) {
        std::span<const std::uint8_t> bytes = writer.Write(*value);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(own(records), RubyMarshal::Write(records));
    EXPECT_EQ(own(big), RubyMarshal::Write(big));
    const std::size_t held = writer.HeldBytes();
    EXPECT_GE(held, RubyMarshal::Write(big).size());
    EXPECT_EQ(own(records), RubyMarshal::Write(records));
    EXPECT_EQ(writer.HeldBytes(), held);
    EXPECT_THROW(writer.Write(*refused), RubyValueException);
    EXPECT_EQ(own(records), RubyMarshal::Write(records));
    writer.GiveBackMemory(held);
    EXPECT_EQ(writer.HeldBytes(), held);
    writer.GiveBackMemory(held - 1);
    EXPECT_EQ(writer.HeldBytes(), 0u);
    EXPECT_EQ(own(big), RubyMarshal::Write(big));
    // A sink written after the own memory holds the same bytes.
    std::vector<std::uint8_t> sink;
    writer.Write(*records, sink);
    EXPECT_EQ(sink, RubyMarshal::Write(records));
    EXPECT_EQ(own(records), sink);
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// Rows sharing their key objects among thousands of distinct keys (so that
// keys meet in the table's slots) give the bytes of the same rows with a new
// object for every key, and read back as them.
TEST(MarshalWriter, SharedKeyObjectsAmongManyKeysWriteAsFreshOnes) {
    std::vector<RubyRef> shared;
    for (int k = 0; k < 40; ++k) {
        shared.push_back(RubyString::Utf8("cl\xC3\xA9" + std::to_string(k)));
    }
    auto with_shared = RubyArray::Make(), with_fresh = RubyArray::Make();
    for (int row = 0; row < 300; ++row) {
        auto a = RubyHash::Make(), b = RubyHash::Make();
        for (int k = 0; k < 40; ++k) {
            const int pick = (k * 7 + row) % 40;
            a->Add(shared[static_cast<std::size_t>(pick)], row);
            b->Add("cl\xC3\xA9" + std::to_string(pick), row);
            // a key of this row only, and a binary one of the same bytes as a shared key
            a->Add("row" + std::to_string(row) + "-" + std::to_string(k), k);
            b->Add("row" + std::to_string(row) + "-" + std::to_string(k), k);
        }
        a->Add(Str("cl\xC3\xA9" + std::to_string(row % 40), RubyEncoding::Binary), true);
        b->Add(Str("cl\xC3\xA9" + std::to_string(row % 40), RubyEncoding::Binary), true);
        with_shared->Add(std::move(a));
        with_fresh->Add(std::move(b));
    }
    MarshalWriter writer;
    std::vector<std::uint8_t> shared_bytes, fresh_bytes;
    writer.Write(*with_shared, shared_bytes);
    writer.Write(*with_fresh, fresh_bytes);
    EXPECT_EQ(shared_bytes, fresh_bytes);
    EXPECT_EQ(RubyMarshal::Read(shared_bytes), RubyRef(with_fresh));
    std::span<const std::uint8_t> own = writer.Write(*with_shared);
    EXPECT_EQ(std::vector<std::uint8_t>(own.begin(), own.end()), fresh_bytes);
}

}  // namespace
}  // namespace qw
