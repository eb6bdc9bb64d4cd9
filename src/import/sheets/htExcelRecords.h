#pragma once
// The record layer of BIFF workbooks: the records of a workbook stream with
// their CONTINUE chains, bounded readers of their fields, and the RC4 stream
// cipher of workbooks encrypted with the RC4 scheme of Office binary files.
#include <cstdint>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htChecksum.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;

constexpr std::uint16_t kBiffContinue = 0x003C;

struct TExcelRecord {
  std::uint16_t Type = 0;
  std::uint16_t Size = 0;           // bytes of Data (fewer than the header said when the stream ended)
  std::int64_t Offset = 0;          // of the record header in the workbook stream
  RawByteString Data;               // decrypted
  std::int32_t Continuation = -1;   // index of the CONTINUE record after it; -1: none
  std::int32_t Index = 0;           // its position in the record list

  // Fields by offset; bytes past the data read as 0, so no handler reads
  // beyond a record.
  std::uint8_t Byte(std::size_t At) const;
  std::uint16_t Word(std::size_t At) const;
  std::int16_t SignedWord(std::size_t At) const { return static_cast<std::int16_t>(Word(At)); }
  std::uint32_t DWord(std::size_t At) const;
  double Double(std::size_t At) const;
};

using TExcelRecords = std::vector<TExcelRecord>;

// The header of an XLSB record at At: the type (one byte, or two when the
// first has its high bit set) and the size (one to four 7-bit groups). False
// when the bytes end first.
bool ReadRecordHeader(const RawByteString& Bytes, std::size_t& At, std::uint32_t& Type, std::uint32_t& Size);
// An XLWideString of the record at At (a 32-bit count, then UTF-16LE
// characters), At moved past it; the count is held to the record's bytes,
// and all bits set gives an empty string.
String ReadXLWideString(const TExcelRecord& Record, std::size_t& At);

// An RK number: bit 0 divides by 100; bit 1 makes the upper 30 bits a signed
// integer, else they are the top 30 bits of a double.
double DecodeRK(std::uint32_t RK);

// The RC4 cipher of an encrypted workbook stream: 1,024-byte blocks, each
// under its own key, the key stream running over record headers too.
class TExcelRC4 {
public:
  // The keys of Password and Salt (16 bytes); true when the verifier and its
  // hash (16 bytes each) decrypt to a match.
  bool Init(StringView Password, const RawByteString& Salt, const RawByteString& Verifier,
            const RawByteString& VerifierHash);
  // Decrypts Count bytes that lie at stream offset Offset. Calls go forward
  // through the stream.
  void Decrypt(std::int64_t Offset, char* Data, std::size_t Count);

  static constexpr std::int64_t kBlockSize = 1024;

private:
  void Rekey(std::int64_t Block);
  void Discard(std::int64_t Count);

  std::uint8_t FKeyBase[5] = {};
  TRC4State FState{};
  std::int64_t FBlock = -1;
  std::int64_t FPosition = 0;  // stream offset the key stream stands at
};

// The key of one block: MD5 of the truncated intermediate key and the block number.
void ExcelRC4BlockKey(const std::uint8_t (&KeyBase)[5], std::uint32_t Block, TMD5Digest& Key);
// The truncated intermediate key of a password and a salt.
void ExcelRC4KeyBase(StringView Password, const RawByteString& Salt, std::uint8_t (&KeyBase)[5]);

}  // namespace html
