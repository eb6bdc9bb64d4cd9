/*
 * Keeps the one process-wide, ordered list of image formats and answers lookups by type id, by
 * extension and by file name. Start-up code turns the built-in table into entries and appends
 * them, and further entries go in through the same registering call. Lookups walk the list from
 * the front, so an earlier entry hides a later one with the same id or extension. The list owns
 * its entries: a pointer from a lookup holds until that entry is unregistered. Built-in formats
 * without a codec carry placeholder procedures, which the reader and writer lookups step over.
 */
#include "imaging/ieFileFormats.h"

#include <algorithm>

#include "Common/xUnicode.h"
#include "imaging/ieBMP.h"
#include "imaging/ieGIF.h"
#include "imaging/ieICO.h"
#include "imaging/ieJ2K.h"
#include "imaging/ieJPEG.h"
#include "imaging/iePNG.h"
#include "imaging/ieNetpbm.h"
#include "imaging/iePCX.h"
#include "imaging/iePDFWrite.h"
#include "imaging/iePSWrite.h"
#include "imaging/ieRawPixels.h"
#include "imaging/ieTGA.h"
#include "imaging/ieTIFFRead.h"
#include "imaging/ieTIFFWrite.h"

namespace imaging {

namespace {

// The list is built on the first call, so registering works even while other statics are still
// being initialised. Entries sit behind unique_ptr, so their addresses survive when the vector
// grows.
std::vector<std::unique_ptr<TIEFileFormatInfo>>& Registry()
{
  static std::vector<std::unique_ptr<TIEFileFormatInfo>> formats;
  return formats;
}

// The procedures of built-in entries whose codec is not here yet: they only
// mark that a type can be read or written.
void PlaceholderRead(qvx::TStream&, TIEBitmap&, TIOParams&, TProgressRec&, bool) {}
void PlaceholderWrite(qvx::TStream&, TIEBitmap&, TIOParams&, TProgressRec&) {}
// Answering false lets a walk over the entries' content tests pass the built-in ones and reach
// entries added later.
bool PlaceholderTry(qvx::TStream&, int) { return false; }

// A procedure given here wins over its flag; a flag set without a procedure leads to a
// placeholder, and neither leads to null.
struct TBuiltin {
  int FileType;
  const char16_t* FullName;
  const char16_t* Extensions;
  const char16_t* SuitableExtension;
  TPreviewParams DialogPage;
  bool Reads, Writes;
  TIEReadImageStream Read = nullptr;  // the codec's own procedures, where built
  TIEWriteImageStream Write = nullptr;
};

// No page bit at all. It differs from ppALL, which is bit 0 and so has the value 1.
constexpr TPreviewParams kNoPage = 0;

// The order here is the order of the list, which decides who wins if two rows share an extension.
// The raw bitmap row has no extensions, so it can be found by type only.
const TBuiltin kBuiltins[] = {
    {ioTIFF, u"TIFF Image", u"TIF;TIFF;FAX;G3N;G3F;XIF", u"tiff", PreviewPage(ppTIFF), true, true, TIFFReadRegistered,
     TIFFWriteRegistered},
    {ioGIF, u"GIF Image", u"GIF", u"gif", PreviewPage(ppGIF), true, true, GIFReadRegistered, GIFWriteStream},
    {ioJPEG, u"JPEG Image", u"JPG;JPEG;JPE;JIF", u"jpeg", PreviewPage(ppJPEG), true, true, JPEGReadRegistered,
     JPEGWriteRegistered},
    {ioPCX, u"PaintBrush", u"PCX", u"pcx", PreviewPage(ppPCX), true, true, PCXReadStream, PCXWriteStream},
    {ioBMP, u"Windows Bitmap", u"BMP;DIB;RLE", u"bmp", PreviewPage(ppBMP), true, true, BMPReadRegistered,
     BMPWriteRegistered},
    {ioBMPRAW, u"Raw Bitmap", u"", u"", kNoPage, true, true, BMPRAWReadRegistered, BMPRAWWriteStream},
    {ioICO, u"Windows Icon", u"ICO", u"ico", kNoPage, true, true, ICOReadRegistered, ICOWriteRegistered},
    {ioCUR, u"Windows Cursor", u"CUR", u"cur", kNoPage, true, false, CURReadRegistered},
    {ioPNG, u"Portable Network Graphics", u"PNG", u"png", PreviewPage(ppPNG), true, true, PNGReadRegistered,
     PNGWriteRegistered},
    {ioDICOM, u"DICOM Medical Image", u"DCM;DIC;DICOM;V2", u"dicom", kNoPage, true, true},
    {ioWMF, u"Windows Metafile", u"WMF", u"wmf", kNoPage, true, false},
    {ioEMF, u"Enhanced Windows Metafile", u"EMF", u"emf", kNoPage, true, false},
    {ioTGA, u"Targa Image", u"TGA;TARGA;VDA;ICB;VST;PIX", u"targa", PreviewPage(ppTGA), true, true, TGAReadRegistered,
     TGAWriteRegistered},
    {ioPXM, u"Portable Pixmap, Graymap, Bitmap", u"PXM;PPM;PGM;PBM", u"pxm", kNoPage, true, true, PXMReadStream,
     PXMWriteStream},
    {ioWBMP, u"Wireless Bitmap", u"WBMP", u"wbmp", kNoPage, true, true, WBMPReadStream, WBMPWriteStream},
    {ioJP2, u"JPEG2000", u"JP2", u"jp2", PreviewPage(ppJ2000), true, true, JP2ReadStream, JP2WriteStream},
    {ioJ2K, u"JPEG2000 Code Stream", u"J2K;JPC;J2C", u"j2k", PreviewPage(ppJ2000), true, true, J2KReadStream,
     J2KWriteStream},
    {ioPS, u"PostScript", u"PS;EPS", u"eps", kNoPage, false, true, nullptr, PSWriteImage},
    {ioPDF, u"Adobe PDF", u"PDF", u"pdf", kNoPage, false, true, nullptr, PDFWriteImage},
    {ioDCX, u"Multipage PCX", u"DCX", u"dcx", kNoPage, true, true, DCXReadStream, DCXWriteStream},
    {ioRAW, u"Camera Raw Image",
     u"CRW;CR2;DNG;NEF;RAW;RAF;X3F;ORF;SRF;MRW;DCR;BAY;PEF;SR2;ARW;KDC;MEF;3FR;K25;ERF;CAM;CS1;DC2;DCS;FFF;MDC;MOS;"
     u"NRW;PTX;PXN;RDC;RW2;RWL;IIQ;SRW",
     u"raw", kNoPage, true, false},
    {ioPSD, u"Photoshop PSD", u"PSD;PSB", u"psd", kNoPage, true, true},
    {ioIEV, u"Vectorial Objects", u"IEV", u"iev", kNoPage, true, true},
    {ioLYR, u"ImgKit Layers", u"IEN;IMGKITX;LYR", u"ien", kNoPage, true, true},
    {ioALL, u"Layers and Objects", u"ALL", u"all", kNoPage, true, true},
    {ioSVG, u"Scalable Vector Graphics", u"SVG", u"svg", kNoPage, false, true},
};

// The extension of a file name with its dot, lower case; empty when none.
qvx::String LowerExtension(qvx::StringView FileName)
{
  const std::size_t dot = FileName.find_last_of(u'.');
  const std::size_t slash = FileName.find_last_of(u'/');
  // A dot before the last slash belongs to a directory: in "a.d/pic" the dot is at 1 and the slash
  // at 3, so there is no extension.
  if (dot == qvx::StringView::npos || (slash != qvx::StringView::npos && dot < slash)) return {};
  qvx::String ext(FileName.substr(dot));
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

// Compares whole items without regard to ASCII case, so "tif" matches "TIF" but not "TIFF".
bool ListHolds(qvx::StringView List, qvx::StringView Item)
{
  std::size_t start = 0;
  while (start <= List.size()) {
    // The last item has no semicolon after it, so npos is cut down to the list's size. For
    // "TIF;TIFF" the items end at 3 and 8; start then becomes 9, which ends the loop.
    const std::size_t end = std::min(List.find(u';', start), List.size());
    if (qvx::SameTextAscii(List.substr(start, end - start), Item)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

const std::vector<std::unique_ptr<TIEFileFormatInfo>>& FileFormats() { return Registry(); }

// Meant to run once: a second call would append a second full set, as registering does not look
// for duplicates.
void RegisterBuiltinFileFormats()
{
  for (const TBuiltin& b : kBuiltins) {
    auto entry = std::make_unique<TIEFileFormatInfo>();
    entry->FileType = b.FileType;
    entry->FullName = b.FullName;
    entry->Extensions = b.Extensions;
    entry->SuitableExtension = b.SuitableExtension;
    entry->InternalFormat = true;
    entry->DialogPage = b.DialogPage;
    // With these rules ioPS gets a null reader, ioDICOM a placeholder and ioGIF its codec, so a
    // null test tells whether the type can be read at all.
    entry->ReadFunction = b.Read ? b.Read : b.Reads ? PlaceholderRead : nullptr;
    entry->WriteFunction = b.Write ? b.Write : b.Writes ? PlaceholderWrite : nullptr;
    entry->TryFunction = PlaceholderTry;
    RegisterFileFormat(std::move(entry));
  }
}

void RegisterFileFormat(std::unique_ptr<TIEFileFormatInfo> Entry)
{
  // Null never enters the list, which is why the lookups use each entry without testing it.
  if (!Entry) return;
  // With no semicolon find gives npos and the whole string is taken; "TGA;VDA" gives "TGA".
  if (Entry->SuitableExtension.empty()) Entry->SuitableExtension = Entry->Extensions.substr(0, Entry->Extensions.find(u';'));
  Registry().push_back(std::move(Entry));
}

// Removes the first entry of the type only. A later duplicate then becomes the one that lookups
// find.
void UnregisterFileFormat(int FileType)
{
  auto& list = Registry();
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e->FileType == FileType; });
  if (it != list.end()) list.erase(it);
}

void UnregisterAllFileFormats() { Registry().clear(); }

const TIEFileFormatInfo* FindFileFormatByType(int FileType)
{
  // Id 0 means "unknown" in the detection results, so it finds nothing even if an entry was left
  // at its default type.
  if (FileType == 0) return nullptr;
  for (const auto& e : Registry())
    if (e->FileType == FileType) return e.get();
  return nullptr;
}

// Goes on past null and placeholder readers. If a codec for ioWMF is registered after the built-in
// entry, this finds it, while the search by type alone still answers the built-in one.
const TIEFileFormatInfo* FindFileFormatReader(int FileType)
{
  for (const auto& e : Registry())
    if (e->FileType == FileType && e->ReadFunction && e->ReadFunction != PlaceholderRead) return e.get();
  return nullptr;
}

const TIEFileFormatInfo* FindFileFormatWriter(int FileType)
{
  for (const auto& e : Registry())
    if (e->FileType == FileType && e->WriteFunction && e->WriteFunction != PlaceholderWrite) return e.get();
  return nullptr;
}

const TIEFileFormatInfo* FindFileFormatByExtension(qvx::StringView Extension)
{
  if (!Extension.empty() && Extension.front() == u'.') Extension.remove_prefix(1);
  // Tested after the dot is removed, so "." alone finds nothing either.
  if (Extension.empty()) return nullptr;
  for (const auto& e : Registry())
    if (ListHolds(e->Extensions, Extension)) return e.get();
  return nullptr;
}

int ExtensionFileType(qvx::StringView FileName)
{
  const qvx::String ext = LowerExtension(FileName);
  // Registered entries come first, so an added format that lists "MPG" wins over the fixed names
  // below. These compare in lower case only, which works because the extension has been folded.
  if (const TIEFileFormatInfo* entry = FindFileFormatByExtension(ext)) return entry->FileType;
  if (ext == u".mpe" || ext == u".mpg" || ext == u".mpeg") return ioMPEG;
  if (ext == u".wmv") return ioWMV;
  return 0;
}

}  // namespace imaging
