/*
 * Turns an encrypted Office compound file into the plain bytes of the package inside it.
 * DecryptPackage reads EncryptionInfo, lets CipherFor pick a cipher object from the version
 * numbers, and tests the password on that object, asking once for another if the first fails. The
 * test also leaves the key in the object, so it must succeed before a segment is decrypted.
 * EncryptedPackage is then decrypted in 4096-byte segments and cut to the length stored at its
 * start. Offsets taken from the file go through bounds-checked helpers that raise the
 * corrupted-file exception.
 */
#include "import/base/htOfficeDecrypt.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "Common/xBase64.h"
#include "Common/xByteOrder.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/xml/htXMLNode.h"
#include "import/base/htOfficeCrypt.h"
#include "storage/CDFContainer.h"

namespace html {

namespace {

const char16_t kCorrupted[] = u"Office container file is corrupted";
constexpr std::size_t kSegment = 4096;
constexpr std::size_t kMinSalt = 16;
constexpr std::size_t kBlock = 16;
// TStandardCipher reads no spin count from EncryptionInfo, so its number of rounds is fixed here.
constexpr std::int64_t kStandardSpinCount = 50000;

// The agile block keys of the verifier hash input, the verifier hash value
// and the key value.
constexpr std::string_view kBlockVerifierInput("\xFE\xA7\xD2\x76\x3B\x4B\x9E\x79", 8);
constexpr std::string_view kBlockVerifierValue("\xD7\xAA\x0F\x6D\x30\x61\x34\x4E", 8);
constexpr std::string_view kBlockKeyValue("\x14\x6E\x0B\xE7\xAB\xAC\xD0\xD6", 8);

// Being noreturn lets CipherByKeyBits and CipherFor end in this call without a return value.
[[noreturn]] void Corrupted()
{
  throw EHtOfficeException(kCorrupted);
}

RawByteString LE32(std::uint32_t Value)
{
  char b[4];
  qvx::SetLE32(b, Value);
  return RawByteString(b, 4);
}

std::uint32_t ReadLE32(const RawByteString& Data, std::size_t Offset)
{
  // The offset is tested first because the sizes are unsigned: with Offset past the end, the
  // subtraction would wrap to a huge number and pass.
  if (Offset > Data.size() || Data.size() - Offset < 4) Corrupted();
  return qvx::GetLE32(Data.data() + Offset);
}

RawByteString Slice(const RawByteString& Data, std::size_t Offset, std::size_t Count)
{
  // Raises instead of returning a short result, so callers can rely on getting exactly Count
  // bytes.
  if (Offset > Data.size() || Data.size() - Offset < Count) Corrupted();
  return Data.substr(Offset, Count);
}

// The stream's bytes, without the padding of its last sector.
RawByteString StreamBytes(const qvx::TCDFContainer& Container, StringView Name)
{
  const std::int32_t index = Container.IndexOf(Name);
  if (index < 0) Corrupted();
  RawByteString bytes = Container.GetStreamByIndex(index)->ReadRest();
  // Taking the smaller size means the stream is only ever cut: a directory entry claiming more
  // than was read does not add zero bytes.
  bytes.resize(std::min<std::size_t>(bytes.size(), Container.Entries()[static_cast<std::size_t>(index)].Size));
  return bytes;
}

// The password is hashed as UTF-16 little-endian with no terminator or byte-order mark: "A"
// becomes 41 00.
RawByteString PasswordBytes(StringView Password)
{
  RawByteString out;
  out.reserve(Password.size() * 2);
  for (const char16_t c : Password) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// H0 = Hash(salt + password), then Hn = Hash(n + Hn-1) SpinCount times.
RawByteString IteratedHash(std::uint32_t Hash, const RawByteString& Salt, StringView Password, std::int64_t SpinCount)
{
  RawByteString h = HashBytes(Hash, Salt + PasswordBytes(Password));
  // The round number goes before the previous hash, as four little-endian bytes starting at 0. The
  // order matters, since swapping the two gives another key. A count of 0 returns the first hash
  // unchanged.
  for (std::int64_t i = 0; i < SpinCount; ++i) h = HashBytes(Hash, LE32(static_cast<std::uint32_t>(i)) + h);
  return h;
}

std::uint32_t HashByName(StringView Name)
{
  if (Name == u"SHA-1" || Name == u"SHA1") return CALG_SHA1;
  if (Name == u"SHA256") return CALG_SHA_256;
  if (Name == u"SHA384") return CALG_SHA_384;
  if (Name == u"SHA512") return CALG_SHA_512;
  if (Name == u"MD4") throw EHtOfficeException(u"Unsupported hash: MD4");
  // A name that none of the tests above matches selects MD5.
  return CALG_MD5;
}

std::uint32_t CipherByKeyBits(std::int64_t KeyBits)
{
  switch (KeyBits) {
    case 128: return CALG_AES_128;
    case 192: return CALG_AES_192;
    case 256: return CALG_AES_256;
    default: Corrupted();
  }
}

RawByteString DecryptCBC(const RawByteString& Key, const RawByteString& IV, const RawByteString& Data)
{
  // AESDecrypt takes the IV off the front of its data, so it is put there first. Only 16 bytes of
  // a longer salt or digest may go in; the rest would be decrypted as data. Padding is kept,
  // because verifiers are hashed whole and the package is cut by its declared size.
  RawByteString data = IV.substr(0, kBlock) + Data;
  AESDecrypt(Key, data, false, true, false);
  return data;
}

// One way of checking a password and decrypting the package's segments.
class TPackageCipher {
public:
  virtual ~TPackageCipher() = default;
  // True when the password opens the package; the key is kept for Decrypt.
  virtual bool CheckPassword(StringView Password) = 0;
  virtual RawByteString DecryptSegment(const RawByteString& Segment, std::uint32_t Index) const = 0;
};

class TAgileCipher : public TPackageCipher {
public:
  explicit TAgileCipher(const RawByteString& Info)
  {
    // The XML starts after the first 8 bytes. CipherFor has already refused shorter data, so the
    // subtraction cannot wrap.
    const std::unique_ptr<THtXMLNode> xml = THtXMLNode::Create(qvx::Utf8ToString(Slice(Info, 8, Info.size() - 8)));
    const THtXMLNode* keyData = xml->NodebyName(u"keyData");
    const THtXMLNode* key = xml->NodebyName(u"keyEncryptors/keyEncryptor/p:encryptedKey");
    if (!keyData || !key) Corrupted();
    FHash = HashByName(keyData->GetAttribute(u"hashAlgorithm"));
    FSpinCount = qvx::StrToInt64Def(key->GetAttribute(u"spinCount"), 0);
    FKeyBits = qvx::StrToInt64Def(key->GetAttribute(u"keyBits"), 0);
    if (FSpinCount < 0 || FSpinCount > kOfficeMaxSpinCount) Corrupted();
    // Called only for its check: a key size other than 128, 192 or 256 raises here, before
    // KeyBytes is used to size keys.
    CipherByKeyBits(FKeyBits);
    FKeySalt = Base64(*key, u"saltValue");
    FDataSalt = Base64(*keyData, u"saltValue");
    // DecryptCBC needs 16 bytes of salt as its IV. With fewer, AESDecrypt would take the missing
    // ones from the encrypted data.
    if (FKeySalt.size() < kMinSalt || FDataSalt.size() < kMinSalt) Corrupted();
    FVerifierInput = Base64(*key, u"encryptedVerifierHashInput");
    FVerifierValue = Base64(*key, u"encryptedVerifierHashValue");
    FKeyValue = Base64(*key, u"encryptedKeyValue");
  }

  // Derives three keys from one iterated hash, each with its own block key: two for the verifier
  // pair and one for the package key. The slow hashing therefore runs once per password tried.
  bool CheckPassword(StringView Password) override
  {
    const RawByteString h = IteratedHash(FHash, FKeySalt, Password, FSpinCount);
    const RawByteString input = HashBytes(FHash, DecryptCBC(BlockKey(h, kBlockVerifierInput), FKeySalt, FVerifierInput));
    const RawByteString value = DecryptCBC(BlockKey(h, kBlockVerifierValue), FKeySalt, FVerifierValue);
    // The decrypted value comes in whole blocks and can be longer than the digest, so only the
    // common length is compared: for SHA-1, 20 bytes of a 32-byte value.
    const std::size_t common = std::min(input.size(), value.size());
    if (common == 0 || input.compare(0, common, value, 0, common) != 0) return false;
    FPackageKey = DecryptCBC(BlockKey(h, kBlockKeyValue), FKeySalt, FKeyValue);
    if (FPackageKey.size() < KeyBytes()) Corrupted();
    // Decryption yields whole blocks, which can exceed the key: a 192-bit key is the first 24 of
    // 32 bytes.
    FPackageKey.resize(KeyBytes());
    return true;
  }

  RawByteString DecryptSegment(const RawByteString& Segment, std::uint32_t Index) const override
  {
    // Each segment has its own IV, made from the data salt and the segment number, so a wrong
    // Index garbles the segment's first block.
    return DecryptCBC(FPackageKey, HashBytes(FHash, FDataSalt + LE32(Index)), Segment);
  }

private:
  static RawByteString Base64(const THtXMLNode& Node, StringView Name)
  {
    return qvx::DecodeBase64(qvx::StringToUtf8(Node.GetAttribute(Name)));
  }

  std::size_t KeyBytes() const { return static_cast<std::size_t>(FKeyBits / 8); }

  // Hash(H + block key) cut to the key size, or filled with 0x36 as the
  // format says when the hash is shorter than the key.
  RawByteString BlockKey(const RawByteString& H, std::string_view Block) const
  {
    RawByteString key = HashBytes(FHash, H + RawByteString(Block));
    // With SHA-1 and 256-bit keys, the 20 digest bytes are followed by 12 bytes of 0x36.
    key.resize(KeyBytes(), '\x36');
    return key;
  }

  std::uint32_t FHash = CALG_SHA1;
  std::int64_t FSpinCount = 0;
  std::int64_t FKeyBits = 0;
  RawByteString FKeySalt, FDataSalt, FVerifierInput, FVerifierValue, FKeyValue, FPackageKey;
};

class TStandardCipher : public TPackageCipher {
public:
  explicit TStandardCipher(const RawByteString& Info)
  {
    const std::uint32_t headerSize = ReadLE32(Info, 8);
    // The header must reach past the key size read next, which lies 16 bytes into it.
    if (headerSize < 32) Corrupted();
    FCipher = CipherByKeyBits(ReadLE32(Info, 12 + 16));
    // The verifier part follows the header. With a 32-byte header it starts at 44: salt size at
    // 44, salt at 48, verifier at 64 and its encrypted hash at 84, 32 bytes long. The four bytes
    // at 80 are not read.
    std::size_t at = std::size_t{12} + headerSize;
    if (ReadLE32(Info, at) < kMinSalt) Corrupted();
    FSalt = Slice(Info, at + 4, 16);
    FVerifier = Slice(Info, at + 20, 16);
    FVerifierHash = Slice(Info, at + 40, 32);
  }

  bool CheckPassword(StringView Password) override
  {
    // The material ends in block number 0 and is kept for DecryptSegment. A second attempt
    // overwrites what a failed one left.
    FKeyMaterial = IteratedHash(CALG_SHA1, FSalt, Password, kStandardSpinCount) + LE32(0);
    RawByteString verifier = FVerifier, hash = FVerifierHash;
    CryptHashBytes(FKeyMaterial, CALG_SHA1, verifier, FCipher);
    CryptHashBytes(FKeyMaterial, CALG_SHA1, hash, FCipher);
    // The hash was stored as two AES blocks, 32 bytes, of which a SHA-1 digest fills only the
    // first 20.
    return hash.size() >= 20 && HashBytes(CALG_SHA1, verifier) == hash.substr(0, 20);
  }

  // ECB mode uses no IV, so the segment number plays no part and each segment is decrypted under
  // the same key.
  RawByteString DecryptSegment(const RawByteString& Segment, std::uint32_t) const override
  {
    RawByteString data = Segment;
    CryptHashBytes(FKeyMaterial, CALG_SHA1, data, FCipher);
    return data;
  }

private:
  std::uint32_t FCipher = CALG_AES_128;
  RawByteString FSalt, FVerifier, FVerifierHash, FKeyMaterial;
};

std::unique_ptr<TPackageCipher> CipherFor(const RawByteString& Info)
{
  if (Info.size() < 8) Corrupted();
  const std::uint16_t major = qvx::GetLE16(Info.data()), minor = qvx::GetLE16(Info.data() + 2);
  if (major == 4 && minor == 4) return std::make_unique<TAgileCipher>(Info);
  if (minor == 2 && major >= 2 && major <= 4) return std::make_unique<TStandardCipher>(Info);
  Corrupted();
}

}  // namespace

RawByteString DecryptPackage(qvx::TStream& Stream, String Password, const TOfficePasswordAsk& Ask)
{
  const qvx::TCDFContainer container(Stream);
  const std::unique_ptr<TPackageCipher> cipher = CipherFor(StreamBytes(container, u"EncryptionInfo"));
  // The default is filled in before the first check, so Ask finds it in Password when the caller
  // gave none.
  if (Password.empty()) Password = kOfficeDefaultPassword;
  if (!cipher->CheckPassword(Password)) {
    if (!Ask || !Ask(Password)) throw EHtOfficeFileEncrypted(u"File is encrypted");
    if (!cipher->CheckPassword(Password)) throw EHtOfficeException(u"Incorrect password");
  }
  const RawByteString encrypted = StreamBytes(container, u"EncryptedPackage");
  if (encrypted.size() < 8) Corrupted();
  // The low 32 bits count the bytes; the bytes present bound the work.
  const std::size_t declared = qvx::GetLE32(encrypted.data());
  RawByteString package;
  package.reserve(std::min(declared, encrypted.size()));
  std::uint32_t segment = 0;
  // Takes 4096 encrypted bytes per step, after the 8-byte length. With 5000 declared and 5008
  // encrypted bytes, the segments start at 8 and 4104 and give 4096 and 912 bytes; the resize
  // below then drops the last 8.
  for (std::size_t at = 8; at < encrypted.size() && package.size() < declared; at += kSegment, ++segment)
    package += cipher->DecryptSegment(encrypted.substr(at, kSegment), segment);
  if (package.size() > declared) package.resize(declared);
  return package;
}

}  // namespace html
