#pragma once
// AES decryption for encrypted PDF files and Office packages, over libcrypto.
#include <cstdint>
#include <string_view>

#include "import/base/htOfficeDocument.h"

namespace html {

// The algorithm identifiers the callers name hashes and ciphers by (the
// values Office encryption headers store).
constexpr std::uint32_t CALG_MD5 = 0x8003;
constexpr std::uint32_t CALG_SHA1 = 0x8004;
constexpr std::uint32_t CALG_SHA_256 = 0x800C;
constexpr std::uint32_t CALG_SHA_384 = 0x800D;
constexpr std::uint32_t CALG_SHA_512 = 0x800E;
constexpr std::uint32_t CALG_AES_128 = 0x660E;
constexpr std::uint32_t CALG_AES_192 = 0x660F;
constexpr std::uint32_t CALG_AES_256 = 0x6610;

// AES in CBC mode, AES-128, -192 or -256 by the key's length (16, 24 or 32
// bytes; another length raises EHtOfficeException). The IV is the first 16
// bytes of Data (taken off it) when IVInData is set and Data holds them,
// else 16 zero bytes. Encryption adds no padding (Data must be whole blocks,
// else EHtOfficeException). Decryption takes off valid PKCS#7 padding when
// RemovePadding is set; padding that is not valid stays, unreported. A tail
// shorter than a block is not decrypted.
void AESDecrypt(const RawByteString& Key, RawByteString& Data, bool Encrypt, bool IVInData, bool RemovePadding = true);

// Decrypts Data with AES in ECB mode under a key derived from the hash
// (HashAlgorithm) of KeyMaterial as the Windows key derivation does
// ([MS-OFFCRYPTO] 2.3.4.7): the hash XORed into 64 bytes of 0x36 and of 0x5C,
// each hashed, joined, and cut to the cipher's key length (a SHA-2 hash long
// enough is cut directly). Whole blocks are decrypted without padding
// removal; a shorter tail is dropped. An unknown algorithm raises
// EHtOfficeException.
void CryptHashBytes(const RawByteString& KeyMaterial, std::uint32_t HashAlgorithm, RawByteString& Data,
                    std::uint32_t CipherAlgorithm);

// The digest of Data under one of the hash identifiers above; another raises
// EHtOfficeException.
RawByteString HashBytes(std::uint32_t HashAlgorithm, std::string_view Data);

}  // namespace html
