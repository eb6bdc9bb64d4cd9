/*
 * Checks the CRC, MD5 and RC4 routines against fixed known values, with Hex turning bytes into
 * lower-case text and Pattern making repeatable input. MD5 and RC4 keep their progress in a
 * caller-owned state that must be initialised first and carries on from call to call.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "html/base/htChecksum.h"

using namespace html;

namespace {

std::string Hex(const TBytes& bytes)
{
  std::string out;
  // Two hex digits and the terminating zero that snprintf writes.
  char pair[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

TBytes Pattern(std::size_t n)
{
  TBytes data(n);
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  return data;
}

}  // namespace

TEST(StrCRC32, IsTheComplementOfTheStandardCRC)
{
  // The standard CRC-32 of "abc" is 0x352441C2; this is its bitwise complement. Empty input has
  // CRC 0, hence 0xFFFFFFFF below.
  EXPECT_EQ(StrCRC32(u"abc"), 0xCADBBE3Du);
  EXPECT_EQ(StrCRC32(u""), 0xFFFFFFFFu);
  EXPECT_EQ(StrCRC32(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(StrCRC32(u"\u0261\u0162c"), StrCRC32(u"abc"));  // only low bytes count
}

TEST(MD5, MatchesHashlibAcrossTheBlockBoundary)
{
  // Digests of bytes i * 7 mod 256 from python3's hashlib.
  EXPECT_EQ(Hex(MD5Bytes(Pattern(0))), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Hex(MD5Bytes(Pattern(64))), "a2fcb39a253b9b785b1f97518fa37683");
  EXPECT_EQ(Hex(MD5Bytes(Pattern(65))), "e49fe82d0bb12967a196c85de313e446");

  const TBytes data = Pattern(65);
  TMD5Context context;
  MD5Init(context);
  // The split of 10 and 55 bytes must give the one-call digest of 65.
  MD5Update(context, data.data(), 10);
  MD5Update(context, data.data() + 10, 55);
  TMD5Digest digest;
  MD5Final(context, digest);
  EXPECT_EQ(Hex(TBytes(digest, digest + 16)), "e49fe82d0bb12967a196c85de313e446");
}

TEST(RC4, StreamsContinueAcrossCallsAndDecryptWithAFreshState)
{
  const std::uint8_t key[] = {'K', 'e', 'y'};
  TRC4State state;
  RC4Init(state, key, sizeof key);
  TBytes whole = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  const TBytes plain = whole;
  RC4CryptBytes(state, whole);
  // The published test vector for key "Key" and "Plaintext".
  EXPECT_EQ(Hex(whole), "bbf316e8d940af0ad3");

  // Encrypting advanced the state, so the key has to be set up again to restart the keystream.
  RC4Init(state, key, sizeof key);
  TBytes halves = plain;
  RC4Crypt(state, halves.data(), 4);
  RC4Crypt(state, halves.data() + 4, halves.size() - 4);
  EXPECT_EQ(halves, whole);

  RC4Init(state, key, sizeof key);
  RC4CryptBytes(state, halves);
  EXPECT_EQ(halves, plain);
}
