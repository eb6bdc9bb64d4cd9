// Encrypted Office packages, made by the test encryptor: passwords, the
// handler, hashes and key sizes, and the hostile values of EncryptionInfo.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Common/xByteOrder.h"
#include "import/base/htOODocument.h"
#include "import/base/htOfficeDecrypt.h"
#include "support/OfficeEncryptor.h"
#include "support/StoredZip.h"

namespace {

using namespace html;
using qvx::RawByteString;
using qvx::testing::AgileEncrypt;
using qvx::testing::EncryptedCompound;
using qvx::testing::StandardEncrypt;
using qvx::testing::TAgileOptions;
using qvx::testing::TEncryptedParts;

// Not a whole number of AES blocks, and longer than one 4,096-byte segment.
RawByteString Package()
{
  return qvx::testing::StoredZip(
      {{"word/document.xml", "<w:document>" + std::string(5000, 'x') + "</w:document>"}, {"a.txt", "abc"}});
}

RawByteString Decrypt(const RawByteString& file, const String& password = {}, const TOfficePasswordAsk& ask = {})
{
  qvx::TMemoryStream stream(file);
  return DecryptPackage(stream, password, ask);
}

std::string MessageOf(const std::function<void()>& action)
{
  try {
    action();
  } catch (const EHtOfficeFileEncrypted& e) {
    return std::string("encrypted: ") + e.what();
  } catch (const EHtOfficeException& e) {
    return e.what();
  }
  return "no error";
}

TAgileOptions DefaultPassword()
{
  TAgileOptions o;
  o.Password = "VelvetSweatshop";
  return o;
}

TEST(OfficeDecrypt, TheDefaultPasswordOpensWithoutAHandler)
{
  const RawByteString zip = Package();
  EXPECT_EQ(Decrypt(EncryptedCompound(AgileEncrypt(zip, DefaultPassword()))), zip);
  EXPECT_EQ(Decrypt(EncryptedCompound(StandardEncrypt(zip, "VelvetSweatshop"))), zip);
  TOODocument doc;
  doc.LoadFromBytes(EncryptedCompound(AgileEncrypt(zip, DefaultPassword())));
  ASSERT_TRUE(doc.DecryptedStream);
  EXPECT_EQ(doc.DecryptedStream->Data(), zip);
  EXPECT_EQ(doc.Package->ReadEntry(u"a.txt"), "abc");
}

TEST(OfficeDecrypt, AUserPasswordAsksTheHandlerOnce)
{
  const RawByteString zip = Package();
  const RawByteString files[] = {EncryptedCompound(AgileEncrypt(zip)), EncryptedCompound(StandardEncrypt(zip, "secret"))};
  for (const RawByteString& file : files) {
    EXPECT_EQ(MessageOf([&] { Decrypt(file); }), "encrypted: File is encrypted");
    EXPECT_EQ(Decrypt(file, u"secret"), zip);
    int asked = 0;
    const auto giving = [&](const char16_t* answer) {
      return [&asked, answer](String& password) {
        ++asked;
        password = answer;
        return true;
      };
    };
    EXPECT_EQ(Decrypt(file, {}, giving(u"secret")), zip);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(MessageOf([&] { Decrypt(file, {}, giving(u"wrong")); }), "Incorrect password");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(MessageOf([&] { Decrypt(file, {}, [](String&) { return false; }); }), "encrypted: File is encrypted");
  }
  // Through the document: its OnPassword is the handler.
  TOODocument doc;
  doc.OnPassword = [](THtOfficeDocument&, String& password) {
    password = u"secret";
    return true;
  };
  doc.LoadFromBytes(files[0]);
  EXPECT_EQ(doc.Package->ReadEntry(u"a.txt"), "abc");
}

TEST(OfficeDecrypt, EveryHashAndKeySizeOfAgileEncryption)
{
  const RawByteString zip = Package();
  const struct {
    const EVP_MD* Hash;
    const char* Name;
    int KeyBits;
  } cases[] = {
      {EVP_sha1(), "SHA-1", 128}, {EVP_sha1(), "SHA-1", 256},    {EVP_sha256(), "SHA256", 192},
      {EVP_sha384(), "SHA384", 256}, {EVP_sha512(), "SHA512", 128}, {EVP_md5(), "MD5", 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.KeyBits));
    TAgileOptions o;
    o.Hash = c.Hash;
    o.HashName = c.Name;
    o.KeyBits = c.KeyBits;
    EXPECT_EQ(Decrypt(EncryptedCompound(AgileEncrypt(zip, o)), u"secret"), zip);
  }
}

// EncryptionInfo with one attribute's value replaced.
RawByteString AgileWith(const std::string& from, const std::string& to)
{
  TEncryptedParts parts = AgileEncrypt(Package());
  const std::size_t at = parts.Info.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  parts.Info.replace(at, from.size(), to);
  return EncryptedCompound(parts);
}

TEST(OfficeDecrypt, HostileEncryptionInfoIsRefused)
{
  const std::string corrupted = "Office container file is corrupted";
  const struct {
    const char* Name;
    RawByteString File;
    std::string Message;
  } cases[] = {
      {"MD4", AgileWith("hashAlgorithm=\"SHA512\"", "hashAlgorithm=\"MD4\""), "Unsupported hash: MD4"},
      // Refused before a single spin is hashed.
      {"spin count 2,000,000,000", AgileWith("spinCount=\"1000\"", "spinCount=\"2000000000\""), corrupted},
      {"spin count 10,000,001", AgileWith("spinCount=\"1000\"", "spinCount=\"10000001\""), corrupted},
      {"negative spin count", AgileWith("spinCount=\"1000\"", "spinCount=\"-1\""), corrupted},
      {"keyBits 7", AgileWith("spinCount=\"1000\" saltSize=\"16\" blockSize=\"16\" keyBits=\"256\"",
                              "spinCount=\"1000\" saltSize=\"16\" blockSize=\"16\" keyBits=\"7\""),
       corrupted},
      {"salt of 8 bytes", AgileWith("saltValue=\"", "saltValue=\"AAAAAAAAAAA=\" x=\""), corrupted},
      {"version 9.9", [] {
         TEncryptedParts parts = AgileEncrypt(Package());
         parts.Info[0] = 9;
         parts.Info[2] = 9;
         return EncryptedCompound(parts);
       }(), corrupted},
      {"header size past the stream", [] {
         TEncryptedParts parts = StandardEncrypt(Package(), "secret");
         qvx::SetLE32(parts.Info.data() + 8, 0x7FFFFFF0u);
         return EncryptedCompound(parts);
       }(), corrupted},
      {"standard key size 7", [] {
         TEncryptedParts parts = StandardEncrypt(Package(), "secret");
         qvx::SetLE32(parts.Info.data() + 12 + 16, 7);
         return EncryptedCompound(parts);
       }(), corrupted},
      {"verifier cut", [] {
         TEncryptedParts parts = StandardEncrypt(Package(), "secret");
         parts.Info.resize(parts.Info.size() - 10);
         return EncryptedCompound(parts);
       }(), corrupted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MessageOf([&] { Decrypt(c.File, u"secret"); }), c.Message);
  }
}

TEST(OfficeDecrypt, ADeclaredSizePastTheStreamReadsOnlyTheBytesPresent)
{
  const RawByteString zip = Package();
  TEncryptedParts parts = AgileEncrypt(zip);
  qvx::SetLE32(parts.Package.data(), 0xFFFFFFFFu);
  const RawByteString got = Decrypt(EncryptedCompound(parts), u"secret");
  // Every segment decrypted, padding and all: no more than was stored.
  EXPECT_EQ(got.size(), parts.Package.size() - 8);
  EXPECT_EQ(got.substr(0, zip.size()), zip);
}

RawByteString Fixture(const char* name)
{
  std::ifstream in(std::string(QVX_FIXTURES "/office/") + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Files of tests/fixtures/office/make_office.py, an encryptor of its own in
// Python: the package decrypts to package.docx byte for byte.
TEST(OfficeDecrypt, TheScriptsEncryptedPackagesOpen)
{
  const RawByteString package = Fixture("package.docx");
  ASSERT_GT(package.size(), 4096u);
  EXPECT_EQ(Decrypt(Fixture("agile-default.docx")), package);
  EXPECT_EQ(Decrypt(Fixture("agile-secret.docx"), u"secret"), package);
  EXPECT_EQ(Decrypt(Fixture("standard-secret.docx"), u"secret"), package);
  EXPECT_EQ(MessageOf([] { Decrypt(Fixture("standard-secret.docx")); }), "encrypted: File is encrypted");
  TOODocument doc;
  doc.Password = u"secret";
  doc.LoadFromBytes(Fixture("agile-secret.docx"));
  EXPECT_NE(doc.ParsePart(u"word/document.xml")->TextContent().find(u"Encrypted minutes."), String::npos);
}

}  // namespace
