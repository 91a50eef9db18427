/*
 * Checks the digest against known vectors, in one call and in pieces, and checks that a finished
 * hash takes no more calls. A last test draws random bytes twice and prints them through the same
 * hex helper to compare them.
 */
#include "runtime/Sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/SecureRandom.h"

namespace qw {
namespace {

struct Vector {
    std::string input;
    std::string digest;
};

// The FIPS 180-2 examples and the digest of no bytes.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, DigestsAreLowerCaseHexOfTheKnownVectors) {
    for (const Vector& v : kVectors) {
        EXPECT_EQ(Sha256::HexOf(v.input), v.digest) << v.input.size() << " bytes";
    }
}

TEST(Sha256, BytesAddedInPiecesGiveTheSameDigest) {
    const std::string& input = kVectors[2].input;
    Sha256 hash;
    // The 56-byte input goes in as eight pieces of seven bytes, so the hash has to carry a partly
    // filled block from call to call.
    for (std::size_t i = 0; i < input.size(); i += 7) {
        hash.Add(std::string_view(input).substr(i, 7));
    }
    EXPECT_EQ(hash.HexDigest(), kVectors[2].digest);
}

TEST(Sha256, AFinishedHashRefusesMoreBytes) {
    Sha256 hash;
    hash.Add("abc");
    // Taking the digest finishes the hash, so adding bytes and asking again both throw.
    hash.HexDigest();
    EXPECT_THROW(hash.Add("d"), std::logic_error);
    EXPECT_THROW(hash.HexDigest(), std::logic_error);
}

TEST(SecureRandom, TwoDrawsOfAKeysBytesDiffer) {
    std::uint8_t first[32] = {};
    std::uint8_t second[32] = {};
    SecureRandom::Fill(first);
    SecureRandom::Fill(second);
    EXPECT_NE(Sha256::Hex(first), Sha256::Hex(second));
    // A buffer that Fill left untouched would print as 64 zeros, two for each of its 32 bytes.
    EXPECT_NE(Sha256::Hex(first), std::string(64, '0'));
}

}  // namespace
}  // namespace qw
