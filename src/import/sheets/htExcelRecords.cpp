/*
 * Reads little-endian fields out of workbook records and undoes the RC4 encryption of a workbook
 * stream. The wider field readers are built from Byte, whose answer of 0 past the end bounds them
 * too. ReadRecordHeader and ReadXLWideString share a cursor with their caller and move it as they
 * read. For the cipher, Init must run before Decrypt; FBlock and FPosition then record where the
 * key stream stands between calls.
 */
#include "import/sheets/htExcelRecords.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace html {

std::uint8_t TExcelRecord::Byte(std::size_t At) const
{
  return At < Data.size() ? static_cast<std::uint8_t>(Data[At]) : 0;
}

std::uint16_t TExcelRecord::Word(std::size_t At) const
{
  // Low byte first: 34 12 reads as 0x1234.
  return static_cast<std::uint16_t>(Byte(At) | Byte(At + 1) << 8);
}

std::uint32_t TExcelRecord::DWord(std::size_t At) const
{
  // The upper word is widened before the shift, as a promoted int would overflow from 0x8000 up.
  return Word(At) | static_cast<std::uint32_t>(Word(At + 2)) << 16;
}

double TExcelRecord::Double(std::size_t At) const
{
  const std::uint64_t bits = DWord(At) | static_cast<std::uint64_t>(DWord(At + 4)) << 32;
  return std::bit_cast<double>(bits);
}

bool ReadRecordHeader(const RawByteString& Bytes, std::size_t& At, std::uint32_t& Type, std::uint32_t& Size)
{
  // A failed read leaves At past the bytes already taken, so the caller cannot retry from it.
  const auto next = [&](std::uint8_t& b) {
    if (At >= Bytes.size()) return false;
    b = static_cast<std::uint8_t>(Bytes[At++]);
    return true;
  };
  std::uint8_t b = 0;
  if (!next(b)) return false;
  Type = b & 0x7F;
  if (b & 0x80) {
    if (!next(b)) return false;
    // Bytes 81 01 give 0x01 | 1 << 7 = 129.
    Type |= static_cast<std::uint32_t>(b & 0x7F) << 7;
  }
  Size = 0;
  for (int i = 0; i < 4; ++i) {
    if (!next(b)) return false;
    // Low group first: 80 01 gives 128. The fourth byte ends the size whatever its high bit, so it
    // stays below 2^28.
    Size |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  return true;
}

String ReadXLWideString(const TExcelRecord& Record, std::size_t& At)
{
  const std::uint32_t count = Record.DWord(At);
  At += 4;
  if (count == 0xFFFFFFFFu) return {};
  // The test against the size keeps the unsigned subtraction from wrapping. A count of 1000 with
  // 10 bytes left yields 5 characters.
  const std::size_t available = At < Record.Data.size() ? (Record.Data.size() - At) / 2 : 0;
  const std::size_t n = std::min<std::size_t>(count, available);
  String text;
  text.reserve(n);
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char16_t>(Record.Word(At + 2 * i));
  At += 2 * n;
  return text;
}

double DecodeRK(std::uint32_t RK)
{
  double value = 0;
  // For 12345 << 2 | 3 the shift gives back 12345 and bit 0 makes it 123.45. The signed shift
  // keeps negative integers negative.
  if (RK & 2)
    value = static_cast<double>(static_cast<std::int32_t>(RK) >> 2);
  else
    value = std::bit_cast<double>(static_cast<std::uint64_t>(RK & 0xFFFFFFFCu) << 32);
  return RK & 1 ? value / 100 : value;
}

void ExcelRC4KeyBase(StringView Password, const RawByteString& Salt, std::uint8_t (&KeyBase)[5])
{
  TBytes utf16;
  for (char16_t c : Password) {
    utf16.push_back(static_cast<std::uint8_t>(c & 0xFF));
    utf16.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  const TBytes passwordHash = MD5Bytes(utf16);
  TBytes intermediate;
  // Sixteen rounds of 5 hash bytes and 16 salt bytes make 336 bytes; a short salt is filled with
  // zeros to keep that length.
  for (int i = 0; i < 16; ++i) {
    intermediate.insert(intermediate.end(), passwordHash.begin(), passwordHash.begin() + 5);
    for (std::size_t s = 0; s < 16; ++s)
      intermediate.push_back(s < Salt.size() ? static_cast<std::uint8_t>(Salt[s]) : 0);
  }
  const TBytes key = MD5Bytes(intermediate);
  std::copy_n(key.begin(), 5, KeyBase);
}

void ExcelRC4BlockKey(const std::uint8_t (&KeyBase)[5], std::uint32_t Block, TMD5Digest& Key)
{
  std::uint8_t input[9];
  std::copy_n(KeyBase, 5, input);
  for (int i = 0; i < 4; ++i) input[5 + i] = static_cast<std::uint8_t>(Block >> (8 * i));
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, input, sizeof input);
  MD5Final(context, Key);
}

bool TExcelRC4::Init(StringView Password, const RawByteString& Salt, const RawByteString& Verifier,
                     const RawByteString& VerifierHash)
{
  ExcelRC4KeyBase(Password, Salt, FKeyBase);
  Rekey(0);
  std::uint8_t verifier[16] = {}, hash[16] = {};
  std::memcpy(verifier, Verifier.data(), std::min<std::size_t>(16, Verifier.size()));
  std::memcpy(hash, VerifierHash.data(), std::min<std::size_t>(16, VerifierHash.size()));
  // Both run on one key stream, the verifier on its bytes 0 to 15 and the hash on 16 to 31, so the
  // order matters.
  RC4Crypt(FState, verifier, 16);
  RC4Crypt(FState, hash, 16);
  TMD5Context context;
  TMD5Digest digest;
  MD5Init(context);
  MD5Update(context, verifier, 16);
  MD5Final(context, digest);
  // The check used up 32 bytes of block 0's key stream; -1 makes the first Decrypt start that
  // block afresh.
  FBlock = -1;
  return std::equal(std::begin(digest), std::end(digest), hash);
}

void TExcelRC4::Rekey(std::int64_t Block)
{
  TMD5Digest key;
  ExcelRC4BlockKey(FKeyBase, static_cast<std::uint32_t>(Block), key);
  RC4Init(FState, key, sizeof key);
  FBlock = Block;
  FPosition = Block * kBlockSize;
}

void TExcelRC4::Discard(std::int64_t Count)
{
  // Only the advance of FState matters here; Decrypt sets FPosition afterwards.
  std::uint8_t scratch[256];
  while (Count > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(Count, sizeof scratch));
    RC4Crypt(FState, scratch, n);
    Count -= static_cast<std::int64_t>(n);
  }
}

void TExcelRC4::Decrypt(std::int64_t Offset, char* Data, std::size_t Count)
{
  // Each pass stays inside one block: 100 bytes at offset 1000 go as 24 in block 0 and 76 in block
  // 1.
  while (Count > 0) {
    const std::int64_t block = Offset / kBlockSize;
    // A new block starts a new key stream; within a block the bytes between
    // the last data and this (the record headers) are passed over.
    if (block != FBlock || Offset < FPosition) Rekey(block);
    Discard(Offset - FPosition);
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Count), (block + 1) * kBlockSize - Offset));
    RC4Crypt(FState, reinterpret_cast<std::uint8_t*>(Data), n);
    Data += n;
    Count -= n;
    Offset += static_cast<std::int64_t>(n);
    FPosition = Offset;
  }
}

}  // namespace html
