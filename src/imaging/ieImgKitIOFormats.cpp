// The formats the load/save object reads and writes with its own codecs,
// and the registry's codecs for the rest; each writer gets the pixel format
// it accepts. PostScript and PDF documents of several pages.
#include "imaging/ieBMP.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieGIF.h"
#include "imaging/ieICO.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieNetpbm.h"
#include "imaging/iePCX.h"
#include "imaging/iePDFWrite.h"
#include "imaging/iePNG.h"
#include "imaging/iePSWrite.h"
#include "imaging/ieTGA.h"
#include "imaging/ieTIFFWrite.h"

namespace imaging {

bool TImgKitIO::LoadFromStreamJpeg(qvx::TStream& Stream)
{
  return LoadStream(Stream, JPEGReadRegistered, ioJPEG);
}

bool TImgKitIO::LoadFromStreamPNG(qvx::TStream& Stream)
{
  // The reader sees the object's background through PNG_Background, so it has to be set before the
  // load starts.
  OwnParams().PNG_Background = ColorToRGB(fBackground);
  const bool loaded = LoadStream(Stream, PNGReadRegistered, ioPNG);
  // Copied back after a failed load too, so fBackground follows whatever value the parameters then
  // hold.
  fBackground = RGBToColor(OwnParams().PNG_Background);
  return loaded;
}

bool TImgKitIO::SaveToStreamJpeg(qvx::TStream& Stream)
{
  // Called for its check alone; the bitmap it returns is not needed here because SaveOwnFormat
  // works through SaveStream.
  CheckedBitmap();
  // Dereferencing the optional relies on ioJPEG having a row in kOwnWriters. Without that row
  // SaveOwnFormat returns nullopt and this line is undefined behaviour. SaveToStreamPNG depends on
  // the ioPNG row in the same way.
  return *SaveOwnFormat(Stream, ioJPEG);
}

bool TImgKitIO::SaveToStreamPNG(qvx::TStream& Stream)
{
  CheckedBitmap();
  return *SaveOwnFormat(Stream, ioPNG);
}

void TImgKitIO::SaveToStreamBMP(qvx::TStream& Stream)
{
  CheckedBitmap();
  SaveOwnFormat(Stream, ioBMP);
}

namespace {

// What a writer accepts; anything else is converted before it runs.
enum class TWriteInput { Any, RGBOrBlack, RGBOrBlackOrRGB48 };

struct TOwnWriter {
  int FileType;
  TIEWriteImageStream Write;
  TWriteInput Input;
};

// A type that can be loaded but has no row here, such as ioCUR, ioWMF or ioEMF, makes HasOwnWriter
// false and SaveOwnFormat return nullopt.
const TOwnWriter kOwnWriters[] = {
    {ioTIFF, TIFFWriteRegistered, TWriteInput::Any},
    {ioGIF, GIFWriteStream, TWriteInput::Any},
    {ioJPEG, JPEGWriteRegistered, TWriteInput::RGBOrBlack},
    {ioPCX, PCXWriteStream, TWriteInput::RGBOrBlack},
    {ioBMP, BMPWriteRegistered, TWriteInput::Any},
    {ioICO, ICOWriteRegistered, TWriteInput::RGBOrBlack},
    {ioPNG, PNGWriteRegistered, TWriteInput::Any},
    {ioTGA, TGAWriteRegistered, TWriteInput::RGBOrBlack},
    {ioPXM, PXMWriteStream, TWriteInput::RGBOrBlackOrRGB48},
    {ioWBMP, WBMPWriteStream, TWriteInput::RGBOrBlack},
    {ioPS, PSWriteImage, TWriteInput::RGBOrBlack},
    {ioPDF, PDFWriteImage, TWriteInput::RGBOrBlack},
    {ioDCX, DCXWriteStream, TWriteInput::Any},
};

// The result points into the static table, so the lambda in SaveOwnFormat can keep it without
// owning anything.
const TOwnWriter* OwnWriter(int FileType)
{
  for (const TOwnWriter& w : kOwnWriters)
    if (w.FileType == FileType) return &w;
  return nullptr;
}

// Converts in place. With RGBOrBlack an ie8g bitmap becomes ie24RGB, while ie1g stays. An ie48RGB
// bitmap stays for ioPXM but drops to ie24RGB for ioJPEG.
void ConvertForWriting(TIEBitmap& Bitmap, TWriteInput Input)
{
  const TIEPixelFormat f = Bitmap.PixelFormat();
  const bool kept = Input == TWriteInput::Any || f == ie24RGB || f == ie1g ||
                    (Input == TWriteInput::RGBOrBlackOrRGB48 && f == ie48RGB);
  if (!kept && !Bitmap.IsEmpty()) Bitmap.SetPixelFormat(ie24RGB);
}

}  // namespace

// nullopt means that the type has no reader here, which differs from false, a load that was tried
// and did not succeed.
std::optional<bool> TImgKitIO::LoadOwnFormat(qvx::TStream& Stream, int FileType)
{
  switch (FileType) {
    // The TIFF and GIF loaders return a page count, so success is taken from fAborting instead.
    case ioTIFF: LoadFromStreamTIFF(Stream); return !fAborting;
    case ioGIF: LoadFromStreamGIF(Stream); return !fAborting;
    case ioJPEG: return LoadFromStreamJpeg(Stream);
    case ioPNG: return LoadFromStreamPNG(Stream);
    case ioPCX: return LoadStream(Stream, PCXReadStream, FileType);
    case ioDCX: return LoadStream(Stream, DCXReadStream, FileType);
    case ioBMP: return LoadStream(Stream, BMPReadRegistered, FileType);
    case ioICO: return LoadStream(Stream, ICOReadRegistered, FileType);
    case ioCUR: return LoadStream(Stream, CURReadRegistered, FileType);
    case ioTGA: return LoadStream(Stream, TGAReadRegistered, FileType);
    case ioPXM: return LoadStream(Stream, PXMReadStream, FileType);
    case ioWBMP: return LoadStream(Stream, WBMPReadStream, FileType);
    case ioWMF:
    // ImportPicture turns down a width or height of 0; -1 passes that test and leaves the size to
    // MetafileRasterSize.
    case ioEMF: return ImportMetafile(Stream, -1, -1, true);
    default: return std::nullopt;
  }
}

bool TImgKitIO::HasOwnWriter(int FileType)
{
  return OwnWriter(FileType) != nullptr;
}

std::optional<bool> TImgKitIO::SaveOwnFormat(qvx::TStream& Stream, int FileType)
{
  const TOwnWriter* writer = OwnWriter(FileType);
  if (!writer) return std::nullopt;
  if (FileType == ioJPEG) UpdateJPEGMarkers(OwnParams());
  return SaveStream(Stream, [writer](qvx::TStream& s, TIEBitmap& b, TIOParams& p, TProgressRec& r) {
    ConvertForWriting(b, writer->Input);
    writer->Write(s, b, p, r);
  });
}

bool TImgKitIO::LoadThroughRegistry(qvx::TStream& Stream, const TIEFileFormatInfo& Entry)
{
  const TIEReadImageStream read = Entry.ReadFunction;
  // The lambda adapts the registry's five-argument reader to the four arguments LoadStream passes.
  // The JPEG 2000 readers call the fifth Preview, and false asks them for the whole picture.
  return LoadStream(
      Stream,
      [read](qvx::TStream& s, TIEBitmap& b, TIOParams& p, TProgressRec& r) { read(s, b, p, r, false); },
      Entry.FileType, false);
}

bool TImgKitIO::SaveThroughRegistry(qvx::TStream& Stream, const TIEFileFormatInfo& Entry)
{
  const TIEWriteImageStream write = Entry.WriteFunction;
  OwnParams().FileType = Entry.FileType;
  return SaveStream(Stream, [write](qvx::TStream& s, TIEBitmap& b, TIOParams& p, TProgressRec& r) {
    // A registry entry does not say which formats its writer takes, so it gets the narrowest
    // choice: an ie16g bitmap arrives as ie24RGB.
    ConvertForWriting(b, TWriteInput::RGBOrBlack);
    write(s, b, p, r);
  });
}

// Shared by SaveToPS and SaveToPDF. With no document open it sets fAborting and returns before the
// page is converted or DoFinishWork runs. Otherwise the object's own bitmap is converted and keeps
// its new format afterwards.
void TImgKitIO::SaveDocumentPage(bool Open, const std::function<void(TIEBitmap&, TProgressRec&)>& AddPage)
{
  TIEBitmap& bitmap = CheckedBitmap();
  if (!Open) {
    fAborting = true;
    return;
  }
  fAborting = false;
  TProgressRec progress = MakeProgressRec();
  ConvertForWriting(bitmap, TWriteInput::RGBOrBlack);
  AddPage(bitmap, progress);
  DoFinishWork();
}

void TImgKitIO::CreatePSFile(const qvx::String& FileName)
{
  if (fPSDocument) ClosePSFile();
  // Set before the file is opened, so an exception from TFileStream leaves the object marked as
  // aborted.
  fAborting = true;
  fPSFile = std::make_unique<qvx::TFileStream>(FileName, qvx::fmCreate);
  fPSDocument = PSWriteHeader(*fPSFile, OwnParams());
  fAborting = fPSDocument->Failed;
}

void TImgKitIO::SaveToPS()
{
  SaveDocumentPage(fPSDocument != nullptr, [this](TIEBitmap& Bitmap, TProgressRec& Progress) {
    PSWritePage(*fPSDocument, *fPSFile, Bitmap, OwnParams(), Progress);
  });
}

void TImgKitIO::ClosePSFile()
{
  if (!fPSDocument) return;
  // The trailer goes into the file, so it must be written before fPSFile is released.
  fAborting = !PSWriteTrailer(fPSDocument, *fPSFile);
  fPSFile.reset();
  DoFinishWork();
}

void TImgKitIO::CreatePDFFile(const qvx::String& FileName)
{
  if (fPDFDocument) ClosePDFFile();
  fAborting = true;
  fPDFFile = std::make_unique<qvx::TFileStream>(FileName, qvx::fmCreate);
  // Neither PDFCreate nor PDFAddImagePage is given the file; PDFClose is the call that receives
  // it, so a document needs ClosePDFFile to be written out.
  fPDFDocument = PDFCreate(OwnParams());
  fAborting = false;
}

void TImgKitIO::SaveToPDF()
{
  SaveDocumentPage(fPDFDocument != nullptr, [this](TIEBitmap& Bitmap, TProgressRec& Progress) {
    PDFAddImagePage(*fPDFDocument, Bitmap, OwnParams(), Progress);
  });
}

void TImgKitIO::ClosePDFFile()
{
  if (!fPDFDocument) return;
  fAborting = false;
  TProgressRec progress = MakeProgressRec();
  PDFClose(fPDFDocument, *fPDFFile, OwnParams(), progress);
  fPDFFile.reset();
  DoFinishWork();
}

void TImgKitIO::SaveToFileTIFF(const qvx::String& FileName)
{
  SaveFile(FileName, ioTIFF, [this](qvx::TStream& Stream) { SaveOwnFormat(Stream, ioTIFF); });
}

void TImgKitIO::SaveToStreamTIFF(qvx::TStream& Stream)
{
  CheckedBitmap();
  SaveOwnFormat(Stream, ioTIFF);
}

}  // namespace imaging
