/*
 * Reads Office drawing records from a stream: record headers, shape property tables, picture store
 * entries and the pictures themselves. ReadOfficeArtRecord passes a picture's header to
 * ReadOfficeArtBlip, which chooses a reader by record type and fills in the bytes and their kind.
 * Reads within a body are held to the end that OfficeArtBodyEnd computes, and the stream is moved
 * there afterwards, so the next record can be read even if this one was damaged. Metafiles are
 * kept as they are and become HTML in MetafilePictureHTML, while plain bitmaps are turned into PNG
 * at once.
 */
#include "import/drawings/htOfficeArt.h"

#include <algorithm>
#include <cstdlib>

#include "Common/xByteOrder.h"
#include "Common/xException.h"
#include "html/base/htZip.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htBitmapData.h"
#include "imaging/ieLimits.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htPictImage.h"

namespace html {

namespace {

// The top bit of a raw id says that the property has data behind the table; the low 14 bits are
// the id itself. A raw 0x8145 is property 0x0145 with data.
constexpr std::uint16_t kComplexFlag = 0x8000;
constexpr std::uint16_t kIdMask = 0x3FFF;
constexpr std::size_t kArrayHeaderSize = 6;
// An element size of 0xFFF0 is a marker, not a size: such elements take 4 bytes each.
constexpr std::uint16_t kHalfSizeElement = 0xFFF0;

// Gives 0 when the position is already past End, so callers can use it as a byte count without a
// check.
std::int64_t Remaining(qvx::TStream& AStream, std::int64_t End)
{
  return std::max<std::int64_t>(0, End - AStream.Position());
}

// Up to Count bytes, fewer when the stream ends first.
TBytes ReadBytes(qvx::TStream& AStream, std::int64_t Count)
{
  // The count is capped by what the stream still holds before memory is reserved, so a damaged
  // length field cannot ask for more than that. The resize below drops what Read did not deliver.
  TBytes out(static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(Count, Remaining(AStream, AStream.Size())))));
  if (!out.empty()) out.resize(AStream.Read(out.data(), out.size()));
  return out;
}

void Skip(qvx::TStream& AStream, std::int64_t Count)
{
  AStream.SetPosition(std::min(AStream.Position() + Count, AStream.Size()));
}

// --- Picture records

struct TBlipKind {
  std::uint16_t Type;
  // The record instance that announces two 16-byte ids ahead of the picture instead of one.
  std::uint16_t SecondUidInstance;
  const char16_t* Kind;
};

constexpr std::uint16_t kBlipEMF = 0xF01A, kBlipWMF = 0xF01B, kBlipPICT = 0xF01C, kBlipJPEG = 0xF01D,
                        kBlipPNG = 0xF01E, kBlipDIB = 0xF01F, kBlipJPEGCMYK = 0xF02A;

// CMYK JPEG shares the kind and instance of plain JPEG. A DIB is listed as PNG because it is
// converted, but ReadOfficeArtBlip clears that kind and lets the DIB reader set the real one.
constexpr TBlipKind kBlipKinds[] = {
    {kBlipEMF, 0x3D5, u"EMF"},  {kBlipWMF, 0x217, u"WMF"},       {kBlipPICT, 0x543, u"PICT"},
    {kBlipJPEG, 0x46B, u"JPEG"}, {kBlipJPEGCMYK, 0x46B, u"JPEG"}, {kBlipPNG, 0x6E1, u"PNG"},
    {kBlipDIB, 0x7A9, u"PNG"},
};

constexpr std::size_t kUidSize = 16;
constexpr std::size_t kMetafileHeaderSize = 34;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint8_t kCompressionDeflate = 0;
// Compression values of a bitmap header which say that a whole JPEG or PNG file follows instead of
// pixel rows.
constexpr std::uint32_t kBI_JPEG = 4, kBI_PNG = 5;

// A metafile behind its 34-byte header; the header's cbSize is only a hint.
void ReadMetafileBlip(qvx::TStream& AStream, std::int64_t End, TOfficeArtPicture& Picture)
{
  const TBytes header = ReadBytes(AStream, std::min<std::int64_t>(kMetafileHeaderSize, Remaining(AStream, End)));
  // A cut-off header leaves the bytes empty, and ReadOfficeArtBlip then clears the kind as well.
  if (header.size() < kMetafileHeaderSize) return;
  Picture.Width = static_cast<std::int32_t>(qvx::GetLE32(header.data() + 20));
  Picture.Height = static_cast<std::int32_t>(qvx::GetLE32(header.data() + 24));
  const std::uint32_t saved = qvx::GetLE32(header.data() + 28);
  // The stored size is trusted only up to the end of the record.
  TBytes data = ReadBytes(AStream, std::min<std::int64_t>(saved, Remaining(AStream, End)));
  if (header[32] != kCompressionDeflate) {
    Picture.Bytes = std::move(data);
    return;
  }
  try {
    THtZIP::ZDecompress(data, Picture.Bytes, kHtMaxInflateSize);
  } catch (const qvx::Exception&) {
    // Damaged or oversized: the picture stays empty.
    Picture.Bytes.clear();
  }
}

// An uncompressed DIB through the image service; a picture over the pixel
// cap or one the loader refuses stays empty.
void DIBToPNG(const TBytes& DIB, TOfficeArtPicture& Picture)
{
  // Reads at fixed offsets without a check; ReadDIBBlip has made sure that the 40-byte header is
  // there.
  const std::int32_t width = static_cast<std::int32_t>(qvx::GetLE32(DIB.data() + 4));
  const std::int32_t height = static_cast<std::int32_t>(qvx::GetLE32(DIB.data() + 8));
  const std::uint16_t bits = qvx::GetLE16(DIB.data() + 14);
  // The height of a DIB is negative when its rows run from top to bottom, so the size check takes
  // magnitudes. It comes before any decoding, and llabs works on the widened value, so even the
  // smallest 32-bit number has a magnitude.
  if (!imaging::AdmitPicture(static_cast<std::uint64_t>(std::llabs(width)), static_cast<std::uint64_t>(std::llabs(height)),
                             DIB.size(), 24))
    return;
  const std::shared_ptr<IHtImageConverter> service = THtDocumentConverter::ImageConverter();
  if (!service) return;
  try {
    qvx::TMemoryStream stream(RawByteString(DIB.begin(), DIB.end()));
    THtBitmapData bitmap;
    bitmap.LoadfromDIB(stream, nullptr, 24, height > 0);
    // Palette colours come out as red, green, blue; pixel rows keep blue, green, red.
    if (bits <= 8) bitmap.BGRtoRGB();
    TBytes png;
    // The kind is set only together with the bytes, so a failed encoding leaves both empty.
    if (service->EncodePNG(bitmap, png)) {
      Picture.Bytes = std::move(png);
      Picture.Kind = u"PNG";
    }
  } catch (const qvx::Exception&) {
    Picture.Bytes.clear();
  }
}

void ReadDIBBlip(qvx::TStream& AStream, std::int64_t End, TOfficeArtPicture& Picture)
{
  TBytes dib = ReadBytes(AStream, Remaining(AStream, End));
  if (dib.size() < kInfoHeaderSize) return;
  Picture.Width = static_cast<std::int32_t>(qvx::GetLE32(dib.data() + 4));
  Picture.Height = static_cast<std::int32_t>(qvx::GetLE32(dib.data() + 8));
  const std::uint32_t compression = qvx::GetLE32(dib.data() + 16);
  if (compression == kBI_JPEG || compression == kBI_PNG) {
    // The embedded file starts right behind the info header, so cutting that off leaves a complete
    // JPEG or PNG.
    Picture.Bytes.assign(dib.begin() + kInfoHeaderSize, dib.end());
    Picture.Kind = compression == kBI_JPEG ? u"JPEG" : u"PNG";
    return;
  }
  DIBToPNG(dib, Picture);
}

}  // namespace

// False means that fewer than eight bytes were left, as at the end of the stream; Header is then
// unchanged.
bool ReadOfficeArtHeader(qvx::TStream& AStream, TOfficeArtRecordHeader& Header)
{
  std::uint8_t raw[8];
  if (AStream.Read(raw, sizeof raw) != sizeof raw) return false;
  Header.VerInstance = qvx::GetLE16(raw);
  Header.Type = qvx::GetLE16(raw + 2);
  Header.Length = qvx::GetLE32(raw + 4);
  return true;
}

// Must be called right after the header is read, while the stream stands at the start of the body.
// The sum is 64-bit, so a length near 4 GB does not wrap, and the result never lies past the
// stream's end.
std::int64_t OfficeArtBodyEnd(qvx::TStream& AStream, const TOfficeArtRecordHeader& Header)
{
  return std::min(AStream.Position() + std::int64_t{Header.Length}, AStream.Size());
}

// The record holds a table of 6-byte entries, then the data of the complex ones in the same order,
// hence two passes. Entries are appended to Properties, and first marks where this record's begin.
void ReadOfficeArtProperties(TOfficeArtProperties& Properties, qvx::TStream& AStream,
                             const TOfficeArtRecordHeader& Header)
{
  const std::int64_t end = OfficeArtBodyEnd(AStream, Header);
  const std::size_t first = Properties.size();
  // The stored id has lost its flag bits, so the raw ids are kept for the second pass.
  std::vector<std::uint16_t> rawIds;
  for (int i = 0; i < Header.Instance() && Remaining(AStream, end) >= 6; ++i) {
    std::uint8_t fixed[6];
    AStream.ReadBuffer(fixed, sizeof fixed);
    rawIds.push_back(qvx::GetLE16(fixed));
    Properties.push_back({static_cast<std::uint16_t>(rawIds.back() & kIdMask),
                          static_cast<std::int32_t>(qvx::GetLE32(fixed + 2)), {}});
  }
  for (std::size_t i = 0; i < rawIds.size(); ++i) {
    if (!(rawIds[i] & kComplexFlag)) continue;
    TOfficeArtProperty& property = Properties[first + i];
    // Read as unsigned, since a length of 2^31 or more would otherwise turn negative.
    std::int64_t length = static_cast<std::uint32_t>(property.Value);
    // These two arrays are measured by their own header, not by the property value. The header is
    // read ahead and the stream set back, so Data includes it. Three elements of size 0xFFF0 take
    // 6 + 3 * 4 = 18 bytes.
    if (property.Id == kOAVertices || property.Id == kOASegmentInfo) {
      const std::int64_t at = AStream.Position();
      const TBytes header = ReadBytes(AStream, std::min<std::int64_t>(kArrayHeaderSize, Remaining(AStream, end)));
      AStream.SetPosition(at);
      // With a header cut short there is no telling where later data starts, so the remaining
      // properties keep empty Data.
      if (header.size() < kArrayHeaderSize) break;
      const std::uint16_t elementSize = qvx::GetLE16(header.data() + 4);
      length = kArrayHeaderSize +
               std::int64_t{qvx::GetLE16(header.data())} * (elementSize == kHalfSizeElement ? 4 : elementSize);
    }
    property.Data = ReadBytes(AStream, std::min(length, Remaining(AStream, end)));
  }
  AStream.SetPosition(std::max(end, AStream.Position()));
}

// Searches from the back, so the last of several equal ids wins. The pointer goes into the vector
// and is lost once properties are added.
const TOfficeArtProperty* FindOfficeArtProperty(const TOfficeArtProperties& Properties, std::uint16_t Id)
{
  const auto found = std::find_if(Properties.rbegin(), Properties.rend(),
                                  [Id](const TOfficeArtProperty& P) { return P.Id == Id; });
  return found == Properties.rend() ? nullptr : &*found;
}

// 16.16 fixed point: 0x00018000 is 98304, and 98304 / 65536 = 1.5.
double FixedToFloat(std::int32_t Value)
{
  return Value / 65536.0;
}

double OfficeArtFixed(const TOfficeArtProperties& Properties, std::uint16_t Id)
{
  const TOfficeArtProperty* property = FindOfficeArtProperty(Properties, Id);
  return property ? FixedToFloat(property->Value) : 0;
}

// The top byte is replaced by full opacity, so 0 can mean "no line colour" and still differ from
// black, which is 0xFF000000.
std::uint32_t OfficeArtLineColor(const TOfficeArtProperties& Properties)
{
  const TOfficeArtProperty* property = FindOfficeArtProperty(Properties, kOALineColor);
  return property ? (static_cast<std::uint32_t>(property->Value) | 0xFF000000u) : 0;
}

// The presence of the property alone decides; its bits are not looked at.
String OfficeArtLineStyle(const TOfficeArtProperties& Properties)
{
  return FindOfficeArtProperty(Properties, kOALineStyleBooleans) ? u"solid" : String();
}

bool ReadOfficeArtStoreEntry(qvx::TStream& AStream, TOfficeArtStoreEntry& Entry)
{
  std::uint8_t raw[kOfficeArtStoreEntrySize];
  if (AStream.Read(raw, sizeof raw) != sizeof raw) return false;
  Entry.BlipTypeWin32 = raw[0];
  Entry.BlipTypeMacOS = raw[1];
  std::copy_n(raw + 2, kUidSize, Entry.Uid);
  Entry.Tag = qvx::GetLE16(raw + 18);
  Entry.Size = qvx::GetLE32(raw + 20);
  Entry.RefCount = qvx::GetLE32(raw + 24);
  Entry.DelayOffset = qvx::GetLE32(raw + 28);
  Entry.NameLength = raw[33];
  return true;
}

void ReadOfficeArtRecord(const TOfficeArtStoreEntry& Entry, qvx::TStream& AStream, TOfficeArtPicture& Picture)
{
  // A name lies ahead of the picture only if the entry has no offset of its own, marked by
  // 0xFFFFFFFF. With an offset, the stream must already stand at the picture's header.
  if (Entry.NameLength != 0 && Entry.DelayOffset == 0xFFFFFFFFu) Skip(AStream, Entry.NameLength);
  TOfficeArtRecordHeader header;
  if (ReadOfficeArtHeader(AStream, header)) ReadOfficeArtBlip(header, AStream, Picture);
}

void ReadOfficeArtBlip(const TOfficeArtRecordHeader& Header, qvx::TStream& AStream, TOfficeArtPicture& Picture)
{
  Picture = {};
  const std::int64_t end = OfficeArtBodyEnd(AStream, Header);
  const auto kind = std::ranges::find(kBlipKinds, Header.Type, &TBlipKind::Type);
  if (kind == std::end(kBlipKinds)) {
    // An unknown type is stepped over, which leaves the picture empty and the stream at the next
    // record.
    AStream.SetPosition(end);
    return;
  }
  // JPEG has a further instance value, 0x6E3, for two ids. Missing this would skip 16 bytes
  // instead of 32 and take the second id for picture data.
  const bool secondUid = Header.Instance() == kind->SecondUidInstance ||
                         ((Header.Type == kBlipJPEG || Header.Type == kBlipJPEGCMYK) && Header.Instance() == 0x6E3);
  Skip(AStream, std::min<std::int64_t>(secondUid ? 2 * kUidSize : kUidSize, Remaining(AStream, end)));
  Picture.Kind = kind->Kind;
  switch (Header.Type) {
    case kBlipEMF:
    case kBlipWMF:
    case kBlipPICT:
      ReadMetafileBlip(AStream, end, Picture);
      break;
    case kBlipDIB:
      // Only the DIB reader knows whether a JPEG or a PNG comes out, so the kind from the table is
      // dropped first.
      Picture.Kind.clear();
      Skip(AStream, std::min<std::int64_t>(1, Remaining(AStream, end)));
      ReadDIBBlip(AStream, end, Picture);
      break;
    default:  // JPEG and PNG: one tag byte, then the file
      Skip(AStream, std::min<std::int64_t>(1, Remaining(AStream, end)));
      Picture.Bytes = ReadBytes(AStream, Remaining(AStream, end));
  }
  // Keeps the rule that a picture without bytes has no kind, whichever reader gave up.
  if (Picture.Bytes.empty()) Picture.Kind.clear();
  AStream.SetPosition(end);
}

bool IsMetafilePicture(const TOfficeArtPicture& Picture)
{
  return Picture.Kind == u"EMF" || Picture.Kind == u"WMF" || Picture.Kind == u"PICT";
}

// Does not check the kind: whatever is not PICT goes to the EMF and WMF converter, so ask
// IsMetafilePicture first.
String MetafilePictureHTML(const TOfficeArtPicture& Picture, const TRect& Box)
{
  const RawByteString data(Picture.Bytes.begin(), Picture.Bytes.end());
  if (Picture.Kind == u"PICT") return PictPictureHTML(data, Box, false, {});
  return MetafileToHTML(data, Box, {}, false);
}

// A PICT that the converter rejects with EHtOfficeException gives empty text, and HTML written up
// to then is dropped. Other exceptions pass through.
String PictPictureHTML(const RawByteString& Data, const TRect& Rect, bool NoImages, StringView Style)
{
  const TRectF target{static_cast<float>(Rect.Left), static_cast<float>(Rect.Top), static_cast<float>(Rect.Right),
                      static_cast<float>(Rect.Bottom)};
  String html;
  try {
    PictToHTML(Data, target, html, NoImages, Style);
  } catch (const EHtOfficeException&) {
    return {};
  }
  return html;
}

}  // namespace html
