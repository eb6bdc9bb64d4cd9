/*
 * Builds password-protected Office packages entirely in memory. AgileEncrypt and StandardEncrypt
 * each stretch the password through SpunHash, derive AES keys from the result and return a
 * TEncryptedParts, which EncryptedCompound then wraps in a compound file. The helpers in
 * office_encryptor pass raw byte strings to each other and share no state. Salts, verifiers and
 * the agile package key are drawn anew on each call, so encrypting the same input twice gives
 * different bytes.
 */
#pragma once
// Encrypted Office packages for tests, written straight from [MS-OFFCRYPTO]
// over libcrypto (not through the importer's own AES helpers): agile
// encryption with a chosen hash, key size and spin count, and standard
// AES-128 encryption. The parts come back separately so a test can damage
// EncryptionInfo before the compound file is written.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <string>

#include "Common/xBase64.h"
#include "Common/xByteOrder.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "storage/CDFWriter.h"

namespace qvx::testing {

// Package opens with the plain 8-byte length of the zip, followed by the ciphertext; Info holds
// what a reader needs, besides the password, to get the key back.
struct TEncryptedParts {
  RawByteString Info;     // "EncryptionInfo"
  RawByteString Package;  // "EncryptedPackage"
};

namespace office_encryptor {

inline RawByteString Random(std::size_t n)
{
  RawByteString out(n, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n));
  return out;
}

inline RawByteString Hash(const EVP_MD* md, const RawByteString& data)
{
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
  return RawByteString(reinterpret_cast<char*>(out), n);
}

inline RawByteString LE32(std::uint32_t v)
{
  RawByteString out;
  AppendLE32(out, v);
  return out;
}

// Zero bytes up to a whole number of blocks.
inline RawByteString Pad(RawByteString data)
{
  data.resize((data.size() + 15) / 16 * 16, '\0');
  return data;
}

// An empty iv selects ECB, any other CBC, and the key length picks the AES variant; a key that is
// not 16, 24 or 32 bytes throws. Data must already fill whole 16-byte blocks, because the cipher's
// own padding is switched off below so that the ciphertext keeps the length of its input.
inline RawByteString AES(const RawByteString& key, const RawByteString& iv, const RawByteString& data)
{
  const EVP_CIPHER* cipher = nullptr;
  const bool ecb = iv.empty();
  switch (key.size()) {
    case 16: cipher = ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc(); break;
    case 24: cipher = ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc(); break;
    case 32: cipher = ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc(); break;
    default: throw std::logic_error("key size");
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  RawByteString out(data.size() + 16, '\0');
  int n = 0, last = 0;
  EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     ecb ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &last);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n + last));
  return out;
}

// Widens each byte with a zero high byte, which is correct UTF-16LE for ASCII only.
inline RawByteString Utf16(const std::string& ascii)
{
  RawByteString out;
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The salt goes before the password, and the round number, as four little-endian bytes, before the
// previous digest; swapping either order yields another key. Zero spins leave just the salted
// password hash.
inline RawByteString SpunHash(const EVP_MD* md, const RawByteString& salt, const std::string& password, int spins)
{
  RawByteString h = Hash(md, salt + Utf16(password));
  for (int i = 0; i < spins; ++i) h = Hash(md, LE32(static_cast<std::uint32_t>(i)) + h);
  return h;
}

inline std::string B64(const RawByteString& bytes)
{
  return EncodeBase64(bytes);
}

}  // namespace office_encryptor

// Hash does the computing while HashName is only written to the XML, so change both together.
// KeyBits must be 128, 192 or 256, or AES throws.
struct TAgileOptions {
  std::string Password = "secret";
  const EVP_MD* Hash = EVP_sha512();
  std::string HashName = "SHA512";
  int KeyBits = 256;
  int SpinCount = 1000;
};

inline TEncryptedParts AgileEncrypt(const RawByteString& zip, const TAgileOptions& o = {})
{
  using namespace office_encryptor;
  const std::size_t keyBytes = static_cast<std::size_t>(o.KeyBits / 8);
  const RawByteString keySalt = Random(16), dataSalt = Random(16), packageKey = Random(keyBytes),
                      verifier = Random(16);
  const RawByteString h = SpunHash(o.Hash, keySalt, o.Password, o.SpinCount);
  // Derives a separate key for each encrypted field by hashing the spun password hash with that
  // field's 8-byte constant. The digest is then fitted to the key size: SHA-512's 64 bytes are cut
  // to 32 for a 256-bit key, while SHA-1's 20 would be filled up with twelve 0x36 bytes.
  const auto blockKey = [&](const char* block) {
    RawByteString key = Hash(o.Hash, h + RawByteString(block, 8));
    key.resize(keyBytes, '\x36');
    return key;
  };
  const RawByteString encInput = AES(blockKey("\xFE\xA7\xD2\x76\x3B\x4B\x9E\x79"), keySalt, verifier);
  // Storing the verifier beside its hash lets a reader test a password without touching the
  // package: decrypt both, hash the first and compare.
  const RawByteString encValue = AES(blockKey("\xD7\xAA\x0F\x6D\x30\x61\x34\x4E"), keySalt, Pad(Hash(o.Hash, verifier)));
  // The package is encrypted with this random key, and the password only protects the key. A
  // 24-byte key is padded to 32 bytes here, so a reader has to cut it back to keyBits.
  const RawByteString encKey = AES(blockKey("\x14\x6E\x0B\xE7\xAB\xAC\xD0\xD6"), keySalt, Pad(packageKey));
  TEncryptedParts parts;
  // The unpadded length lets a reader drop the zeros added to the last block.
  AppendLE64(parts.Package, zip.size());
  // Each 4096-byte segment gets its own IV from the data salt and the segment number, so it can be
  // decrypted alone. A 5000-byte zip gives segments of 4096 and 904 bytes, the latter padded to
  // 912, and a Package of 8 + 4096 + 912 = 5016 bytes.
  for (std::size_t at = 0, n = 0; at < zip.size(); at += 4096, ++n) {
    const RawByteString iv = Hash(o.Hash, dataSalt + LE32(static_cast<std::uint32_t>(n))).substr(0, 16);
    parts.Package += AES(packageKey, iv, Pad(zip.substr(at, 4096)));
  }
  const std::string attrs = " saltSize=\"16\" blockSize=\"16\" keyBits=\"" + std::to_string(o.KeyBits) +
                            "\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"" +
                            o.HashName + "\"";
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
      "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
      "<keyData" + attrs + " saltValue=\"" + B64(dataSalt) + "\"/>"
      "<keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
      "<p:encryptedKey spinCount=\"" + std::to_string(o.SpinCount) + "\"" + attrs + " saltValue=\"" + B64(keySalt) +
      "\" encryptedVerifierHashInput=\"" + B64(encInput) + "\" encryptedVerifierHashValue=\"" + B64(encValue) +
      "\" encryptedKeyValue=\"" + B64(encKey) + "\"/></keyEncryptor></keyEncryptors></encryption>";
  AppendLE16(parts.Info, 4);
  AppendLE16(parts.Info, 4);
  AppendLE32(parts.Info, 0x40);
  parts.Info += xml;
  return parts;
}

// Standard encryption: AES-128, SHA-1, 50,000 spins, the key made from the
// hash as the Windows key derivation does.
inline TEncryptedParts StandardEncrypt(const RawByteString& zip, const std::string& password)
{
  using namespace office_encryptor;
  const EVP_MD* sha1 = EVP_sha1();
  const RawByteString salt = Random(16), verifier = Random(16);
  const RawByteString final = Hash(sha1, SpunHash(sha1, salt, password, 50000) + LE32(0));
  // The 20 hash bytes are XORed over the start of each 64-byte block, and the remaining 44 keep
  // their fill value.
  RawByteString inner(64, '\x36'), outer(64, '\x5C');
  for (std::size_t i = 0; i < final.size(); ++i) {
    inner[i] = static_cast<char>(inner[i] ^ final[i]);
    outer[i] = static_cast<char>(outer[i] ^ final[i]);
  }
  // Two SHA-1 digests make 40 bytes, of which the first 16 become the AES-128 key.
  const RawByteString key = (Hash(sha1, inner) + Hash(sha1, outer)).substr(0, 16);
  const RawByteString csp = Utf16("Microsoft Enhanced RSA and AES Cryptographic Provider") + RawByteString(2, '\0');
  TEncryptedParts parts;
  AppendLE16(parts.Info, 4);
  AppendLE16(parts.Info, 2);
  AppendLE32(parts.Info, 0x24);
  // The header size covers the eight 32-bit values below plus the provider name with its two-byte
  // terminator: 32 + 108 = 140.
  AppendLE32(parts.Info, static_cast<std::uint32_t>(32 + csp.size()));
  for (const std::uint32_t v : {0x24u, 0u, 0x660Eu, 0x8004u, 128u, 0x18u, 0u, 0u}) AppendLE32(parts.Info, v);
  parts.Info += csp;
  AppendLE32(parts.Info, 16);
  parts.Info += salt + AES(key, {}, verifier);
  // This is the real SHA-1 length; the encrypted hash after it takes 32 bytes because of the
  // padding.
  AppendLE32(parts.Info, 20);
  parts.Info += AES(key, {}, Pad(Hash(sha1, verifier)));
  AppendLE64(parts.Package, zip.size());
  // Unlike the agile form, the whole zip is one ECB run, with neither segments nor IVs.
  parts.Package += AES(key, {}, Pad(zip));
  return parts;
}

// Both parts are stored exactly as given, so changes made to them beforehand reach the file.
inline RawByteString EncryptedCompound(const TEncryptedParts& parts)
{
  TCDFWriter writer;
  writer.Root().CreateStream(u"EncryptionInfo", parts.Info);
  writer.Root().CreateStream(u"EncryptedPackage", parts.Package);
  TMemoryStream out;
  writer.SaveToStream(out);
  return out.Data();
}

}  // namespace qvx::testing
