/*
 * Turns the directories of a TIFF or BigTIFF stream into lists of entries, and gathers the entries
 * of a new directory while their values go to an output stream. The reader's public fields
 * (stream, base, byte order, format and size of the value field) must be set before ReadIFD, which
 * fills the entry list. The typed read methods then look a tag up with FindTAG and mostly fetch
 * elements through GetItem, which may move the shared stream's position. On the writing side,
 * values of up to four bytes are packed into the entry, larger ones are written first and recorded
 * by offset, and ReorderTags sorts the result.
 */
#include "imaging/ieTIFFIFD.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace imaging {

// Values are copied bytewise into wider zeroed integers, here and in the writer, which gives the
// right number only where the low byte comes first: the bytes 05 00 copied into a 64-bit zero read
// as 5.
static_assert(std::endian::native == std::endian::little, "entries are kept in little-endian host order");

int TIFFDataTypeSize(int DataType)
{
  // Indexed by field type. Types 14 to 18 have no name in TIETagType but do have a size here;
  // GetItem swaps 16 to 18 as 8-byte values.
  static constexpr int kSizes[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 1, 1, 8, 8, 8};
  return DataType >= 0 && DataType < 19 ? kSizes[DataType] : 0;
}

std::uint16_t SwapWordIf(std::uint16_t Value, bool Swap) { return Swap ? __builtin_bswap16(Value) : Value; }
std::uint32_t SwapDWordIf(std::uint32_t Value, bool Swap) { return Swap ? __builtin_bswap32(Value) : Value; }
std::uint64_t SwapInt64If(std::uint64_t Value, bool Swap) { return Swap ? __builtin_bswap64(Value) : Value; }

namespace {

template <typename T>
T ReadRaw(qvx::TStream& Stream)
{
  // Zeroed first because the count that Read returns is ignored: bytes the stream could not
  // deliver stay 0.
  T value{};
  Stream.Read(&value, sizeof value);
  return value;
}

// Writes all bytes or sets Aborting, the codecs' convention.
void SafeWrite(qvx::TStream& Stream, const void* bytes, std::size_t n, bool& Aborting)
{
  // The flag is set but not cleared, so a caller can run many writes and test it once at the end.
  if (n != 0 && Stream.Write(bytes, n) != n) Aborting = true;
}

}  // namespace

std::uint16_t ReadWordEndian(qvx::TStream& Stream, bool Swap) { return SwapWordIf(ReadRaw<std::uint16_t>(Stream), Swap); }
std::uint32_t ReadDWordEndian(qvx::TStream& Stream, bool Swap) { return SwapDWordIf(ReadRaw<std::uint32_t>(Stream), Swap); }
std::uint64_t ReadInt64Endian(qvx::TStream& Stream, bool Swap) { return SwapInt64If(ReadRaw<std::uint64_t>(Stream), Swap); }

std::int64_t AlignStreamToWord(qvx::TStream& Stream, bool& Aborting)
{
  // Example: at position 13 one zero is written and 14 returned; at 14 nothing is written. After a
  // failed write the even position is still returned, so Aborting has to be checked.
  std::int64_t position = Stream.Position();
  if (position % 2 != 0) {
    const std::uint8_t zero = 0;
    SafeWrite(Stream, &zero, 1, Aborting);
    ++position;
  }
  return position;
}

std::uint64_t TIFFValueLength(std::uint64_t DataNum, int DataType)
{
  const auto size = static_cast<std::uint64_t>(TIFFDataTypeSize(DataType));
  // Example: 2^61 values of 8 bytes would multiply to 2^64 and wrap to 0, and ValueInEntry would
  // then take the value as held in the entry. Dividing the maximum detects this before the
  // multiplication. A size of 0 is tested first to avoid a division by zero.
  if (size != 0 && DataNum > std::numeric_limits<std::uint64_t>::max() / size) return std::numeric_limits<std::uint64_t>::max();
  return DataNum * size;
}

// ---- reader

void TIETIFFIFDReader::Clear() { fEntries.clear(); }

// Copies the settings and the entries, but the stream only as a pointer: both readers then move
// the position of the same stream, which must outlive both.
void TIETIFFIFDReader::Assign(const TIETIFFIFDReader& Source)
{
  if (&Source == this) return;
  *this = Source;
}

// Byte order and the other settings stay as they are, and GetItem still swaps element bytes when
// LittleEndian is false, so the flag must suit the values behind these entries.
void TIETIFFIFDReader::SetEntries(std::vector<TBigTIFFTAG> Entries) { fEntries = std::move(Entries); }

// Size of the whole stream, not of the part behind StreamBase; ReadIFD and GetItem add the base to
// an offset before comparing it with this.
std::int64_t TIETIFFIFDReader::StreamSize() const { return Stream ? Stream->Size() : 0; }

// Walks the chain to its end even after the wanted directory is found, since ImageCount needs the
// total. The wanted entries are only copied as raw bytes on the way and decoded after the loop.
// When ImageIndex lies beyond the chain the result is false and the entry list empty, but
// ImageCount still holds the count.
bool TIETIFFIFDReader::ReadIFD(int ImageIndex, std::int64_t Offset, int& ImageCount)
{
  Clear();
  ImageCount = 0;
  if (!Stream) return false;
  const bool swap = !LittleEndian;
  const std::int64_t size = StreamSize();
  // Tag and type take 2 bytes each; count and value field take 4 each in a classic entry (12 in
  // all) and 8 each in BigTIFF (20).
  const std::int64_t entrySize = IsBigTIFF ? 20 : 12;
  std::set<std::int64_t> visited;
  std::int64_t position = Offset;
  std::vector<std::uint8_t> raw;
  std::uint64_t loadedCount = 0;
  while (position != 0) {
    const std::int64_t at = StreamBase + position;
    if (at < 0 || at >= size) break;
    visited.insert(position);
    Stream->Seek(at, qvx::soBeginning);
    const std::uint64_t count = IsBigTIFF ? ReadInt64Endian(*Stream, swap) : ReadWordEndian(*Stream, swap);
    if (count == 0) break;
    // A count whose entries cannot lie in the stream ends the chain before anything is sized by it.
    const std::int64_t entriesStart = Stream->Position();
    // Dividing the space left avoids the overflow that count * entrySize could have with a 64-bit
    // count. With 100 bytes left, a classic directory may claim at most 100 / 12 = 8 entries.
    if (count > static_cast<std::uint64_t>(std::max<std::int64_t>(size - entriesStart, 0)) / entrySize) break;
    const auto bytes = static_cast<std::int64_t>(count) * entrySize;
    // Until it is raised below, ImageCount is the index of the directory at hand.
    if (ImageCount == ImageIndex) {
      raw.assign(static_cast<std::size_t>(bytes), 0);
      Stream->Read(raw.data(), raw.size());
      loadedCount = count;
    } else {
      Stream->Seek(entriesStart + bytes, qvx::soBeginning);
    }
    if (Stream->Position() >= size) break;
    std::int64_t next = IsBigTIFF ? static_cast<std::int64_t>(ReadInt64Endian(*Stream, swap))
                                  : static_cast<std::int64_t>(ReadDWordEndian(*Stream, swap));
    // The header takes the first 8 bytes, so no directory can start below 8. A link that is too
    // small, outside the stream or already visited becomes 0, which ends the loop as a regular end
    // of chain does.
    if (next < 8 || next >= size - StreamBase || visited.contains(next)) next = 0;
    ++ImageCount;
    position = next;
  }
  if (loadedCount == 0) return false;
  fEntries.resize(static_cast<std::size_t>(loadedCount));
  for (std::size_t i = 0; i < fEntries.size(); ++i) {
    const std::uint8_t* e = raw.data() + i * static_cast<std::size_t>(entrySize);
    TBigTIFFTAG& tag = fEntries[i];
    std::memcpy(&tag.IdTag, e, 2);
    std::memcpy(&tag.DataType, e + 2, 2);
    tag.IdTag = SwapWordIf(tag.IdTag, swap);
    tag.DataType = SwapWordIf(tag.DataType, swap);
    if (IsBigTIFF) {
      std::memcpy(&tag.DataNum, e + 4, 8);
      std::memcpy(&tag.DataPos, e + 12, 8);
      tag.DataNum = SwapInt64If(tag.DataNum, swap);
      // ValueInEntry needs type and count in host order, so this comes after their swaps. An
      // offset is swapped here, but values held in the entry keep the file's order, because the
      // field may hold several small items. Big-endian SHORT 5 lies as 00 05 00 00: GetItem takes
      // the first two bytes and swaps them to 5, whereas swapping all four would leave 0 in those
      // two.
      if (!ValueInEntry(tag)) tag.DataPos = SwapInt64If(tag.DataPos, swap);
    } else {
      std::uint32_t num = 0, pos = 0;
      std::memcpy(&num, e + 4, 4);
      std::memcpy(&pos, e + 8, 4);
      tag.DataNum = SwapDWordIf(num, swap);
      // Widening puts the four value bytes at the start of the 64-bit field, where GetItem and
      // ReadRawData copy them from.
      tag.DataPos = pos;
      if (!ValueInEntry(tag)) tag.DataPos = SwapDWordIf(pos, swap);
    }
  }
  return true;
}

// DataPosSize is set by the caller independently of IsBigTIFF; the value field of a BigTIFF entry
// has 8 bytes. An entry of unknown type has length 0 and so counts as held in the entry.
bool TIETIFFIFDReader::ValueInEntry(const TBigTIFFTAG& Entry) const
{
  return TIFFValueLength(Entry.DataNum, Entry.DataType) <= static_cast<std::uint64_t>(DataPosSize);
}

// A linear search that doesn't rely on sorted entries; of duplicate tags the first one wins.
int TIETIFFIFDReader::FindTAG(std::uint16_t tagID) const
{
  for (std::size_t i = 0; i < fEntries.size(); ++i)
    if (fEntries[i].IdTag == tagID) return static_cast<int>(i);
  return -1;
}

// An index out of range gives 0, here and in the next three getters, so FindTAG's -1 can be passed
// on unchecked.
std::uint64_t TIETIFFIFDReader::GetDataNum(int tagIndex) const
{
  return tagIndex >= 0 && tagIndex < NumTags() ? GetEntry(tagIndex).DataNum : 0;
}

std::uint16_t TIETIFFIFDReader::GetDataType(int tagIndex) const
{
  return tagIndex >= 0 && tagIndex < NumTags() ? GetEntry(tagIndex).DataType : 0;
}

// An offset from StreamBase only when the value lies outside the entry; otherwise these are the
// value bytes themselves, in file order.
std::uint64_t TIETIFFIFDReader::GetDataPos(int tagIndex) const
{
  return tagIndex >= 0 && tagIndex < NumTags() ? GetEntry(tagIndex).DataPos : 0;
}

std::uint64_t TIETIFFIFDReader::GetDataLengthInBytes(int tagIndex) const
{
  return TIFFValueLength(GetDataNum(tagIndex), GetDataType(tagIndex));
}

// Fetches the raw bytes of one element, from the stream or from the entry's value field, and then
// puts them in host order by field type. The result is a bit pattern: a rational has its numerator
// in the low 32 bits and its denominator in the high 32, and a float or double is not converted to
// a number. Absent entries, unknown types and values outside the stream give 0.
std::uint64_t TIETIFFIFDReader::GetItem(int tagIndex, std::int64_t dataIndex) const
{
  if (tagIndex < 0 || tagIndex >= NumTags() || dataIndex < 0) return 0;
  const TBigTIFFTAG& tag = GetEntry(tagIndex);
  if (static_cast<std::uint64_t>(dataIndex) >= tag.DataNum) return 0;
  const int s = TIFFDataTypeSize(tag.DataType);
  if (s == 0) return 0;
  std::uint64_t value = 0;
  const std::uint64_t at = static_cast<std::uint64_t>(dataIndex) * static_cast<std::uint64_t>(s);
  if (!ValueInEntry(tag)) {
    // Compared by subtraction, because adding a very large DataPos first could wrap round to a
    // small position.
    if (!Stream || tag.DataPos > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - at) return 0;
    const auto where = static_cast<std::uint64_t>(StreamBase) + tag.DataPos + at;
    if (where + static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(StreamSize())) return 0;
    Stream->Seek(static_cast<std::int64_t>(where), qvx::soBeginning);
    Stream->Read(&value, static_cast<std::size_t>(s));
  } else {
    // Stays inside DataPos: the index is below the count, and the whole value is no longer than
    // DataPosSize.
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&tag.DataPos) + at, static_cast<std::size_t>(s));
  }
  if (LittleEndian) return value;
  switch (tag.DataType) {
    case ttShort:
    case ttSShort: return __builtin_bswap16(static_cast<std::uint16_t>(value));
    case ttLong:
    case ttSLong:
    case ttFloat:
    case ttLongOffset: {
      const auto v = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    }
    case ttRational:
    case ttSRational: {
      // The halves are swapped separately, as one 8-byte swap would exchange them. Big-endian 1/2
      // lies as 00 00 00 01 00 00 00 02 and becomes low 1, high 2.
      const std::uint64_t low = __builtin_bswap32(static_cast<std::uint32_t>(value));
      const std::uint64_t high = __builtin_bswap32(static_cast<std::uint32_t>(value >> 32));
      return low | high << 32;
    }
    case ttDouble:
    case 16:
    case 17:
    case 18: return __builtin_bswap64(value);
    default: return value;
  }
}

// The default is used only for an absent tag; an index beyond the count gives 0. A RATIONAL is
// divided and truncated, so 300/8 gives 37, and a zero denominator gives the numerator.
std::int64_t TIETIFFIFDReader::ReadInteger(std::uint16_t tagID, std::int64_t idx, std::int64_t def) const
{
  const int index = FindTAG(tagID);
  if (index < 0) return def;
  if (GetDataType(index) == ttRational) {
    const std::uint64_t item = GetItem(index, idx);
    const auto numerator = static_cast<std::uint32_t>(item);
    const auto denominator = static_cast<std::uint32_t>(item >> 32);
    return denominator == 0 ? numerator : numerator / denominator;
  }
  return static_cast<std::int64_t>(GetItem(index, idx));
}

// The field type isn't checked. A SHORT of 5 has an empty upper half, so its denominator of 0 is
// replaced by 1 and the result is 5.0. An index beyond the count gives 0, not the default.
double TIETIFFIFDReader::ReadRational(std::uint16_t tagID, std::int64_t idx, double defaultValue) const
{
  const int index = FindTAG(tagID);
  if (index < 0) return defaultValue;
  const std::uint64_t item = GetItem(index, idx);
  const auto numerator = static_cast<std::int32_t>(static_cast<std::uint32_t>(item));
  auto denominator = static_cast<std::int32_t>(static_cast<std::uint32_t>(item >> 32));
  if (denominator == 0) denominator = 1;
  return static_cast<double>(numerator) / denominator;
}

std::vector<std::int64_t> TIETIFFIFDReader::ReadArrayIntegers(std::uint16_t tagID) const
{
  const int index = FindTAG(tagID);
  if (index < 0) return {};
  // Refused like a string: values that cannot lie in the stream are not sized.
  // (A type of unknown size has length 0, so its count is bounded too.)
  const auto streamSize = static_cast<std::uint64_t>(StreamSize());
  if (GetDataNum(index) > streamSize || (!ValueInEntry(GetEntry(index)) && GetDataLengthInBytes(index) > streamSize))
    return {};
  std::vector<std::int64_t> values(static_cast<std::size_t>(GetDataNum(index)));
  // One call per element leaves field size and byte order to GetItem, at the price of a seek and a
  // read for each value outside the entry.
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<std::int64_t>(GetItem(index, static_cast<std::int64_t>(i)));
  return values;
}

TIEArrayOfByte TIETIFFIFDReader::ReadRawData(std::uint16_t tagID) const
{
  const int index = FindTAG(tagID);
  if (index < 0) return {};
  const TBigTIFFTAG& tag = GetEntry(index);
  // Without a stream StreamSize() is 0, so any count is refused here and the Stream calls below
  // cannot meet a null pointer. The count is taken as a byte length whatever the type: ten LONGs
  // would yield 10 bytes, not 40.
  if (tag.DataNum == 0 || tag.DataNum >= static_cast<std::uint64_t>(StreamSize())) return {};
  TIEArrayOfByte bytes(static_cast<std::size_t>(tag.DataNum));
  // A block short enough to sit in the entry is taken from there.
  if (tag.DataNum <= static_cast<std::uint64_t>(DataPosSize)) {
    std::memcpy(bytes.data(), &tag.DataPos, bytes.size());
    return bytes;
  }
  const std::uint64_t where = static_cast<std::uint64_t>(StreamBase) + tag.DataPos;
  // Testing DataPos by itself first rules out a sum that wrapped round and looks small.
  if (tag.DataPos > static_cast<std::uint64_t>(StreamSize()) || where + tag.DataNum > static_cast<std::uint64_t>(StreamSize())) return {};
  Stream->Seek(static_cast<std::int64_t>(where), qvx::soBeginning);
  // Shortened to what the stream delivered.
  bytes.resize(Stream->Read(bytes.data(), bytes.size()));
  return bytes;
}

std::string TIETIFFIFDReader::ReadString(std::uint16_t tagID, bool truncToEZ) const
{
  const int index = FindTAG(tagID);
  if (index < 0 || GetDataNum(index) >= static_cast<std::uint64_t>(StreamSize())) return {};
  std::string text(static_cast<std::size_t>(GetDataNum(index)), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(GetItem(index, static_cast<std::int64_t>(i)));
  // Without a zero in the text, find returns npos, the largest value, and min keeps the full
  // length.
  if (truncToEZ) text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

qvx::String TIETIFFIFDReader::ReadWideString(std::uint16_t tagID) const
{
  const int index = FindTAG(tagID);
  if (index < 0) return {};
  const std::uint64_t count = GetDataNum(index);
  if (count < 2 || count >= static_cast<std::uint64_t>(StreamSize())) return {};
  // The count is in bytes and includes a two-byte terminator, which is dropped unread: a count of
  // 8 gives (8 - 2) / 2 = 3 characters. Bytes are paired low first whatever the file's byte order.
  qvx::String text(static_cast<std::size_t>((count - 2) / 2), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto low = GetItem(index, static_cast<std::int64_t>(2 * i)) & 0xFF;
    const auto high = GetItem(index, static_cast<std::int64_t>(2 * i + 1)) & 0xFF;
    text[i] = static_cast<char16_t>(low | high << 8);
  }
  return text;
}

// ---- writer

TIERational DoubleToRational(double Value)
{
  // Both halves are signed 32-bit, so neither may exceed this.
  constexpr double kMax = 2147483647.0;
  const std::int32_t sign = Value < 0 ? -1 : 1;
  const double x = std::fabs(Value);
  // NaN and infinity have no fraction; NaN compares false with 0 and so takes the positive sign.
  if (!std::isfinite(x)) return {sign * 999999999, 1};
  // Whole numbers are exact over 1 and clamped to the range: 3e9 becomes 2147483647/1. Zero leaves
  // here as well, before anything is inverted.
  if (x == std::trunc(x)) return {static_cast<std::int32_t>(sign * std::min(x, kMax)), 1};
  if (x < 1e-19) return {sign, 999999999};
  if (x > 1e19) return {sign * 999999999, 1};
  if (x >= kMax) return {static_cast<std::int32_t>(sign * kMax), 1};
  // The continued fraction builds the denominators; each numerator is x times the denominator,
  // rounded. For 0.75 the first step inverts to 1.33, giving 1/1 with remainder 0.33; the second
  // inverts that to 3, giving denominator 3 * 1 + 1 = 4 and numerator 3, which is exact and ends
  // the loop.
  double numerator = std::trunc(x), denominator = 1, previous = 0;
  double remainder = x - numerator;
  // Each step at least doubles the denominator, so 64 steps exceed any 32-bit pair.
  for (int step = 0; step < 64 && remainder != 0; ++step) {
    const double inverse = 1.0 / remainder;
    const double a = std::trunc(inverse);
    remainder = inverse - a;
    const double nextDenominator = a * denominator + previous;
    const double nextNumerator = std::trunc(x * nextDenominator + 0.5);
    // Leaves before the assignment, so the last pair that fitted is kept.
    if (nextDenominator > kMax || nextNumerator > kMax) break;
    previous = denominator;
    denominator = nextDenominator;
    numerator = nextNumerator;
    if (std::fabs(x - numerator / denominator) < 5e-9) break;
  }
  return {static_cast<std::int32_t>(sign * numerator), static_cast<std::int32_t>(denominator)};
}

namespace {

// An empty list means no filter, which is what the default argument of the Write methods passes.
bool Listed(std::uint16_t tag, TIETIFFIFDWriter::TagList list)
{
  return list.empty() || std::find(list.begin(), list.end(), tag) != list.end();
}

std::vector<std::uint8_t> RationalBytes(std::span<const double> values)
{
  std::vector<std::uint8_t> bytes(values.size() * 8);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Numerator first, then denominator, in host order, which is the little-endian order the
    // writer produces.
    const TIERational r = DoubleToRational(values[i]);
    std::memcpy(bytes.data() + 8 * i, &r.Numerator, 4);
    std::memcpy(bytes.data() + 8 * i + 4, &r.Denominator, 4);
  }
  return bytes;
}

}  // namespace

// Every entry ends up here, with either an offset or up to four value bytes in DataPos. Duplicate
// tags are not detected.
void TIETIFFIFDWriter::AddTag(std::uint16_t IdTag, std::uint16_t DataType, std::uint32_t DataNum, std::uint32_t DataPos)
{
  fItems.push_back({IdTag, DataType, DataNum, DataPos});
}

// TIFF wants entries in ascending tag order, so call it after the last entry is added and before
// they are read with GetTag. Indices change, and entries with equal tags may come out in either
// order.
void TIETIFFIFDWriter::ReorderTags()
{
  std::sort(fItems.begin(), fItems.end(), [](const TTIFFTAG& a, const TTIFFTAG& b) { return a.IdTag < b.IdTag; });
}

// Packs the bytes from the start of the zeroed field: "ab" gives 0x00006261. No more than four
// bytes are copied, while the count is stored as given, so n must not exceed 4.
void TIETIFFIFDWriter::AddInEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* bytes, std::size_t n)
{
  std::uint32_t pos = 0;
  std::memcpy(&pos, bytes, std::min<std::size_t>(n, 4));
  AddTag(tag, type, count, pos);
}

void TIETIFFIFDWriter::AddOutOfEntry(qvx::TStream& Stream, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                     const void* bytes, std::size_t n, bool& Aborting)
{
  // Aligning comes first, since the position it returns is the offset recorded. Offsets are
  // 32-bit, so the output must stay below 4 GiB. A failed write still adds the entry; Aborting
  // reports it.
  const std::int64_t at = AlignStreamToWord(Stream, Aborting);
  SafeWrite(Stream, bytes, n, Aborting);
  AddTag(tag, type, count, static_cast<std::uint32_t>(at));
}

void TIETIFFIFDWriter::WriteSingleLong(std::uint16_t tag, std::uint32_t val) { AddTag(tag, ttLong, 1, val); }

void TIETIFFIFDWriter::WriteSingleShort(std::uint16_t tag, std::uint16_t val, TagList writeIfInList)
{
  // Widening leaves the value in the first two bytes of the field, where a little-endian reader
  // expects a SHORT.
  if (Listed(tag, writeIfInList)) AddTag(tag, ttShort, 1, val);
}

void TIETIFFIFDWriter::WriteSingleByte(std::uint16_t tag, std::uint8_t val) { AddTag(tag, ttByte, 1, val); }

void TIETIFFIFDWriter::WriteSingleUndefined(std::uint16_t tag, std::uint8_t val, TagList writeIfInList)
{
  if (Listed(tag, writeIfInList)) AddTag(tag, ttUndefined, 1, val);
}

// For text of at most four bytes, including any terminating zero, which the caller supplies;
// longer text belongs in WriteString.
void TIETIFFIFDWriter::WriteMiniString(std::uint16_t tag, std::string_view ss)
{
  AddInEntry(tag, ttAscii, static_cast<std::uint32_t>(ss.size()), ss.data(), ss.size());
}

void TIETIFFIFDWriter::WriteMiniByteString(std::uint16_t tag, std::string_view ss)
{
  AddInEntry(tag, ttByte, static_cast<std::uint32_t>(ss.size()), ss.data(), ss.size());
}

void TIETIFFIFDWriter::WriteString(qvx::TStream& Stream, std::uint16_t tag, std::string_view ss, bool& Aborting)
{
  if (ss.empty()) return;
  // Always with the terminating zero (readers such as libtiff refuse ASCII
  // without it): in the entry while it fits.
  const std::string text = std::string(ss) + '\0';
  if (text.size() <= 4) {
    WriteMiniString(tag, text);
    return;
  }
  AddOutOfEntry(Stream, tag, ttAscii, static_cast<std::uint32_t>(text.size()), text.data(), text.size(), Aborting);
}

// Stores UTF-16, low byte first, as BYTE values with a two-byte terminator, the form
// ReadWideString expects. The count is in bytes: one character makes 4 and fits the entry, two
// make 6 and are written out.
void TIETIFFIFDWriter::WriteWideString(qvx::TStream& Stream, std::uint16_t tag, qvx::StringView ss, bool& Aborting)
{
  if (ss.empty()) return;
  std::vector<std::uint8_t> bytes;
  for (const char16_t c : ss) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  const auto count = static_cast<std::uint32_t>(bytes.size());
  if (bytes.size() <= 4)
    AddInEntry(tag, ttByte, count, bytes.data(), bytes.size());
  else
    AddOutOfEntry(Stream, tag, ttByte, count, bytes.data(), bytes.size(), Aborting);
}

void TIETIFFIFDWriter::WriteArrayOfByte(qvx::TStream& Stream, std::uint16_t Tag, std::uint16_t DataType,
                                        std::span<const std::uint8_t> Buffer, bool& Aborting)
{
  if (Buffer.empty()) return;
  // The buffer's length serves as the count, so DataType has to be a type with one-byte values.
  const auto count = static_cast<std::uint32_t>(Buffer.size());
  if (Buffer.size() <= 4)
    AddInEntry(Tag, DataType, count, Buffer.data(), Buffer.size());
  else
    AddOutOfEntry(Stream, Tag, DataType, count, Buffer.data(), Buffer.size(), Aborting);
}

void TIETIFFIFDWriter::WriteMultiShort(qvx::TStream& Stream, std::uint16_t tag, std::span<const std::uint16_t> vals,
                                       bool& Aborting)
{
  if (vals.empty()) return;
  const auto count = static_cast<std::uint32_t>(vals.size());
  // Two SHORTs fill the four bytes of the field: {8, 8} is stored as 0x00080008.
  if (vals.size() <= 2)
    AddInEntry(tag, ttShort, count, vals.data(), vals.size_bytes());
  else
    AddOutOfEntry(Stream, tag, ttShort, count, vals.data(), vals.size_bytes(), Aborting);
}

void TIETIFFIFDWriter::WriteMultiLongEx(qvx::TStream& Stream, std::uint16_t tag, std::span<const std::uint32_t> arr,
                                        bool& Aborting)
{
  // No branch packs values into the entry, so pass at least two: readers look for a single LONG in
  // the entry itself, which is what WriteSingleLong produces.
  AddOutOfEntry(Stream, tag, ttLong, static_cast<std::uint32_t>(arr.size()), arr.data(), arr.size_bytes(), Aborting);
}

void TIETIFFIFDWriter::WriteSingleRational(qvx::TStream& Stream, std::uint16_t tag, double value, bool& Aborting,
                                           TagList writeIfInList)
{
  // The span points at the local parameter, which is fine because the value is converted and
  // written before the call returns.
  if (Listed(tag, writeIfInList)) WriteMultiRational(Stream, tag, std::span<const double>(&value, 1), Aborting);
}

void TIETIFFIFDWriter::WriteMultiRational(qvx::TStream& Stream, std::uint16_t tag, std::span<const double> values,
                                          bool& Aborting)
{
  const std::vector<std::uint8_t> bytes = RationalBytes(values);
  // A rational takes 8 bytes, so even one is too large for the four-byte field.
  AddOutOfEntry(Stream, tag, ttRational, static_cast<std::uint32_t>(values.size()), bytes.data(), bytes.size(), Aborting);
}

}  // namespace imaging
