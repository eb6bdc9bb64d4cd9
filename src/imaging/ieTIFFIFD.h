#pragma once
// One TIFF or BigTIFF image file directory: TIETIFFIFDReader walks the chain
// and reads entries in any field type and either byte order; TIETIFFIFDWriter
// collects the entries of one directory (classic, little-endian) while the
// values are streamed out, and hands them back sorted. Every offset is
// relative to StreamBase, the stream position of the TIFF header, so the same
// reader serves files and TIFF structures inside other blocks.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace imaging {

enum TIETagType : std::uint16_t {
  ttUnknown = 0, ttByte, ttAscii, ttShort, ttLong, ttRational, ttSByte, ttUndefined, ttSShort, ttSLong,
  ttSRational, ttFloat, ttDouble, ttLongOffset
};

using TIEArrayOfByte = std::vector<std::uint8_t>;

// A classic entry, as in the file (12 bytes).
struct TTIFFTAG {
  std::uint16_t IdTag = 0;
  std::uint16_t DataType = 0;
  std::uint32_t DataNum = 0;
  std::uint32_t DataPos = 0;
};
// A BigTIFF entry (20 bytes in the file, read field by field). The reader keeps
// classic entries in this form too, the value field in the low four bytes.
struct TBigTIFFTAG {
  std::uint16_t IdTag = 0;
  std::uint16_t DataType = 0;
  std::uint64_t DataNum = 0;
  std::uint64_t DataPos = 0;
};
static_assert(sizeof(TTIFFTAG) == 12);

// Bytes of one value of a field type; 0 for unknown types.
int TIFFDataTypeSize(int DataType);
std::uint16_t SwapWordIf(std::uint16_t Value, bool Swap);
std::uint32_t SwapDWordIf(std::uint32_t Value, bool Swap);
std::uint64_t SwapInt64If(std::uint64_t Value, bool Swap);
// Read 2, 4 or 8 bytes (zeros where the stream ends) and swap when asked.
std::uint16_t ReadWordEndian(qvx::TStream& Stream, bool Swap);
std::uint32_t ReadDWordEndian(qvx::TStream& Stream, bool Swap);
std::uint64_t ReadInt64Endian(qvx::TStream& Stream, bool Swap);
// Writes one zero byte when the position is odd; answers the even position.
std::int64_t AlignStreamToWord(qvx::TStream& Stream, bool& Aborting);

// An entry's value length in bytes, saturated so a hostile count cannot wrap.
std::uint64_t TIFFValueLength(std::uint64_t DataNum, int DataType);

class TIETIFFIFDReader {
public:
  bool LittleEndian = true;
  qvx::TStream* Stream = nullptr;
  std::int64_t StreamBase = 0;
  bool IsBigTIFF = false;
  int DataPosSize = 4;

  void Clear();
  void Assign(const TIETIFFIFDReader& Source);
  // Loads directory ImageIndex (from 0) of the chain that starts at Offset and
  // counts the directories of the chain. The walk ends at an offset it has
  // already visited, so no chain can loop.
  bool ReadIFD(int ImageIndex, std::int64_t Offset, int& ImageCount);
  // Puts entries in place that are already in host order (a maker note's
  // normalised block).
  void SetEntries(std::vector<TBigTIFFTAG> Entries);

  int NumTags() const { return static_cast<int>(fEntries.size()); }
  int FindTAG(std::uint16_t tagID) const;
  std::uint64_t GetDataNum(int tagIndex) const;
  std::uint16_t GetDataType(int tagIndex) const;
  std::uint64_t GetDataPos(int tagIndex) const;
  std::uint64_t GetDataLengthInBytes(int tagIndex) const;
  const TBigTIFFTAG& GetEntry(int tagIndex) const { return fEntries[static_cast<std::size_t>(tagIndex)]; }
  // Element dataIndex of an entry in host order; 0 beyond the count.
  std::uint64_t GetItem(int tagIndex, std::int64_t dataIndex) const;

  std::int64_t ReadInteger(std::uint16_t tagID, std::int64_t idx, std::int64_t def) const;
  double ReadRational(std::uint16_t tagID, std::int64_t idx, double defaultValue) const;
  // Empty when the tag is absent or its values cannot fit in the stream.
  std::vector<std::int64_t> ReadArrayIntegers(std::uint16_t tagID) const;
  // The entry's count in bytes; empty when absent or when the count is not
  // below the stream size.
  TIEArrayOfByte ReadRawData(std::uint16_t tagID) const;
  std::string ReadString(std::uint16_t tagID, bool truncToEZ) const;
  qvx::String ReadWideString(std::uint16_t tagID) const;

private:
  bool ValueInEntry(const TBigTIFFTAG& Entry) const;
  std::int64_t StreamSize() const;

  std::vector<TBigTIFFTAG> fEntries;
};

class TIETIFFIFDWriter {
public:
  using TagList = std::span<const std::uint16_t>;

  void AddTag(std::uint16_t IdTag, std::uint16_t DataType, std::uint32_t DataNum, std::uint32_t DataPos);
  void ReorderTags();
  int GetCount() const { return static_cast<int>(fItems.size()); }
  const TTIFFTAG& GetTag(int Index) const { return fItems[static_cast<std::size_t>(Index)]; }

  void WriteSingleLong(std::uint16_t tag, std::uint32_t val);
  void WriteSingleShort(std::uint16_t tag, std::uint16_t val, TagList writeIfInList = {});
  void WriteSingleByte(std::uint16_t tag, std::uint8_t val);
  void WriteSingleUndefined(std::uint16_t tag, std::uint8_t val, TagList writeIfInList = {});
  void WriteMiniString(std::uint16_t tag, std::string_view ss);
  void WriteMiniByteString(std::uint16_t tag, std::string_view ss);
  // ASCII with its terminating zero: in the entry up to 3 characters, else
  // written out; empty: no entry.
  void WriteString(qvx::TStream& Stream, std::uint16_t tag, std::string_view ss, bool& Aborting);
  void WriteWideString(qvx::TStream& Stream, std::uint16_t tag, qvx::StringView ss, bool& Aborting);
  void WriteArrayOfByte(qvx::TStream& Stream, std::uint16_t Tag, std::uint16_t DataType,
                        std::span<const std::uint8_t> Buffer, bool& Aborting);
  void WriteMultiShort(qvx::TStream& Stream, std::uint16_t tag, std::span<const std::uint16_t> vals, bool& Aborting);
  void WriteMultiLongEx(qvx::TStream& Stream, std::uint16_t tag, std::span<const std::uint32_t> arr, bool& Aborting);
  void WriteSingleRational(qvx::TStream& Stream, std::uint16_t tag, double value, bool& Aborting,
                           TagList writeIfInList = {});
  void WriteMultiRational(qvx::TStream& Stream, std::uint16_t tag, std::span<const double> values, bool& Aborting);

private:
  void AddInEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* bytes, std::size_t n);
  // Aligns, writes the bytes and records their offset.
  void AddOutOfEntry(qvx::TStream& Stream, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     const void* bytes, std::size_t n, bool& Aborting);

  std::vector<TTIFFTAG> fItems;
};

// A double as a TIFF rational by continued fractions; the sign on the numerator.
struct TIERational {
  std::int32_t Numerator = 0;
  std::int32_t Denominator = 1;
};
TIERational DoubleToRational(double Value);

}  // namespace imaging
