// The RTF reader's pictures (\pict) and objects (\object): their
// properties, their hexadecimal or binary data, and what a picture's end
// reports (a graphic, a horizontal rule or the invalid-picture image).
#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
#include "richtext/RVRTFKeywords.h"
#include "richtext/RVRTFReaderInternal.h"

namespace richtext {

using namespace rtfkw;
using namespace rtfreader;

namespace {

constexpr std::size_t kPictureBlock = 65536;
constexpr int kEMUPerPixel = 9525;  // at 96 pixels per inch

std::uint32_t LE32At(const std::string& Bytes, std::size_t At)
{
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && At + i < Bytes.size(); ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + i])) << (8 * i);
  return value;
}

// Where the pixels of a bitmap file begin, for a DIB given a 14-byte file
// header: after the information header, its colour masks and its palette
// (entries of three bytes after a core header, of four after later ones).
// Cut to the data, so a hostile palette count only makes the pixels short.
std::uint32_t DibPixelOffset(const std::string& File)
{
  constexpr std::uint32_t kFileHeader = 14, kCoreHeader = 12, kInfoHeader = 40, kBitFields = 3;
  const std::uint32_t headerSize = LE32At(File, kFileHeader);
  const bool core = headerSize == kCoreHeader;
  const std::uint32_t bitCount = LE32At(File, kFileHeader + (core ? 10 : 14)) & 0xFFFF;
  std::uint64_t colors = core ? 0 : LE32At(File, kFileHeader + 32);
  if (colors == 0 && bitCount <= 8) colors = std::uint64_t{1} << bitCount;
  std::uint64_t offset = std::uint64_t{kFileHeader} + headerSize + colors * (core ? 3 : 4);
  if (headerSize == kInfoHeader && LE32At(File, kFileHeader + 16) == kBitFields) offset += 12;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, File.size()));
}

}  // namespace

void TRVRTFPicture::SetProperty(std::string_view Name, const String& Value)
{
  if (Name == "wzDescription") {
    FAlt = Value;
    return;
  }
  int v = 0;
  if (!ShapeNumber(qvx::StringToUtf8(Value), v)) return;
  if (Name == "dxWrapDistLeft") FMarginLeftEMU = v;
  else if (Name == "dyWrapDistTop") FMarginTopEMU = v;
  else if (Name == "dxWrapDistRight") FMarginRightEMU = v;
  else if (Name == "dyWrapDistBottom") FMarginBottomEMU = v;
  else if (Name == "posh") FAlign = v == 1 || v == 4 ? rtf_pa_Left : v == 3 || v == 5 ? rtf_pa_Right : rtf_pa_Inline;
  else if (Name == "fHorizRule") FHorizRule = v != 0;
  else if (Name == "fNoshadeHR") FHorizRuleFlat = v != 0;
  else if (Name == "fillColor") FHorizRuleColor = static_cast<TColor>(v & 0xFFFFFF);
}

TRVRTFErrorCode TRVRTFReader::PicturePropertyDestination(int Target)
{
  TRVRTFReaderState& st = FRTFState;
  if (st.rds == rdsPicProp && Target == dSp) {
    // the property's name and value follow
  } else if (st.rds == rdsPicProp && (Target == dSn || Target == dSv)) {
    st.rds = Target == dSn ? rdsPicPropName : rdsPicPropValue;
    FTmpString.clear();
    (Target == dSn ? FPicPropName : FPicPropValue).clear();
  } else {
    st.rds = rdsSkip;  // pictures and groups inside properties
  }
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::ReadPictureHex(unsigned char First)
{
  std::string block;
  bool high = true, any = false;
  unsigned char value = 0;
  unsigned char c = First;
  bool have = true;
  for (;;) {
    if (!have) break;
    if (c == ' ' || c == '\r' || c == '\n') {
      // spaces and line ends inside a run
    } else if (IsHexDigit(c)) {
      any = true;
      if (high) {
        value = static_cast<unsigned char>(qvx::HexDigitValue(c) << 4);
      } else {
        block += static_cast<char>(value | qvx::HexDigitValue(c));
        if (block.size() == kPictureBlock) {
          FPicture->FData += block;
          block.clear();
        }
      }
      high = !high;
    } else {
      UngetChar();
      break;
    }
    if (IsEndOfStream()) return rtf_ec_OK;  // the read ends as an unmatched brace
    have = GetChar(c);
  }
  FPicture->FData += block;
  return any ? rtf_ec_OK : rtf_ec_InvalidPicture;
}

// An object's data: bytes after \bin, else pairs of hexadecimal digits.
TRVRTFErrorCode TRVRTFReader::ReadObjectData(unsigned char b, bool Binary)
{
  if (!FObject) return rtf_ec_OK;
  if (Binary) {
    FObject->FData += static_cast<char>(b);
    return rtf_ec_OK;
  }
  if (!IsHexDigit(b)) return rtf_ec_InvalidPicture;
  if (PicHexStrt) {
    FObject->FData += static_cast<char>(PicHexVal * 16 + qvx::HexDigitValue(b));
    PicHexStrt = false;
  } else {
    PicHexVal = static_cast<unsigned char>(qvx::HexDigitValue(b));
    PicHexStrt = true;
  }
  return rtf_ec_OK;
}
std::unique_ptr<TRVGraphic> TRVRTFReader::LoadPictureGraphic()
{
  TRVRTFPicture& p = *FPicture;
  std::unique_ptr<TRVGraphic> g;
  switch (p.FType) {
    case rtf_pict_WMF:
      // Kept as the metafile bytes; its size comes from the picture's own fields.
      if (p.FPicW > 0 && p.FPicH > 0) {
        const double unit = p.FMetafileMapMode == 1 ? PixelsPerInch : 2540.0;
        p.SuggestedWidthTw = static_cast<int>(std::lround(p.FPicW / unit * 1440));
        p.SuggestedHeightTw = static_cast<int>(std::lround(p.FPicH / unit * 1440));
        g = std::make_unique<TRVGraphic>();
        g->Type = rvgtMetafile;
        g->Bytes = p.FData;
        g->Width = static_cast<int>(std::lround(p.SuggestedWidthTw / 15.0));
        g->Height = static_cast<int>(std::lround(p.SuggestedHeightTw / 15.0));
        // A metafile that only wraps a bitmap is replaced by that bitmap.
        if (ExtractMetafileBitmaps)
          if (auto bitmap = ExtractBitmapFromMetafile(p.FData)) g = std::move(bitmap);
      }
      break;
    case rtf_pict_DIB:
      if (p.FData.size() > 14) {
        std::string& d = p.FData;
        const auto size = static_cast<std::uint32_t>(d.size());
        d[0] = 'B';
        d[1] = 'M';
        for (int i = 0; i < 4; ++i) d[2 + i] = static_cast<char>(size >> (8 * i));
        std::fill(d.begin() + 6, d.begin() + 10, '\0');
        const std::uint32_t pixels = DibPixelOffset(d);
        for (int i = 0; i < 4; ++i) d[10 + i] = static_cast<char>(pixels >> (8 * i));
        g = LoadGraphicFromData(d);
        if (g && g->Type != rvgtBitmap) g.reset();
      }
      break;
    case rtf_pict_MacPict: g = PictAsSvg(p.FData, p.FPicW, p.FPicH); break;
    case rtf_pict_DDB:
      g = DeviceBitmapOf(p.FData, p.FPicW, p.FPicH, p.FWBMBitsPixel, p.FWBMPlanes, p.FWBMWidthBytes);
      break;
    case rtf_pict_EMF:
    case rtf_pict_PNG:
    case rtf_pict_JPEG: {
      g = LoadGraphicFromData(p.FData);
      const TRVGraphicType want = p.FType == rtf_pict_PNG ? rvgtPNG : p.FType == rtf_pict_JPEG ? rvgtJPEG : rvgtMetafile;
      if (g && g->Type != want) g.reset();
      break;
    }
    default: break;
  }
  if (p.FPicWGoalTw != 0 && p.FPicHGoalTw != 0) {
    p.SuggestedWidthTw = p.FPicWGoalTw;
    p.SuggestedHeightTw = p.FPicHGoalTw;
  }
  return g;
}

TRVRTFErrorCode TRVRTFReader::InsertPicture(std::unique_ptr<TRVGraphic> Graphic)
{
  bool inserted = false;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (FPicture && FPicture->FHorizRule && OnNewHorizontalLine) {
    // Word's horizontal rule: a line as high as the picture, in its fill.
    const TRVRTFPicture& p = *FPicture;
    const std::int64_t heightTw = std::int64_t{p.FPicHGoalTw} * p.FPicScaleY / 100;
    const int widthEMU = heightTw > 0 ? ClampedEMU(heightTw) : kEMUPerPixel;
    FRTFState.FParaProps.Finalize();
    SyncTableNesting(true);
    ec = Guarded([&] { OnNewHorizontalLine(p.FHorizRuleColor, !p.FHorizRuleFlat, widthEMU); });
    if (p.FShpPict) ShpPictInserted = true;
    Position = rtf_ts_NewPara;
    return ec;
  }
  if (OnNewPicture) {
    FRTFState.FParaProps.Finalize();
    SyncTableNesting(true);
    ec = Guarded([&] { OnNewPicture(FPicture.get(), std::move(Graphic), Position, String(), inserted); });
    if (FPicture && FPicture->FShpPict) ShpPictInserted = inserted;
    if (inserted) Position = rtf_ts_ContinuePara;
  }
  if (ec == rtf_ec_OK && !inserted && OnNewPicture && FInvalidFieldPicture) {
    FRTFState.FParaProps.Finalize();
    bool took = false;
    OnNewPicture(nullptr, std::move(FInvalidFieldPicture), Position, String(), took);
    Position = rtf_ts_ContinuePara;
  }
  return ec;
}

TRVRTFErrorCode TRVRTFReader::PictureEnd()
{
  SyncTableNesting(false);
  if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (!FFieldPictureIncluded) {
    if (!FPicture) {
      if (OnNewPicture) return rtf_ec_InvalidPicture;
      return rtf_ec_OK;
    }
    std::unique_ptr<TRVGraphic> graphic;
    if (FPicture->FType != rtf_pict_PmMetafile) {
      graphic = LoadPictureGraphic();
      // An unreadable shape picture is left to the builder, which drops it
      // for the plain picture written beside it.
      if (!graphic && !FPicture->FShpPict) {
        Warn("A picture that could not be read was replaced by the invalid-picture image");
        graphic = CreateInvalidPicture();
      }
    }
    ec = InsertPicture(std::move(graphic));
  }
  FPicture.reset();
  FInvalidFieldPicture.reset();
  AfterTableRow = false;
  return ec;
}

TRVRTFErrorCode TRVRTFReader::ObjectEnd()
{
  SyncTableNesting(false);
  if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (OnNewObject && FObject) {
    FRTFState.FParaProps.Finalize();
    ec = Guarded([&] { OnNewObject(*FObject, Position, ObjectInserted); });
    Position = rtf_ts_ContinuePara;
  }
  AfterTableRow = false;
  return ec;
}
void TRVRTFReader::ApplyPictureProp(int Prop, int Value)
{
  if (FRTFState.rds == rdsObject) {
    if (!FObject) return;
    if (Prop == pObjType) FObject->FType = static_cast<TRVRTFObjectType>(Value);
    if (Prop == pObjW) FObject->FWidthTw = Value;
    if (Prop == pObjH) FObject->FHeightTw = Value;
    return;
  }
  if (!FPicture) return;
  TRVRTFPicture& p = *FPicture;
  switch (Prop) {
    case pPicW: p.FPicW = Value; break;
    case pPicH: p.FPicH = Value; break;
    case pPicWGoal: p.FPicWGoalTw = Value; break;
    case pPicHGoal: p.FPicHGoalTw = Value; break;
    case pPicScaleX: p.FPicScaleX = Value; break;
    case pPicScaleY: p.FPicScaleY = Value; break;
    case pWbmBitsPixel: p.FWBMBitsPixel = Value; break;
    case pWbmPlanes: p.FWBMPlanes = Value; break;
    case pWbmWidthBytes: p.FWBMWidthBytes = Value; break;
    case pPicBmp: p.FMetafileWithBitmap = Value != 0; break;
    case pWMetafile:
      p.FType = rtf_pict_WMF;
      p.FMetafileMapMode = Value >= 2 && Value <= 8 ? Value : 1;
      break;
    case pPicType:
      p.FType = static_cast<TRVRTFPictureType>(Value);
      // room for the bitmap file header written when the picture ends
      if (p.FType == rtf_pict_DIB && p.FData.size() < 14) p.FData.resize(14, '\0');
      break;
    default: break;
  }
}

}  // namespace richtext
