#include "imaging/ieBitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieLimits.h"
#include "imaging/ieSettings.h"
#include "imaging/ieStorageSeam.h"

namespace imaging {
namespace {

constexpr std::int64_t kFallbackMinFileSize = 33554432;  // 32 MiB
constexpr std::int64_t kMinFragmentBytes = 10485760;     // 10 MiB
constexpr int kAlignment = 64;
constexpr int kTempNameTries = 100;

// The folder of the buffers' temporary files, with a trailing "/".
std::string TempFolder()
{
  const qvx::String& chosen = IEGlobalSettings().DefTempPath;
  return qvx::StringToUtf8(qvx::IncludePathDelimiterEx(chosen.empty() ? qvx::GetTempFolder() : chosen));
}

std::unique_ptr<std::uint8_t[]> NewBlock(std::int64_t Size)
{
  if (Size <= 0 || Size > detail::MaxBlockBytes()) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(Size)]());
}

bool FullIO(ssize_t (*io)(int, void*, std::size_t, off_t), int fd, void* data, std::size_t size, off_t at)
{
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = io(fd, bytes, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

ssize_t WriteAt(int fd, void* data, std::size_t size, off_t at) { return pwrite(fd, data, size, at); }

}  // namespace

namespace detail {
namespace {
std::int64_t gMaxBlockBytes = INT64_MAX;
}
std::int64_t MaxBlockBytes() { return gMaxBlockBytes; }
void SetMaxBlockBytes(std::int64_t Value) { gMaxBlockBytes = Value; }
}  // namespace detail

std::int64_t DefaultMinFileSize()
{
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return kFallbackMinFileSize;
  return static_cast<std::int64_t>(static_cast<double>(pages) * static_cast<double>(pageSize) / 1.1);
}

TIEBitmap::TIEBitmap()
{
  const std::int64_t configured = IEGlobalSettings().DefMinFileSize;
  FMinFileSize = configured != -1 ? configured : DefaultMinFileSize();
}

TIEBitmap::TIEBitmap(int ImageWidth, int ImageHeight, TIEPixelFormat ImagePixelFormat) : TIEBitmap()
{
  Allocate(ImageWidth, ImageHeight, ImagePixelFormat);
  FModified = false;
}

TIEBitmap::TIEBitmap(const TIEBitmap& Image) : TIEBitmap() { Assign(Image); }

TIEBitmap::~TIEBitmap() { FreeImage(true); }

void TIEBitmap::SetParamsEnabled(bool Value)
{
  if (!Value)
    FIOParams.reset();
  else if (!FIOParams)
    FIOParams = std::make_unique<TIOParams>(this);
}

std::int64_t TIEBitmap::ComputeRowLen(int ImageWidth, int Bits) const
{
  const std::int64_t bits = std::int64_t{ImageWidth} * Bits;
  if (FBitAlignment == 32) return ((bits + 31) >> 5) << 2;
  return (bits + FBitAlignment - 1) / FBitAlignment * (FBitAlignment / 8);
}

bool TIEBitmap::Allocate(int ImageWidth, int ImageHeight, TIEPixelFormat ImagePixelFormat)
{
  if (!FFullReallocate && ImageWidth == FWidth && ImageHeight == FHeight && ImagePixelFormat == FPixelFormat &&
      !IsEmpty()) {
    Changed();
    return true;
  }
  // The old alpha channel goes with the image: it would not fit the new size.
  FreeImage(true);
  FFullReallocate = false;
  FPixelFormat = ImagePixelFormat;
  const auto fail = [this] {
    FWidth = FHeight = 0;
    FRowLen = 0;
    FBitCount = FChannelCount = 0;
    FPalette.clear();
    Changed();
    return false;
  };
  // The canvas limit is checked before anything is sized.
  if (ImagePixelFormat == ienull || ImageWidth <= 0 || ImageHeight <= 0 ||
      !FitsCanvasLimit(static_cast<std::uint64_t>(ImageWidth), static_cast<std::uint64_t>(ImageHeight)))
    return fail();
  FWidth = ImageWidth;
  FHeight = ImageHeight;
  if (ImagePixelFormat == ie8p) FPalette.assign(256, TRGB{});
  FBitCount = IEBitsPerPixel[ImagePixelFormat];
  FChannelCount = IEChannelsPerPixel[ImagePixelFormat];
  FRowLen = ComputeRowLen(ImageWidth, FBitCount);
  if (IsVirtual()) {
    Changed();
    return true;
  }
  const std::int64_t size = FRowLen * FHeight;
  // A VCL bitmap has no form here: its pixels live in memory.
  if (FLocation == ieTBitmap) FLocation = ieMemory;
  if (FLocation == ieFile && size <= FMinFileSize) FLocation = ieMemory;
  if (FLocation == ieMemory && size > FMinFileSize) FLocation = ieFile;
  if (FLocation == ieFile && !CreateStorageFile(size)) FLocation = ieMemory;
  if (FLocation == ieMemory && !AllocateMemory(size) && !AllocateFragments()) {
    if (!IEGlobalSettings().AutoLocateOnDisk || !CreateStorageFile(size)) return fail();
    FLocation = ieFile;
  }
  FFull = false;
  Changed();
  return true;
}

bool TIEBitmap::AllocateMemory(std::int64_t Size)
{
  FRealMemory = NewBlock(Size + 2 * kAlignment);
  if (!FRealMemory) return false;
  const auto address = reinterpret_cast<std::uintptr_t>(FRealMemory.get());
  FMemory = FRealMemory.get() + (kAlignment - address % kAlignment) % kAlignment;
  return true;
}

bool TIEBitmap::AllocateFragments()
{
  if (!IEGlobalSettings().AutoFragmentBitmap) return false;
  for (int count = 4; count < FHeight || count == 4; count *= 2) {
    const int rows = (FHeight + count - 1) / count;
    const std::int64_t bytes = std::int64_t{rows} * FRowLen;
    if (bytes < kMinFragmentBytes && count > 4) return false;
    FFragments.clear();
    const int needed = (FHeight + rows - 1) / rows;
    for (int i = 0; i < needed; ++i) {
      auto block = NewBlock(bytes);
      if (!block) break;
      FFragments.push_back(std::move(block));
    }
    if (static_cast<int>(FFragments.size()) == needed) {
      FRowsPerFragment = rows;
      return true;
    }
    FFragments.clear();
    if (count >= FHeight) break;
  }
  return false;
}

bool TIEBitmap::CreateStorageFile(std::int64_t Size)
{
  const std::string folder = TempFolder();
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::uint32_t> below(0, 0x7FFFFFFF);
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG-%08X.tmp", below(random));
    const std::string path = folder + name;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // drawn again while such a file exists
      return false;
    }
    if (ftruncate(fd, static_cast<off_t>(Size)) != 0) {
      close(fd);
      unlink(path.c_str());
      return false;
    }
    FFile = fd;
    FFileName = path;
    return true;
  }
  return false;
}

void TIEBitmap::CloseStorageFile()
{
  if (FFile < 0) return;
  close(FFile);
  unlink(FFileName.c_str());
  FFile = -1;
  FFileName.clear();
}

void TIEBitmap::ReadFileRow(TMappedRow& Map, int Row)
{
  Map.Row = Row;
  Map.Bytes.assign(static_cast<std::size_t>(FRowLen), 0);
  if (FAccess & iedRead) FullIO(pread, FFile, Map.Bytes.data(), Map.Bytes.size(), static_cast<off_t>(Row * FRowLen));
}

void TIEBitmap::WriteFileRow(const TMappedRow& Map)
{
  if (!(FAccess & iedWrite) || Map.Row < 0 || FFile < 0) return;
  FullIO(WriteAt, FFile, const_cast<std::uint8_t*>(Map.Bytes.data()), Map.Bytes.size(),
         static_cast<off_t>(Map.Row * FRowLen));
}

void TIEBitmap::UnmapWorkingRow()
{
  WriteFileRow(FWorkingMap);
  FWorkingMap.Row = -1;
}

std::uint8_t* TIEBitmap::ScanLine(int Row)
{
  const int r = MappedRow(Row);
  if (IsVirtual()) return VirtualRow(r);
  if (FFile >= 0) {
    UnmapWorkingRow();
    ReadFileRow(FWorkingMap, r);
    return FWorkingMap.Bytes.data();
  }
  if (!FFragments.empty())
    return FFragments[static_cast<std::size_t>(r / FRowsPerFragment)].get() + (r % FRowsPerFragment) * FRowLen;
  return FMemory + (FHeight - 1 - r) * FRowLen;
}

std::uint8_t* TIEBitmap::VirtualRow(int MappedRow)
{
  if (FVirtualBitmapProvider) return FVirtualBitmapProvider->GetRow(*this, MappedRow);
  // One row buffer of RowLen bytes, made once. A width stored since the
  // allocation renders only the columns the buffer holds.
  const auto bytes = static_cast<std::size_t>(FRowLen);
  if (FVirtualBitmapRowBuffer.size() != bytes) FVirtualBitmapRowBuffer.assign(bytes, 0);
  const int step = FBitCount / 8;
  const std::int64_t columns = bytes == 0 ? 0 : step == 0 ? FWidth : std::min<std::int64_t>(FWidth, FRowLen / step);
  std::uint8_t* pixel = FVirtualBitmapRowBuffer.data();
  for (int x = 0; x < columns; ++x, pixel += step) OnRenderVirtualPixel(*this, x, pixel, MappedRow);
  return FVirtualBitmapRowBuffer.data();
}

void TIEBitmap::SetVirtualBitmapProvider(std::unique_ptr<TIEVirtualBitmapProvider> Value)
{
  FVirtualBitmapProvider = std::move(Value);
}

std::uint8_t* TIEBitmap::GetRow(int Row)
{
  if (FFile < 0) return ScanLine(Row);
  UnmapWorkingRow();
  TMappedRow& map = FMappedRows.emplace_back();
  ReadFileRow(map, MappedRow(Row));
  return map.Bytes.data();
}

void TIEBitmap::FreeRow(int Row)
{
  const int r = MappedRow(Row);
  const auto it = std::find_if(FMappedRows.begin(), FMappedRows.end(), [r](const TMappedRow& m) { return m.Row == r; });
  if (it == FMappedRows.end()) return;
  WriteFileRow(*it);
  FMappedRows.erase(it);
}

std::uint8_t* TIEBitmap::GetSegment(int Row, int Col, int) { return ScanLine(Row) + FBitCount / 8 * Col; }

void TIEBitmap::FreeImage(bool FreeAlpha)
{
  if (FreeAlpha) FAlphaChannel.reset();
  FPalette.clear();
  FreeStorage();
  FVirtualBitmapRowBuffer = {};
  FColorProfile.Clear();
  FWidth = FHeight = 0;
  FRowLen = 0;
  FBitCount = FChannelCount = 0;
}

void TIEBitmap::FreeStorage()
{
  FMappedRows.clear();
  FWorkingMap = {};
  CloseStorageFile();
  FRealMemory.reset();
  FMemory = nullptr;
  FEncapsulatedFromMemory = false;
  FFragments.clear();
  FRowsPerFragment = 0;
}

void TIEBitmap::EncapsulateMemory(std::uint8_t* Mem, int BmpWidth, int BmpHeight, TIEPixelFormat BmpPixelFormat,
                                  bool DoFreeImage, TIEBitmapOrigin BmpOrigin)
{
  if (DoFreeImage) FreeImage(true);
  if (!Mem || BmpPixelFormat == ienull || BmpWidth <= 0 || BmpHeight <= 0) return;
  // The buffer's own pixels, wherever they were, give way to the caller's.
  FreeStorage();
  FLocation = ieMemory;
  FMemory = Mem;
  FEncapsulatedFromMemory = true;
  FWidth = BmpWidth;
  FHeight = BmpHeight;
  FPixelFormat = BmpPixelFormat;
  FOrigin = BmpOrigin;
  FBitCount = IEBitsPerPixel[BmpPixelFormat];
  FChannelCount = IEChannelsPerPixel[BmpPixelFormat];
  FRowLen = ComputeRowLen(BmpWidth, FBitCount);
  if (BmpPixelFormat == ie8p && FPalette.empty()) FPalette.assign(256, TRGB{});
}

void TIEBitmap::Clear()
{
  SetWidth(0);
  SetHeight(0);
}

void TIEBitmap::SwitchTo(TIEBitmap& Target)
{
  if (&Target == this) return;
  Target.FreeImage(true);
  UnmapWorkingRow();
  for (const TMappedRow& m : FMappedRows) WriteFileRow(m);
  FMappedRows.clear();
  Target.FWidth = FWidth;
  Target.FHeight = FHeight;
  Target.FBitCount = FBitCount;
  Target.FChannelCount = FChannelCount;
  Target.FRowLen = FRowLen;
  Target.FPixelFormat = FPixelFormat;
  Target.FPalette = std::move(FPalette);
  Target.FPaletteUsed = FPaletteUsed;
  Target.FAlphaChannel = std::move(FAlphaChannel);
  Target.FRealMemory = std::move(FRealMemory);
  Target.FMemory = FMemory;
  Target.FEncapsulatedFromMemory = FEncapsulatedFromMemory;
  Target.FFragments = std::move(FFragments);
  Target.FRowsPerFragment = FRowsPerFragment;
  Target.FFile = FFile;
  Target.FFileName = std::move(FFileName);
  Target.FLocation = FLocation;
  Target.FIsAlpha = FIsAlpha;
  Target.FFull = FFull;
  Target.FOrigin = FOrigin;
  Target.FDefaultDitherMethod = FDefaultDitherMethod;
  Target.FBitAlignment = FBitAlignment;
  Target.FMemoryAllocator = FMemoryAllocator;
  Target.FMinFileSize = FMinFileSize;
  Target.OnChanged = std::move(OnChanged);
  Target.OnRenderVirtualPixel = std::move(OnRenderVirtualPixel);
  Target.FVirtualBitmapProvider = std::move(FVirtualBitmapProvider);
  Target.FVirtualBitmapRowBuffer = std::move(FVirtualBitmapRowBuffer);
  Target.FModified = FModified;
  Target.FFullReallocate = FFullReallocate;
  Target.FColorProfile.Assign(FColorProfile);
  // This buffer is left empty.
  FMemory = nullptr;
  FEncapsulatedFromMemory = false;
  FFile = -1;
  FFileName.clear();
  FFragments.clear();
  FPalette.clear();
  OnChanged = nullptr;
  OnRenderVirtualPixel = nullptr;
  FVirtualBitmapRowBuffer = {};
  FWidth = FHeight = 0;
  FRowLen = 0;
  FBitCount = FChannelCount = 0;
  FPixelFormat = ienull;
  FOrigin = ieboBOTTOMLEFT;
  FFullReallocate = true;
  FColorProfile.Clear();
}

void TIEBitmap::CopyRowsFrom(TIEBitmap& Old)
{
  const int rows = std::min(FHeight, Old.FHeight);
  const auto bytes = static_cast<std::size_t>(std::min(FRowLen, Old.FRowLen));
  for (int r = 0; r < rows; ++r) std::memcpy(ScanLine(r), Old.ScanLine(r), bytes);
  UnmapWorkingRow();
}

void TIEBitmap::CopySettingsFrom(const TIEBitmap& Source)
{
  FPalette = Source.FPalette;
  FPaletteUsed = Source.FPaletteUsed;
  FDefaultDitherMethod = Source.FDefaultDitherMethod;
  FBlackValue = Source.FBlackValue;
  FWhiteValue = Source.FWhiteValue;
  std::copy(std::begin(Source.FChannelOffset), std::end(Source.FChannelOffset), std::begin(FChannelOffset));
  FEnableChannelOffset = Source.FEnableChannelOffset;
  FContrast = Source.FContrast;
  FColorProfile.Assign(Source.FColorProfile);
}

void TIEBitmap::Assign(const TIEBitmap& Source)
{
  if (&Source == this) return;
  // Reading a file-stored row changes only the source's mapping slot.
  TIEBitmap& source = const_cast<TIEBitmap&>(Source);
  FOrigin = Source.FOrigin;
  FBitAlignment = Source.FBitAlignment;
  FIsAlpha = Source.FIsAlpha;
  FFullReallocate = true;
  if (Source.FPixelFormat == ienull || Source.IsEmpty()) {
    FreeImage(true);
    FPixelFormat = Source.FPixelFormat;
    Changed();
    return;
  }
  if (!Allocate(Source.FWidth, Source.FHeight, Source.FPixelFormat)) return;
  CopyRowsFrom(source);
  source.UnmapWorkingRow();
  CopySettingsFrom(Source);
  FFull = Source.FFull;
  FAlphaChannel.reset();
  if (Source.FAlphaChannel) FAlphaChannel = std::make_unique<TIEBitmap>(*Source.FAlphaChannel);
  Changed();
}

bool TIEBitmap::Reshape(TIEBitmap& Old, int NewWidth, int NewHeight, TIEPixelFormat NewFormat,
                        const std::function<void()>& Change)
{
  SwitchTo(Old);
  FLocation = Old.FLocation;
  FOrigin = Old.FOrigin;
  FBitAlignment = Old.FBitAlignment;
  FMinFileSize = Old.FMinFileSize;
  FDefaultDitherMethod = Old.FDefaultDitherMethod;
  FIsAlpha = Old.FIsAlpha;
  FPaletteUsed = Old.FPaletteUsed;
  OnChanged = std::move(Old.OnChanged);
  Change();
  if (!Allocate(NewWidth, NewHeight, NewFormat)) return false;
  FColorProfile.Assign(Old.FColorProfile);
  return true;
}

void TIEBitmap::Rebuild(int NewWidth, int NewHeight, const std::function<void()>& Change)
{
  TIEBitmap old;
  if (!Reshape(old, NewWidth, NewHeight, FPixelFormat, Change)) return;
  CopyRowsFrom(old);
  FPalette = old.FPalette;
  FFull = old.FFull;
  FAlphaChannel = std::move(old.FAlphaChannel);
  Changed();
}

void TIEBitmap::Resize(int NewWidth, int NewHeight)
{
  if (FAlphaChannel) FAlphaChannel->Resize(NewWidth, NewHeight);
  if (IsVirtual() || FPixelFormat == ienull || NewWidth <= 0 || NewHeight <= 0 || IsEmpty()) {
    if ((NewWidth <= 0 || NewHeight <= 0) && !IsVirtual()) FreeImage(false);
    FWidth = std::max(NewWidth, 0);
    FHeight = std::max(NewHeight, 0);
    Changed();
    return;
  }
  Rebuild(NewWidth, NewHeight, [] {});
  FFull = false;
}

void TIEBitmap::SetWidth(int Value) { Resize(Value, FHeight); }

void TIEBitmap::SetHeight(int Value) { Resize(FWidth, Value); }

void TIEBitmap::SetLocation(TIELocation Value)
{
  if (Value == FLocation || IsVirtual()) return;
  if (IsEmpty()) {
    FLocation = Value;
    FFullReallocate = true;
    return;
  }
  Rebuild(FWidth, FHeight, [this, Value] { FLocation = Value; });
}

void TIEBitmap::SetBitAlignment(int Value)
{
  if (Value == FBitAlignment) return;
  // File storage keeps its alignment until the next allocation.
  if (IsVirtual() || IsEmpty() || FLocation != ieMemory) {
    FBitAlignment = Value;
    FFullReallocate = true;
    return;
  }
  Rebuild(FWidth, FHeight, [this, Value] { FBitAlignment = Value; });
}

void TIEBitmap::SetOrigin(TIEBitmapOrigin Value)
{
  if (Value == FOrigin) return;
  // A virtual buffer's rows are produced, not stored: nothing to flip.
  if (!IsEmpty() && !IsVirtual()) {
    // Swapping rows top for bottom keeps the picture under the new mapping.
    const auto bytes = static_cast<std::size_t>(FRowLen);
    std::vector<std::uint8_t> keep(bytes);
    for (int top = 0, bottom = FHeight - 1; top < bottom; ++top, --bottom) {
      std::uint8_t* a = GetRow(top);
      std::uint8_t* b = GetRow(bottom);
      std::memcpy(keep.data(), a, bytes);
      std::memcpy(a, b, bytes);
      std::memcpy(b, keep.data(), bytes);
      FreeRow(top);
      FreeRow(bottom);
    }
  }
  FOrigin = Value;
  if (FAlphaChannel) FAlphaChannel->SetOrigin(Value);
}

TRGB TIEBitmap::GetPalette(int Index) const
{
  if (Index < 0 || Index >= PaletteLength()) return {};
  return FPalette[static_cast<std::size_t>(Index)];
}

void TIEBitmap::SetPalette(int Index, TRGB Value)
{
  if (Index < 0 || Index >= PaletteLength()) return;
  FPalette[static_cast<std::size_t>(Index)] = Value;
  Changed();
}

void TIEBitmap::CopyPaletteTo(TIEBitmap& Dest) const
{
  if (&Dest == this) return;
  Dest.FPalette = FPalette;
  Dest.FPaletteUsed = FPaletteUsed;
}

int TIEBitmap::ChannelOffset(int Index) const
{
  return Index >= 0 && Index < 4 ? FChannelOffset[Index] : 0;
}

void TIEBitmap::SetChannelOffset(int Index, int Value)
{
  if (Index < 0 || Index >= 4) return;
  FChannelOffset[Index] = Value;
  FEnableChannelOffset = std::any_of(std::begin(FChannelOffset), std::end(FChannelOffset), [](int v) { return v != 0; });
}

void TIEBitmap::SetModified(bool Value)
{
  if (Value)
    Changed();
  else
    FModified = false;
}

void TIEBitmap::Changed()
{
  FModified = true;
  if (OnChanged) OnChanged(*this);
}

}  // namespace imaging
