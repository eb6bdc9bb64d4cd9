#pragma once
// One ICC colour profile: its bytes, the header facts the program shows, and
// row transforms to another profile through Little CMS 2.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "imaging/ieTypes.h"

namespace imaging {

// What a profile's header and tag table say, read by our own bounded parse.
struct TICCHeaderFacts {
  std::string InputColorSpace, OutputColorSpace;  // four characters ("RGB ", "CMYK", "Lab ")
  std::string Copyright, Description;
};

// Profiles of 128 bytes or fewer give nothing. The tag count must lie within
// 0..1000; the walk stops at the first tag that reaches past the profile. A
// "cprt" text starts 8 bytes into its tag, a "desc" text 12; each ends at a
// NUL, its tag's end or the profile's end, whichever comes first.
TICCHeaderFacts ParseICCHeader(std::span<const std::uint8_t> Bytes);

class TIEBitmap;

class TIEICC {
public:
  explicit TIEICC(bool UseLCMS = false);
  ~TIEICC();
  TIEICC(const TIEICC&) = delete;
  TIEICC& operator=(const TIEICC&) = delete;

  // Releases the transform and the profile, drops the bytes; no longer applied.
  void Clear();
  // Clear, copy the bytes, open them; a profile Little CMS refuses keeps its
  // bytes but is not valid.
  void LoadFromBuffer(const void* Buffer, std::size_t BufferLen);
  void Assign(const TIEICC& Source);
  // StandardICC: the bytes as they are; else preceded by their length as a
  // 32-bit little-endian integer.
  void SaveToStream(qvx::TStream& Stream, bool StandardICC) const;
  void LoadFromStream(qvx::TStream& Stream, bool StandardICC);

  void Assign_sRGBProfile();
  void Assign_AdobeRGB1998();
  void Assign_CMYKProfile();

  bool IsValid() const { return FProfile != nullptr; }
  bool IsTransforming() const { return FTransform != nullptr; }
  bool IsApplied() const { return FApplied; }
  // Releases the transform; the profile counts as applied.
  void FreeTransform();

  // True when the profile states no input colour space or its input colour
  // space is that of the row format.
  bool CheckTransform(TIEColorSpace InputFormat) const;
  // A transform from this profile to Destination's, reused while the four
  // parameters stay the same.
  bool InitTransform(TIEICC& Destination, TIEColorSpace InputFormat, TIEColorSpace OutputFormat, int Intent,
                     int Flags);
  // One row of ImageWidth pixels. Only iecmsBGR and iecmsCMYK output rows are
  // written.
  bool Transform(TIEICC& Destination, TIEColorSpace InputFormat, TIEColorSpace OutputFormat, int Intent, int Flags,
                 const void* InputBuffer, void* OutputBuffer, int ImageWidth);

  // Converts a whole image from this profile to DestProfile into
  // DestPixelFormat (ie24RGB or ieCMYK: the output rows the transform writes);
  // the source may be ie8g, ie24RGB, ieCMYK, ie48RGB or ieCIELab. False, and
  // the image unchanged, for another format or no transform.
  bool ConvertBitmap(TIEBitmap& Bitmap, TIEPixelFormat DestPixelFormat, TIEICC& DestProfile);

  const qvx::TBytes& Raw() const { return FRaw; }
  const std::string& Copyright() const { return FFacts.Copyright; }
  const std::string& Description() const { return FFacts.Description; }
  const std::string& InputColorSpace() const { return FFacts.InputColorSpace; }
  const std::string& OutputColorSpace() const { return FFacts.OutputColorSpace; }

private:
  void AssignBuiltIn(const char16_t* Name);
  void ReleaseTransform();

  qvx::TBytes FRaw;
  void* FProfile = nullptr;    // cmsHPROFILE
  void* FTransform = nullptr;  // cmsHTRANSFORM
  TIEColorSpace FInputFormat = iecmsRGB, FOutputFormat = iecmsRGB;
  int FIntent = 0, FFlags = 0;
  bool FApplied = false;
  TICCHeaderFacts FFacts;
};

}  // namespace imaging
