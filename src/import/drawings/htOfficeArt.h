#pragma once
// OfficeArt, the drawing layer of the binary Office files: record headers,
// shape property tables and the pictures (BLIPs) of a picture store. Every
// length read here is cut to the record that holds it and to the stream.
#include <cstdint>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "import/base/htOfficeDocument.h"

namespace html {

// Record types of the drawing containers and the picture store.
constexpr std::uint16_t kOfficeArtDggContainer = 0xF000;
constexpr std::uint16_t kOfficeArtBStoreContainer = 0xF001;
constexpr std::uint16_t kOfficeArtDgContainer = 0xF002;
constexpr std::uint16_t kOfficeArtSpgrContainer = 0xF003;
constexpr std::uint16_t kOfficeArtSpContainer = 0xF004;
constexpr std::uint16_t kOfficeArtFBSE = 0xF007;

// The 8 bytes in front of every record.
struct TOfficeArtRecordHeader {
  std::uint16_t VerInstance = 0;  // version in bits 0-3, instance in bits 4-15
  std::uint16_t Type = 0;
  std::uint32_t Length = 0;

  int Instance() const { return VerInstance >> 4; }
};

// Reads a header at the stream's position; false when fewer than 8 bytes are left.
bool ReadOfficeArtHeader(qvx::TStream& AStream, TOfficeArtRecordHeader& Header);
// The position where the body that begins at the stream's position ends,
// cut to the stream's size.
std::int64_t OfficeArtBodyEnd(qvx::TStream& AStream, const TOfficeArtRecordHeader& Header);

// One entry of a shape's property table.
struct TOfficeArtProperty {
  std::uint16_t Id = 0;  // the 14-bit property number, flags masked off
  std::int32_t Value = 0;
  TBytes Data;           // complex data; empty for simple properties
};
using TOfficeArtProperties = std::vector<TOfficeArtProperty>;

// Property numbers the readers and the renderer share.
enum : std::uint16_t {
  kOAVertices = 0x0145,
  kOASegmentInfo = 0x0146,
  kOALineColor = 0x01C0,
  kOALineStyleBooleans = 0x01CD,
};

// Appends the table of a property record whose header has just been read
// (instance = property count); leaves the stream at the end of the body.
// Complex data is cut to what the record still holds.
void ReadOfficeArtProperties(TOfficeArtProperties& Properties, qvx::TStream& AStream,
                             const TOfficeArtRecordHeader& Header);
// The last property with that id (a later table overrides an earlier one); null: none.
const TOfficeArtProperty* FindOfficeArtProperty(const TOfficeArtProperties& Properties, std::uint16_t Id);
// A 16.16 fixed-point value.
double FixedToFloat(std::int32_t Value);
// FixedToFloat of the property's value; 0 when absent.
double OfficeArtFixed(const TOfficeArtProperties& Properties, std::uint16_t Id);
// lineColor with its top byte set to 0xFF; 0 when absent.
std::uint32_t OfficeArtLineColor(const TOfficeArtProperties& Properties);
// "solid" when the line style property is present, else empty.
String OfficeArtLineStyle(const TOfficeArtProperties& Properties);

// The body of a picture-store entry (OfficeArtFBSE), 36 bytes.
struct TOfficeArtStoreEntry {
  std::uint8_t BlipTypeWin32 = 0;
  std::uint8_t BlipTypeMacOS = 0;
  std::uint8_t Uid[16] = {};
  std::uint16_t Tag = 0;
  std::uint32_t Size = 0;
  std::uint32_t RefCount = 0;
  std::uint32_t DelayOffset = 0;  // 0xFFFFFFFF: the picture follows the entry
  std::uint8_t NameLength = 0;
};
constexpr std::size_t kOfficeArtStoreEntrySize = 36;

// Reads the 36-byte entry body; false when the stream ends first.
bool ReadOfficeArtStoreEntry(qvx::TStream& AStream, TOfficeArtStoreEntry& Entry);
// Reads the picture record at the stream's position for an entry already
// read: an embedded picture's name is skipped first.
void ReadOfficeArtRecord(const TOfficeArtStoreEntry& Entry, qvx::TStream& AStream, TOfficeArtPicture& Picture);
// Fills the picture from the body of a picture record whose header has just
// been read; other record types leave it empty. The stream ends at the
// record's end. DIBs become PNG through the image service; metafiles (EMF,
// WMF and PICT) are inflated up to kHtMaxInflateSize.
void ReadOfficeArtBlip(const TOfficeArtRecordHeader& Header, qvx::TStream& AStream, TOfficeArtPicture& Picture);

// EMF, WMF and PICT pictures are drawn as svg elements, never shown as images.
bool IsMetafilePicture(const TOfficeArtPicture& Picture);
// A metafile picture drawn into Box (px); empty when it can not be drawn.
String MetafilePictureHTML(const TOfficeArtPicture& Picture, const TRect& Box);
// PICT bytes drawn into Rect (px) with Style as the svg element's style,
// pixel maps left out with NoImages; a picture the player can not read draws
// nothing. The PICT renderer of OLE previews too.
String PictPictureHTML(const RawByteString& Data, const TRect& Rect, bool NoImages, StringView Style);

}  // namespace html
