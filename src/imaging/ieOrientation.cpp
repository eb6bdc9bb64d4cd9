#include "imaging/ieOrientation.h"

#include <cstring>

#include "imaging/ieBitmap.h"

namespace imaging {

namespace {

// The XMP identifier of JPEG APP1 segments (28 characters).
constexpr std::string_view kXMPNamespace = "http://ns.adobe.com/xap/1.0/";
constexpr std::size_t kComparedLength = 24;
constexpr std::size_t kMinimumSegment = 30;

}  // namespace

void ApplyOrientation(TIEBitmap& Bitmap, int Orientation)
{
  switch (Orientation) {
    case 2: Bitmap.Flip(fdHorizontal); break;
    case 3: Bitmap.Rotate(180); break;
    case 4: Bitmap.Flip(fdVertical); break;
    case 5:  // transpose: a clockwise quarter turn, then a left-right mirror
      Bitmap.Rotate(-90);
      Bitmap.Flip(fdHorizontal);
      break;
    case 6: Bitmap.Rotate(-90); break;
    case 7:  // transverse: a counter-clockwise quarter turn, then a left-right mirror
      Bitmap.Rotate(90);
      Bitmap.Flip(fdHorizontal);
      break;
    case 8: Bitmap.Rotate(90); break;
    default: break;
  }
}

std::optional<std::size_t> FindXMPPayload(std::string_view Data)
{
  if (Data.size() < kMinimumSegment || Data.substr(0, kComparedLength) != kXMPNamespace.substr(0, kComparedLength))
    return std::nullopt;
  const std::size_t nul = Data.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  return nul + 1;
}

bool LoadXMPFromAPP1(std::string_view Data, std::string& XMP_Info)
{
  const auto start = FindXMPPayload(Data);
  if (!start) return false;
  XMP_Info.assign(Data.substr(*start));
  return true;
}

std::string BuildXMPAPP1(std::string_view XMP_Info)
{
  std::string block(kXMPNamespace);
  block += '\0';
  block += XMP_Info;
  return block;
}

}  // namespace imaging
