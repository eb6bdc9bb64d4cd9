// Detection of an image format from the first bytes of a stream or file.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/xByteOrder.h"
#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieSettings.h"
#include "imaging/ieStreams.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTIFFRead.h"

namespace imaging {

namespace {

// Restores a stream's position when a test ends, however it ends.
class TPositionKeeper {
public:
  explicit TPositionKeeper(qvx::TStream& Stream) : fStream(Stream), fPosition(Stream.Position()) {}
  // The stream must outlive the keeper, because this seek goes through the stored reference.
  ~TPositionKeeper() { fStream.Seek(fPosition, qvx::soBeginning); }
  // A copy would seek the stream a second time when it ended.
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
  qvx::TStream& fStream;
  std::int64_t fPosition;
};

// Up to n bytes from the position; fewer where the stream ends (the rest zero).
std::string Head(qvx::TStream& Stream, std::size_t n)
{
  // The result has n bytes whatever was read, so callers can index fixed offsets without a length
  // check. The price is that its size says nothing about how much data there was.
  std::string bytes(n, '\0');
  Stream.Read(bytes.data(), n);
  return bytes;
}

// The first n bytes read as text up to the first zero byte.
std::string HeadText(const std::string& head, std::size_t n)
{
  const std::string part = head.substr(0, n);
  // Taking one byte more than the word makes the terminator part of the match: with n = 5, "JFIF"
  // is equal only if a zero byte follows it.
  return part.substr(0, part.find('\0'));
}

std::uint16_t BE16(const std::string& s, std::size_t at)
{
  // Going through unsigned bytes keeps values from 0x80 up from being sign-extended; the bytes 01
  // 02 give 258.
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data() + at);
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Loads the first directory of a TIFF structure at the stream's position into
// Reader (over Buffer, a read-ahead window of 1024 bytes).
bool FirstDirectory(qvx::TStream& Stream, TIETIFFIFDReader& Reader)
{
  const std::int64_t start = Stream.Position();
  TTIFFHeaderInfo header;
  if (!TIFFReadHeader(Stream, header)) return false;
  // Reading the header has moved the stream, so it goes back to the start of the structure before
  // the reader takes over.
  Stream.SetPosition(start);
  // The reader keeps this pointer, so the stream must outlive it. Callers declare the buffered
  // stream before the reader for that reason.
  Reader.Stream = &Stream;
  // TIFF offsets count from the structure's own first byte, so data that begins in the middle of a
  // stream needs this base.
  Reader.StreamBase = start;
  Reader.LittleEndian = header.LittleEndian;
  Reader.IsBigTIFF = header.BigTIFF;
  Reader.DataPosSize = header.DataPosSize;
  int count = 0;
  return Reader.ReadIFD(0, header.FirstIFD, count);
}

// The TIFF structure of a digital negative or another raw format.
bool RawLikeTIFF(qvx::TStream& Stream)
{
  // Declared first and so destroyed last: the position is put back after the buffered stream is
  // gone, whatever that one did to the stream.
  TPositionKeeper keep(Stream);
  TIEBufferedReadStream buffered(Stream, 1024, false);
  TIETIFFIFDReader reader;
  if (!FirstDirectory(buffered, reader)) return false;
  const int dng = reader.FindTAG(50706);
  // The tag's type and count must fit as well; an entry with the right number but another shape
  // does not count.
  if (dng >= 0 && reader.GetDataType(dng) == ttByte && reader.GetDataNum(dng) == 4) return true;
  const int photometric = reader.FindTAG(262);
  if (photometric >= 0 && reader.GetDataType(photometric) == ttShort && reader.GetDataNum(photometric) == 1) {
    const std::int64_t value = reader.ReadInteger(262, 0, 0);
    if (value == 32803 || value == 34892) return true;
  }
  // Otherwise both marker tags must be there and the first directory must describe a small
  // picture. With both tags, 160 by 120 passes, while 4000 by 3000 does not and the data stays an
  // ordinary TIFF.
  return reader.FindTAG(330) >= 0 && reader.FindTAG(37398) >= 0 && reader.ReadInteger(256, 0, 0) < 200 &&
         reader.ReadInteger(257, 0, 0) < 200;
}

bool HDPhoto(qvx::TStream& Stream)
{
  TPositionKeeper keep(Stream);
  if (Head(Stream, 2) != "II") return false;
  // The two bytes just read belong to the header, so the stream steps back over them before the
  // directory is read.
  Stream.Seek(-2, qvx::soCurrent);
  TIEBufferedReadStream buffered(Stream, 1024, false);
  TIETIFFIFDReader reader;
  if (!FirstDirectory(buffered, reader)) return false;
  // All five tags are required; one missing tag is enough to refuse.
  for (const std::uint16_t tag : {48129, 48256, 48257, 48320, 48321})
    if (reader.FindTAG(tag) < 0) return false;
  return true;
}

bool CameraRawHeader(qvx::TStream& Stream, std::int64_t Size)
{
  if (Size <= 16) return false;
  TPositionKeeper keep(Stream);
  const std::string head = Head(Stream, 16);
  // The text stops at the first zero byte, while head keeps all 16 bytes. Tests beyond a possible
  // zero must use head.
  const std::string text = HeadText(head, 16);
  const bool tiffOrder = text.starts_with("MM") || text.starts_with("II");
  // A plain TIFF starts "II*" and a zero, which leaves three characters of text and an empty
  // third, so it cannot match the marks below. "IIRO" gives "RO".
  const std::string third = text.size() >= 4 ? text.substr(2, 2) : std::string();
  if (tiffOrder && (third == "RO" || third == "OR" || third == "RS")) return true;
  if (text.starts_with("FUJIFILM")) return true;
  if (text.size() >= 4 && text.compare(1, 3, "MRM") == 0) return true;
  // Looks into head because a TIFF header has zero bytes before offset 8, where text has already
  // ended.
  if (tiffOrder && head[8] == 'C' && head[9] == 'R') return true;
  return tiffOrder && head[6] == 'H' && head.compare(11, 3, "CDR") == 0;
}

// Shared by icons and cursors, whose directories differ in the Type word only: 1 or 2.
bool DirectoryTest(qvx::TStream& Stream, std::uint16_t Type)
{
  TPositionKeeper keep(Stream);
  const std::int64_t size = Stream.Size();
  // The 6 header bytes and one 16-byte entry make 22, and there must be something after them.
  if (size - Stream.Position() <= 22) return false;
  const std::string header = Head(Stream, 6);
  const std::uint16_t count = qvx::GetLE16(header.data() + 4);
  if (qvx::GetLE16(header.data()) != 0 || qvx::GetLE16(header.data() + 2) != Type || count == 0) return false;
  for (int i = 0; i < count; ++i) {
    // An entry that was announced but lies wholly past the end comes back as zeros and fails on
    // its size field, so a huge count stops the loop early.
    const std::string entry = Head(Stream, 16);
    const std::int64_t after = Stream.Position();
    if (after > size) return false;  // the entry itself runs past the end
    // Picture data cannot begin inside the directory. With the data at position 0 the first entry
    // ends at 22, so an offset of 21 is refused.
    if (entry[3] != 0 || qvx::GetLE32(entry.data() + 8) == 0 || qvx::GetLE32(entry.data() + 12) < after) return false;
  }
  return true;
}

bool DICOM(qvx::TStream& Stream)
{
  TPositionKeeper keep(Stream);
  // The mark follows a 128-byte preamble whose content is not looked at. A shorter stream yields
  // zeros there and fails.
  return Head(Stream, 132).compare(128, 4, "DICM") == 0;
}

bool Prefixed(qvx::TStream& Stream, std::string_view prefix)
{
  TPositionKeeper keep(Stream);
  // Compares the full length, zero bytes included. A prefix should end in a nonzero byte, or the
  // zero padding of a short stream could complete it.
  return Head(Stream, prefix.size()) == prefix;
}

bool PNGSignature(qvx::TStream& Stream)
{
  TPositionKeeper keep(Stream);
  std::string head = Head(Stream, 8);
  // png_sig_cmp answers 0 for a match, like memcmp.
  return png_sig_cmp(reinterpret_cast<png_const_bytep>(head.data()), 0, 8) == 0;
}

bool DCX(qvx::TStream& Stream, std::int64_t Size)
{
  TPositionKeeper keep(Stream);
  if (qvx::GetLE32(Head(Stream, 4).data()) != 0x3ADE68B1) return false;
  // The page table: up to 1024 offsets, ended by 0.
  for (int i = 0; i < 1024; ++i) {
    std::uint32_t offset = 0;
    // A short read ends the table just as a 0 does, so only offsets that are really present can
    // refuse the data.
    if (Stream.Read(&offset, 4) != 4 || offset == 0) break;
    if (offset >= Size) return false;
  }
  return true;
}

bool PSD(qvx::TStream& Stream)
{
  TPositionKeeper keep(Stream);
  const std::string h = Head(Stream, 26);
  if (h.compare(0, 4, "8BPS") != 0) return false;
  // The fields are stored high byte first, unlike those of most other tests here; the bytes 00 08
  // at offset 22 give a depth of 8.
  const int version = BE16(h, 4), channels = BE16(h, 12), depth = BE16(h, 22), mode = BE16(h, 24);
  return (version == 1 || version == 2) && channels >= 1 && channels <= 24 && depth >= 1 && depth <= 16 && mode <= 9;
}

bool VectorObjectsAt(const std::string& h, std::size_t at)
{
  // The fourth character may be any code from '1' to 'W', which takes in the digits 1 to 9, some
  // punctuation and the capitals up to W.
  return h.size() >= at + 4 && h.compare(at, 3, "IEV") == 0 && h[at + 3] >= '1' && h[at + 3] <= 'W';
}

bool LayersAt(const std::string& h, std::size_t at)
{
  // The 13-character mark is followed by a 4-byte number that must be positive when read as
  // signed, 17 bytes in all.
  return h.size() >= at + 17 && h.compare(at, 13, "IMGKITXLAYERS") == 0 &&
         static_cast<std::int32_t>(qvx::GetLE32(h.data() + at + 13)) > 0;
}

bool LayersAndObjects(qvx::TStream& Stream, std::int64_t Size)
{
  TPositionKeeper keep(Stream);
  const std::int64_t start = Stream.Position();
  // Four bytes of offset come before the 17-byte layers header, so 21 bytes are needed to test it
  // at position 4.
  const std::string h = Head(Stream, 17 + 4);
  const std::uint32_t offset = qvx::GetLE32(h.data());
  if (offset > Size || !LayersAt(h, 4)) return false;
  // The offset counts from the start of this data, not from the start of the stream; the objects'
  // mark must stand there.
  Stream.Seek(start + offset, qvx::soBeginning);
  return VectorObjectsAt(Head(Stream, 4), 0);
}

// One token of a PXM header: whitespace separates, "#" starts a comment to the end of the line.
class TPXMTokens {
public:
  // Reading ahead moves the underlying stream further than the tokens used, so the caller has to
  // restore its position.
  explicit TPXMTokens(qvx::TStream& Stream) : fStream(Stream, 4096, false) {}
  std::string Next()
  {
    std::string token;
    char c = 0;
    while (fStream.Read(&c, 1) == 1) {
      if (c == '#') {
        while (fStream.Read(&c, 1) == 1 && c != '\n' && c != '\r') {
        }
        // A comment also ends a token in progress: "12#x" gives "12", and the rest of that line is
        // dropped.
        if (!token.empty()) return token;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        if (!token.empty()) return token;
        continue;
      }
      // A token longer than any header number is no header.
      if (token.size() < 32) token += c;
    }
    // At the end of the stream this is the last token, or an empty string, which callers must
    // treat as missing.
    return token;
  }

private:
  TIEBufferedReadStream fStream;
};

int PXMNumber(const std::string& token)
{
  // Nine digits at most keep the value within int, since 999999999 is below 2147483647. The empty
  // test is needed because all_of is true for an empty token and stoi would throw.
  if (token.empty() || token.size() > 9 || !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(token);
}

// Runs the tests in a fixed order and answers the first that matches, so exact marks should stay
// ahead of loose ones. S is the size of the whole stream and P the position where the data starts.
int DetectStream(qvx::TStream& Stream, std::int64_t S, std::int64_t P)
{
  const std::string head = Head(Stream, 14);
  // Head has moved the stream, and the tests below all start from its current position.
  Stream.Seek(P, qvx::soBeginning);
  if (S > 12 && HeadText(head, 5) == "JFIF") return ioJPEG;
  if (S > 13 && head.compare(0, 3, "GIF") == 0) return ioGIF;
  if (S > 12 && HeadText(head, 5) == "PCX2") return ioPCX;
  if (S > 4 && HeadText(head, 4) == "PCX") return ioPCX;
  // The size stored at offset 2 must fit in the stream: "BM" with a stored size of 1000 in a
  // stream of 900 bytes is not taken here.
  if (S > 14 && head.compare(0, 2, "BM") == 0 && std::int64_t{qvx::GetLE32(head.data() + 2)} <= S) return ioBMP;
  if (S > 128 && head[0] == 0x0A && static_cast<std::uint8_t>(head[1]) <= 5) return ioPCX;
  if (S > 12 && HeadText(head, 5) == "TIFF") return ioTIFF;
  // Tested ahead of TIFF because this format is read through the same directory structure.
  if (HDPhoto(Stream)) return ioHDP;
  const bool cameraRaw = CameraRawHeader(Stream, S);
  if (TryTIFF(Stream)) {
    // A raw-like TIFF is not answered here but falls through to the later tests, where an added
    // entry may still claim it.
    if (!RawLikeTIFF(Stream)) return cameraRaw ? ioRAW : ioTIFF;
  }
  if (S > 8 && PNGSignature(Stream)) return ioPNG;
  if (DICOM(Stream)) return ioDICOM;
  // Icons and cursors go before TGA, which has no mark of its own. An icon starts 00 00 01 00, and
  // the TGA test would read that as colour map type 0 and image type 1, both valid.
  if (TryICO(Stream)) return ioICO;
  if (TryCUR(Stream)) return ioCUR;
  if (TGATryStream(Stream)) return ioTGA;
  if (TryPXM(Stream)) return ioPXM;
  // The length is given because the prefix starts with zero bytes. Taken as a plain C string it
  // would be empty, and an empty prefix matches any data.
  if (Prefixed(Stream, std::string_view("\0\0\0\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A", 12))) return ioJP2;
  if (Prefixed(Stream, std::string_view("\xFF\x4F\xFF\x51", 4))) return ioJ2K;
  {
    TPositionKeeper keep(Stream);
    const std::string riff = Head(Stream, 12);
    if (riff.compare(0, 4, "RIFF") == 0 && riff.compare(8, 4, "AVI ") == 0) return ioAVI;
  }
  if (DCX(Stream, S)) return ioDCX;
  // A library that replaces the metafile entries recognises them through its
  // own test below.
  if (FindFileFormatByType(ioWMF) && TryWMF(Stream)) return ioWMF;
  if (FindFileFormatByType(ioEMF) && TryEMF(Stream)) return ioEMF;
  if (PSD(Stream)) return ioPSD;
  {
    TPositionKeeper keep(Stream);
    const std::string h = Head(Stream, 17);
    if (VectorObjectsAt(h, 0)) return ioIEV;
    if (LayersAt(h, 0)) return ioLYR;
  }
  if (LayersAndObjects(Stream, S)) return ioALL;
  // Put late because three bytes found somewhere in the first 150 are weak evidence. Camera raw
  // headers are left out, so a JPEG picture close behind one does not decide the type.
  if (!cameraRaw && JpegFindSOI(Stream, true) >= 0) return ioJPEG;
  for (const auto& entry : FileFormats()) {
    if (!entry->TryFunction) continue;
    // An entry's test need not restore the position, so each one is given a fresh start.
    Stream.Seek(P, qvx::soBeginning);
    if (entry->TryFunction(Stream, entry->FileType)) return entry->FileType;
  }
  // The outside codec library's camera-raw test has no form here.
  return 0;
}

}  // namespace

bool TryTIFF(qvx::TStream& Stream)
{
  TPositionKeeper keep(Stream);
  if (Stream.Size() - Stream.Position() <= 20) return false;
  TIEBufferedReadStream buffered(Stream, 1024, IEGlobalSettings().UseRelativeStreams);
  TIETIFFIFDReader reader;
  // A readable directory is not enough: tags 256 and 257, in TIFF the picture's width and length,
  // must both be present.
  return FirstDirectory(buffered, reader) && reader.FindTAG(256) >= 0 && reader.FindTAG(257) >= 0;
}

bool TryICO(qvx::TStream& Stream) { return DirectoryTest(Stream, 1); }
bool TryCUR(qvx::TStream& Stream) { return DirectoryTest(Stream, 2); }

bool TryPXM(qvx::TStream& Stream)
{
  TPositionKeeper keep(Stream);
  // Refuses streams above 10485760 bytes. The tokens have no fixed place, so a scan through data
  // without separators could otherwise run to the end of a very large stream.
  if (Stream.Size() > 0xA00000) return false;
  TPXMTokens tokens(Stream);
  const std::string magic = tokens.Next();
  if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') return false;
  // The two calls stand in separate statements because they read one after the other; as arguments
  // of a single call their order would not be fixed.
  const int width = PXMNumber(tokens.Next());
  const int height = PXMNumber(tokens.Next());
  // A missing or malformed number is -1 and fails here. "P6 640 480" passes without a look at the
  // value that follows.
  return width > 0 && height > 0;
}

bool TGATryStream(qvx::TStream& Stream)
{
  TPositionKeeper keep(Stream);
  const std::string h = Head(Stream, 18);
  const int colorMapType = static_cast<std::uint8_t>(h[1]), imageType = static_cast<std::uint8_t>(h[2]);
  const int depth = static_cast<std::uint8_t>(h[16]);
  const bool typeOk = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 || imageType == 11;
  const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  // With no mark to rely on, several header fields must be plausible together, among them a
  // nonzero width and height.
  return typeOk && depthOk && colorMapType <= 1 && qvx::GetLE16(h.data() + 12) != 0 && qvx::GetLE16(h.data() + 14) != 0;
}

bool TryWMF(qvx::TStream& Stream)
{
  TPositionKeeper keep(Stream);
  const std::int64_t start = Stream.Position();
  const std::string first = Head(Stream, 20);
  // Seeks from start in both cases, as 20 bytes have been read by now. The optional leading header
  // is 22 bytes long, and the fields tested below follow it.
  Stream.Seek(start + (qvx::GetLE32(first.data()) == 0x9AC6CDD7 ? 22 : 0), qvx::soBeginning);
  const std::string h = Head(Stream, 18);
  return qvx::GetLE16(h.data()) == 1 && qvx::GetLE16(h.data() + 2) == 9 && qvx::GetLE16(h.data() + 16) == 0;
}

bool TryEMF(qvx::TStream& Stream)
{
  TPositionKeeper keep(Stream);
  const std::string h = Head(Stream, 108);
  // Data that ends before offset 44 leaves zeros in the second mark, so it fails without a
  // separate length test.
  return qvx::GetLE32(h.data()) == 1 && qvx::GetLE32(h.data() + 40) == 0x464D4520;
}

std::int64_t JpegFindSOI(qvx::TStream& Stream, bool Search)
{
  TPositionKeeper keep(Stream);
  const std::int64_t start = Stream.Position();
  // 150 starting places need 152 bytes: the last one, 149, uses bytes 149 to 151.
  const std::string h = Head(Stream, Search ? 152 : 3);
  // The buffer has its full size even for a short stream, so the true count comes from the
  // stream's size.
  const std::int64_t available = std::min<std::int64_t>(static_cast<std::int64_t>(h.size()), Stream.Size() - start);
  const int tries = Search ? 150 : 1;
  for (int i = 0; i < tries && i + 3 <= available; ++i)
    if (h[static_cast<std::size_t>(i)] == '\xFF' && h[static_cast<std::size_t>(i) + 1] == '\xD8' &&
        h[static_cast<std::size_t>(i) + 2] == '\xFF')
      return Search ? start + i : 0;
  return -1;
}

int FindStreamFormat(qvx::TStream& Stream)
{
  const std::int64_t P = Stream.Position();
  int result = 0;
  try {
    // The size is asked for inside the try, so a stream that fails on it also gives 0.
    result = DetectStream(Stream, Stream.Size(), P);
  } catch (const std::exception&) {
    result = 0;  // a test that fails hard recognises nothing
  }
  // Needed after an exception and after an entry's own test, both of which can leave the stream
  // anywhere.
  Stream.Seek(P, qvx::soBeginning);
  return result;
}

int FindFileFormatOfFile(qvx::StringView FileName, int Policy)
{
  if (FileName.empty() || !qvx::FileExists(FileName)) return 0;
  int content = 0;
  try {
    // The file is closed at the end of this block, before the extension is weighed.
    qvx::TFileStream file{qvx::String(FileName), qvx::fmOpenRead};
    content = FindStreamFormat(file);
  } catch (const qvx::Exception&) {
    content = 0;  // unreadable: the extension policy still applies
  }
  const std::size_t dot = FileName.find_last_of(u'.');
  const std::size_t slash = FileName.find_last_of(u'/');
  const qvx::StringView ext =
      dot == qvx::StringView::npos || (slash != qvx::StringView::npos && dot < slash) ? qvx::StringView() : FileName.substr(dot);
  const TIEFileFormatInfo* entry = FindFileFormatByExtension(ext);
  // Raw files can be built as TIFF, so a raw extension overrides TIFF content whatever the policy:
  // a ".nef" file that tests as TIFF is ioRAW.
  if (entry && entry->FileType == ioRAW && content == ioTIFF) return ioRAW;
  // For an added entry the extension alone decides, even against other content and under policy 0.
  if (entry && !entry->InternalFormat) return entry->FileType;
  if (Policy == 1 && content != 0) {
    // Icon and cursor content is not held against the extension, so a cursor file's entry may
    // answer for icon content. Otherwise a mismatch gives 0.
    if (entry) return content == ioICO || content == ioCUR || entry->FileType == content ? entry->FileType : 0;
    // The built-in table has no AVI entry, so its agreement with the extension is checked by name.
    return content == ioAVI && qvx::SameTextAscii(ext, u".avi") ? content : 0;
  }
  if (Policy == 2 && content == 0 && entry) return entry->FileType;
  return content;
}

int FindFileFormat(qvx::StringView FileName, bool VerifyExtension)
{
  // Only policies 0 and 1 can be chosen here; unknown content with a built-in extension therefore
  // gives 0.
  return FindFileFormatOfFile(FileName, VerifyExtension ? 1 : 0);
}

}  // namespace imaging
