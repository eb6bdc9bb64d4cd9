#pragma once
// The camera maker's private block of an EXIF directory (tag 37500).
// TIETagsHandler identifies the maker's format by its signature, copies the
// block's directory and values into a self-contained normalised form (so the
// block survives being moved into a new file), keeps the raw bytes beside it
// and writes the block again with offsets for its new position.
// TIETagsHandlerRelocator fixes the offsets of a block copied unchanged and
// then moved by a known distance.
#include <cstdint>
#include <functional>
#include <string>

#include "Common/xStreams.h"
#include "imaging/ieTIFFIFD.h"

namespace imaging {

enum TIEMakerNoteBase { iemnAbsolute, iemnTIFFHeader, iemnEXIFSegment };
enum TIEMakerNoteHeaderType { iemnNONE, iemnTIFF, iemnIFDOFFSET };
enum TIEMakerNoteByteOrder { ieboFromEXIF, ieboFromTIFFHeader, ieboLittleEndian, ieboBigEndian };

struct TIEMakerNoteTIFFHeader {
  std::uint16_t Id = 0x4949;  // the bytes "II" or "MM"
  std::uint16_t Version = 42;
  std::uint32_t PosIFD = 8;
  bool LittleEndian() const { return Id != 0x4D4D; }
};

struct TIEEXIFMakerNoteDeviceInfo {
  std::string signature;
  int sigbypass = 0;
  TIEMakerNoteBase base = iemnAbsolute;
  TIEMakerNoteHeaderType headerType = iemnNONE;
  TIEMakerNoteTIFFHeader TIFFHeader;
  TIEMakerNoteByteOrder byteOrder = ieboFromEXIF;
};

// The known formats, first match wins; no match is the plain directory.
const TIEEXIFMakerNoteDeviceInfo& IdentifyMakerNote(const std::uint8_t* Block, std::size_t Size);

// Called for each entry with its stream position, the block's byte order and
// the entry's 12 bytes exactly as they stand in the stream.
using TIETagsHandlerAddTagFunc = std::function<void(std::int64_t tagPosition, bool littleEndian, const std::uint8_t* tag)>;

class TIETagsHandler {
public:
  TIETagsHandler();
  TIETagsHandler(const TIETagsHandler&) = delete;
  TIETagsHandler& operator=(const TIETagsHandler&) = delete;

  void Clear();
  void Assign(const TIETagsHandler& Source);
  // Reads size bytes at the stream's position and parses them; littleEndian is
  // the enclosing EXIF data's order. True when the block was parsed.
  bool ReadFromStream(qvx::TStream& stream, std::int64_t size, bool littleEndian, std::int64_t exifSegmentPos,
                      bool clearOnFail, const TIETagsHandlerAddTagFunc& addTagFunc = {});
  // Writes the block at the stream's position; its length, or 0 (the position
  // set back) when it would exceed 65000 bytes.
  int WriteToStream(qvx::TStream& stream, std::int64_t exifSegmentPos);
  // Reloads the reader's entries from the normalised block.
  void Update();

  const TIETIFFIFDReader& IFD() const { return fIFD; }
  const std::string& UnparsedData() const { return fUnparsedData; }
  const TIEEXIFMakerNoteDeviceInfo& MakerInfo() const { return fEXIFMakerInfo; }
  const std::string& NormalisedData() const { return fData.Data(); }

private:
  bool Parse(std::int64_t P, bool littleEndian, std::int64_t exifSegmentPos, const TIETagsHandlerAddTagFunc& addTagFunc);
  bool OutputLittleEndian() const;

  qvx::TMemoryStream fData;
  TIETIFFIFDReader fIFD;
  std::string fUnparsedData;
  TIEEXIFMakerNoteDeviceInfo fEXIFMakerInfo;
};

class TIETagsHandlerRelocator {
public:
  TIETagsHandlerRelocator(qvx::TStream& Stream_, std::int64_t Position_, std::int64_t Offset_, bool LittleEndian_);
  // Adds Offset, in place, to every entry offset of the block at Position.
  void Relocate();

private:
  qvx::TStream& Stream;
  std::int64_t Position, Offset;
  bool LittleEndian;
  TIETagsHandler TagsHandler;
};

}  // namespace imaging
