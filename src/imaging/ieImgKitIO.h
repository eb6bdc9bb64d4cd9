#pragma once
// TImgKitIO: the load/save object, the owner of one I/O parameter set and of
// the image buffer it works on (its own, or one the caller attaches and keeps).
// Every load and save follows one contract: Aborting tells the outcome, and
// DoFinishWork reports 100 and OnFinishWork once at the end, failed ones too.
// Formats are reached by id through the format registry, so an entry another
// library registers loads and saves here like a built-in one.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "imaging/ieFileFormats.h"
#include "imaging/ieTypes.h"

namespace imaging {

class TIEBitmap;
class TIOParams;
struct TPDFDocument;
struct TPSDocument;

// The id SaveToFile takes from a file name's extension; 0 when none.
int SaveExtensionFileType(qvx::StringView FileName);

class TImgKitIO {
public:
  // With a buffer of its own.
  TImgKitIO();
  // Works on Bitmap, which stays the caller's.
  static std::unique_ptr<TImgKitIO> CreateFromBitmap(TIEBitmap* Bitmap);
  ~TImgKitIO();
  TImgKitIO(const TImgKitIO&) = delete;
  TImgKitIO& operator=(const TImgKitIO&) = delete;

  // None after AttachedIEBitmap was given none.
  TIEBitmap* IEBitmap() const { return fBitmap; }
  // Works on Bitmap from now on; the buffer it made itself is freed.
  void SetIEBitmap(TIEBitmap* Bitmap);
  // As SetIEBitmap (there is no viewer to detach); none leaves it bufferless.
  void SetAttachedIEBitmap(TIEBitmap* Bitmap) { SetIEBitmap(Bitmap); }

  // The buffer's own parameters while it keeps them, else the object's.
  TIOParams& Params();
  // The object's own parameters, which the loads fill and the saves read.
  TIOParams& OwnParams() { return *fParams; }

  TColor Background() const { return fBackground; }
  void SetBackground(TColor Value) { fBackground = Value; }
  // The outcome of the last operation: true after a failure.
  bool Aborting() const { return fAborting; }
  void SetAborting(bool Value) { fAborting = Value; }
  bool NativePixelFormat() const;
  void SetNativePixelFormat(bool Value);

  std::function<void(TImgKitIO& Sender, int Percent)> OnProgress;
  std::function<void(TImgKitIO& Sender)> OnFinishWork;

  // The record a codec call gets: progress through DoProgress, the abort flag
  // this object's Aborting.
  TProgressRec MakeProgressRec();
  void DoProgress(int Percent);
  // Ends every load and save, failed ones too: progress 100, then OnFinishWork.
  void DoFinishWork();

  // ---- Loads by id, content or extension (the id 0 means: by content).
  // Without a buffer, false; an http, https or ftp address is fetched by
  // LoadFromURL. A missing file raises the file stream's open error.
  virtual bool LoadFromFile(const qvx::String& FileName, int FileFormat = 0);
  // By the extension's id; with bCheckUnknown a failed or unknown extension
  // is retried by content when the content names another format.
  virtual bool LoadFromFile(const qvx::String& FileName, bool bCheckUnknown);
  // Content decides, the extension serves when the content is not recognised.
  virtual bool LoadFromFileAuto(const qvx::String& FileName);
  // Id 0 answers false at once, without finishing work.
  virtual bool LoadFromFileFormat(const qvx::String& FileName, int FileFormat);
  // From the stream's position; id 0 detects the format there.
  virtual bool LoadFromStream(qvx::TStream& Stream, int FileFormat = 0);
  bool LoadFromStreamFormat(qvx::TStream& Stream, int FileFormat) { return LoadFromStream(Stream, FileFormat); }
  // Test Aborting afterwards.
  virtual void LoadFromBuffer(const void* Buffer, std::size_t BufferSize, int Format);
  // Through the downloader slot of the global settings; fails with Aborting
  // without one.
  virtual bool LoadFromURL(const qvx::String& URL);

  // ---- Saves; test Aborting afterwards. An id of 0 or below: by the
  // extension (SaveExtensionFileType); an id nothing writes creates no file.
  virtual void SaveToFile(const qvx::String& FileName, int ImageFormat = 0);
  // Id 0: the FileType of the own parameters, else JPEG.
  virtual void SaveToStream(qvx::TStream& Stream, int FileType = 0);

  // ---- Parameters only: no pixels are decoded or allocated. Every failure,
  // a missing file too, answers false without raising.
  virtual bool ParamsFromFile(const qvx::String& FileName, int Format = 0);
  virtual bool ParamsFromFile(const qvx::String& FileName, bool bUseExtension);
  bool ParamsFromFileFormat(const qvx::String& FileName, int Format) { return ParamsFromFile(FileName, Format); }
  virtual bool ParamsFromStream(qvx::TStream& Stream, int Format = 0);
  bool ParamsFromStreamFormat(qvx::TStream& Stream, int Format) { return ParamsFromStream(Stream, Format); }
  bool ParamsFromBuffer(const void* Buffer, std::size_t BufferSize, int Format);

  // ---- TIFF pages. The loaders read page TIFF_ImageIndex and answer the
  // page count (-1 after a failure of the stream form).
  int LoadFromFileTIFF(const qvx::String& FileName);
  int LoadFromStreamTIFF(qvx::TStream& Stream);
  void SaveToFileTIFF(const qvx::String& FileName);
  void SaveToStreamTIFF(qvx::TStream& Stream);
  // Links the buffer in as page TIFF_ImageIndex (last when past the end) of
  // a little-endian TIFF; the new page count, 0 with Aborting when refused.
  int InsertToFileTIFF(const qvx::String& FileName);
  int InsertToStreamTIFF(qvx::TStream& Stream);
  // Removes page TIFF_ImageIndex, then inserts the buffer in its place.
  int ReplaceFileTIFF(const qvx::String& FileName);
  int ReplaceStreamTIFF(qvx::TStream& Stream);

  // ---- GIF frames. Frame GIF_ImageIndex composed over the frames before it
  // (as stored with GIF_RAWLoad); the frame count, -1 after a failure of the
  // stream form.
  int LoadFromFileGIF(const qvx::String& FileName);
  int LoadFromStreamGIF(qvx::TStream& Stream);
  // Adds the buffer as frame GIF_ImageIndex of an existing GIF and makes the
  // file an endless animation; the frame count, 0 after a failure.
  int InsertToFileGIF(const qvx::String& FileName);
  // As InsertToFileGIF, the buffer taking the place of frame GIF_ImageIndex
  // (added last when the index is past the end).
  int ReplaceFileGIF(const qvx::String& FileName);

  // ---- DCX pages: the loaders read page DCX_ImageIndex (by id ioDCX). The
  // buffer appended as the last page of an existing DCX file; the new page
  // count, 0 with Aborting when the file is no DCX or holds 1,023 pages.
  int InsertToFileDCX(const qvx::String& FileName);

  // Loads from the stream's position into the buffer and the own parameters
  // (reset first; a resolution below 2 becomes the default; FileType set,
  // FileName cleared); true unless the codec failed. PNG: the background goes
  // in as PNG_Background and comes back from it.
  bool LoadFromStreamJpeg(qvx::TStream& Stream);
  bool LoadFromStreamPNG(qvx::TStream& Stream);
  // Writes the buffer at the stream's position with the own parameters; the
  // JPEG marker list is first brought up to date (UpdateJPEGMarkers). The
  // buffer's alpha channel goes into PNG as its mask. True unless the codec failed.
  bool SaveToStreamJpeg(qvx::TStream& Stream);
  bool SaveToStreamPNG(qvx::TStream& Stream);
  void SaveToStreamBMP(qvx::TStream& Stream);

  // ---- Documents of several pages. Create opens the file (replacing one; a
  // file that cannot be created raises) and begins the document, finishing
  // one still open; each SaveTo adds the buffer as the next page, converted
  // to 24-bit RGB unless it is that or 1-bit; Close finishes the document and
  // closes the file. Test Aborting after each: SaveTo without an open
  // document fails, and after a refused page or a failed write Close does not
  // finish the file as whole.
  void CreatePSFile(const qvx::String& FileName);
  void SaveToPS();
  void ClosePSFile();
  void CreatePDFFile(const qvx::String& FileName);
  void SaveToPDF();
  void ClosePDFFile();

  // Rasterises the WMF or EMF picture into the buffer (ieImgKitIOMetafile.cpp).
  bool ImportMetafile(qvx::TStream& Stream, int Width, int Height, bool WithAlpha);
  bool ImportMetafile(const qvx::String& FileName, int Width, int Height, bool WithAlpha);

private:
  // The component's own operation for a format id; none when the id goes to
  // the registry's procedures.
  std::optional<bool> LoadOwnFormat(qvx::TStream& Stream, int FileType);
  std::optional<bool> SaveOwnFormat(qvx::TStream& Stream, int FileType);
  static bool HasOwnWriter(int FileType);
  bool LoadThroughRegistry(qvx::TStream& Stream, const TIEFileFormatInfo& Entry);
  bool SaveThroughRegistry(qvx::TStream& Stream, const TIEFileFormatInfo& Entry);
  // The file form of a stream loader: Aborting stays set when the file does
  // not open; FileName is set afterwards, also after a failure.
  void LoadFile(const qvx::String& FileName, const std::function<void(qvx::TStream&)>& Load);
  // The file form of a stream saver: Aborting stays set when the file cannot
  // be created (it raises); the file replaces an existing one; FileName and
  // FileType are set afterwards.
  void SaveFile(const qvx::String& FileName, int FileType, const std::function<void(qvx::TStream&)>& Save);
  // The parameters-only read of a stream already positioned.
  bool ReadParams(qvx::TStream& Stream, int FileType);
  // A metafile's parameters from its header, nothing drawn.
  bool ReadMetafileHeader(qvx::TStream& Stream);
  int InsertTIFF(qvx::TStream& Stream);
  int ReadGIF(qvx::TStream& Stream);
  int EditGIF(const qvx::String& FileName, bool Replace);
  bool ReadGIFFrame(qvx::TStream& Stream, std::int64_t Start, int Index, TIEBitmap& Frame, int& Count);

  // Raises "Active layer does not contain bitmap" without a buffer.
  TIEBitmap& CheckedBitmap();
  using TCodecRead = std::function<void(qvx::TStream&, TIEBitmap&, TIOParams&, TProgressRec&)>;
  using TCodecWrite = std::function<void(qvx::TStream&, TIEBitmap&, TIOParams&, TProgressRec&)>;
  // The shared read steps around one codec call. DefaultResolution: a
  // resolution below 2 becomes the global default.
  bool LoadStream(qvx::TStream& Stream, const TCodecRead& Read, int FileType, bool DefaultResolution = true);
  bool LoadStream(qvx::TStream& Stream, TIEReadImageStream Read, int FileType);
  bool SaveStream(qvx::TStream& Stream, const TCodecWrite& Write);

  // Adds the buffer as a page through AddPage, when Open.
  void SaveDocumentPage(bool Open, const std::function<void(TIEBitmap&, TProgressRec&)>& AddPage);

  std::unique_ptr<TIEBitmap> fOwnBitmap;
  TIEBitmap* fBitmap = nullptr;
  std::unique_ptr<TIOParams> fParams;
  TColor fBackground = 0;
  bool fAborting = false;
  // The open documents and their files.
  std::unique_ptr<qvx::TFileStream> fPSFile, fPDFFile;
  std::unique_ptr<TPSDocument> fPSDocument;
  std::unique_ptr<TPDFDocument> fPDFDocument;
};

}  // namespace imaging
