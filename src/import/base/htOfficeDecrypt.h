#pragma once
// Encrypted Office packages ([MS-OFFCRYPTO]): a compound file holding
// "EncryptionInfo" and "EncryptedPackage", agile (version 4.4, XML) or
// standard (version 2, 3 or 4 with minor 2, AES) encryption, decrypted into
// the ZIP package's bytes over libcrypto.
#include <cstdint>
#include <functional>

#include "Common/xStreams.h"
#include "import/base/htOfficeDocument.h"

namespace html {

// The password documents encrypted without a user password are written with.
inline constexpr char16_t kOfficeDefaultPassword[] = u"VelvetSweatshop";
// Encryptors write 100,000; more would hash for minutes on the window thread.
constexpr std::int64_t kOfficeMaxSpinCount = 10000000;

// Asked once when the password fails; true: Password holds one to try.
using TOfficePasswordAsk = std::function<bool(String& Password)>;

// The package bytes of the compound file at the stream's position, cut to the
// size EncryptedPackage declares. An empty Password is the default one.
// A wrong password raises EHtOfficeFileEncrypted "File is encrypted" when Ask
// is empty or answers false, EHtOfficeException "Incorrect password" when the
// password it gave fails too. Hash "MD4" raises "Unsupported hash: MD4";
// a spin count above kOfficeMaxSpinCount, a key size other than 128, 192 or
// 256 bits, a salt shorter than 16 bytes, a field past EncryptionInfo or an
// unknown version raise "Office container file is corrupted".
RawByteString DecryptPackage(qvx::TStream& Stream, String Password, const TOfficePasswordAsk& Ask);

}  // namespace html
