// AES for encrypted PDF files and Office packages: the CBC vectors of NIST
// SP 800-38A, padding, and the key derivation from a hash checked against an
// independent python3 computation.
#include <gtest/gtest.h>

#include "import/base/htOfficeCrypt.h"
#include "support/ToolRun.h"

namespace html {
namespace {

RawByteString Hex(std::string_view hex)
{
  RawByteString out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string ToHex(const RawByteString& bytes)
{
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

constexpr std::string_view kIV = "000102030405060708090a0b0c0d0e0f";
constexpr std::string_view kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST(OfficeCrypt, TheNISTCBCVectorsDecryptWithTheIVInFront)
{
  const struct {
    const char* Name;
    std::string_view Key, Cipher;
  } cases[] = {
      {"F.2.2 CBC-AES128", "2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"F.2.6 CBC-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const auto& c : cases) {
    RawByteString data = Hex(kIV) + Hex(c.Cipher);
    AESDecrypt(Hex(c.Key), data, false, true, false);
    EXPECT_EQ(ToHex(data), kPlain) << c.Name;
    // The same plaintext encrypted again with the IV given in the data.
    RawByteString back = Hex(kIV) + data;
    AESDecrypt(Hex(c.Key), back, true, true);
    EXPECT_EQ(ToHex(back), c.Cipher) << c.Name;
  }
}

TEST(OfficeCrypt, ValidPaddingIsTakenOffAndAZeroIVIsUsedWithoutOne)
{
  const RawByteString key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  RawByteString data = RawByteString("twelve bytes") + RawByteString(4, '\x04');
  AESDecrypt(key, data, true, false);
  ASSERT_EQ(data.size(), 16u);
  AESDecrypt(key, data, false, false);
  EXPECT_EQ(data, "twelve bytes");

  // Padding that is not valid stays; without removal it stays too.
  RawByteString odd = RawByteString(15, 'x') + '\x05';
  AESDecrypt(key, odd, true, false);
  AESDecrypt(key, odd, false, false);
  EXPECT_EQ(odd, RawByteString(15, 'x') + '\x05');
}

TEST(OfficeCrypt, BadKeysAndPartialBlocksAreRefusedOrLeftOut)
{
  RawByteString data(16, 'a');
  EXPECT_THROW(AESDecrypt(RawByteString(20, 'k'), data, false, false), EHtOfficeException);
  RawByteString partial(17, 'a');
  EXPECT_THROW(AESDecrypt(RawByteString(16, 'k'), partial, true, false), EHtOfficeException);
  AESDecrypt(RawByteString(16, 'k'), partial, false, false, false);
  EXPECT_EQ(partial.size(), 16u) << "the tail shorter than a block is not decrypted";
  RawByteString tooShort(5, 'a');
  AESDecrypt(RawByteString(16, 'k'), tooShort, false, true);
  EXPECT_TRUE(tooShort.empty());
  EXPECT_THROW(CryptHashBytes("k", 0x1234, data, CALG_AES_128), EHtOfficeException);
  EXPECT_THROW(CryptHashBytes("k", CALG_SHA1, data, 0x6801), EHtOfficeException);
}

TEST(OfficeCrypt, TheKeyFromAHashMatchesTheDerivationInPython)
{
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import cryptography' 2>/dev/null").ExitCode == 0,
                "python3-cryptography");
  const std::string data = "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0"
                           "deadbeefcafebabe0123456789abcdef";
  for (const std::string_view material : {"Password1", "\x01\x02\x03\x04 salted and iterated key"}) {
    RawByteString out = Hex(data);
    CryptHashBytes(RawByteString(material), CALG_SHA1, out, CALG_AES_128);
    const auto python = qvx::testing::RunTool("/usr/bin/python3 " + qvx::testing::Quoted(QVX_FIXTURES "/../import/base/crypt_hash_bytes.py") +
                                              " " + ToHex(RawByteString(material)) + " " + data);
    ASSERT_EQ(python.ExitCode, 0);
    EXPECT_EQ(ToHex(out) + "\n", python.Output) << material;
  }
  // A short tail is dropped.
  RawByteString tail = Hex(data) + "xyz";
  CryptHashBytes("Password1", CALG_SHA1, tail, CALG_AES_128);
  EXPECT_EQ(tail.size(), 48u);
}

}  // namespace
}  // namespace html
