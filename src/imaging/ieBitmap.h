#pragma once
// TIEBitmap: the one image container of the imaging layer, in any pixel
// format, held in memory (one aligned block, or fragments when no single
// block can be had) or in a temporary file for images larger than the
// configured share of physical memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/xTypes.h"
#include "imaging/ieGeometryTypes.h"
#include "imaging/ieICC.h"
#include "imaging/ieTypes.h"

namespace qvx {
class TStream;
}

namespace imaging {

class TIEBitmap;
class TIOParams;
class TIECanvas;
class TIEDibbitmap;
class TIEMask;
class TIERegionBitmap;

// Produces the rows of a virtual buffer that has no pixels of its own.
class TIEVirtualBitmapProvider {
public:
  virtual ~TIEVirtualBitmapProvider() = default;
  // The address of row Row (after the buffer's row-order mapping) of Bitmap.
  virtual std::uint8_t* GetRow(TIEBitmap& Bitmap, int Row) = 0;
};

// Writes the pixel at column x of row y to Pixel.
using TIERenderVirtualPixelEvent = std::function<void(TIEBitmap& Sender, int x, std::uint8_t* Pixel, int y)>;

class TIEBitmap {
public:
  TIEBitmap();
  TIEBitmap(int ImageWidth, int ImageHeight, TIEPixelFormat ImagePixelFormat);
  explicit TIEBitmap(const TIEBitmap& Image);
  TIEBitmap& operator=(const TIEBitmap&) = delete;
  ~TIEBitmap();
  // An opaque (255) ie8g buffer marked as an alpha channel.
  static std::unique_ptr<TIEBitmap> CreateAsAlphaChannel(int ImageWidth, int ImageHeight, TIELocation ImageLocation);

  // ---- storage (ieBitmap.cpp)
  // False (and 0 x 0) for a size that is not positive, ienull, a size beyond
  // the canvas limit, or no storage to be had.
  bool Allocate(int ImageWidth, int ImageHeight, TIEPixelFormat ImagePixelFormat);
  void FreeImage(bool FreeAlpha = true);

  // Files and streams through a load/save object bound to this buffer. Its
  // parameters come from IOParams, else from this buffer's own; afterwards
  // they go back to both. A file read keeps its name and format in Filename
  // and FileType. False when the load or save failed; errors of the file
  // system and of the buffer check raise.
  bool Read(const qvx::String& FileName, TIOParams* IOParams = nullptr, bool bCheckUnknown = false);
  bool Read(qvx::TStream& Stream, int FileType = 0, TIOParams* IOParams = nullptr);
  bool Write(qvx::TStream& Stream, int FileType, TIOParams* IOParams = nullptr);
  // The program's resource Name (Common's FindResource) read as Format (0:
  // by content) with IsResource set, so a bitmap without its file header
  // loads. False, the buffer unchanged, when there is no such resource.
  bool LoadFromResource(qvx::StringView Name, int Format);
  void Clear();
  bool IsEmpty() const { return FWidth == 0 || FHeight == 0 || FRowLen == 0 || FBitCount == 0; }
  // Moves every storage field to Target; this buffer is left empty.
  void SwitchTo(TIEBitmap& Target);
  // A copy of Source's pixels, palette, alpha channel and profile.
  void Assign(const TIEBitmap& Source);
  // Works on the caller's pixels in place, rows by BitAlignment and the given
  // order; the caller keeps them alive and frees them, never this buffer.
  // Nothing for no memory, ienull or a size that is not positive.
  void EncapsulateMemory(std::uint8_t* Mem, int BmpWidth, int BmpHeight, TIEPixelFormat BmpPixelFormat,
                         bool DoFreeImage, TIEBitmapOrigin BmpOrigin);
  bool EncapsulatedFromMemory() const { return FEncapsulatedFromMemory; }

  // The row's address. In file storage it stays valid only until the next
  // ScanLine: the previous row is written back first.
  std::uint8_t* ScanLine(int Row);
  // A row that stays mapped (and is written back) until its FreeRow.
  std::uint8_t* GetRow(int Row);
  void FreeRow(int Row);
  std::uint8_t* GetSegment(int Row, int Col, int Width);

  // ---- virtual mode: rows are produced on demand, by the provider when
  // there is one, else pixel by pixel by OnRenderVirtualPixel into one row
  // buffer (valid until the next row access). Allocation only sets the
  // geometry; size, alignment and location changes only store values.
  TIERenderVirtualPixelEvent OnRenderVirtualPixel;
  TIEVirtualBitmapProvider* VirtualBitmapProvider() const { return FVirtualBitmapProvider.get(); }
  // The buffer owns the provider.
  void SetVirtualBitmapProvider(std::unique_ptr<TIEVirtualBitmapProvider> Value);
  bool IsVirtual() const { return OnRenderVirtualPixel || FVirtualBitmapProvider; }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int Value);
  void SetHeight(int Value);
  TIEPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels in place (ieBitmapConvert.cpp).
  void SetPixelFormat(TIEPixelFormat Value);
  int BitCount() const { return FBitCount; }
  int ChannelCount() const { return FChannelCount; }
  std::int64_t RowLen() const { return FRowLen; }
  // Store the value only, nothing is reallocated: for buffers whose rows are
  // produced elsewhere (virtual buffers, views on another buffer).
  void SetBitCount(int Value) { FBitCount = Value; }
  void SetChannelCount(int Value) { FChannelCount = Value; }
  void SetRowLen(std::int64_t Value) { FRowLen = Value; }
  // The contiguous pixel block; none for fragments and file storage.
  std::uint8_t* Memory() const { return FMemory; }
  TIELocation Location() const { return FLocation; }
  void SetLocation(TIELocation Value);
  TIEBitmapOrigin Origin() const { return FOrigin; }
  // Flips the rows so that the picture stays the same.
  void SetOrigin(TIEBitmapOrigin Value);
  int BitAlignment() const { return FBitAlignment; }
  void SetBitAlignment(int Value);
  std::int64_t MinFileSize() const { return FMinFileSize; }
  void SetMinFileSize(std::int64_t Value) { FMinFileSize = Value; }
  int FragmentsCount() const { return static_cast<int>(FFragments.size()); }
  // The temporary file of file storage (empty otherwise).
  const std::string& StorageFileName() const { return FFileName; }
  std::uint8_t Access() const { return FAccess; }
  void SetAccess(std::uint8_t Value) { FAccess = Value; }
  TIEMemoryAllocator MemoryAllocator() const { return FMemoryAllocator; }
  void SetMemoryAllocator(TIEMemoryAllocator Value) { FMemoryAllocator = Value; }

  // ---- palette
  TRGB GetPalette(int Index) const;
  void SetPalette(int Index, TRGB Value);
  int PaletteLength() const { return static_cast<int>(FPalette.size()); }
  int PaletteUsed() const { return FPaletteUsed; }
  void SetPaletteUsed(int Value) { FPaletteUsed = Value; }
  TRGB* PaletteBuffer() { return FPalette.empty() ? nullptr : FPalette.data(); }
  void CopyPaletteTo(TIEBitmap& Dest) const;

  // ---- alpha channel
  // Created opaque on first read.
  TIEBitmap& AlphaChannel();
  TIEBitmap* AlphaChannelOpt() const { return FAlphaChannel.get(); }
  bool HasAlphaChannel() const { return FAlphaChannel != nullptr; }
  bool IsAlpha() const { return FIsAlpha; }
  void SetIsAlpha(bool Value) { FIsAlpha = Value; }
  bool Full() const { return FFull; }
  void SetFull(bool Value) { FFull = Value; }

  // ---- conversion settings and state
  TIEDitherMethod DefaultDitherMethod() const { return FDefaultDitherMethod; }
  void SetDefaultDitherMethod(TIEDitherMethod Value) { FDefaultDitherMethod = Value; }
  double BlackValue() const { return FBlackValue; }
  void SetBlackValue(double Value) { FBlackValue = Value; }
  double WhiteValue() const { return FWhiteValue; }
  void SetWhiteValue(double Value) { FWhiteValue = Value; }
  // Pending adjustments the renderers apply on the fly (0 = none); the pixels
  // themselves stay as they are.
  int Contrast() const { return FContrast; }
  void SetContrast(int Value) { FContrast = Value; }
  // Channels 0 to 3; any other index reads 0 and is ignored on write.
  int ChannelOffset(int Index) const;
  void SetChannelOffset(int Index, int Value);
  // Some channel offset is non-zero.
  bool EnableChannelOffset() const { return FEnableChannelOffset; }
  TIEICC& ColorProfile() { return FColorProfile; }
  bool Modified() const { return FModified; }
  // True makes the buffer's own I/O parameters (owned by it), false frees them.
  bool ParamsEnabled() const { return FIOParams != nullptr; }
  void SetParamsEnabled(bool Value);
  // The own parameters, or null.
  TIOParams* Params() const { return FIOParams.get(); }
  void SetModified(bool Value);
  std::function<void(TIEBitmap&)> OnChanged;
  void Changed();
  // The file and format of the last read or write.
  const qvx::String& Filename() const { return FFilename; }
  void SetFilename(const qvx::String& Value) { FFilename = Value; }
  int FileType() const { return FFileType; }
  void SetFileType(int Value) { FFileType = Value; }

  // ---- conversion (ieBitmapConvert.cpp)
  // This buffer is already allocated in its target format at Source's size.
  void CopyAndConvertFormat(TIEBitmap& Source);
  // True when the set is empty or holds the format; with AutoConvert converts
  // to the format's first preferred allowed one.
  bool CheckFormat(TIEPixelFormatSet AllowedFormats, bool AutoConvert);

  // ---- pixel access, fills, alpha (ieBitmapPixels.cpp)
  bool GetPixel1g(int x, int y);
  void SetPixel1g(int x, int y, bool Value);
  std::uint8_t GetPixel8(int x, int y) { return ScanLine(y)[x]; }
  void SetPixel8(int x, int y, std::uint8_t Value);
  std::uint16_t GetPixel16g(int x, int y);
  void SetPixel16g(int x, int y, std::uint16_t Value);
  TRGB GetPixel24RGB(int x, int y) { return reinterpret_cast<TRGB*>(ScanLine(y))[x]; }
  void SetPixel24RGB(int x, int y, TRGB Value);
  TRGBA GetPixel32RGB(int x, int y) { return reinterpret_cast<TRGBA*>(ScanLine(y))[x]; }
  void SetPixel32RGB(int x, int y, TRGBA Value);
  float GetPixel32f(int x, int y);
  void SetPixel32f(int x, int y, float Value);
  TCMYK GetPixelCMYK(int x, int y) { return reinterpret_cast<TCMYK*>(ScanLine(y))[x]; }
  void SetPixelCMYK(int x, int y, TCMYK Value) { reinterpret_cast<TCMYK*>(ScanLine(y))[x] = Value; }
  TCIELab GetPixelCIELab(int x, int y) { return reinterpret_cast<TCIELab*>(ScanLine(y))[x]; }
  void SetPixelCIELab(int x, int y, TCIELab Value) { reinterpret_cast<TCIELab*>(ScanLine(y))[x] = Value; }
  TRGB48 GetPixel48RGB(int x, int y) { return reinterpret_cast<TRGB48*>(ScanLine(y))[x]; }
  void SetPixel48RGB(int x, int y, TRGB48 Value);
  // Any format as or from a 24-bit colour.
  TRGB GetPixels(int x, int y);
  void SetPixels(int x, int y, TRGB Value);
  std::uint8_t GetAlpha(int x, int y);
  void SetAlpha(int x, int y, std::uint8_t Value);

  void Fill(double Value);
  void Fill(TRGBA Value);
  void FillRect(int x1, int y1, int x2, int y2, double Value);
  void GradientFill(double StartValue, double EndValue, TIEGradientDir Direction);
  void GradientFillRect(int x1, int y1, int x2, int y2, double StartValue, double EndValue, TIEGradientDir Direction);
  void AlphaFillRect(int x1, int y1, int x2, int y2, std::uint8_t Value);
  void AlphaFillRect(int x1, int y1, int x2, int y2, double StartValue, double EndValue, TIEGradientDir Direction);

  void RemoveAlphaChannel(bool Merge = false, TColor BackgroundColor = clWhite);
  void ReplaceAlphaChannel(std::unique_ptr<TIEBitmap> Value);
  std::unique_ptr<TIEBitmap> DetachAlphaChannel(bool CreateIfNotExists);
  void FeatherAlphaEdges(int iFeatherDepth);
  void SynchronizeRGBA(bool RGBAtoAlpha, bool UpdatePixelFormat);

  bool IsGrayScale();
  bool IsAllBlack();
  void SyncFull();
  void AutoCalcBWValues();

  // ---- copies, geometry and saved states (ieGeometry.cpp)
  // Pixels, palette and profile; this buffer's alpha channel stays as it is.
  void AssignImage(const TIEBitmap& Source);
  // The inclusive rectangle of Source with its alpha; nothing for a negative size.
  void AssignRect(TIEBitmap& Source, int x1, int y1, int x2, int y2);
  // Clipped to both buffers; a negative DstX/DstY moves the source start instead.
  void CopyRectTo(TIEBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight,
                  bool CopyAlpha = false);
  void CopyToEx(TIEBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight, bool CopyAlpha,
                bool EllipticalCopy);
  void MergeAlphaRectTo(TIEBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight,
                        TIEMergeMethod MergeMethod, double MergePercent);
  void CopyWithMask1(TIEBitmap& Dest, TIEMask& SourceMask, double Background);
  void CopyWithMask1(TIEBitmap& Dest, TIEMask& SourceMask);
  void CopyWithMask2(TIEBitmap& Dest, TIEMask& DestMask);
  void Crop(int x1, int y1, int x2, int y2);
  // False, without cropping, when every alpha value is 0.
  bool CropAlpha();
  // FillAlpha is an alpha level (0..255).
  void Resize(int NewWidth, int NewHeight, double BackgroundValue, int FillAlpha, TIEHAlign HorizAlign,
              TIEVAlign VertAlign);
  // Adds (negative: removes) columns and rows on each side.
  void Resize(int AddLeft, int AddTop, int AddRight, int AddBottom, double BackgroundValue, std::uint8_t FillAlpha);
  void MoveRegion(int x1, int y1, int x2, int y2, int DstX, int DstY, double BackgroundValue, bool FillSource);
  void SaveState();
  void RestoreState();
  int SavedStates() const { return static_cast<int>(FSavedBitmaps.size()); }

  // ---- region copies (ieRegion.cpp)
  // A copy of Rect (inclusive corners, either order) clipped to this buffer,
  // written back when the holder is released; this buffer must outlive it.
  // Compositing: a transparent ie32RGB region merged back with its alpha;
  // otherwise the pixels, converted to ROIPixelFormat unless ienull. None when
  // nothing of Rect lies inside.
  std::unique_ptr<TIERegionBitmap> CreateROIBitmap(const qvx::TRect& Rect, TIEPixelFormat ROIPixelFormat = ienull,
                                                   bool PerformAlphaCompositing = false);
  // A canvas drawing in this buffer's coordinates on an ie24RGB copy of Rect,
  // written back when the canvas is released. None as for CreateROIBitmap or
  // without a canvas factory.
  std::unique_ptr<TIECanvas> CreateROICanvas(const qvx::TRect& Rect);

  // ---- turns, flips and resampling (ieProcess.cpp does the work)
  void Flip(TFlipDir Dir);
  // Degrees counter-clockwise; uncovered areas take BackgroundColor.
  void Rotate(double Angle, TIEAntialiasMode AntiAliasMode = ierNone, TColor BackgroundColor = clBlack);
  void RotateEx(double Angle, TIEAntialiasMode AntiAliasMode, TColor BackgroundColor,
                const std::function<void(int Percent)>& OnProgress);
  // -1 for one side keeps the aspect; 0 keeps the side.
  void Resample(int NewWidth, int NewHeight, TResampleFilter FilterType = rfNone, bool MaintainAspectRatio = false);
  void Resample(double ScaleBy, TResampleFilter FilterType = rfNone);

  // ---- rendering into ie24RGB buffers (ieRender.cpp)
  // The core: the source rectangle stretched over the destination rectangle,
  // clipped to both; UpdRect (right and bottom exclusive) limits the area
  // written. Tables: none builds and drops them, else see TIERenderTables.
  void RenderToTIEBitmap(TIEBitmap& ABitmap, TIERenderTables* Tables, const qvx::TRect* UpdRect, int xDst, int yDst,
                         int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc, int dySrc, bool EnableAlpha,
                         bool SolidBackground, int Transparency, TResampleFilter Filter,
                         TIERenderOperation RenderOperation, double Opacity);
  void RenderToTIEBitmapEx(TIEBitmap& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc,
                           int dySrc, bool EnableAlpha = true, int Transparency = 255, TResampleFilter Filter = rfNone,
                           TIERenderOperation RenderOperation = ielNormal, double Opacity = 1.0);
  // Copies (does not blend) a stretched rectangle into an ie24RGB buffer and
  // sets the destination's alpha.
  void StretchRectTo(TIEBitmap& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc,
                     int dySrc, TResampleFilter Filter, int Transparency = 255, double Opacity = 1.0);
  // Bitmap (with its alpha, or ie32RGB's fourth byte) over this buffer, "over"
  // with straight alpha; this buffer's alpha follows. -1 sizes mean Bitmap's.
  void MergeWithAlpha(TIEBitmap& Bitmap, int DstX = 0, int DstY = 0, int DstWidth = -1, int DstHeight = -1,
                      int Transparency = 255, TResampleFilter ResampleFilter = rfNone,
                      TIERenderOperation Operation = ielNormal, bool Resample = false, int SrcX = 0, int SrcY = 0,
                      double Opacity = 1.0);

  // ---- canvases (ieRenderCanvas.cpp; the canvases come from the factory of ieCanvas.h)
  // A canvas over this buffer (an ienull one first becomes ie24RGB); none for
  // other formats or without a factory. Its drawing reaches these pixels when
  // it is destroyed.
  std::unique_ptr<TIECanvas> Canvas();
  // The picture is composed here (alpha x transparency x opacity) and handed to
  // the canvas as one block; blend modes need the destination, which a canvas
  // does not give back, so they draw as ielNormal.
  void RenderToCanvasWithAlpha(TIECanvas& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                               int dxSrc, int dySrc, int Transparency = 255, TResampleFilter Filter = rfNone,
                               TIERenderOperation RenderOperation = ielNormal, double Opacity = 1.0);
  // The whole image stretched over the rectangle, opaque; an ie24RGB image with
  // a partial alpha channel is first blended onto BackgroundColor in place.
  void RenderToCanvas(TIECanvas& DestCanvas, int xDst, int yDst, int dxDst, int dyDst, TResampleFilter Filter,
                      double Gamma, TColor BackgroundColor);
  void DrawToCanvas(TIECanvas& DestCanvas, int xDst, int yDst);

  // ---- exchange with masks, DIB blocks and the raw form (ieExchange.cpp)
  // None fills the buffer with 255; a 1-bit mask gives ie1g, an 8-bit one ie8g.
  void CopyFromTIEMask(TIEMask* Source);
  // ie1g and ie8g give their bits, ie24RGB gray shr 2; other formats nothing.
  void CopyToTIEMask(TIEMask& Dest);
  void CopyFromTDibBitmap(TIEDibbitmap* Source);
  // Source's top-left corner at (x, y), cut to this buffer.
  void MergeFromTDibBitmap(TIEDibbitmap& Source, int x, int y);
  void CopyToTDibBitmap(TIEDibbitmap& Dest, int SourceX, int SourceY, int SourceWidth, int SourceHeight);
  // "TIEBITMAPRAW": the bytes SaveRAWToBufferOrStream writes.
  std::int64_t CalcRAWSize();
  // To Buffer (CalcRAWSize bytes) when given, else to Stream.
  void SaveRAWToBufferOrStream(std::uint8_t* Buffer, qvx::TStream* Stream, bool StreamHasSize);
  // From BufferSize bytes of Buffer when given, else from Stream. False, with
  // nothing changed, for another signature, a negative version or sizes the
  // data or the decode limit cannot hold.
  bool LoadRAWFromBufferOrStream(const std::uint8_t* Buffer, std::size_t BufferSize, qvx::TStream* Stream);

private:
  struct TMappedRow {
    int Row = -1;
    std::vector<std::uint8_t> Bytes;
  };

  int MappedRow(int Row) const { return FOrigin == ieboBOTTOMLEFT ? Row : FHeight - 1 - Row; }
  std::int64_t ComputeRowLen(int ImageWidth, int Bits) const;
  bool AllocateMemory(std::int64_t Size);
  bool AllocateFragments();
  bool CreateStorageFile(std::int64_t Size);
  void CloseStorageFile();
  void ReadFileRow(TMappedRow& Map, int Row);
  void WriteFileRow(const TMappedRow& Map);
  void UnmapWorkingRow();
  // Drops the pixels' storage: mapped rows, file, own block, fragments.
  void FreeStorage();
  std::uint8_t* VirtualRow(int MappedRow);
  // Copies min(old, new) rows of min(old, new) bytes from Old.
  void CopyRowsFrom(TIEBitmap& Old);
  void Resize(int NewWidth, int NewHeight);
  // The old image moves to Old, Change adjusts this buffer's settings, the new
  // geometry is allocated and the profile comes back; false when allocation
  // failed. The caller brings the rows back (SetPixelFormat converts them).
  bool Reshape(TIEBitmap& Old, int NewWidth, int NewHeight, TIEPixelFormat NewFormat,
               const std::function<void()>& Change);
  // Rebuilds the pixels in place in the same format: Reshape, then the old
  // rows, palette and alpha channel come back.
  void Rebuild(int NewWidth, int NewHeight, const std::function<void()>& Change);
  // Palette, dithering, black and white values, channel offsets, contrast
  // and colour profile of Source; not pixels, alpha or geometry.
  void CopySettingsFrom(const TIEBitmap& Source);
  // Gives an empty buffer this one's origin, alignment and storage choice.
  void ShapeLikeThis(TIEBitmap& Empty) const;
  // Helpers of the conversions and fills.
  std::vector<std::uint8_t> PatternOf(double Value) const;
  void WritePattern(std::uint8_t* Row, int x, const std::vector<std::uint8_t>& Pattern);
  void FillWith(int x1, int y1, int x2, int y2, const std::vector<std::uint8_t>& Pattern);
  bool ClampRect(int& x1, int& y1, int& x2, int& y2) const;
  bool EveryUsedByte(std::uint8_t Value);
  void ConvertPixels(TIEBitmap& Source);
  void ConvertTo1g(TIEBitmap& Source);
  // Black/white stretch of a gray value to 0..255 (BlackValue, WhiteValue).
  std::uint8_t Stretched(double Value) const;

  int FWidth = 0, FHeight = 0, FBitCount = 0, FChannelCount = 0;
  std::int64_t FRowLen = 0;
  TIEPixelFormat FPixelFormat = ienull;
  TIELocation FLocation = ieFile;
  TIEBitmapOrigin FOrigin = ieboBOTTOMLEFT;
  int FBitAlignment = 32;
  TIEMemoryAllocator FMemoryAllocator = iemaAuto;
  std::uint8_t FAccess = iedRead | iedWrite;
  std::int64_t FMinFileSize = 0;
  bool FFullReallocate = true;

  std::unique_ptr<std::uint8_t[]> FRealMemory;
  std::uint8_t* FMemory = nullptr;
  // FMemory is the caller's; FRealMemory is then empty.
  bool FEncapsulatedFromMemory = false;
  std::unique_ptr<TIEVirtualBitmapProvider> FVirtualBitmapProvider;
  std::vector<std::uint8_t> FVirtualBitmapRowBuffer;
  std::vector<std::unique_ptr<std::uint8_t[]>> FFragments;
  int FRowsPerFragment = 0;
  int FFile = -1;
  std::string FFileName;
  TMappedRow FWorkingMap;
  std::vector<TMappedRow> FMappedRows;

  std::vector<TRGB> FPalette;
  int FPaletteUsed = 256;
  std::unique_ptr<TIEBitmap> FAlphaChannel;
  bool FIsAlpha = false, FFull = false;
  TIEDitherMethod FDefaultDitherMethod = ieThreshold;
  double FBlackValue = 0, FWhiteValue = 0;
  int FChannelOffset[4] = {0, 0, 0, 0};
  bool FEnableChannelOffset = false;
  int FContrast = 0;
  qvx::String FFilename;
  int FFileType = 0;
  TIEICC FColorProfile;
  bool FModified = false;
  std::unique_ptr<TIOParams> FIOParams;
  std::vector<std::unique_ptr<TIEBitmap>> FSavedBitmaps;
};

// One ramp pass of FeatherAlphaEdges over Count alpha values Stride apart: a
// running value starts at 0 and climbs by Step (at most to 255) while it is
// below the values it meets, replacing them.
void FeatherAlphaRamp(std::uint8_t* Line, std::ptrdiff_t Stride, int Count, int Step);

// The image buffer's minimum size for file storage when the settings give
// none: the physical memory divided by 1.1, or 32 MiB when it cannot be read.
std::int64_t DefaultMinFileSize();

}  // namespace imaging
