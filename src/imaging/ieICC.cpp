#include "imaging/ieICC.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Common/xResources.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

std::uint32_t BE32(std::span<const std::uint8_t> b, std::size_t at)
{
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The text from Start up to a NUL or End.
std::string TextUpTo(std::span<const std::uint8_t> Bytes, std::size_t Start, std::size_t End)
{
  std::string text;
  for (std::size_t i = Start; i < End && Bytes[i] != 0; ++i) text += static_cast<char>(Bytes[i]);
  return text;
}

constexpr std::uint32_t kTagCprt = 0x63707274, kTagDesc = 0x64657363;
constexpr std::uint32_t kMaxTags = 1000;
constexpr std::uint32_t kMaxTextTag = 1000;

cmsUInt32Number LcmsFormat(TIEColorSpace Space)
{
  switch (Space) {
    case iecmsRGB:
    case iecmsBGR:
    case iecmsRGB48:
    case iecmsRGB48_SE: return TYPE_RGB_16;
    case iecmsCMYK:
    case iecmsCMYK6: return TYPE_CMYK_16;
    case iecmsCIELab: return TYPE_Lab_16;
    case iecmsGray8: return TYPE_GRAY_16;
    case iecmsYCBCR: return TYPE_YCbCr_16;
  }
  return 0;
}

int ChannelsOf(TIEColorSpace Space)
{
  switch (Space) {
    case iecmsCMYK:
    case iecmsCMYK6: return 4;
    case iecmsGray8: return 1;
    default: return 3;
  }
}

// One input pixel widened to the library's 16-bit channels.
void Expand(TIEColorSpace Space, const std::uint8_t* p, std::uint16_t* out)
{
  const auto wide = [](int v) { return static_cast<std::uint16_t>(v * 257); };
  switch (Space) {
    case iecmsRGB:
    case iecmsYCBCR:
      for (int c = 0; c < 3; ++c) out[c] = wide(p[c]);
      break;
    case iecmsBGR:
      for (int c = 0; c < 3; ++c) out[c] = wide(p[2 - c]);
      break;
    case iecmsCMYK:
      for (int c = 0; c < 4; ++c) out[c] = wide(255 - p[c]);
      break;
    case iecmsCMYK6:
      for (int c = 0; c < 4; ++c) out[c] = wide(p[c]);
      break;
    case iecmsCIELab:
      out[0] = wide(p[0]);
      out[1] = wide(static_cast<std::int8_t>(p[1]) + 128);
      out[2] = wide(static_cast<std::int8_t>(p[2]) + 128);
      break;
    case iecmsGray8: out[0] = wide(p[0]); break;
    case iecmsRGB48:
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint16_t>(p[2 * c] | p[2 * c + 1] << 8);
      break;
    case iecmsRGB48_SE:
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint16_t>(p[2 * c] << 8 | p[2 * c + 1]);
      break;
  }
}

int BytesPerPixel(TIEColorSpace Space)
{
  switch (Space) {
    case iecmsCMYK: return 4;
    case iecmsCMYK6:
    case iecmsRGB48:
    case iecmsRGB48_SE: return 6;
    case iecmsGray8: return 1;
    default: return 3;
  }
}

}  // namespace

TICCHeaderFacts ParseICCHeader(std::span<const std::uint8_t> Bytes)
{
  TICCHeaderFacts facts;
  if (Bytes.size() <= 132) return facts;
  facts.InputColorSpace.assign(reinterpret_cast<const char*>(&Bytes[16]), 4);
  facts.OutputColorSpace.assign(reinterpret_cast<const char*>(&Bytes[20]), 4);
  const std::uint32_t count = BE32(Bytes, 128);
  if (count > kMaxTags) return facts;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 132 + std::size_t{i} * 12;
    if (entry + 12 > Bytes.size()) break;
    const std::uint32_t signature = BE32(Bytes, entry);
    const std::uint64_t offset = BE32(Bytes, entry + 4), size = BE32(Bytes, entry + 8);
    if (offset + size > Bytes.size()) break;
    const std::size_t end = static_cast<std::size_t>(offset + size);
    if (signature == kTagCprt && size < kMaxTextTag)
      facts.Copyright = TextUpTo(Bytes, static_cast<std::size_t>(offset) + 8, end);
    else if (signature == kTagDesc && size < kMaxTextTag)
      facts.Description = TextUpTo(Bytes, static_cast<std::size_t>(offset) + 12, end);
  }
  return facts;
}

TIEICC::TIEICC(bool) {}

TIEICC::~TIEICC() { Clear(); }

void TIEICC::ReleaseTransform()
{
  if (FTransform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform));
  FTransform = nullptr;
}

void TIEICC::Clear()
{
  ReleaseTransform();
  if (FProfile) cmsCloseProfile(static_cast<cmsHPROFILE>(FProfile));
  FProfile = nullptr;
  FRaw.clear();
  FFacts = {};
  FApplied = false;
}

void TIEICC::LoadFromBuffer(const void* Buffer, std::size_t BufferLen)
{
  Clear();
  const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
  FRaw.assign(bytes, bytes + BufferLen);
  if (FRaw.empty()) return;
  FProfile = cmsOpenProfileFromMem(FRaw.data(), static_cast<cmsUInt32Number>(FRaw.size()));
  if (FProfile) FFacts = ParseICCHeader(FRaw);
}

void TIEICC::Assign(const TIEICC& Source)
{
  if (&Source != this) LoadFromBuffer(Source.FRaw.data(), Source.FRaw.size());
}

void TIEICC::SaveToStream(qvx::TStream& Stream, bool StandardICC) const
{
  if (!StandardICC) {
    const auto n = static_cast<std::uint32_t>(FRaw.size());
    const std::uint8_t length[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                    static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    Stream.WriteBuffer(length, 4);
  }
  if (!FRaw.empty()) Stream.WriteBuffer(FRaw.data(), FRaw.size());
}

void TIEICC::LoadFromStream(qvx::TStream& Stream, bool StandardICC)
{
  const std::int64_t left = Stream.Size() - Stream.Position();
  std::uint64_t length = left > 0 ? static_cast<std::uint64_t>(left) : 0;
  if (!StandardICC) {
    std::uint8_t b[4];
    Stream.ReadBuffer(b, 4);
    const std::uint32_t stated = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
    // A stated length beyond the stream is cut to what the stream holds.
    length = std::min<std::uint64_t>(stated, length >= 4 ? length - 4 : 0);
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), bytes.size());
  LoadFromBuffer(bytes.data(), bytes.size());
}

void TIEICC::AssignBuiltIn(const char16_t* Name)
{
  EnsureImagingUnits();
  Clear();
  if (const auto bytes = qvx::FindResource(Name)) LoadFromBuffer(bytes->data(), bytes->size());
}

void TIEICC::Assign_sRGBProfile() { AssignBuiltIn(u"SRGBICC"); }
void TIEICC::Assign_AdobeRGB1998() { AssignBuiltIn(u"COMPATIBLEWITHADOBERGB1998ICC"); }
void TIEICC::Assign_CMYKProfile() { AssignBuiltIn(u"ISOCOATED_V2_300_BASICC"); }

void TIEICC::FreeTransform()
{
  ReleaseTransform();
  FApplied = true;
}

bool TIEICC::CheckTransform(TIEColorSpace InputFormat) const
{
  const std::string& space = FFacts.InputColorSpace;
  if (space.empty()) return true;
  switch (InputFormat) {
    case iecmsCMYK:
    case iecmsCMYK6: return space == "CMYK";
    case iecmsCIELab: return space == "Lab ";
    case iecmsGray8: return space == "GRAY";
    case iecmsYCBCR: return space == "YCbr";
    case iecmsRGB:
    case iecmsBGR:
    case iecmsRGB48:
    case iecmsRGB48_SE: return space == "RGB ";
  }
  return false;
}

bool TIEICC::InitTransform(TIEICC& Destination, TIEColorSpace InputFormat, TIEColorSpace OutputFormat, int Intent,
                           int Flags)
{
  if (FTransform && InputFormat == FInputFormat && OutputFormat == FOutputFormat && Intent == FIntent &&
      Flags == FFlags)
    return true;
  ReleaseTransform();
  if (!FProfile || !Destination.FProfile) return false;
  // Perceptual intent, the library's most precise tables; no one-pixel cache,
  // so that threads may share a transform.
  FTransform = cmsCreateTransform(static_cast<cmsHPROFILE>(FProfile), LcmsFormat(InputFormat),
                                  static_cast<cmsHPROFILE>(Destination.FProfile), LcmsFormat(OutputFormat),
                                  INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE);
  FInputFormat = InputFormat;
  FOutputFormat = OutputFormat;
  FIntent = Intent;
  FFlags = Flags;
  return FTransform != nullptr;
}

bool TIEICC::Transform(TIEICC& Destination, TIEColorSpace InputFormat, TIEColorSpace OutputFormat, int Intent,
                       int Flags, const void* InputBuffer, void* OutputBuffer, int ImageWidth)
{
  if (!InitTransform(Destination, InputFormat, OutputFormat, Intent, Flags)) return false;
  if (ImageWidth <= 0) return true;
  const auto width = static_cast<std::size_t>(ImageWidth);
  const int inChannels = ChannelsOf(InputFormat), outChannels = ChannelsOf(OutputFormat);
  std::vector<std::uint16_t> in(width * static_cast<std::size_t>(inChannels));
  std::vector<std::uint16_t> out(width * static_cast<std::size_t>(outChannels));
  const auto* src = static_cast<const std::uint8_t*>(InputBuffer);
  const int step = BytesPerPixel(InputFormat);
  for (std::size_t x = 0; x < width; ++x) Expand(InputFormat, src + x * static_cast<std::size_t>(step), &in[x * inChannels]);
  cmsDoTransform(static_cast<cmsHTRANSFORM>(FTransform), in.data(), out.data(), static_cast<cmsUInt32Number>(width));
  auto* dst = static_cast<std::uint8_t*>(OutputBuffer);
  if (OutputFormat == iecmsBGR) {
    for (std::size_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) dst[x * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(out[x * 3 + 2 - c] >> 8);
  } else if (OutputFormat == iecmsCMYK) {
    for (std::size_t i = 0; i < width * 4; ++i) dst[i] = static_cast<std::uint8_t>(255 - (out[i] >> 8));
  }
  return true;
}

}  // namespace imaging
