/*
 * Checks how Ruby values convert, print, compare, serve as Hash keys, get refused and outlive the
 * document they were read from. Tests with many inputs list them in a table and run one loop, with
 * Str and Big building Strings of a chosen mark and Integers of any size. FailureOf turns a thrown
 * RubyValueException into its message, so failures compare as text. Values read by a MarshalReader
 * may borrow its memory until the next Read, and Kept is what makes them last.
 */
#include "bridge/marshal/RubyValue.h"

#include <gtest/gtest.h>

#include "bridge/marshal/MarshalReader.h"
#include "bridge/marshal/RubyMarshal.h"

#include <functional>
#include <stdexcept>

namespace qw {
namespace {

// The result of FromDecimal is dereferenced unchecked, so the text must be a valid decimal: "",
// "-" or "12a" would give an empty optional.
RubyRef Big(const char* decimal) {
    return *BigInteger::FromDecimal(decimal);
}

// The name is separate from the mark. It takes part in equality even under Utf8, and Other without
// a name reports "?".
RubyRef Str(std::string bytes, RubyEncoding encoding, std::optional<std::string> name = {}) {
    return std::make_shared<const RubyString>(std::move(bytes), encoding, std::move(name));
}

// Only RubyValueException becomes text. Another exception, such as std::invalid_argument, passes
// through and fails the test, and "(no failure)" matches none of the expected messages.
std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RubyValueException& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(RubyValue, SharedInstancesForNilTrueFalse) {
    // The cast selects the conversion from a C string, and a null one becomes nil. The checks
    // compare addresses, so a conversion that made a new object for true, false or nil would fail.
    RubyRef yes = true, no = false, nothing = static_cast<const char*>(nullptr);
    EXPECT_EQ(yes.get(), RubyBool::True().get());
    EXPECT_EQ(no.get(), RubyBool::False().get());
    EXPECT_EQ(nothing.get(), RubyNil::Value().get());
    EXPECT_TRUE(nothing->IsNil());
    EXPECT_FALSE(RubyRef(0)->IsNil());
}

TEST(RubyValue, ImplicitConversionsPickTheRightKind) {
    // 2^63 is one more than INT64_MAX, so a conversion that went through a signed 64-bit integer
    // would print a negative number.
    RubyRef text = "héllo", number = 42, wide = std::uint64_t{1} << 63;
    EXPECT_EQ(text->Kind(), RubyKind::String);
    EXPECT_EQ(text->As<RubyString>("a String").Encoding(), RubyEncoding::Utf8);
    EXPECT_EQ(text->AsText(), "héllo");
    EXPECT_EQ(number->AsLong(), 42);
    EXPECT_EQ(wide->ToString(), "9223372036854775808");
}

// `kind` is the wording, article included, that conversion failures put after "found".
struct TextCase {
    RubyRef value;
    const char* kind;
    const char* text;
};

TEST(RubyValue, KindNamesAndTextForms) {
    auto nested = RubyArray::Of({1, "a", RubyNil::Value()});
    auto hash = RubyHash::Make();
    hash->Set("k", nested);
    hash->Set(-5, false);
    // Text forms do not transcode: the two Shift_JIS bytes 82 A0 become two replacement
    // characters. A tab prints as \x09 and a newline as \n, while byte 7F stays raw. The literal
    // with FF before "b" is split in two because b is a hex digit and would extend the escape.
    const TextCase cases[] = {
        {RubyNil::Value(), "nil", "nil"},
        {true, "true", "true"},
        {false, "false", "false"},
        {-123, "an Integer", "-123"},
        {Big("-1180591620717411303424"), "an Integer", "-1180591620717411303424"},
        {Str("abc", RubyEncoding::Binary), "a binary String", "<3 bytes>"},
        {Str("\xff\x01", RubyEncoding::Binary), "a binary String", "<2 bytes>"},
        {Str("ab", RubyEncoding::UsAscii), "a String", "\"ab\""},
        {Str("\x82\xa0", RubyEncoding::Other, "Shift_JIS"), "a String in Shift_JIS",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"q\"b\\t\tn\n\x7f", "a String", "\"q\\\"b\\\\t\\x09n\\n\x7f\""},
        {Str("a\xff"
             "b",
             RubyEncoding::Utf8),
         "a String",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {nested, "an Array", "[1, \"a\", nil]"},
        {RubyArray::Make(), "an Array", "[]"},
        {hash, "a Hash", "{\"k\"=>[1, \"a\", nil], -5=>false}"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.value->KindName(), c.kind) << c.text;
        EXPECT_EQ(c.value->ToString(), c.text);
    }
}

// E2 announces three bytes and 82 fits, so E2 82 is one replacement and a following x survives.
// After ED only 80 to 9F may come, so ED A0 80 breaks at once and gives three. F4 90 would pass
// U+10FFFF, so its four bytes give four.
TEST(RubyValue, Utf8DecodeReplacesEachMaximalIllFormedSubpart) {
    // A truncated three-byte sequence is one replacement; a stray
    // continuation byte, a surrogate and an overlong form are one per byte.
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"\xE2\x82", "\xEF\xBF\xBD"},
        {"\xE2\x82x", "\xEF\xBF\xBDx"},
        {"\x80", "\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(c.bytes, RubyEncoding::Utf8)->As<RubyString>("").Text(), c.text) << c.bytes;
    }
}

TEST(RubyValue, ConversionFailuresNameWhatWasExpectedAndFound) {
    struct Case {
        // The conversion is wrapped so that it throws inside FailureOf, not while the table is
        // being built.
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {[] { RubyRef(std::int64_t{2147483648})->AsInt(); }, "The Integer 2147483648 does not fit 32 bits."},
        {[] { RubyRef(-2147483649LL)->AsInt(); }, "The Integer -2147483649 does not fit 32 bits."},
        {[] { Big("1180591620717411303424")->AsInt(); },
         "The Integer 1180591620717411303424 does not fit 64 bits."},
        {[] { Big("-9223372036854775809")->AsLong(); },
         "The Integer -9223372036854775809 does not fit 64 bits."},
        {[] { RubyNil::Value()->AsBool(); }, "Expected true or false, found nil."},
        {[] { RubyArray::Make()->AsHash(); }, "Expected a Hash, found an Array."},
        {[] { RubyHash::Make()->AsArray(); }, "Expected an Array, found a Hash."},
        {[] { RubyRef(1)->AsText(); }, "Expected a String, found an Integer."},
        {[] { RubyRef("1")->AsLong(); }, "Expected an Integer, found a String."},
        {[] { RubyRef(true)->AsBytes(); }, "Expected a String, found true."},
        {[] { Str("\xff", RubyEncoding::Binary)->AsText(); },
         "Expected a text String, found a binary String."},
        {[] { Str("abc", RubyEncoding::Other, "EUC-JP")->AsText(); },
         "Expected a text String, found a String in EUC-JP."},
        {[] { RubyRef(false)->As<RubyArray>("a list of names"); }, "Expected a list of names, found false."},
    };
    // AsInt reports the wider limit first: 2147483648 does not fit 32 bits, but 2^70 is said not
    // to fit 64, although 32 were asked for. AsText refuses a String marked Other even when its
    // bytes are plain ASCII.
    for (const auto& c : cases) {
        EXPECT_EQ(FailureOf(c.action), c.message);
    }
}

TEST(RubyValue, ConversionsAtTheirBounds) {
    // The last values that fit. One step further, 2147483648 and -2147483649 are refused in the
    // test above.
    EXPECT_EQ(RubyRef(std::int64_t{2147483647})->AsInt(), 2147483647);
    EXPECT_EQ(RubyRef(std::int64_t{-2147483648LL})->AsInt(), -2147483648LL);
    EXPECT_EQ(Big("9223372036854775807")->AsLong(), INT64_MAX);
    EXPECT_EQ(Big("-9223372036854775808")->AsLong(), INT64_MIN);
    // Binary bytes pass as text when they are valid UTF-8. A bad byte under US-ASCII is replaced
    // instead of refused, and AsBytes hands out raw bytes even under a mark that AsText refuses.
    EXPECT_EQ(Str("h\xC3\xA9llo", RubyEncoding::Binary)->AsText(), "h\xC3\xA9llo");
    EXPECT_EQ(Str("a\xff", RubyEncoding::UsAscii)->AsText(), "a\xEF\xBF\xBD");
    EXPECT_EQ(Str("\xff", RubyEncoding::Other, "X")->AsBytes(), "\xff");
    EXPECT_TRUE(RubyRef(true)->AsBool());
}

// ASCII-only bytes are equal under different marks. With any byte from 80 up, the mark must match
// and so must the encoding name: EUC-JP differs from EUC-KR, and UTF-8 named "utf-8" differs from
// UTF-8 without a name.
TEST(RubyValue, StringEqualityFollowsBytesAndMark) {
    struct Case {
        RubyRef a, b;
        bool equal;
    } cases[] = {
        {"ab", Str("ab", RubyEncoding::Binary), true},
        {"ab", Str("ab", RubyEncoding::Other, "Shift_JIS"), true},
        {"\xC3\xA9", Str("\xC3\xA9", RubyEncoding::Binary), false},
        {"\xC3\xA9", "\xC3\xA9", true},
        {Str("\xC3\xA9", RubyEncoding::Other, "EUC-JP"), Str("\xC3\xA9", RubyEncoding::Other, "EUC-KR"),
         false},
        {Str("\xC3\xA9", RubyEncoding::Utf8, "utf-8"), "\xC3\xA9", false},
        {"1", 1, false},
        {"ab", "abc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a << " vs " << c.b;
        // Tried both ways round, since a Hash lookup may have either String on the left.
        EXPECT_EQ(c.b == c.a, c.equal) << c.b << " vs " << c.a;
        // The condition is equal bytes, not equal values, so é as UTF-8 and é as binary must share
        // a hash code although they are unequal. Equal Strings with different hash codes would be
        // lost in an indexed Hash.
        if (c.a->Kind() == RubyKind::String && c.b->Kind() == RubyKind::String &&
            c.a->AsBytes() == c.b->AsBytes()) {
            EXPECT_EQ(c.a->HashCode(), c.b->HashCode());
        }
    }
}

TEST(RubyValue, ContainerEquality) {
    EXPECT_EQ(RubyRef(RubyArray::Of({1, "x"})), RubyRef(RubyArray::Of({1, "x"})));
    EXPECT_NE(RubyRef(RubyArray::Of({1, "x"})), RubyRef(RubyArray::Of({"x", 1})));
    EXPECT_NE(RubyRef(RubyArray::Of({1})), RubyRef(RubyArray::Of({1, 1})));
    // Two separately built objects, so both equality and the hash code must come from the number
    // and not from the address.
    EXPECT_EQ(Big("1180591620717411303424"), Big("1180591620717411303424"));
    EXPECT_EQ(Big("1180591620717411303424")->HashCode(), Big("1180591620717411303424")->HashCode());
    auto a = RubyHash::Make(), b = RubyHash::Make();
    a->Set("x", 1);
    a->Set("y", 2);
    b->Set("y", 2);
    b->Set("x", 1);
    EXPECT_EQ(RubyRef(a), RubyRef(b));  // order does not matter
    // Replaces the value 1 under a key already present, so the two Hashes now differ in one value
    // and not in their keys.
    b->Set("x", 3);
    EXPECT_NE(RubyRef(a), RubyRef(b));
    EXPECT_NE(RubyRef(a), RubyRef(RubyArray::Make()));
}

TEST(RubyHash, SetterKeepsFirstKeyAndPosition) {
    auto hash = RubyHash::Make();
    RubyRef utf8 = "a";
    hash->Set(utf8, 1);
    hash->Set("b", 2);
    // Binary "a" equals UTF-8 "a", being ASCII, so this replaces the value 1 with 3 and adds no
    // pair.
    hash->Set(Str("a", RubyEncoding::Binary), 3);
    ASSERT_EQ(hash->Count(), 2u);
    // Compares addresses because the two "a" keys are equal: only identity tells that the first
    // object was kept.
    EXPECT_EQ(hash->Keys()[0].get(), utf8.get());
    EXPECT_EQ((*hash)["a"]->AsLong(), 3);
    EXPECT_EQ(hash->ToString(), "{\"a\"=>3, \"b\"=>2}");
}

TEST(RubyHash, MissingKeysAndDuplicateAdd) {
    auto hash = RubyHash::Make();
    hash->Add("k", 1);
    // Indexing gives nil for a missing key, so it cannot tell a missing key from one whose value
    // is nil. TryGetValue can.
    EXPECT_TRUE((*hash)["missing"]->IsNil());
    EXPECT_TRUE((*hash)[RubyRef(7)]->IsNil());
    try {
        hash->Add("k", 2);
        ADD_FAILURE() << "Add of a present key succeeded";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "The Hash already has the key \"k\".");
    }
    // The refused Add must leave the Hash as it was, with one pair and the value 1.
    EXPECT_EQ(hash->Count(), 1u);
    EXPECT_EQ((*hash)["k"]->AsLong(), 1);
    RubyRef found;
    EXPECT_FALSE(hash->TryGetValue(RubyRef("x"), found));
    // After a miss the handle is empty, which is not the same as holding nil.
    EXPECT_FALSE(found);
    EXPECT_TRUE(hash->TryGetValue(RubyRef("k"), found));
    EXPECT_EQ(found->AsLong(), 1);
    // An empty handle is not nil. It is rejected as a key, as a value, in a lookup and as an Array
    // element, while nil itself may be a key in memory.
    EXPECT_THROW(hash->Set(RubyRef(), 1), std::invalid_argument);
    EXPECT_THROW(hash->Set("x", RubyRef()), std::invalid_argument);
    EXPECT_THROW(hash->ContainsKey(RubyRef()), std::invalid_argument);
    EXPECT_THROW(RubyArray::Make()->Add(RubyRef()), std::invalid_argument);
    EXPECT_THROW((*RubyArray::Of({1}))[1], std::out_of_range);
}

TEST(RubyHash, LargeHashFindsEveryKeyThroughItsIndex) {
    // Past a handful of pairs the Hash looks keys up through an index; the
    // index must agree with the pairs through growth, replacement and the
    // ASCII rule, including after a reservation made up front.
    for (std::size_t reserved : {std::size_t{0}, std::size_t{100}}) {
        auto hash = RubyHash::Make(reserved);
        for (int i = 0; i < 500; ++i) {
            hash->Set("key" + std::to_string(i), i);
            hash->Set(i, -i);
        }
        hash->Set(Str("key7", RubyEncoding::Binary), 70);
        hash->Set(Str("\xC3\xA9", RubyEncoding::Binary), "binary");
        hash->Set("\xC3\xA9", "utf8");
        // 500 text keys, 500 Integer keys and the two é keys. Binary "key7" equals the text key
        // and adds none.
        ASSERT_EQ(hash->Count(), 1002u);
        for (int i = 0; i < 500; ++i) {
            EXPECT_EQ((*hash)["key" + std::to_string(i)]->AsLong(), i == 7 ? 70 : i);
            EXPECT_EQ((*hash)[RubyRef(i)]->AsLong(), -i);
        }
        EXPECT_EQ((*hash)["\xC3\xA9"]->AsText(), "utf8");
        // Both é keys have the same bytes and so the same hash code, which leaves the index to
        // separate them by mark.
        EXPECT_EQ((*hash)[Str("\xC3\xA9", RubyEncoding::Binary)]->AsText(), "binary");
        // Each turn of the loop adds a text key and then an Integer key, so key i stands at
        // position 2 * i and key7 at 14.
        EXPECT_EQ(hash->Keys()[14]->ToString(), "\"key7\"");
    }
}

// `inner` ends up with `levels` Arrays around it, so an Array passed as `inner` adds a level of
// its own. With 0 levels the result is `inner` itself.
RubyRef NestedArrays(int levels, RubyRef inner) {
    RubyRef value = inner;
    for (int i = 0; i < levels; ++i) {
        value = RubyArray::Of({value});
    }
    return value;
}

// The depth given to FindRefusal is the number of values already around this one, and 255 is the
// last allowed. [1] at 254 puts the 1 at 255 and passes, while at 255 it puts the 1 at 256 and is
// refused. A String's encoding is judged before its depth, so EUC-JP at 300 still gets the
// encoding message. Among several refusals in an Array, the first element's is reported.
TEST(RubyValue, Refusals) {
    auto nil_key = RubyHash::Make();
    // Set takes such keys without complaint. They are refused only when the value is checked for
    // crossing.
    nil_key->Set(RubyNil::Value(), 1);
    auto array_key = RubyHash::Make();
    array_key->Set(RubyArray::Make(), 1);
    auto true_key = RubyHash::Make();
    true_key->Set(true, 1);
    auto deep_value = RubyHash::Make();
    deep_value->Set("x", Str("", RubyEncoding::Other, "EUC-JP"));
    struct Case {
        RubyRef value;
        int depth;
        std::optional<std::string> refusal;
    } cases[] = {
        {NestedArrays(256, RubyArray::Make()) /* 257 levels */, 0, RubyValueException::TooDeep()},
        {NestedArrays(255, RubyArray::Make()) /* 256 levels */, 0, std::nullopt},
        {NestedArrays(255, 1), 0, std::nullopt},
        {NestedArrays(256, 1), 0, RubyValueException::TooDeep()},
        {1, 255, std::nullopt},
        {1, 256, RubyValueException::TooDeep()},
        {RubyArray::Of({1}), 254, std::nullopt},
        {RubyArray::Of({1}), 255, RubyValueException::TooDeep()},
        {nil_key, 0, "Nil as a Hash key cannot cross the bridge."},
        {array_key, 0, "An Array as a Hash key cannot cross the bridge."},
        {true_key, 0, "True as a Hash key cannot cross the bridge."},
        {Str("", RubyEncoding::Other, "EUC-JP"), 0, "A String in EUC-JP cannot cross the bridge."},
        {Str("", RubyEncoding::Other, "EUC-JP"), 300, "A String in EUC-JP cannot cross the bridge."},
        {deep_value, 0, "A String in EUC-JP cannot cross the bridge."},
        {RubyArray::Of({1, nil_key, deep_value}), 0, "Nil as a Hash key cannot cross the bridge."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value->FindRefusal(c.depth), c.refusal) << c.value->KindName() << " at " << c.depth;
    }
    // Starts with old text to show that a successful IsPlain clears it.
    std::string why = "stale";
    EXPECT_TRUE(NestedArrays(3, 1)->IsPlain(&why));
    EXPECT_EQ(why, "");
    EXPECT_FALSE(nil_key->IsPlain(&why));
    EXPECT_EQ(why, "Nil as a Hash key cannot cross the bridge.");
    EXPECT_EQ(RubyValueException::TooDeep(), "The value nests deeper than 256 values.");
}

// The first character is upper-cased as a character, not as a byte: é, two bytes in UTF-8, becomes
// É. A capital stays as it is, and so does a byte that is not valid UTF-8.
TEST(RubyValue, RefusalUpperCasesTheFirstLetter) {
    EXPECT_EQ(RubyValue::Refusal("a Regexp"), "A Regexp cannot cross the bridge.");
    EXPECT_EQ(RubyValue::Refusal("élan"), "Élan cannot cross the bridge.");
    EXPECT_EQ(RubyValue::Refusal("Point"), "Point cannot cross the bridge.");
    EXPECT_EQ(RubyValue::Refusal("\xff"
                                 "x"),
              "\xff"
              "x cannot cross the bridge.");
}

TEST(BigInteger, ConversionsRoundTrip) {
    // The values sit on both sides of the 32-bit and 64-bit edges, where a carry or a sign is most
    // easily lost.
    const char* decimals[] = {"0",
                              "-1",
                              "4294967295",
                              "4294967296",
                              "9223372036854775807",
                              "9223372036854775808",
                              "-9223372036854775808",
                              "-9223372036854775809",
                              "18446744073709551616",
                              "1000000000000000000000000000001",
                              "-340282366920938463463374607431768211455"};
    for (const char* d : decimals) {
        std::optional<BigInteger> n = BigInteger::FromDecimal(d);
        ASSERT_TRUE(n) << d;
        EXPECT_EQ(n->ToDecimal(), d);
        std::vector<std::uint8_t> magnitude;
        n->AppendMagnitude(magnitude);
        EXPECT_EQ(magnitude.size(), n->MagnitudeByteCount());
        // Magnitudes are stored lowest byte first, so a zero at the end is a leading zero of the
        // number. Were the highest byte first, it would multiply the number by 256.
        magnitude.push_back(0);  // trailing zero bytes change nothing
        EXPECT_EQ(BigInteger::FromMagnitude(magnitude, n->IsNegative()), *n) << d;
        EXPECT_EQ(-(-*n), *n);
    }
    // There is no negative zero: "-0" and an empty magnitude marked negative both equal 0.
    EXPECT_EQ(BigInteger::FromDecimal("-0"), BigInteger(0));
    EXPECT_EQ(BigInteger::FromMagnitude(std::vector<std::uint8_t>{}, true), BigInteger(0));
    EXPECT_FALSE(BigInteger::FromDecimal(""));
    EXPECT_FALSE(BigInteger::FromDecimal("-"));
    EXPECT_FALSE(BigInteger::FromDecimal("12a"));
    // The magnitude 2^63 fits 64 bits only with a minus sign, so the same digits without it are
    // refused on the next line.
    EXPECT_EQ(BigInteger::FromDecimal("-9223372036854775808")->ToInt64(), INT64_MIN);
    EXPECT_FALSE(BigInteger::FromDecimal("9223372036854775808")->FitsInt64());
    // Negating INT64_MIN would overflow in 64-bit arithmetic, so the result has to grow to 2^63.
    EXPECT_EQ(-BigInteger(INT64_MIN), *BigInteger::FromDecimal("9223372036854775808"));
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(RubyString, MarksAndTheirNames) {
    struct Case {
        RubyRef value;
        RubyEncoding encoding;
        const char* name;
    } cases[] = {
        {RubyString::Utf8("a"), RubyEncoding::Utf8, "UTF-8"},
        {RubyString::Binary("a"), RubyEncoding::Binary, "ASCII-8BIT"},
        {Str("a", RubyEncoding::UsAscii), RubyEncoding::UsAscii, "US-ASCII"},
        {Str("a", RubyEncoding::Other), RubyEncoding::Other, "?"},
        {Str("a", RubyEncoding::Other, "Windows-1252"), RubyEncoding::Other, "Windows-1252"},
        {RubyString::Utf8("\xC3\xA9")->Marked(RubyEncoding::Other, "ISO-8859-1"), RubyEncoding::Other,
         "ISO-8859-1"},
        {Str("x", RubyEncoding::Other, "EUC-JP")->As<RubyString>("").Marked(RubyEncoding::Binary),
         RubyEncoding::Binary, "ASCII-8BIT"},
    };
    // Marking an EUC-JP String as binary drops the old name as well: it reports ASCII-8BIT, not
    // EUC-JP.
    for (const Case& c : cases) {
        const RubyString& s = c.value->As<RubyString>("a String");
        EXPECT_EQ(s.Encoding(), c.encoding) << c.name;
        EXPECT_EQ(s.EncodingName(), c.name);
    }
    auto original = RubyString::Utf8("h\xC3\xA9");
    // Marked returns another String with the same bytes and leaves the original's mark alone. The
    // two are unequal because é is not ASCII.
    auto marked = original->Marked(RubyEncoding::Binary);
    EXPECT_EQ(marked->Bytes(), original->Bytes());
    EXPECT_EQ(original->Encoding(), RubyEncoding::Utf8);
    EXPECT_NE(RubyRef(marked), RubyRef(original));
}

// Kept copies exactly what lives in a document: values built by the library
// keep their handles, and a document's links stay shared in the copy.
TEST(RubyRef, KeptCopiesOnlyWhatLivesInADocument) {
    // Declared first and kept for the whole test because `read` borrows from it.
    MarshalReader reader;
    auto shared = RubyArray::Of({"kept", 7});
    auto request = RubyHash::Make();
    request->Set("shared", shared);
    // The length is passed because the second byte is zero, where a C string would end.
    request->Set(RubyString::Binary("bytes"), RubyString::Binary(std::string("\xFF\x00", 2)));
    request->Set("big", *BigInteger::FromDecimal("-123456789012345678901234567890"));
    const RubyRef read = reader.Read(RubyMarshal::Write(RubyRef(request)));

    auto reply = RubyHash::Make();
    reply->Set("own", "built");
    // A part of the document placed inside a Hash built here, so Kept has to copy this part while
    // "own" keeps its handle.
    reply->Set("part", read->AsHash()["shared"]);
    RubyRef whole_reply = reply;
    RubyRef kept = whole_reply.Kept();
    RubyRef kept_read = read.Kept();
    // [["kept"], the same Array again]
    const std::string linked("\x04\x08[\x07[\x06\"\x09kept@\x06", 14);
    // In the bytes above, 07 and 06 are Array lengths 2 and 1, 09 is a String length of 4, and @
    // 06 links to object 1, the inner Array, the outer one being object 0. The reader is a
    // temporary that ends with this statement, so Kept must be called within it.
    RubyRef kept_links = MarshalReader().Read(std::span<const std::uint8_t>(
                                                  reinterpret_cast<const std::uint8_t*>(linked.data()), linked.size()))
                             .Kept();

    // Read over the document: the copies must not notice.
    reader.Read(RubyMarshal::Write(RubyRef(RubyArray::Of({"other", "values", 1, 2, 3}))));
    // From here `read` and the "part" inside `reply` may point at overwritten memory. The checks
    // therefore compare the copies with `shared` and `request`, which were built here and not
    // read.
    EXPECT_NE(kept.get(), whole_reply.get());
    EXPECT_EQ(kept->AsHash()["own"].get(), reply->operator[]("own").get());
    EXPECT_FALSE(kept->AsHash()["part"].IsBorrowed());
    EXPECT_EQ(kept->AsHash()["part"], RubyRef(shared));
    EXPECT_EQ(kept_read, RubyRef(request));
    EXPECT_EQ(kept_read->AsHash()[RubyString::Binary("bytes")]->KindName(), "a binary String");
    ASSERT_EQ(kept_links->AsArray().Count(), 2u);
    // The link survives as one object in two places. Two equal copies would pass a comparison by
    // value but not this one.
    EXPECT_EQ(kept_links->AsArray()[0].get(), kept_links->AsArray()[1].get());
    EXPECT_EQ(kept_links->AsArray()[0]->AsArray()[0]->AsBytes(), "kept");

    // Nothing borrowed: the same handle, whatever it holds.
    for (const RubyRef& own : {RubyRef(shared), RubyNil::Value(), RubyRef(5), RubyRef("text"), RubyRef()}) {
        EXPECT_EQ(own.Kept().get(), own.get());
        EXPECT_FALSE(own.IsBorrowed());
    }
    // The innermost Array is one level and the loop adds 256 more, giving 257, one past the limit.
    // Kept refuses this depth although nothing in the value is borrowed.
    RubyRef deep = RubyArray::Make();
    for (int i = 1; i < RubyValue::MaxDepth + 1; ++i) {
        deep = RubyArray::Of({deep});
    }
    EXPECT_EQ(FailureOf([&] { deep.Kept(); }), "The value nests deeper than 256 values.");
}

TEST(RubyValue, AsTextViewGivesTheBytesWithoutCopyingWhenTheyAreText) {
    std::string scratch;
    const RubyRef read = RubyMarshal::Read(RubyMarshal::Write(RubyRef("caf\xC3\xA9")));
    // Equal addresses prove that the view points at the String's own bytes and that `scratch` was
    // not needed.
    EXPECT_EQ(read->AsTextView(scratch).data(), read->AsBytes().data());
    EXPECT_EQ(Str("h\xC3\xA9llo", RubyEncoding::Binary)->AsTextView(scratch), "h\xC3\xA9llo");
    // Here a byte must be replaced, so the text is built in `scratch` and the view depends on it.
    // The caller must keep `scratch` alive and unchanged while using such a view.
    EXPECT_EQ(Str("a\xFF", RubyEncoding::Utf8)->AsTextView(scratch), "a\xEF\xBF\xBD");
    EXPECT_EQ(scratch, "a\xEF\xBF\xBD");
    // As with AsText, a bad byte is replaced under a text mark, but under the binary mark the
    // String is refused.
    EXPECT_EQ(FailureOf([&] { Str("\xFF", RubyEncoding::Binary)->AsTextView(scratch); }),
              "Expected a text String, found a binary String.");
    EXPECT_EQ(FailureOf([&] { RubyRef(3)->AsTextView(scratch); }), "Expected a String, found an Integer.");
}

}  // namespace
}  // namespace qw
