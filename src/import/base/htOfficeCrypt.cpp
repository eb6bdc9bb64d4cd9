/*
 * Decrypts and hashes Office data with OpenSSL. AESDecrypt runs CBC with a key used as it is,
 * while CryptHashBytes first derives a key from hash material and then decrypts in ECB mode. Both
 * go through RunCipher, which handles whole 16-byte blocks only, and both replace the caller's
 * Data with the result. Unsupported algorithms, bad key lengths and OpenSSL failures all surface
 * as EHtOfficeException.
 */
#include "import/base/htOfficeCrypt.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace html {

namespace {

constexpr std::size_t kBlock = 16;

// The key length in bytes picks the AES variant; any length but 16, 24 or 32 throws before a
// cipher is set up.
const EVP_CIPHER* AESCipher(std::size_t KeyLength, bool CBC)
{
  switch (KeyLength) {
    case 16: return CBC ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return CBC ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32: return CBC ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default: throw EHtOfficeException(u"Invalid AES key length");
  }
}

// Runs the cipher over the whole blocks of Data, without padding.
RawByteString RunCipher(const EVP_CIPHER* Cipher, const RawByteString& Key, const unsigned char* IV,
                        std::string_view Data, bool Encrypt)
{
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free);
  const auto key = reinterpret_cast<const unsigned char*>(Key.data());
  // An incomplete last block is left out: 50 bytes are processed as 48. The output buffer has a
  // spare block and is cut to the bytes really written.
  const std::size_t length = Data.size() / kBlock * kBlock;
  RawByteString out(length + kBlock, '\0');
  int written = 0, last = 0;
  // The order matters: padding can be switched off only once the cipher is set, and must be off
  // before the final call, which would otherwise check or add padding itself.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), Cipher, nullptr, key, IV, Encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       reinterpret_cast<const unsigned char*>(Data.data()), static_cast<int>(length)) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last) != 1)
    throw EHtOfficeException(u"AES failed");
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

// PKCS#7: the last byte counts the padding bytes, each of that value.
void RemovePKCS7(RawByteString& Data)
{
  if (Data.empty()) return;
  const auto n = static_cast<unsigned char>(Data.back());
  // An implausible count, or bytes that differ from it below, leaves the data whole instead of
  // raising an error. Data ending in 03 03 03 loses three bytes.
  if (n == 0 || n > kBlock || n > Data.size()) return;
  for (std::size_t i = Data.size() - n; i < Data.size(); ++i)
    if (static_cast<unsigned char>(Data[i]) != n) return;
  Data.resize(Data.size() - n);
}

const EVP_MD* HashOf(std::uint32_t Algorithm)
{
  switch (Algorithm) {
    case CALG_MD5: return EVP_md5();
    case CALG_SHA1: return EVP_sha1();
    case CALG_SHA_256: return EVP_sha256();
    case CALG_SHA_384: return EVP_sha384();
    case CALG_SHA_512: return EVP_sha512();
    default: throw EHtOfficeException(u"Unsupported hash algorithm");
  }
}

std::size_t KeyLengthOf(std::uint32_t Algorithm)
{
  switch (Algorithm) {
    case CALG_AES_128: return 16;
    case CALG_AES_192: return 24;
    case CALG_AES_256: return 32;
    default: throw EHtOfficeException(u"Unsupported cipher algorithm");
  }
}

RawByteString Digest(const EVP_MD* Hash, std::string_view Data)
{
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(Data.data(), Data.size(), out, &length, Hash, nullptr) != 1) throw EHtOfficeException(u"Hash failed");
  return RawByteString(reinterpret_cast<const char*>(out), length);
}

bool IsSHA2(std::uint32_t Algorithm)
{
  return Algorithm == CALG_SHA_256 || Algorithm == CALG_SHA_384 || Algorithm == CALG_SHA_512;
}

RawByteString DeriveKey(const RawByteString& KeyMaterial, std::uint32_t HashAlgorithm, std::size_t KeyLength)
{
  const EVP_MD* hash = HashOf(HashAlgorithm);
  const RawByteString h = Digest(hash, KeyMaterial);
  // A SHA-2 digest has at least 32 bytes, enough for the longest AES key, so its first bytes serve
  // directly.
  if (IsSHA2(HashAlgorithm) && h.size() >= KeyLength) return h.substr(0, KeyLength);
  // MD5 and SHA-1 keys come from two further digests, over 64-byte blocks of 0x36 and 0x5C with
  // the first digest mixed in. With SHA-1 that yields 40 bytes, cut to KeyLength; MD5 yields 32,
  // still enough for AES-256.
  RawByteString inner(64, '\x36'), outer(64, '\x5C');
  for (std::size_t i = 0; i < h.size() && i < 64; ++i) {
    inner[i] = static_cast<char>(inner[i] ^ h[i]);
    outer[i] = static_cast<char>(outer[i] ^ h[i]);
  }
  return (Digest(hash, inner) + Digest(hash, outer)).substr(0, KeyLength);
}

}  // namespace

void AESDecrypt(const RawByteString& Key, RawByteString& Data, bool Encrypt, bool IVInData, bool RemovePadding)
{
  const EVP_CIPHER* cipher = AESCipher(Key.size(), true);
  unsigned char iv[kBlock] = {};
  std::string_view data = Data;
  // The leading block is the IV and not part of the message, so the result is shorter by 16 bytes.
  // Shorter data is processed with iv as initialised.
  if (IVInData && data.size() >= kBlock) {
    std::copy_n(data.data(), kBlock, reinterpret_cast<char*>(iv));
    data.remove_prefix(kBlock);
  }
  // RunCipher would drop an incomplete last block, which when encrypting would lose plaintext
  // without notice. When decrypting, such a tail is simply ignored.
  if (Encrypt && data.size() % kBlock != 0) throw EHtOfficeException(u"AES data is not a whole number of blocks");
  RawByteString out = RunCipher(cipher, Key, iv, data, Encrypt);
  if (!Encrypt && RemovePadding) RemovePKCS7(out);
  // Assigned last because data is a view into Data; if the cipher throws, Data is unchanged.
  Data = std::move(out);
}

void CryptHashBytes(const RawByteString& KeyMaterial, std::uint32_t HashAlgorithm, RawByteString& Data,
                    std::uint32_t CipherAlgorithm)
{
  const RawByteString key = DeriveKey(KeyMaterial, HashAlgorithm, KeyLengthOf(CipherAlgorithm));
  // ECB takes no IV, hence the null. Padding is not removed here, so the caller must know the real
  // length.
  Data = RunCipher(AESCipher(key.size(), false), key, nullptr, Data, false);
}

RawByteString HashBytes(std::uint32_t HashAlgorithm, std::string_view Data)
{
  // The digest is returned in full, for example 20 bytes for SHA-1 and 64 for SHA-512.
  return Digest(HashOf(HashAlgorithm), Data);
}

}  // namespace html
