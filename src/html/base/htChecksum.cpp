/*
 * Computes a CRC-32 of text, MD5 digests and the RC4 stream cipher, three independent primitives.
 * An MD5 run works on one context owned by the caller: MD5Init comes first, MD5Update may follow
 * in pieces of various sizes, and MD5Final ends it by sending the padding and the length through
 * MD5Update, which hands each full 64-byte block to MD5Transform. RC4 also keeps its progress in
 * the caller's state, so RC4Init must run before RC4Crypt, and later calls carry on the same key
 * stream.
 */
#include "html/base/htChecksum.h"

#include <array>
#include <cstring>
#include <utility>

#include "Common/xException.h"

namespace html {

namespace {

// Each entry is the effect of eight single-bit CRC steps on one byte, so StrCRC32 needs one lookup
// per unit. For n = 128 seven shifts bring the set bit down to 1 and the eighth applies the
// polynomial, giving 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCRC32Table()
{
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCRC32Table = MakeCRC32Table();

// ---- MD5 (RFC 1321) ----

constexpr std::uint32_t kMD5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMD5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

std::uint32_t RotateLeft(std::uint32_t x, int n)
{
  // n must stay within 1 to 31, since shifting 32 bits by 32 is undefined; the amounts in
  // kMD5Shift run from 4 to 23.
  return (x << n) | (x >> (32 - n));
}

void MD5Transform(std::uint32_t state[4], const std::uint8_t block[64])
{
  std::uint32_t x[16];
  // The words are put together low byte first, so the result does not depend on the machine's byte
  // order or on the alignment of the block. The cast on the top byte keeps the shift out of the
  // sign bit of int.
  for (int i = 0; i < 16; ++i)
    x[i] = block[4 * i] | (block[4 * i + 1] << 8) | (block[4 * i + 2] << 16) |
           (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    std::uint32_t f;
    int g;
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      // Rounds after the first visit the same sixteen words in another order: steps 16 and 17 read
      // words 1 and 6.
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    const std::uint32_t next = b + RotateLeft(a + f + kMD5Sine[i] + x[g], kMD5Shift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding to the previous state instead of replacing it chains the blocks together.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

std::uint32_t StrCRC32(const char16_t* Text)
{
  // A string view cannot be built from a null pointer, so that case is answered here with the
  // value an empty text gets.
  return Text ? StrCRC32(std::u16string_view(Text)) : 0xFFFFFFFFu;
}

std::uint32_t StrCRC32(std::u16string_view Text)
{
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char16_t c : Text) {
    if (c == 0) break;
    crc = (crc >> 8) ^ kCRC32Table[(static_cast<std::uint8_t>(c) ^ crc) & 0xFF];
  }
  return crc;
}

void MD5Init(TMD5Context& Context)
{
  Context = TMD5Context{{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, {0, 0}, {}};
}

void MD5Update(TMD5Context& Context, const void* Input, std::size_t Length)
{
  const auto* in = static_cast<const std::uint8_t*>(Input);
  // Count holds bits, so after 70 bytes it is 560, and 560 >> 3 = 70 leaves 6 bytes waiting in
  // Buffer.
  std::size_t index = (Context.Count[0] >> 3) & 0x3F;
  const std::uint64_t bits = (static_cast<std::uint64_t>(Context.Count[1]) << 32 | Context.Count[0]) +
                             (static_cast<std::uint64_t>(Length) << 3);
  Context.Count[0] = static_cast<std::uint32_t>(bits);
  Context.Count[1] = static_cast<std::uint32_t>(bits >> 32);
  // A zero Length never reaches memcpy, so Input may then be null, as the data pointer of an empty
  // vector can be.
  while (Length > 0) {
    const std::size_t n = std::min<std::size_t>(64 - index, Length);
    std::memcpy(Context.Buffer + index, in, n);
    index += n;
    in += n;
    Length -= n;
    if (index == 64) {
      MD5Transform(Context.State, Context.Buffer);
      index = 0;
    }
  }
}

void MD5Final(TMD5Context& Context, TMD5Digest& Digest)
{
  // The length is saved before padding, because MD5Update adds the padding to Count as well.
  std::uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = static_cast<std::uint8_t>(Context.Count[0] >> (8 * i));
    length[4 + i] = static_cast<std::uint8_t>(Context.Count[1] >> (8 * i));
  }
  const std::size_t index = (Context.Count[0] >> 3) & 0x3F;
  static const std::uint8_t padding[64] = {0x80};
  // Padding brings the data to 56 bytes modulo 64, leaving room for the 8 length bytes. At index
  // 55 it is 1 byte; at index 60 it is 60, of which 4 finish this block and 56 start the next.
  MD5Update(Context, padding, index < 56 ? 56 - index : 120 - index);
  MD5Update(Context, length, 8);
  for (int i = 0; i < 16; ++i) Digest[i] = static_cast<std::uint8_t>(Context.State[i / 4] >> (8 * (i % 4)));
  std::memset(&Context, 0, sizeof Context);
}

TBytes MD5Bytes(const TBytes& Data)
{
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, Data.data(), Data.size());
  TMD5Digest digest;
  MD5Final(context, digest);
  return TBytes(digest, digest + 16);
}

void RC4Init(TRC4State& State, const std::uint8_t* Key, std::size_t KeyLength)
{
  // The schedule below takes i % KeyLength, which has no meaning for an empty key.
  QVX_ASSERT(KeyLength > 0, "RC4 needs a key");
  for (int i = 0; i < 256; ++i) State.S[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + State.S[i] + Key[i % KeyLength]);
    std::swap(State.S[i], State.S[j]);
  }
  State.I = 0;
  State.J = 0;
}

void RC4Crypt(TRC4State& State, std::uint8_t* Buffer, std::size_t Count)
{
  // Eight-bit indices wrap from 255 to 0 by themselves. They are written back at the end, so two
  // calls of 10 bytes give the same output as one call of 20.
  std::uint8_t i = static_cast<std::uint8_t>(State.I);
  std::uint8_t j = static_cast<std::uint8_t>(State.J);
  for (std::size_t n = 0; n < Count; ++n) {
    ++i;
    j = static_cast<std::uint8_t>(j + State.S[i]);
    std::swap(State.S[i], State.S[j]);
    Buffer[n] ^= State.S[static_cast<std::uint8_t>(State.S[i] + State.S[j])];
  }
  State.I = i;
  State.J = j;
}

void RC4CryptBytes(TRC4State& State, TBytes& Data)
{
  RC4Crypt(State, Data.data(), Data.size());
}

}  // namespace html
