#pragma once
// Published algorithms the engine and its importers share: a CRC-32 of text
// used as a quick key, MD5 (RFC 1321, the program's one MD5) and the RC4
// stream cipher of the PDF security handler.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Common/xTypes.h"

namespace html {

using qvx::TBytes;

// CRC-32 (reflected polynomial 0xEDB88320) over the low byte of each unit up to
// the terminating zero, from 0xFFFFFFFF and without the final complement: the
// complement of the standard CRC-32 of those bytes. A nil text gives 0xFFFFFFFF.
std::uint32_t StrCRC32(const char16_t* Text);
// The same over the units of Text before its first zero.
std::uint32_t StrCRC32(std::u16string_view Text);

struct TMD5Context {
  std::uint32_t State[4];
  std::uint32_t Count[2];  // bits, low word first
  std::uint8_t Buffer[64];
};
using TMD5Digest = std::uint8_t[16];

void MD5Init(TMD5Context& Context);
void MD5Update(TMD5Context& Context, const void* Input, std::size_t Length);
// Writes the digest and wipes the context.
void MD5Final(TMD5Context& Context, TMD5Digest& Digest);
TBytes MD5Bytes(const TBytes& Data);

struct TRC4State {
  std::uint8_t S[256];
  std::uint32_t I;
  std::uint32_t J;
};

// The key schedule over a key of 1 to 256 bytes (longer keys use their first 256).
void RC4Init(TRC4State& State, const std::uint8_t* Key, std::size_t KeyLength);
// XORs the key stream into the buffer, continuing from the state's indices.
void RC4Crypt(TRC4State& State, std::uint8_t* Buffer, std::size_t Count);
void RC4CryptBytes(TRC4State& State, TBytes& Data);

}  // namespace html
