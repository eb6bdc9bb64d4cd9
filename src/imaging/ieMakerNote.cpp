#include "imaging/ieMakerNote.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Common/xByteOrder.h"

namespace imaging {

namespace {

constexpr int kMaxEntries = 256;
constexpr int kMaxWrittenBlock = 65000;

TIEEXIFMakerNoteDeviceInfo Format(std::string signature, TIEMakerNoteBase base, TIEMakerNoteHeaderType header,
                                  TIEMakerNoteByteOrder order)
{
  TIEEXIFMakerNoteDeviceInfo info;
  info.signature = std::move(signature);
  info.base = base;
  info.headerType = header;
  info.byteOrder = order;
  return info;
}

const std::array<TIEEXIFMakerNoteDeviceInfo, 13>& KnownFormats()
{
  using namespace std::string_literals;
  static const std::array<TIEEXIFMakerNoteDeviceInfo, 13> formats = {
      Format(""s, iemnAbsolute, iemnNONE, ieboFromEXIF),
      Format("SONY CAM \0\0\0"s, iemnAbsolute, iemnNONE, ieboFromEXIF),
      Format("SONY DSC \0\0\0"s, iemnAbsolute, iemnNONE, ieboFromEXIF),
      Format("Nikon\0\x02\x10\0\0"s, iemnTIFFHeader, iemnTIFF, ieboFromTIFFHeader),
      Format("QVC\0\0\0"s, iemnAbsolute, iemnNONE, ieboBigEndian),
      Format("EPSON\0\x01\0"s, iemnAbsolute, iemnNONE, ieboFromEXIF),
      Format("Nikon\0\x01\0"s, iemnAbsolute, iemnNONE, ieboFromEXIF),
      Format("Panasonic\0\0\0"s, iemnAbsolute, iemnNONE, ieboFromEXIF),
      Format("FUJIFILM"s, iemnTIFFHeader, iemnIFDOFFSET, ieboLittleEndian),
      Format("LEICA\0\0\0"s, iemnTIFFHeader, iemnNONE, ieboFromEXIF),
      Format("OLYMP\0\x02\0"s, iemnEXIFSegment, iemnNONE, ieboFromEXIF),
      Format("Nikon\0\x02\x11\0\0"s, iemnTIFFHeader, iemnTIFF, ieboFromTIFFHeader),
      Format("Nikon\0\x02\0\0\0"s, iemnTIFFHeader, iemnTIFF, ieboFromTIFFHeader),
  };
  return formats;
}

std::uint16_t Get16(const std::uint8_t* p, bool le) { return SwapWordIf(qvx::GetLE16(p), !le); }
std::uint32_t Get32(const std::uint8_t* p, bool le) { return SwapDWordIf(qvx::GetLE32(p), !le); }

void Put16(qvx::TStream& s, std::uint16_t v, bool le)
{
  v = SwapWordIf(v, !le);
  s.WriteBuffer(&v, 2);
}

void Put32(qvx::TStream& s, std::uint32_t v, bool le)
{
  v = SwapDWordIf(v, !le);
  s.WriteBuffer(&v, 4);
}

// Reverses each element of a value in place: a value read in one byte order
// is written in the other.
void SwapElements(std::uint8_t* bytes, std::uint64_t length, int dataType)
{
  int width = TIFFDataTypeSize(dataType);
  if (dataType == ttRational || dataType == ttSRational) width = 4;
  if (width < 2) return;
  for (std::uint64_t at = 0; at + static_cast<std::uint64_t>(width) <= length; at += static_cast<std::uint64_t>(width))
    std::reverse(bytes + at, bytes + at + width);
}

}  // namespace

const TIEEXIFMakerNoteDeviceInfo& IdentifyMakerNote(const std::uint8_t* Block, std::size_t Size)
{
  const auto& formats = KnownFormats();
  for (std::size_t i = 1; i < formats.size(); ++i) {
    const std::string& sig = formats[i].signature;
    if (std::memcmp(Block, sig.data(), std::min(Size, sig.size())) == 0) return formats[i];
  }
  return formats[0];
}

TIETagsHandler::TIETagsHandler() { Clear(); }

void TIETagsHandler::Clear()
{
  fData.Clear();
  fUnparsedData.clear();
  fEXIFMakerInfo = KnownFormats()[0];
  fIFD = TIETIFFIFDReader();
  fIFD.Stream = &fData;
}

void TIETagsHandler::Assign(const TIETagsHandler& Source)
{
  if (&Source == this) return;
  Clear();
  fData.WriteBytes(Source.fData.Data());
  fIFD.LittleEndian = Source.fIFD.LittleEndian;
  Update();
  fUnparsedData = Source.fUnparsedData;
  fEXIFMakerInfo = Source.fEXIFMakerInfo;
}

void TIETagsHandler::Update()
{
  const std::string& data = fData.Data();
  if (data.size() < 2) return;
  const auto* b = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::size_t count = std::min<std::size_t>(qvx::GetLE16(b), (data.size() - 2) / 12);
  std::vector<TBigTIFFTAG> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = b + 2 + 12 * i;
    entries[i] = {qvx::GetLE16(e), qvx::GetLE16(e + 2), qvx::GetLE32(e + 4), qvx::GetLE32(e + 8)};
  }
  fIFD.SetEntries(std::move(entries));
}

bool TIETagsHandler::ReadFromStream(qvx::TStream& stream, std::int64_t size, bool littleEndian,
                                    std::int64_t exifSegmentPos, bool clearOnFail, const TIETagsHandlerAddTagFunc& addTagFunc)
{
  Clear();
  if (size <= 1) return false;
  const std::int64_t P = stream.Position();
  // The block cannot be longer than what the stream holds.
  size = std::min(size, std::max<std::int64_t>(stream.Size() - P, 0));
  fUnparsedData.assign(static_cast<std::size_t>(size), '\0');
  fUnparsedData.resize(stream.Read(fUnparsedData.data(), fUnparsedData.size()));
  if (Parse(P, littleEndian, exifSegmentPos, addTagFunc)) return true;
  if (clearOnFail) Clear();
  return false;
}

bool TIETagsHandler::Parse(std::int64_t P, bool littleEndian, std::int64_t exifSegmentPos,
                           const TIETagsHandlerAddTagFunc& addTagFunc)
{
  const auto* block = reinterpret_cast<const std::uint8_t*>(fUnparsedData.data());
  const auto size = static_cast<std::int64_t>(fUnparsedData.size());
  if (size < 2) return false;
  fEXIFMakerInfo = IdentifyMakerNote(block, fUnparsedData.size());
  TIEEXIFMakerNoteDeviceInfo& info = fEXIFMakerInfo;
  std::int64_t f = static_cast<std::int64_t>(info.signature.size()) + info.sigbypass;
  std::int64_t h = 0;
  if (info.headerType == iemnTIFF) {
    if (f + 8 > size) return false;
    h = f;
    info.TIFFHeader.Id = qvx::GetLE16(block + f);
    info.TIFFHeader.Version = Get16(block + f + 2, info.TIFFHeader.LittleEndian());
    info.TIFFHeader.PosIFD = Get32(block + f + 4, info.TIFFHeader.LittleEndian());
    f += 8;
  } else if (info.headerType == iemnIFDOFFSET) {
    if (f + 4 > size) return false;
    h = info.sigbypass;
    f = info.sigbypass + static_cast<std::int64_t>(qvx::GetLE32(block + f));
  }
  if (f + 2 > size) return false;
  bool le = littleEndian;
  switch (info.byteOrder) {
    case ieboFromTIFFHeader: le = info.TIFFHeader.LittleEndian(); break;
    case ieboLittleEndian: le = true; break;
    case ieboBigEndian: le = false; break;
    case ieboFromEXIF: break;
  }
  const int count = Get16(block + f, le);
  if (count > kMaxEntries || std::int64_t{count} * 12 > size) return false;

  std::string entries, values;
  const std::int64_t valuesBase = 2 + std::int64_t{count} * 12;
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const std::int64_t at = f + 2 + std::int64_t{i} * 12;
    if (at + 12 > size) break;
    const std::uint8_t* raw = block + at;
    if (addTagFunc) addTagFunc(P + at, le, raw);
    const std::uint16_t tag = Get16(raw, le), type = Get16(raw + 2, le);
    std::uint32_t num = Get32(raw + 4, le);
    std::uint32_t pos = qvx::GetLE32(raw + 8);  // a value inside the entry stays as read
    const std::uint64_t length = TIFFValueLength(num, type);
    if (length > 4) {
      const std::uint32_t offset = Get32(raw + 8, le);
      std::int64_t where = 0;
      switch (info.base) {
        case iemnAbsolute: where = std::int64_t{offset} - P; break;
        case iemnTIFFHeader: where = std::int64_t{offset} + h; break;
        case iemnEXIFSegment: where = std::int64_t{offset} - exifSegmentPos; break;
      }
      if (where < 0 || where > size || length > static_cast<std::uint64_t>(size - where)) {
        num = 0;
        pos = 0;
      } else {
        pos = static_cast<std::uint32_t>(valuesBase + static_cast<std::int64_t>(values.size()));
        values.append(reinterpret_cast<const char*>(block + where), static_cast<std::size_t>(length));
      }
    }
    qvx::AppendLE16(entries, tag);
    qvx::AppendLE16(entries, type);
    qvx::AppendLE32(entries, num);
    qvx::AppendLE32(entries, pos);
    ++written;
  }
  std::string normalised;
  qvx::AppendLE16(normalised, static_cast<std::uint16_t>(written));
  normalised += entries;
  // Entries that did not fit leave their slots empty, so the value offsets hold.
  normalised.resize(static_cast<std::size_t>(valuesBase), '\0');
  normalised += values;
  fData.Clear();
  fData.WriteBytes(normalised);
  fIFD.LittleEndian = le;
  Update();
  return true;
}

bool TIETagsHandler::OutputLittleEndian() const
{
  if (fEXIFMakerInfo.headerType == iemnTIFF) return fEXIFMakerInfo.TIFFHeader.LittleEndian();
  // A format with a fixed order keeps it, or readers would take the block in
  // the wrong order; every other block goes out little-endian, as our EXIF.
  return fEXIFMakerInfo.byteOrder != ieboBigEndian;
}

int TIETagsHandler::WriteToStream(qvx::TStream& stream, std::int64_t exifSegmentPos)
{
  const std::int64_t S = stream.Position();
  const TIEEXIFMakerNoteDeviceInfo& info = fEXIFMakerInfo;
  const bool le = OutputLittleEndian();
  const bool swapValues = le != fIFD.LittleEndian;
  const auto sigLength = static_cast<std::int64_t>(info.signature.size());
  stream.WriteBytes(info.signature);
  stream.WriteBytes(std::string(static_cast<std::size_t>(info.sigbypass), '\0'));
  if (info.headerType == iemnTIFF) {
    stream.WriteBuffer(&info.TIFFHeader.Id, 2);
    Put16(stream, 42, le);
    Put32(stream, info.base == iemnTIFFHeader ? 8 : info.TIFFHeader.PosIFD, le);
  } else if (info.headerType == iemnIFDOFFSET) {
    Put32(stream, static_cast<std::uint32_t>(sigLength + 4), true);
  }
  const std::string& data = fData.Data();
  const int count = fIFD.NumTags();
  Put16(stream, static_cast<std::uint16_t>(count), le);
  const std::int64_t E = stream.Position();
  std::int64_t V = E + std::int64_t{count} * 12 + 4;
  std::string entries, values;
  for (int i = 0; i < count; ++i) {
    const TBigTIFFTAG& tag = fIFD.GetEntry(i);
    auto num = static_cast<std::uint32_t>(tag.DataNum);
    auto field = static_cast<std::uint32_t>(tag.DataPos);
    const std::uint64_t length = TIFFValueLength(num, tag.DataType);
    if (length > 4) {
      if (tag.DataPos > data.size() || length > data.size() - tag.DataPos) {
        num = 0;
        field = 0;
      } else {
        std::string value = data.substr(static_cast<std::size_t>(tag.DataPos), static_cast<std::size_t>(length));
        if (swapValues) SwapElements(reinterpret_cast<std::uint8_t*>(value.data()), length, tag.DataType);
        std::int64_t offset = V;
        switch (info.base) {
          case iemnAbsolute: offset = V; break;
          case iemnTIFFHeader:
            offset = V - S - sigLength + (info.headerType == iemnIFDOFFSET ? sigLength : 0);
            break;
          case iemnEXIFSegment: offset = exifSegmentPos + V; break;
        }
        field = SwapDWordIf(static_cast<std::uint32_t>(offset), !le);
        if (value.size() % 2 != 0) value += '\0';
        values += value;
        V += static_cast<std::int64_t>(value.size());
      }
    } else if (swapValues) {
      SwapElements(reinterpret_cast<std::uint8_t*>(&field), length, tag.DataType);
    }
    std::uint16_t words[2] = {SwapWordIf(tag.IdTag, !le), SwapWordIf(tag.DataType, !le)};
    entries.append(reinterpret_cast<const char*>(words), 4);
    num = SwapDWordIf(num, !le);
    entries.append(reinterpret_cast<const char*>(&num), 4);
    entries.append(reinterpret_cast<const char*>(&field), 4);
  }
  entries.append(4, '\0');  // no next directory
  if (V - S > kMaxWrittenBlock) {
    stream.Seek(S, qvx::soBeginning);
    return 0;
  }
  stream.WriteBytes(entries);
  stream.WriteBytes(values);
  return static_cast<int>(V - S);
}

TIETagsHandlerRelocator::TIETagsHandlerRelocator(qvx::TStream& Stream_, std::int64_t Position_, std::int64_t Offset_,
                                                 bool LittleEndian_)
    : Stream(Stream_), Position(Position_), Offset(Offset_), LittleEndian(LittleEndian_)
{
}

void TIETagsHandlerRelocator::Relocate()
{
  Stream.Seek(Position, qvx::soBeginning);
  const auto shift = [this](std::int64_t tagPosition, bool le, const std::uint8_t* tag) {
    if (TIFFValueLength(Get32(tag + 4, le), Get16(tag + 2, le)) <= 4) return;
    std::uint8_t entry[12];
    std::memcpy(entry, tag, 12);
    const auto moved = static_cast<std::uint32_t>(Get32(tag + 8, le) + Offset);
    const std::uint32_t encoded = SwapDWordIf(moved, !le);
    std::memcpy(entry + 8, &encoded, 4);
    const std::int64_t back = Stream.Position();
    Stream.Seek(tagPosition, qvx::soBeginning);
    Stream.WriteBuffer(entry, 12);
    Stream.Seek(back, qvx::soBeginning);
  };
  TagsHandler.ReadFromStream(Stream, Stream.Size(), LittleEndian, 0, true, shift);
}

}  // namespace imaging
