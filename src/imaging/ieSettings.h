#pragma once
// The one process-wide settings object of the imaging layer: the defaults the
// image buffer, its conversions and (later) the codecs and the format
// registry consult. Made on first use, before any worker thread reads it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Common/xTypes.h"
#include "imaging/ieGeometryTypes.h"
#include "imaging/ieTypes.h"

namespace qvx {
class TStream;
}

namespace imaging {

class TIEICC;

// The LZW coders, replaceable through the settings and per picture through
// its I/O parameters. GIF: the palette indexes of Width x Height pixels, rows
// from the top. TIFF: one strip row by row, the coder's state kept in Id
// (null before the first call; a call without data ends the strip and frees
// it); the decoder is given the strip's length and reads nothing past it.
using TGIFLZWDecompFunc = void (*)(qvx::TStream& Stream, int Height, int Width, bool Interlaced,
                                   std::uint8_t* FData);
using TGIFLZWCompFunc = void (*)(qvx::TStream& Stream, int Height, int Width, bool Interlaced,
                                 const std::uint8_t* FData, int BitsPerPixel);
using TTIFFLZWDecompFunc = const std::uint8_t* (*)(const std::uint8_t* CompBuf, std::size_t CompSize,
                                                   int LineSize, void*& Id, int FillOrder);
using TTIFFLZWCompFunc = void (*)(const std::uint8_t* InData, int InputLen, qvx::TStream& OutStream, void*& Id);

// The colour profiles a row conversion may go through: the input, output and
// default profiles of one picture's I/O parameters (none when absent).
struct TIEColorProfiles {
  TIEICC* InputICCProfile = nullptr;
  TIEICC* OutputICCProfile = nullptr;
  TIEICC* DefaultICCProfile = nullptr;
};

// Converts one row of Width pixels between colour spaces; the codecs call it
// through the settings, so a function stored there replaces it everywhere.
using TIEConvertColorFunction = void (*)(const void* InputScanline, TIEColorSpace InputColorSpace,
                                         void* OutputScanline, TIEColorSpace OutputColorSpace, int ImageWidth,
                                         const TIEColorProfiles* Profiles);

// How EXIF maker notes are read: not at all (iemhDiscard), or decoded with
// their raw bytes kept beside the tags, except that iemhDecodeOrDiscardRaw
// drops the raw bytes of a block it cannot decode. The last two choose when a
// writer stores the raw bytes again.
enum TIEEXIFMakerNotesHandling { iemhDiscard, iemhDecodeOrDiscardRaw, iemhDecodeOrMaintainRaw, iemhDecodeAndSaveRaw };

// What the JPEG reader does with an EXIF interoperability index of "R03"
// (Adobe RGB) when the file embeds no profile: nothing, take the built-in
// Adobe RGB profile, or take it and clear the index once it is applied.
enum TIEEXIFInteroperabilityIndexUsage { ieiiNone, ieiiApplyOnly, ieiiApplyAndReset };

// The defaults new I/O parameters take from the settings.
struct TIOParamDefaults {
  bool EnableAdjustOrientation = false;
  bool RAW_HalfSize = false;
  int RAW_Interpolation = 0;  // TIERAWInterpolation: linear
  bool RAW_QuickInterpolate = true;
  bool RAW_UseAutoWB = false, RAW_UseCameraWB = false, RAW_AutoAdjustColors = false;
};

// One fetch for the load/save object's LoadFromURL. The fetcher checks
// certificates, follows only http and https, and fails when the body grows
// past MaxBytes, when Timeout passes, or when *Aborting becomes true.
struct TIEDownloadRequest {
  qvx::String URL;
  qvx::String ProxyAddress, ProxyUser, ProxyPassword;
  std::size_t MaxBytes = 0;
  std::chrono::milliseconds Timeout{0};
  const bool* Aborting = nullptr;
};
// The body of a fetched address into Body; false on any failure.
using TIEDownloader = std::function<bool(const TIEDownloadRequest& Request, std::string& Body)>;

struct TIEImgKitGlobalSettings {
  TIEImgKitGlobalSettings();

  int DefaultDPIX = 300, DefaultDPIY = 300;
  TIOParamDefaults IOParamDefaults;
  int MaxImageEMFSize = 8000;
  bool UseRelativeStreams = false;
  int BufferedReadStreamSize = 1024;
  // Folder of the image buffers' temporary files; empty: the private
  // temporary folder.
  qvx::String DefTempPath;
  int ObjectsTIFFTag = 40101;
  TIEEXIFMakerNotesHandling EXIFMakerNotesHandling = iemhDecodeOrDiscardRaw;
  int RedToGrayCoef = 21, GreenToGrayCoef = 71, BlueToGrayCoef = 8;
  int ColorReductionAlgorithm = -1;  // -1 automatic, 0 neural network, 1 box split
  int ColorReductionQuality = -1;    // -1 automatic, else 0..100
  bool EnableCMS = false;
  bool UseCMYKProfile = true;
  bool ApplyColorProfileOnRendering = true;
  TIEConvertColorFunction ConvertColorFunction;
  // Null until the codecs' start-up stores their coders.
  TGIFLZWDecompFunc DefGIF_LZWDECOMPFUNC = nullptr;
  TGIFLZWCompFunc DefGIF_LZWCOMPFUNC = nullptr;
  TTIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC = nullptr;
  TTIFFLZWCompFunc DefTIFF_LZWCOMPFUNC = nullptr;
  bool AutoLocateOnDisk = true, AutoFragmentBitmap = true;
  std::int64_t DefMinFileSize = -1;  // -1: the image buffer takes its share of physical memory
  // No screen is asked: the program runs headless, so the screen's figures are
  // those of a standard display.
  int SystemColors = 24, SystemDPIX = 96, SystemDPIY = 96;
  qvx::String ProxyAddress, ProxyUser, ProxyPassword;
  // Empty until the program's start-up gives its fetcher: imaging links no
  // network library. The caps bound every fetch.
  TIEDownloader Downloader;
  std::size_t DownloadMaxBytes = std::size_t{32} << 20;
  std::chrono::milliseconds DownloadTimeout{5000};
  bool UTF8EncodeImagingAnnot = true;
  int ImageProcThreadsMinSize = 65536;
  TIEEXIFInteroperabilityIndexUsage EXIFInteroperabilityIndexUsage = ieiiApplyAndReset;
  // The filter pictures are resampled with where no caller chooses one (the
  // icon writer's entries of colour).
  TResampleFilter DefaultResampleFilter = rfFastLinear;

  int ImageProcMaxThreads() const { return FImageProcMaxThreads; }
  void SetImageProcMaxThreads(int Value) { FImageProcMaxThreads = Value < 1 ? 1 : Value; }

private:
  int FImageProcMaxThreads = 4;
};

// The one settings object, made on first call.
TIEImgKitGlobalSettings& IEGlobalSettings();

}  // namespace imaging
