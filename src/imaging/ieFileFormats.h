#pragma once
// The registry of image file formats: one entry per file type id with its
// names, extensions and three procedures (reader, writer, content test).
// Built-in entries are internal: the load/save object picks their codec by
// file type, and their procedures only mark what can be read or written.
// Entries are added and removed by start-up code only; during the run the
// list is only read, so it has no lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Progress and abort record passed to every codec.
struct TProgressRec {
  std::function<void(void* Sender, int Percent)> fOnProgress;
  void* Sender = nullptr;
  int val = 0, tot = 0;
  double per1 = 0, per2 = 0;
  bool* Aborting = nullptr;
};

// A record without event whose abort flag is Aborting (cleared when asked).
inline void InitProgressRec(bool& Aborting, bool Clear, TProgressRec& Rec)
{
  Rec = TProgressRec();
  Rec.Aborting = &Aborting;
  if (Clear) Aborting = false;
}
// Writes Count bytes; a short write sets the flag instead of raising. Inline,
// so the codecs that use it do not call into the registry that calls them.
inline void SafeStreamWrite(qvx::TStream& Stream, bool& Aborting, const void* Buffer, std::size_t Count)
{
  if (Count != 0 && Stream.Write(Buffer, Count) != Count) Aborting = true;
}

// Option pages of the image option dialogs, bit 0 to bit 9.
enum TPreviewParam : std::uint16_t { ppALL, ppAUTO, ppJPEG, ppTIFF, ppGIF, ppBMP, ppPCX, ppPNG, ppTGA, ppJ2000 };
using TPreviewParams = std::uint16_t;
constexpr TPreviewParams PreviewPage(TPreviewParam p) { return static_cast<TPreviewParams>(1u << p); }

using TIEReadImageStream =
    void (*)(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);
using TIEWriteImageStream = void (*)(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
using TIETryImageStream = bool (*)(qvx::TStream& Stream, int TryingFormat);

// File type ids.
enum : int {
  ioTIFF = 1, ioGIF, ioJPEG, ioPCX, ioBMP, ioICO, ioCUR, ioPNG, ioWMF, ioEMF, ioTGA, ioPXM, ioJP2, ioJ2K, ioAVI, ioWBMP,
  ioPS, ioPDF, ioDCX, ioRAW, ioBMPRAW, ioWMV, ioMPEG, ioPSD, ioIEV, ioLYR, ioALL, ioDICOM, ioHDP, ioSVG = 31
};

struct TIEFileFormatInfo {
  int FileType = 0;
  qvx::String FullName;
  qvx::String Extensions;  // without dots, separated by ";"
  qvx::String SuitableExtension;
  bool InternalFormat = false;
  TPreviewParams DialogPage = 0;
  TIEReadImageStream ReadFunction = nullptr;
  TIEWriteImageStream WriteFunction = nullptr;
  TIETryImageStream TryFunction = nullptr;
};

// The registry in list order; lookups answer the first match.
const std::vector<std::unique_ptr<TIEFileFormatInfo>>& FileFormats();
// Adds the built-in entries (never HD Photo: there is no imaging component here).
void RegisterBuiltinFileFormats();
// Fills an empty SuitableExtension from the first extension, then appends;
// duplicates are appended too.
void RegisterFileFormat(std::unique_ptr<TIEFileFormatInfo> Entry);
void UnregisterFileFormat(int FileType);
// Frees every entry (the image layer's shut-down).
void UnregisterAllFileFormats();
const TIEFileFormatInfo* FindFileFormatByType(int FileType);
// The first entry of the type whose procedure is a codec (built-in entries
// of formats without one only mark that the type exists); none otherwise.
const TIEFileFormatInfo* FindFileFormatReader(int FileType);
const TIEFileFormatInfo* FindFileFormatWriter(int FileType);
// ".TIF", "tif" and "TIF" alike; an empty extension matches nothing.
const TIEFileFormatInfo* FindFileFormatByExtension(qvx::StringView Extension);
// The id of a file name's extension; the video types without entries by name; else 0.
int ExtensionFileType(qvx::StringView FileName);

}  // namespace imaging

namespace imaging {

// Content tests, each from the stream's position, which they restore.
bool TryTIFF(qvx::TStream& Stream);
bool TryICO(qvx::TStream& Stream);
bool TryCUR(qvx::TStream& Stream);
bool TryPXM(qvx::TStream& Stream);
bool TGATryStream(qvx::TStream& Stream);
bool TryWMF(qvx::TStream& Stream);
bool TryEMF(qvx::TStream& Stream);
// With Search, the position of the first FF D8 FF starting in the next 150
// bytes; without, 0 when it starts here; else -1.
std::int64_t JpegFindSOI(qvx::TStream& Stream, bool Search);

// The file type of the data at the stream's position, or 0; the position is
// the same afterwards.
int FindStreamFormat(qvx::TStream& Stream);
// The file type of a named file by its content, weighed against its
// extension: Policy 0 ignores it, 1 requires agreement, 2 falls back to it.
int FindFileFormatOfFile(qvx::StringView FileName, int Policy);
int FindFileFormat(qvx::StringView FileName, bool VerifyExtension);

}  // namespace imaging
