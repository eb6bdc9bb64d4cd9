/*
 * Decodes a PDF image stream, applies its colour space and masks, and encodes it for the page as
 * JPEG or PNG. Prepare drives the work: Decode fills FBitmap through the codec the last filter
 * names, ApplyMask and the stencil colour add alpha, and the encoded result lands in FData, after
 * which the bitmap is dropped. DecodeSamples sets FRawSamples aside for ApplyColorKey. WriteImage
 * only adds the element that shows the picture, at an address its caller supplies. TPDFImageCache
 * keeps images by stream or, for inline ones, by key.
 */
#include "import/pdf/htPDFImage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Common/xWorkBudget.h"
#include "html/base/htNumUtils.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/canvas/htImageHeader.h"
#include "imaging/ieLimits.h"
#include "import/pdf/htPDFCCITT.h"
#include "import/pdf/htPDFJBIG2.h"
#include "import/pdf/htPDFOutput.h"
#include "import/pdf/htPDFState.h"

namespace html {

namespace {

// PDF's own component depths; others leave the image undecoded.
bool KnownDepth(int Bits) { return Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8 || Bits == 16; }

int ClampedInt(std::int64_t Value) { return static_cast<int>(std::clamp<std::int64_t>(Value, -2147483647, 2147483647)); }

String Decimals(double Value) { return FloatToStrDecimals(Value, 2); }

bool IsGeneralFilter(StringView Name)
{
  for (StringView part : {StringView(u"FlateDecode"), StringView(u"LZWDecode"), StringView(u"ASCII85Decode"),
                          StringView(u"ASCIIHexDecode"), StringView(u"RunLengthDecode")})
    if (Name.find(part) != StringView::npos) return true;
  // No filter means the samples lie in the stream as they are. The short names must match whole,
  // since two letters could turn up inside another name.
  return Name.empty() || Name == u"Fl" || Name == u"LZW" || Name == u"A85" || Name == u"AHx" || Name == u"RL";
}

// Sample i (0-based) of a packed row of Bits-wide samples, most significant first.
std::uint32_t SampleAt(const std::uint8_t* Row, std::size_t Index, int Bits)
{
  if (Bits == 8) return Row[Index];
  if (Bits == 16) return static_cast<std::uint32_t>(Row[2 * Index]) << 8 | Row[2 * Index + 1];
  // Widths of 1, 2 and 4 divide 8, so a sample lies within one byte. Sample 5 at 2 bits starts at
  // bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
  const std::size_t bit = Index * static_cast<std::size_t>(Bits);
  return static_cast<std::uint32_t>(Row[bit >> 3] >> (8 - Bits - (bit & 7))) & ((1u << Bits) - 1);
}

// Missing rows are padded, but a picture needing over a thousand times the
// bytes there are is no truncated picture: it would only make buffers grow
// from a few bytes of file.
bool PlausibleSize(std::uint64_t Need, std::size_t Have)
{
  return Need <= 4 * imaging::kMaxDecodePixels && Need <= Have * std::uint64_t{1024} + 65536;
}

}  // namespace

// Reads the dictionary only; no samples are decoded yet. The stream must have a dictionary and
// must outlive the image, which keeps a reference to it.
TPDFImage::TPDFImage(TPDFStreamObject& Stream, TPDFDictionary* Resources)
    : FStream(Stream), FResources(Resources), FDict(*Stream.Dictionary)
{
  Width = ClampedInt(FDict.IntOf(u"Width", 0));
  Height = ClampedInt(FDict.IntOf(u"Height", 0));
  ImageMask = FDict.BoolOf(u"ImageMask", false);
  BitsPerComponent = ImageMask ? 1 : ClampedInt(FDict.IntOf(u"BitsPerComponent", 8));
  TPDFObject* parms = FDict.ValueOf(u"DecodeParms");
  if (auto* array = dynamic_cast<TPDFArray*>(parms)) {
    parms = nullptr;
    for (int i = 0; i < array->Count() && !parms; ++i)
      if (dynamic_cast<TPDFDictionary*>(array->Item(i))) parms = array->Item(i);
  }
  FDecodeParms = dynamic_cast<TPDFDictionary*>(parms);
  if (TPDFObject* filter = FDict.ValueOf(u"Filter")) {
    // The last filter is the picture's own codec: an array of ASCII85Decode and DCTDecode makes
    // this a JPEG.
    if (auto* array = dynamic_cast<TPDFArray*>(filter))
      filter = array->Count() > 0 ? array->Item(array->Count() - 1) : nullptr;
    if (filter) FilterName = filter->GetText();
  }
  if (TPDFObject* space = FDict.ValueOf(u"ColorSpace")) {
    if (auto* name = dynamic_cast<TPDFNameObject*>(space); name && FResources)
      if (TPDFDictionary* spaces = FResources->DictOf(u"ColorSpace"))
        if (TPDFObject* named = spaces->ValueOf(name->Text)) space = named;
    FColorSpace = CreatePDFColorSpace(space, skDeviceRGB);
  } else {
    // Without a ColorSpace the depth decides: 1 or 4 bits and stencils count as grey, the rest as
    // RGB. TakeJPXSamples may replace this choice.
    FColorSpace = CreatePDFColorSpace(nullptr, BitsPerComponent == 1 || BitsPerComponent == 4 || ImageMask ? skDeviceGray : skDeviceRGB);
  }
  Colors = FColorSpace->InComponentCount();
}

bool TPDFImage::HasMask() const { return FDict.HasKey(u"Mask") || FDict.HasKey(u"SMask"); }

// Fills FBitmap and reports success, which is also kept in FDecoded for ApplyMask. Width, Height,
// BitsPerComponent and the colour space may change to what the data says. A filter that no branch
// knows leaves the picture undecoded.
bool TPDFImage::Decode()
{
  FDecoded = false;
  // The picture guard by the bytes the file holds, before any of them is
  // inflated: a few hundred bytes claiming 8000 x 8000 pixels cost nothing.
  const std::int64_t stored = FDict.IntOf(u"Length", -1);
  if (stored >= 0 && Width > 0 && Height > 0 &&
      !imaging::FitsDataLimit(static_cast<std::uint64_t>(Width), static_cast<std::uint64_t>(Height),
                              static_cast<std::uint64_t>(stored)))
    return false;
  const std::shared_ptr<IHtImageConverter> service = THtDocumentConverter::ImageConverter();
  if (FilterName.find(u"DCTDecode") != String::npos) {
    Source = TPDFImageSource::JPEG;
    const RawByteString& jpeg = FStream.GetDecodedBytes();
    const TBytes bytes(jpeg.begin(), jpeg.end());
    const std::optional<TJpegFrame> frame = ReadJpegFrame(bytes);
    // The frame header's own size is tested before DecodeJPEG runs, so the order of these
    // conditions matters. A component count of 0 counts as 1 and cannot make the need vanish.
    FDecoded = service && frame &&
               PlausibleSize(static_cast<std::uint64_t>(frame->Width) * static_cast<std::uint64_t>(frame->Height) *
                                 static_cast<std::uint64_t>(std::max(frame->Components, 1)),
                             bytes.size()) &&
               service->DecodeJPEG(bytes, FBitmap);
  } else if (FilterName.find(u"JPXDecode") != String::npos) {
    Source = TPDFImageSource::JPEG2000;
    const RawByteString& jpx = FStream.GetDecodedBytes();
    TBytes samples(jpx.begin(), jpx.end());
    FDecoded = service && service->DecodeJPEG2000(samples) && TakeJPXSamples(samples);
  } else if (FilterName.find(u"CCITTFaxDecode") != String::npos || FilterName.find(u"CCF") != String::npos) {
    Source = TPDFImageSource::CCITT;
    try {
      const TPDFCCITTFaxDecoder decoder(FDecodeParms);
      // A copy, since the decoder turns the data into rows in place; the size check below still
      // wants the length of the encoded bytes.
      RawByteString rows = FStream.GetDecodedBytes();
      decoder.Decode(rows);
      // The fax's own width lays out the rows; rows it did not reach are white.
      if (decoder.Columns == Width || Width <= 0) Width = decoder.Columns;
      // Each row fills whole bytes: 1728 columns take 216, so 21600 bytes give a height of 100.
      if (Height <= 0) Height = static_cast<int>(rows.size() / ((static_cast<std::size_t>(decoder.Columns) + 7) / 8));
      // The limit is tested before the resize, which would otherwise allocate whatever size the
      // dictionary claims. The resize also cuts off surplus rows.
      if (imaging::FitsDataLimit(static_cast<std::uint64_t>(Width), static_cast<std::uint64_t>(Height),
                                 FStream.GetDecodedBytes().size()))
        rows.resize((static_cast<std::size_t>(Width) + 7) / 8 * static_cast<std::size_t>(Height), '\xFF');
      BitsPerComponent = 1;
      FDecoded = DecodeSamples(rows);
    } catch (const qvx::Exception&) {
      FDecoded = false;
    }
  } else if (FilterName.find(u"JBIG2Decode") != String::npos) {
    Source = TPDFImageSource::JBIG2;
    try {
      RawByteString globals;
      if (FDecodeParms)
        if (auto* stream = dynamic_cast<TPDFStreamObject*>(FDecodeParms->ValueOf(u"JBIG2Globals")); stream && stream != &FStream)
          globals = stream->GetDecodedBytes();
      int width = 0, height = 0;
      const RawByteString rows = TJBIG2Image::Decode(FStream.GetDecodedBytes(), &globals, width, height);
      Width = width;
      Height = height;
      BitsPerComponent = 1;
      FDecoded = Colors == 1 && DecodeSamples(rows);
    } catch (const qvx::Exception&) {
      // "Invalid JBIG2 image": the picture stays empty and the page goes on.
      FDecoded = false;
    }
  } else if (IsGeneralFilter(FilterName)) {
    FDecoded = DecodeSamples(FStream.GetDecodedBytes());
  }
  if (FDecoded) ApplyDecodeAndColors();
  return FDecoded;
}

// The JPEG 2000 decoder gives 8-bit components at the picture's size: their
// count is the sample bytes over Width x Height. Without a ColorSpace entry
// the picture's own components choose the device space; with one, the counts
// must agree.
bool TPDFImage::TakeJPXSamples(const TBytes& Samples)
{
  const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(Width, 0)) * static_cast<std::uint64_t>(std::max(Height, 0));
  // For 100 x 50 pixels, 15000 bytes give 3 components, while 15001 bytes give no whole number and
  // are refused.
  if (pixels == 0 || Samples.empty() || Samples.size() % pixels != 0) return false;
  const auto components = static_cast<int>(std::min<std::uint64_t>(Samples.size() / pixels, 64));
  if (!FDict.HasKey(u"ColorSpace")) {
    if (components != 1 && components != 3 && components != 4) return false;
    FColorSpace = CreatePDFColorSpace(nullptr, components == 1 ? skDeviceGray : components == 3 ? skDeviceRGB : skDeviceCMYK);
    Colors = components;
  }
  if (components != Colors) return false;
  BitsPerComponent = 8;
  return DecodeSamples(RawByteString(Samples.begin(), Samples.end()));
}

// Samples into the bitmap: 16-bit components keep their high byte, several
// components below 8 bits (and one-component grey of 2 or 4 bits) are
// scaled to 8 bits; one-bit and palette samples keep their values.
bool TPDFImage::DecodeSamples(const RawByteString& Samples)
{
  if (!KnownDepth(BitsPerComponent) || Colors < 1 ||
      !imaging::AdmitPicture(static_cast<std::uint64_t>(Width), static_cast<std::uint64_t>(Height), Samples.size(), 32))
    return false;
  const auto width = static_cast<std::size_t>(Width);
  const auto height = static_cast<std::size_t>(Height);
  const auto colors = static_cast<std::size_t>(Colors);
  const std::size_t rowBytes = (width * colors * static_cast<std::size_t>(BitsPerComponent) + 7) / 8;
  const std::uint64_t need = static_cast<std::uint64_t>(rowBytes) * height;
  if (!PlausibleSize(need, Samples.size())) return false;
  RawByteString packed = Samples;
  // Short data is filled up with zeros and surplus data cut off, so the reads below stay inside
  // the buffer.
  packed.resize(need, '\0');
  const bool indexed = dynamic_cast<TPDFIndexedColorSpace*>(FColorSpace.get()) != nullptr;
  // Palette indexes must not be scaled: index 3 of a 2-bit picture would become 255 and name
  // another entry.
  const bool keepBits = BitsPerComponent == 8 || (colors == 1 && (BitsPerComponent == 1 || indexed));
  const auto* rows = reinterpret_cast<const std::uint8_t*>(packed.data());
  // A colour key on one component names samples as stored. A grey 4-bit 5 becomes 85 in the
  // bitmap, yet the key still says 5, so the samples are saved before scaling.
  if (colors == 1 && FDict.ArrayOf(u"Mask")) {
    FRawSamples.resize(width * height);
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) FRawSamples[y * width + x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(SampleAt(rows + y * rowBytes, x, BitsPerComponent), 255));
  }
  if (keepBits) {
    FBitmap.SetData(TBytes(packed.begin(), packed.end()), Width, Height, BitsPerComponent * Colors);
    return true;
  }
  const std::uint32_t top = (1u << BitsPerComponent) - 1;
  TBytes wide(width * colors * height);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows + y * rowBytes;
    std::uint8_t* out = wide.data() + y * width * colors;
    for (std::size_t i = 0; i < width * colors; ++i) {
      const std::uint32_t v = SampleAt(row, i, BitsPerComponent);
      // Adding top / 2 rounds to the nearest value: 2-bit samples 0 to 3 become 0, 85, 170 and
      // 255.
      out[i] = static_cast<std::uint8_t>(BitsPerComponent == 16 ? v >> 8 : indexed ? v : (v * 255 + top / 2) / top);
    }
  }
  FBitmap.SetData(std::move(wide), Width, Height, 8 * Colors);
  return true;
}

void TPDFImage::ApplyDecodeAndColors()
{
  // Only the direction of the first pair counts: 1 0 inverts the samples, 0 1 does not. This has
  // to happen before the colour space turns samples into colours.
  if (Source != TPDFImageSource::JBIG2)
    if (TPDFArray* decode = FDict.ArrayOf(u"Decode"); decode && decode->Count() >= 2 && FBitmap.PixelBits() <= 8)
      if (decode->Item(0) && decode->Item(1) && decode->Item(0)->GetNumber() > decode->Item(1)->GetNumber())
        FBitmap.InvertComponents();
  const TPDFColorSpace& space = *FColorSpace;
  const int bits = FBitmap.PixelBits();
  if (space.IsIdentity()) {
    if (Colors == 3 && Source != TPDFImageSource::JPEG) FBitmap.BGRtoRGB();
    return;
  }
  // The image service gives colour JPEGs as red, green and blue already (CMYK
  // ones inverted by their Adobe marker and converted): only grey samples
  // still need this space.
  if (Source == TPDFImageSource::JPEG && bits > 8) return;
  if (Colors == 1 || Colors == 3 || Colors == 4) {
    if (Colors == 4 && bits == 32 && dynamic_cast<const TPDFDeviceCMYKColorSpace*>(&space))
      FBitmap.CMYKtoRGBA();
    else
      FBitmap.Convertto32(&space);
    return;
  }
  // Two components, or more than four: each pixel's first four through the space.
  THtBitmapData converted(Width, Height, 32);
  // DecodeSamples has made multi-component samples whole bytes, so this is the number of bytes per
  // pixel. Component 0 lands in the lowest byte: 0x10 and 0x20 pack to 0x2010.
  const int step = bits / 8;
  for (int y = 0; y < Height; ++y) {
    const std::uint8_t* row = FBitmap.GetScanLine(y);
    for (int x = 0; x < Width; ++x) {
      std::uint32_t packed = 0;
      for (int c = 0; c < std::min(step, 4); ++c) packed |= static_cast<std::uint32_t>(row[x * step + c]) << (8 * c);
      converted.SetPixel(x, y, space.ConvertColor(packed));
    }
  }
  FBitmap = std::move(converted);
}

// Runs after Decode. True tells Prepare to treat the bitmap as masked, which rules out JPEG.
bool TPDFImage::ApplyMask()
{
  if (!FDecoded) return false;
  TPDFObject* mask = FDict.ValueOf(u"Mask");
  bool soft = false;
  if (!mask) {
    mask = FDict.ValueOf(u"SMask");
    soft = true;
  }
  if (auto* key = dynamic_cast<TPDFArray*>(mask)) {
    ApplyColorKey(*key);
    return true;
  }
  // A picture naming itself as its mask is passed over. The dictionary is tested because the
  // TPDFImage constructor dereferences it.
  if (auto* stream = dynamic_cast<TPDFStreamObject*>(mask); stream && stream->Dictionary && stream != &FStream)
    return ApplyMaskImage(*stream, soft);
  return false;
}

void TPDFImage::ApplyColorKey(TPDFArray& Key)
{
  auto value = [&Key](int i) {
    const double v = Key.Item(i) ? std::nearbyint(Key.Item(i)->GetNumber()) : 0;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  };
  if (Key.Count() == 2 && !FRawSamples.empty()) {
    // One component: the range applies to the samples themselves.
    THtBitmapData alpha(Width, Height, 8);
    for (int y = 0; y < Height; ++y) {
      std::uint8_t* row = alpha.GetScanLine(y);
      for (int x = 0; x < Width; ++x) {
        const std::uint8_t sample = FRawSamples[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)];
        // Inside the range, both ends included, the mask value is 0: with a key of 5 5 only
        // samples of 5 are masked out.
        row[x] = sample >= value(0) && sample <= value(1) ? 0 : 255;
      }
    }
    FBitmap.ApplyMask(alpha);
  } else if (Key.Count() >= 6) {
    FBitmap.ApplyColorRangeMask(value(0), value(1), value(2), value(3), value(4), value(5));
  }
  FRawSamples = {};
}

bool TPDFImage::ApplyMaskImage(TPDFStreamObject& MaskStream, bool Soft)
{
  // The mask is decoded as a picture of its own, but ApplyMask is not called on it, so masks
  // cannot chain.
  TPDFImage mask(MaskStream, FResources);
  if (!mask.Decode() || mask.FBitmap.Data().empty()) return false;
  THtBitmapData& bits = mask.FBitmap;
  if (Soft && mask.BitsPerComponent == 1 && bits.PixelBits() <= 8) {
    TPDFArray* decode = MaskStream.Dictionary->ArrayOf(u"Decode");
    const bool inverted = decode && decode->Count() >= 2 && decode->Item(0) && decode->Item(1) &&
                          decode->Item(1)->GetNumber() < decode->Item(0)->GetNumber();
    if (!inverted) bits.InvertComponents();
  }
  // A picture narrower than its mask is enlarged to the mask's width in proportion: 100 x 50 under
  // a mask 400 wide becomes 400 x 200. If that size is refused, the picture keeps its own.
  if (FBitmap.Width() < bits.Width() && FBitmap.Width() > 0) {
    const double height = std::nearbyint(static_cast<double>(FBitmap.Height()) * bits.Width() / FBitmap.Width());
    if (imaging::AdmitPicture(static_cast<std::uint64_t>(bits.Width()), static_cast<std::uint64_t>(height),
                              MaskStream.GetDecodedBytes().size(), 32))
      FBitmap.Resize(bits.Width(), static_cast<int>(height));
  }
  FBitmap.ApplyMask(bits);
  // Has to follow ApplyMask, which puts in the alpha that Unmultiply divides by.
  if (Soft)
    if (TPDFArray* matte = MaskStream.Dictionary->ArrayOf(u"Matte")) Unmultiply(*matte);
  return true;
}

// A soft mask with Matte says the colours were blended with the matte colour
// by their alpha (c' = m + a (c - m)): the colour is taken back out, here on
// the converted red, green and blue.
void TPDFImage::Unmultiply(TPDFArray& Matte)
{
  std::vector<double> levels;
  for (int i = 0; i < Matte.Count() && i < 4; ++i) levels.push_back(Matte.Item(i) ? Matte.Item(i)->GetNumber() : 0);
  // Matte is given in the picture's colour space, so it has to be converted before it can be
  // compared with the pixels.
  const std::optional<std::uint32_t> matte = FColorSpace->ColorFromArray(levels, 0);
  if (!matte || FBitmap.PixelBits() != 32) return;
  for (int y = 0; y < FBitmap.Height(); ++y)
    for (int x = 0; x < FBitmap.Width(); ++x) {
      const std::uint32_t pixel = FBitmap.GetPixel(x, y);
      const std::uint32_t alpha = pixel >> 24;
      // Alpha 0 has no colour to recover and would divide by zero; at 255 none of the matte is
      // mixed in.
      if (alpha == 0 || alpha == 255) continue;
      std::uint32_t out = pixel & 0xFF000000u;
      for (int shift : {0, 8, 16}) {
        // Matte 255, alpha 51 and a channel of 204 give 255 + (204 - 255) * 5 = 0. The clamp
        // catches results that rounded input has pushed out of range.
        const double m = static_cast<double>(*matte >> shift & 0xFF), c = static_cast<double>(pixel >> shift & 0xFF);
        out |= static_cast<std::uint32_t>(std::clamp(std::nearbyint(m + (c - m) * 255.0 / alpha), 0.0, 255.0)) << shift;
      }
      FBitmap.SetPixel(x, y, out);
    }
}

void TPDFImage::Prepare(std::uint32_t Color)
{
  if (FPrepared) return;
  // Set before the work starts, so a picture that failed is not tried again, and a later call
  // changes nothing, whatever its Color.
  FPrepared = true;
  FData.clear();
  const std::shared_ptr<IHtImageConverter> service = THtDocumentConverter::ImageConverter();
  try {
    // A plain JPEG goes out byte for byte, without decoding or a second loss. Four components, a
    // colour space to convert or a mask need the long way.
    if (FilterName == u"DCTDecode" && Colors <= 3 && FColorSpace->IsIdentity() && !HasMask()) {
      const RawByteString& jpeg = FStream.GetDecodedBytes();
      FData.assign(jpeg.begin(), jpeg.end());
      return;
    }
    if (!Decode()) return;
    bool masked = ApplyMask();
    if (FBitmap.IsClear) {
      FBitmap = THtBitmapData();
      return;
    }
    if (ImageMask) {
      FBitmap.ApplyColorMask(Color);
      masked = true;
    }
    // JPEG only for pictures that were JPEG or JPEG 2000 already: it would
    // blur lossless samples (text, line art) and give a palette colours it
    // does not have. Masked pictures keep their alpha, one-bit ones their
    // edges, in PNG (and PNG where JPEG has no form for the depth).
    if (service) {
      const bool lossy = Source == TPDFImageSource::JPEG || Source == TPDFImageSource::JPEG2000;
      const bool indexed = dynamic_cast<const TPDFIndexedColorSpace*>(FColorSpace.get()) != nullptr;
      const bool png = !lossy || indexed || masked || FBitmap.PixelBits() < 8;
      // When EncodeJPEG fails, PNG is the second try, and the clear drops whatever the first one
      // left behind.
      if (png || !service->EncodeJPEG(FBitmap, FData)) {
        FData.clear();
        if (!service->EncodePNG(FBitmap, FData)) FData.clear();
      }
    }
  } catch (const qvx::EWorkBudgetExceeded&) {
    // Budget and cancel errors are passed on to the caller instead of counting as one bad picture.
    FBitmap = THtBitmapData();
    throw;
  } catch (const qvx::EWorkCancelled&) {
    FBitmap = THtBitmapData();
    throw;
  } catch (const qvx::Exception&) {
    FData.clear();
  }
  FBitmap = THtBitmapData();
}

void TPDFImage::WriteImage(TPDFOutput& Output, const TPDFState& State, bool InPattern, StringView Address) const
{
  // PDF puts a picture's lower edge at y = 0 of the unit square, SVG its upper one. The flip turns
  // y into 1 - y, or into -y within a pattern.
  THtMatrixData flip;
  flip.Init(1, 0, 0, -1, 0, InPattern ? 0 : 1);
  THtMatrixData matrix = State.CTM;
  matrix.Multiply(flip);
  matrix.UpdateFlags();
  const TRectF box = matrix.TransformRect(TRectF{0, 0, 1, 1});
  const bool upright = matrix.Flags == mfIdentity || matrix.Flags == mfTranslation || matrix.Flags == mfScale;
  String element;
  // Without rotation or skew the transformed unit square is the picture's box, so position and
  // size are enough. Other cases hand over the whole matrix.
  if (upright) {
    element = u"<image x=\"" + Decimals(box.Left) + u"\" y=\"" + Decimals(box.Top) + u"\" style=\"width:" +
              Decimals(box.Right - box.Left) + u"px;height:" + Decimals(std::fabs(box.Bottom - box.Top)) + u"px";
    if (State.FillAlpha != 1) element += u";opacity:" + Decimals(State.FillAlpha);
    element += u"\"";
  } else {
    element = u"<image preserveAspectRatio=\"none\" transform=\"" + matrix.AsString(false) + u"\"";
    if (State.FillAlpha != 1) element += u" style=\"opacity:" + Decimals(State.FillAlpha) + u"\"";
  }
  // Address goes in as it stands, so it must already be fit for an attribute value.
  element += u" xlink:href=\"" + String(Address) + u"\"";
  // A rectangular clip holding the whole picture changes nothing: left pending.
  const bool clipHolds = Output.PendingClipIsRect && !matrix.HasRotation() &&
                         Output.PendingClipBounds.Left <= box.Left + 1 && Output.PendingClipBounds.Top <= box.Top + 1 &&
                         Output.PendingClipBounds.Right >= box.Right - 1 && Output.PendingClipBounds.Bottom >= box.Bottom - 1;
  // The clip has to be in place before the record is added. The test above grants one unit per
  // side: a clip from 10 to 110 still holds a picture from 9 to 111.
  if (!Output.PendingClip.empty() && !clipHolds) Output.ApplyClip();
  TPDFRec& rec = Output.AddRecord(rkImage);
  rec.Body = std::move(element);
  rec.Suffix = u"/>";
}

TPDFImage& TPDFImageCache::Get(TPDFStreamObject& Stream, TPDFDictionary* Resources)
{
  // The stream's address is the key, and the first call's Resources stay with the image. Images
  // live on the heap, so references to them survive growth of the map.
  std::unique_ptr<TPDFImage>& image = FImages[&Stream];
  if (!image) image = std::make_unique<TPDFImage>(Stream, Resources);
  return *image;
}

TPDFImage* TPDFImageCache::Find(const TPDFStreamObject& Stream)
{
  const auto found = FImages.find(&Stream);
  return found == FImages.end() ? nullptr : found->second.get();
}

TPDFImage* TPDFImageCache::FindInline(const std::string& Key)
{
  const auto found = FInline.find(Key);
  return found == FInline.end() ? nullptr : found->second.Image.get();
}

TPDFImage& TPDFImageCache::KeepInline(std::string Key, std::unique_ptr<TPDFStreamObject> Stream,
                                      TPDFDictionary* Resources)
{
  TInlineImage& kept = FInline[std::move(Key)];
  // The image refers to the stream, so both are kept together; moving the pointer does not move
  // the stream object. Under a key already in use the former image is freed, and references to it
  // end.
  kept.Image = std::make_unique<TPDFImage>(*Stream, Resources);
  kept.Stream = std::move(Stream);
  return *kept.Image;
}

}  // namespace html
