/*
 * Reads and writes JPEG 2000 pictures with OpenJPEG, as JP2 files or bare code streams. Reading
 * first scans the header by hand and refuses sizes the data cannot back, then lets OpenJPEG decode
 * through callbacks on the caller's stream. The decoded components are sorted into colour and
 * opacity, then stored in a bitmap or returned as interleaved 8-bit samples. Writing converts the
 * bitmap if needed, copies it into an OpenJPEG image and encodes that. Codec failures are reported
 * by setting the abort flag through AbortCodec.
 */
#include "imaging/ieJ2K.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieLimits.h"

namespace imaging {

namespace {

// Also sizes the component buffer in ScanCodeStream, so the count must be checked against it
// before that buffer is filled.
constexpr std::uint32_t kMaxComponents = 4;
constexpr std::uint32_t kMaxPrecision = 16;
// A tile takes at least one tile-part: a start-of-tile marker segment (12
// bytes) and a start-of-data marker. OpenJPEG sizes its per-tile records
// from the header's tile count before any tile is read.
constexpr std::uint64_t kMinTileBytes = 14;
// Boxes looked at before the code stream box must have come.
constexpr int kMaxBoxes = 1024;

// ---- the header as the data declares it, read before OpenJPEG runs

struct TJ2KFacts {
  // Chooses the OpenJPEG decoder in Decode: OPJ_CODEC_JP2 when true, OPJ_CODEC_J2K for a bare code
  // stream.
  bool JP2 = false;
  std::uint64_t Width = 0, Height = 0, Tiles = 0;
  std::uint32_t Components = 0, MaxPrecision = 0;
  std::uint32_t PaletteChannels = 0;  // a JP2 palette's output components
  std::uint64_t CodeStreamBytes = 0;
};

// Reads n big-endian bytes; n may be at most 4, since more would shift the first ones out of the
// 32-bit result.
std::uint32_t BE(const std::uint8_t* p, int n)
{
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// A short read counts as failure. The stream is left where the read ended, which is why Decode
// sets its position again after the scan.
bool ReadAt(qvx::TStream& Stream, std::int64_t At, void* Buffer, std::size_t Count)
{
  Stream.SetPosition(At);
  return Stream.Read(Buffer, Count) == Count;
}

// The SIZ marker segment, which follows the start of the code stream.
bool ScanCodeStream(qvx::TStream& Stream, std::int64_t At, std::int64_t End, TJ2KFacts& Facts)
{
  // Covers the 2-byte start marker and the SIZ segment up to its component count at offset 40; the
  // 3-byte component records follow at offset 42.
  std::uint8_t siz[42];
  if (End - At < static_cast<std::int64_t>(sizeof siz) || !ReadAt(Stream, At, siz, sizeof siz)) return false;
  if (BE(siz, 2) != 0xFF4F || BE(siz + 2, 2) != 0xFF51) return false;
  const std::uint64_t xsiz = BE(siz + 8, 4), ysiz = BE(siz + 12, 4), xo = BE(siz + 16, 4), yo = BE(siz + 20, 4);
  const std::uint64_t xt = BE(siz + 24, 4), yt = BE(siz + 28, 4), xto = BE(siz + 32, 4), yto = BE(siz + 36, 4);
  // Keeps the unsigned subtractions below from wrapping and the tile divisions from dividing by
  // zero.
  if (xsiz <= xo || ysiz <= yo || xt == 0 || yt == 0 || xto > xo || yto > yo) return false;
  Facts.Width = xsiz - xo;
  Facts.Height = ysiz - yo;
  // Partial tiles at the edges count, so both divisions round up. A 1000 x 600 picture with 256 x
  // 256 tiles and origins at 0 has 4 * 3 = 12 tiles.
  Facts.Tiles = ((xsiz - xto + xt - 1) / xt) * ((ysiz - yto + yt - 1) / yt);
  Facts.Components = BE(siz + 40, 2);
  if (Facts.Components == 0 || Facts.Components > kMaxComponents) return false;
  std::uint8_t comp[3 * kMaxComponents];
  if (!ReadAt(Stream, At + 42, comp, 3 * Facts.Components)) return false;
  for (std::uint32_t c = 0; c < Facts.Components; ++c) {
    // The low seven bits hold the precision less one and the top bit marks signed samples, so 0x87
    // means 8 bits, signed.
    Facts.MaxPrecision = std::max<std::uint32_t>(Facts.MaxPrecision, (comp[3 * c] & 0x7F) + 1u);
    // The other two bytes are the horizontal and vertical sampling steps, for which 0 has no
    // meaning.
    if (comp[3 * c + 1] == 0 || comp[3 * c + 2] == 0) return false;
  }
  Facts.CodeStreamBytes = static_cast<std::uint64_t>(End - At);
  return true;
}

// One box header: its type, where its contents start and where it ends.
struct TBox {
  std::uint32_t Type = 0;
  std::int64_t Data = 0, End = 0;
};

// Reads the box header at At. Limit is the end of the enclosing box or of the file, and nullopt is
// returned when the header or the declared length does not fit inside it.
std::optional<TBox> ReadBox(qvx::TStream& Stream, std::int64_t At, std::int64_t Limit)
{
  std::uint8_t h[16];
  if (Limit - At < 8 || !ReadAt(Stream, At, h, 8)) return std::nullopt;
  TBox box;
  box.Type = BE(h + 4, 4);
  std::uint64_t length = BE(h, 4);
  box.Data = At + 8;
  // A length of 1 says that the real length follows as 64 bits, which moves the contents to offset
  // 16.
  if (length == 1) {
    if (Limit - At < 16 || !ReadAt(Stream, At + 8, h + 8, 8)) return std::nullopt;
    length = static_cast<std::uint64_t>(BE(h + 8, 4)) << 32 | BE(h + 12, 4);
    box.Data = At + 16;
  }
  if (length == 0) length = static_cast<std::uint64_t>(Limit - At);  // to the end of the file
  // A length shorter than its own header is refused, so box.End lies beyond At and the loops that
  // walk the boxes move forward.
  if (length < static_cast<std::uint64_t>(box.Data - At) || length > static_cast<std::uint64_t>(Limit - At))
    return std::nullopt;
  box.End = At + static_cast<std::int64_t>(length);
  return box;
}

// Packs the name in the byte order BE yields, so the two compare directly: "jp2h" becomes
// 0x6A703268.
constexpr std::uint32_t BoxType(const char (&Name)[5])
{
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(Name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(Name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(Name[2])) << 8 | static_cast<std::uint8_t>(Name[3]);
}

// The palette box inside the header box: its number of output components.
std::uint32_t PaletteChannels(qvx::TStream& Stream, const TBox& Header)
{
  std::int64_t at = Header.Data;
  for (int i = 0; i < kMaxBoxes && at < Header.End; ++i) {
    const std::optional<TBox> box = ReadBox(Stream, at, Header.End);
    if (!box) return 0;
    std::uint8_t p[3];
    // The palette starts with a 2-byte entry count, and the third byte is the number of channels.
    if (box->Type == BoxType("pclr") && box->End - box->Data >= 3 && ReadAt(Stream, box->Data, p, 3)) return p[2];
    at = box->End;
  }
  return 0;
}

// The facts of the JP2 file or code stream from Start; none for anything else.
std::optional<TJ2KFacts> ScanHeader(qvx::TStream& Stream, std::int64_t Start)
{
  const std::int64_t end = Stream.Size();
  TJ2KFacts facts;
  std::uint8_t sig[12];
  if (end - Start < 12 || !ReadAt(Stream, Start, sig, 12)) return std::nullopt;
  // A bare code stream shows its start marker and the SIZ marker in the first four bytes.
  if (BE(sig, 4) == 0xFF4FFF51) return ScanCodeStream(Stream, Start, end, facts) ? std::optional(facts) : std::nullopt;
  if (BE(sig, 4) != 12 || BE(sig + 4, 4) != BoxType("jP  ") || BE(sig + 8, 4) != 0x0D0A870A) return std::nullopt;
  facts.JP2 = true;
  // The walk starts at the signature box again, which ReadBox steps over like any other.
  std::int64_t at = Start;
  for (int i = 0; i < kMaxBoxes && at < end; ++i) {
    const std::optional<TBox> box = ReadBox(Stream, at, end);
    if (!box) return std::nullopt;
    // The walk ends at the first code stream box, so a palette counts if its header box comes
    // before that.
    if (box->Type == BoxType("jp2h")) facts.PaletteChannels = PaletteChannels(Stream, *box);
    if (box->Type == BoxType("jp2c"))
      return ScanCodeStream(Stream, box->Data, box->End, facts) ? std::optional(facts) : std::nullopt;
    at = box->End;
  }
  return std::nullopt;
}

// What OpenJPEG may allocate for the declared picture stays within what the
// data can describe: the decode limit, pixels per byte, tiles per byte.
bool WithinBounds(const TJ2KFacts& Facts)
{
  // With 14 bytes as the least a tile takes, a code stream of 1400 bytes may declare up to 100
  // tiles. One tile is allowed however short the data is.
  return FitsDataLimit(Facts.Width, Facts.Height, Facts.CodeStreamBytes) && Facts.MaxPrecision <= kMaxPrecision &&
         Facts.PaletteChannels <= kMaxComponents &&
         Facts.Tiles <= std::max<std::uint64_t>(1, Facts.CodeStreamBytes / kMinTileBytes);
}

// ---- OpenJPEG's stream over ours

struct TStreamLink {
  qvx::TStream* Stream;
  std::int64_t Base;  // OpenJPEG's offset 0
  // Must be set for a writing link, since LinkWrite dereferences it on a short write; the reading
  // link leaves it null.
  bool* WriteFailed = nullptr;
};

OPJ_SIZE_T LinkRead(void* Buffer, OPJ_SIZE_T Count, void* User)
{
  auto* link = static_cast<TStreamLink*>(User);
  const std::size_t n = link->Stream->Read(Buffer, Count);
  // OpenJPEG takes -1 as the end of the data, not 0.
  return n == 0 ? static_cast<OPJ_SIZE_T>(-1) : n;
}

OPJ_SIZE_T LinkWrite(void* Buffer, OPJ_SIZE_T Count, void* User)
{
  auto* link = static_cast<TStreamLink*>(User);
  const std::size_t n = link->Stream->Write(Buffer, Count);
  // Noted in a flag so that WriteStream can still see the loss after the codec calls have
  // returned.
  if (n != Count) *link->WriteFailed = true;
  return n;
}

OPJ_OFF_T LinkSkip(OPJ_OFF_T Count, void* User)
{
  auto* link = static_cast<TStreamLink*>(User);
  const std::int64_t from = link->Stream->Position();
  // Returns the distance really moved, which can differ from Count.
  return link->Stream->Seek(Count, qvx::soCurrent) - from;
}

OPJ_BOOL LinkSeek(OPJ_OFF_T To, void* User)
{
  auto* link = static_cast<TStreamLink*>(User);
  // OpenJPEG counts from the picture's start: with Base 500, offset 20 is position 520 of the
  // stream.
  return link->Stream->Seek(link->Base + To, qvx::soBeginning) == link->Base + To;
}

struct TStreamFree {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct TCodecFree {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct TImageFree {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using TOpjStream = std::unique_ptr<opj_stream_t, TStreamFree>;
using TOpjCodec = std::unique_ptr<opj_codec_t, TCodecFree>;
using TOpjImage = std::unique_ptr<opj_image_t, TImageFree>;

// OpenJPEG keeps just the address of Link, so Link must outlive the returned stream. A null result
// is left for the caller to test.
TOpjStream LinkedStream(TStreamLink& Link, bool Input)
{
  TOpjStream s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, Input ? OPJ_TRUE : OPJ_FALSE));
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &Link, nullptr);
  if (Input) {
    opj_stream_set_read_function(s.get(), LinkRead);
    opj_stream_set_user_data_length(s.get(), static_cast<OPJ_UINT64>(Link.Stream->Size() - Link.Base));
  } else {
    opj_stream_set_write_function(s.get(), LinkWrite);
  }
  opj_stream_set_skip_function(s.get(), LinkSkip);
  opj_stream_set_seek_function(s.get(), LinkSeek);
  return s;
}

// OpenJPEG's messages go nowhere: a failure is its return value.
void Quiet(const char*, void*) {}

// Takes ownership of the codec. Null passes through, so callers can test the result once.
TOpjCodec QuietCodec(opj_codec_t* Codec)
{
  if (Codec) {
    opj_set_info_handler(Codec, Quiet, nullptr);
    opj_set_warning_handler(Codec, Quiet, nullptr);
    opj_set_error_handler(Codec, Quiet, nullptr);
  }
  return TOpjCodec(Codec);
}

// ---- decoded components into the buffer

// One component's samples at the picture's pixels, scaled to Bits.
class TComponent {
public:
  // Needs a component with at least one column, because w - 1 would wrap at 0; HasData is checked
  // first. The image must outlive this object, which refers to its component. Columns are worked
  // out once here: with dx 2, pixel 5 reads sample 2, and pixels beyond the last sample repeat it.
  TComponent(const opj_image_comp_t& C, std::uint32_t Width) : fC(C)
  {
    // Shifts signed samples to start at 0: at 8 bits, -128 to 127 becomes 0 to 255.
    fOffset = C.sgnd && C.prec > 0 ? std::int64_t{1} << (C.prec - 1) : 0;
    fTop = (std::int64_t{1} << std::max<std::uint32_t>(C.prec, 1)) - 1;
    fCols.resize(Width);
    for (std::uint32_t x = 0; x < Width; ++x) fCols[x] = std::min(x / std::max<std::uint32_t>(C.dx, 1), C.w - 1);
  }
  // Must be called before samples are read, as fRow starts out null.
  void SetRow(std::uint32_t y)
  {
    fRow = fC.data + static_cast<std::size_t>(std::min(y / std::max<std::uint32_t>(fC.dy, 1), fC.h - 1)) * fC.w;
  }
  // The clamp keeps samples outside the declared precision from overflowing the scaled results.
  std::int64_t Raw(std::uint32_t x) const { return std::clamp<std::int64_t>(fRow[fCols[x]] + fOffset, 0, fTop); }
  std::uint8_t At8(std::uint32_t x) const
  {
    // Scales with rounding: a 12-bit 2048 gives (2048 * 255 + 2047) / 4095 = 128, and a 1-bit 1
    // gives 255.
    return static_cast<std::uint8_t>(fC.prec == 8 ? Raw(x) : (Raw(x) * 255 + fTop / 2) / fTop);
  }
  std::uint16_t At16(std::uint32_t x) const { return static_cast<std::uint16_t>((Raw(x) * 65535 + fTop / 2) / fTop); }
  // Signed around the middle, for colour differences.
  double Centred(std::uint32_t x) const { return static_cast<double>(Raw(x)) - static_cast<double>((fTop + 1) / 2); }
  double Scale() const { return 255.0 / static_cast<double>(fTop); }

private:
  const opj_image_comp_t& fC;
  std::int64_t fOffset = 0, fTop = 1;
  std::vector<std::uint32_t> fCols;
  const OPJ_INT32* fRow = nullptr;
};

std::uint8_t Clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The colour components and the opacity component of a decoded picture.
struct TLayout {
  std::vector<int> Colour;
  int Alpha = -1;
};

// The first component flagged as alpha becomes the opacity; further flagged ones are left out of
// both parts.
TLayout LayoutOf(const opj_image_t& Image)
{
  TLayout l;
  for (OPJ_UINT32 i = 0; i < Image.numcomps; ++i) {
    if (Image.comps[i].alpha && l.Alpha < 0)
      l.Alpha = static_cast<int>(i);
    else if (!Image.comps[i].alpha)
      l.Colour.push_back(static_cast<int>(i));
  }
  // Gray with a second component, or RGB with a fourth that is no ink: opacity.
  const bool cmyk = Image.color_space == OPJ_CLRSPC_CMYK;
  if (l.Alpha < 0 && (l.Colour.size() == 2 || (l.Colour.size() == 4 && !cmyk))) {
    l.Alpha = l.Colour.back();
    l.Colour.pop_back();
  }
  return l;
}

// The pixel's red, green and blue from three or four colour components.
std::array<std::uint8_t, 3> ColourAt(const opj_image_t& Image, const std::vector<TComponent>& C, std::uint32_t x)
{
  // Luma and colour differences are brought to the 0 to 255 range first, so the same coefficients
  // serve at every precision.
  if (Image.color_space == OPJ_CLRSPC_SYCC) {
    const double y = C[0].Raw(x) * C[0].Scale(), cb = C[1].Centred(x) * C[1].Scale(), cr = C[2].Centred(x) * C[2].Scale();
    return {Clamp8(y + 1.402 * cr), Clamp8(y - 0.344 * cb - 0.714 * cr), Clamp8(y + 1.772 * cb)};
  }
  if (Image.color_space == OPJ_CLRSPC_CMYK && C.size() == 4) {
    // The remaining light of black scales that of each ink: cyan 55 with black 100 gives red 200 *
    // 155 / 255 = 121.
    const int k = 255 - C[3].At8(x);
    auto ink = [&](int i) { return static_cast<std::uint8_t>((255 - C[static_cast<std::size_t>(i)].At8(x)) * k / 255); };
    return {ink(0), ink(1), ink(2)};
  }
  return {C[0].At8(x), C[1].At8(x), C[2].At8(x)};
}

// Checks just the components the layout uses. TComponent relies on this for its sample pointer and
// its w - 1 and h - 1.
bool HasData(const opj_image_t& Image, const TLayout& Layout)
{
  auto ok = [&](int i) { return Image.comps[i].data && Image.comps[i].w > 0 && Image.comps[i].h > 0; };
  return std::all_of(Layout.Colour.begin(), Layout.Colour.end(), ok) && (Layout.Alpha < 0 || ok(Layout.Alpha));
}

// Needs at least one colour component. Gray of 12 bits becomes ie16g when Native is set and ie8g
// otherwise; three or more components give ie24RGB whatever their precision.
TIEPixelFormat TargetFormat(const opj_image_t& Image, const TLayout& Layout, bool Native)
{
  if (Layout.Colour.size() >= 3) return ie24RGB;
  const std::uint32_t prec = Image.comps[Layout.Colour[0]].prec;
  return prec == 1 ? ie1g : prec > 8 && Native ? ie16g : ie8g;
}

void StoreRows(const opj_image_t& Image, const TLayout& Layout, TIEBitmap& Bitmap, TProgressRec& Progress)
{
  const auto width = static_cast<std::uint32_t>(Bitmap.Width());
  const auto height = static_cast<std::uint32_t>(Bitmap.Height());
  std::vector<TComponent> colour;
  for (int i : Layout.Colour) colour.emplace_back(Image.comps[i], width);
  std::optional<TComponent> alpha;
  if (Layout.Alpha >= 0) alpha.emplace(Image.comps[Layout.Alpha], width);
  TIEBitmap* alphaRows = alpha ? &Bitmap.AlphaChannel() : nullptr;
  const TIEPixelFormat format = Bitmap.PixelFormat();
  TRowProgress progress(Progress, static_cast<int>(height));
  for (std::uint32_t y = 0; y < height; ++y) {
    // A false result stops here and leaves the remaining rows unwritten.
    if (!progress.Row(static_cast<int>(y))) return;
    for (TComponent& c : colour) c.SetRow(y);
    std::uint8_t* row = Bitmap.ScanLine(static_cast<int>(y));
    for (std::uint32_t x = 0; x < width; ++x) {
      switch (format) {
        case ie1g: Bitmap.SetPixel1g(static_cast<int>(x), static_cast<int>(y), colour[0].Raw(x) != 0); break;
        case ie16g: reinterpret_cast<std::uint16_t*>(row)[x] = colour[0].At16(x); break;
        case ie8g: row[x] = colour[0].At8(x); break;
        default: {
          const std::array<std::uint8_t, 3> rgb = ColourAt(Image, colour, x);
          // Bitmap rows hold blue first, while ColourAt returns red first.
          row[3 * x] = rgb[2], row[3 * x + 1] = rgb[1], row[3 * x + 2] = rgb[0];
        }
      }
    }
    if (alphaRows) {
      alpha->SetRow(y);
      std::uint8_t* a = alphaRows->ScanLine(static_cast<int>(y));
      for (std::uint32_t x = 0; x < width; ++x) a[x] = alpha->At8(x);
    }
  }
  progress.Row(static_cast<int>(height));
}

void FillParams(const opj_image_t& Image, const TJ2KFacts& Facts, TIOParams& p)
{
  // The size comes from the scanned header, and ReadStream later allocates the bitmap from these
  // fields.
  p.Width = p.OriginalWidth = static_cast<int>(Facts.Width);
  p.Height = p.OriginalHeight = static_cast<int>(Facts.Height);
  const std::uint32_t prec = Image.numcomps > 0 ? Image.comps[0].prec : 8;
  // Reports the storage depth, not the exact precision: 4 bits become 8 and 12 become 16.
  p.BitsPerSample = prec == 1 ? 1 : prec > 8 ? 16 : 8;
  // Before decoding, a palette picture may have a single index component; the palette's channel
  // count gives what it will expand to.
  p.SamplesPerPixel = static_cast<int>(Facts.PaletteChannels ? Facts.PaletteChannels : Image.numcomps);
  p.J2000_ColorSpace = Image.color_space == OPJ_CLRSPC_GRAY || p.SamplesPerPixel <= 2 ? ioJ2000_GRAYLEV
                       : Image.color_space == OPJ_CLRSPC_SYCC                          ? ioJ2000_YCbCr
                                                                                       : ioJ2000_RGB;
  p.SetImageCount(1);
}

// The decoded picture, or none (the flag is set). With Preview only the header.
TOpjImage Decode(qvx::TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, bool Preview)
{
  const std::int64_t start = Stream.Position();
  const std::optional<TJ2KFacts> facts = ScanHeader(Stream, start);
  Stream.SetPosition(start);
  // The comma sets the abort flag and then returns the null image.
  if (!facts || !WithinBounds(*facts)) return AbortCodec(Progress), nullptr;
  // Declared before the OpenJPEG stream so that it is destroyed after it.
  TStreamLink link{&Stream, start};
  TOpjStream input = LinkedStream(link, true);
  TOpjCodec codec = QuietCodec(opj_create_decompress(facts->JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* header = nullptr;
  const bool read = input && codec && opj_setup_decoder(codec.get(), &parameters) &&
                    opj_read_header(input.get(), codec.get(), &header);
  // Takes ownership before the result is tested, so a header image left by a failed read is freed
  // too.
  TOpjImage image(header);
  if (!read || !image) return AbortCodec(Progress), nullptr;
  // Runs before the preview return and the memory check, so the parameters describe the picture
  // even when decoding is then refused.
  FillParams(*image, *facts, IOParams);
  if (Preview) return image;
  // OpenJPEG keeps each component's samples as 32-bit integers.
  if (!AdmitPicture(facts->Width, facts->Height, facts->CodeStreamBytes, 32 * static_cast<int>(image->numcomps)))
    return AbortCodec(Progress), nullptr;
  // The component count is checked again because applying a JP2 palette changes it during
  // decoding.
  if (!opj_decode(codec.get(), input.get(), image.get()) || !opj_end_decompress(codec.get(), input.get()) ||
      image->numcomps == 0 || image->numcomps > kMaxComponents)
    return AbortCodec(Progress), nullptr;
  return image;
}

void ReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview)
{
  const TOpjImage image = Decode(Stream, IOParams, Progress, Preview);
  if (!image || Preview) return;
  const TLayout layout = LayoutOf(*image);
  // Two colours can remain when a third component is flagged as alpha; that is neither gray nor
  // RGB and is refused.
  if (layout.Colour.empty() || layout.Colour.size() == 2 || !HasData(*image, layout)) return AbortCodec(Progress);
  if (!Bitmap.Allocate(IOParams.Width, IOParams.Height, TargetFormat(*image, layout, IOParams.NativePixelFormat)))
    return AbortCodec(Progress);
  StoreRows(*image, layout, Bitmap, Progress);
}

// ---- writing

// The buffer as one of the formats written, converted when it is not.
std::unique_ptr<TIEBitmap> ConvertedForWriting(TIEBitmap& Bitmap, TIOJ2000ColorSpace Space)
{
  TIEPixelFormat target = Bitmap.PixelFormat();
  if (target != ie1g && target != ie8g && target != ie16g && target != ie24RGB) target = ie24RGB;
  // Asking for gray levels affects colour sources only; ie1g, ie8g and ie16g are gray already and
  // keep their depth.
  if (target == ie24RGB && Space == ioJ2000_GRAYLEV) target = ie8g;
  // Null tells WriteStream to encode the caller's bitmap directly, without a copy.
  if (target == Bitmap.PixelFormat()) return nullptr;
  auto copy = std::make_unique<TIEBitmap>();
  if (!copy->Allocate(Bitmap.Width(), Bitmap.Height(), target)) return nullptr;
  copy->CopyAndConvertFormat(Bitmap);
  return copy;
}

TOpjImage ImageOf(TIEBitmap& Bitmap)
{
  const TIEPixelFormat format = Bitmap.PixelFormat();
  const OPJ_UINT32 comps = format == ie24RGB ? 3 : 1;
  const auto width = static_cast<OPJ_UINT32>(Bitmap.Width()), height = static_cast<OPJ_UINT32>(Bitmap.Height());
  std::array<opj_image_cmptparm_t, 3> parms{};
  for (opj_image_cmptparm_t& c : parms) {
    c.dx = c.dy = 1;
    c.w = width;
    c.h = height;
    c.prec = format == ie1g ? 1 : format == ie16g ? 16 : 8;
  }
  TOpjImage image(opj_image_create(comps, parms.data(), comps == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
  if (!image) return image;
  // OpenJPEG takes the picture's extent from x1 and y1, which opj_image_create leaves unset.
  image->x1 = width;
  image->y1 = height;
  for (OPJ_UINT32 y = 0; y < height; ++y) {
    const std::uint8_t* row = Bitmap.ScanLine(static_cast<int>(y));
    // Computed as size_t so that large pictures do not overflow 32 bits.
    const std::size_t at = static_cast<std::size_t>(y) * width;
    for (OPJ_UINT32 x = 0; x < width; ++x) {
      switch (format) {
        case ie1g: image->comps[0].data[at + x] = Bitmap.GetPixel1g(static_cast<int>(x), static_cast<int>(y)) ? 1 : 0; break;
        case ie16g: image->comps[0].data[at + x] = reinterpret_cast<const std::uint16_t*>(row)[x]; break;
        case ie8g: image->comps[0].data[at + x] = row[x]; break;
        default:
          // Component 0 is red, found at byte 2 of the pixel, so the index runs backwards.
          for (int c = 0; c < 3; ++c) image->comps[c].data[at + x] = row[3 * x + 2 - static_cast<std::uint32_t>(c)];
      }
    }
  }
  return image;
}

// Resolution levels the smaller side can hold (OpenJPEG refuses more).
int ResolutionsFor(std::uint32_t Side)
{
  // A side of 5 gives 3 levels, since 5 >> 3 is 0; a side of 1 gives 1, and sides of 32 or more
  // reach the cap of 6.
  int levels = 1;
  while (levels < 6 && (Side >> levels) > 0) ++levels;
  return levels;
}

void WriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                 OPJ_CODEC_FORMAT Codec)
{
  if (Bitmap.IsEmpty() || Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return AbortCodec(Progress);
  const std::unique_ptr<TIEBitmap> converted = ConvertedForWriting(Bitmap, IOParams.J2000_ColorSpace);
  TIEBitmap& source = converted ? *converted : Bitmap;
  TRowProgress progress(Progress, 2);
  progress.Row(0);
  const TOpjImage image = ImageOf(source);
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  const double rate = IOParams.J2000_Rate;
  // J2000_Rate is the fraction of the size to keep, while OpenJPEG wants a compression ratio: 0.1
  // becomes 10.
  parameters.tcp_rates[0] = rate > 0 && rate < 1 ? static_cast<float>(1 / rate) : 0;  // 0: lossless
  // The irreversible transform goes with a lossy rate; the lossless case needs the reversible one.
  parameters.irreversible = rate > 0 && rate < 1 ? 1 : 0;
  // The colour transform takes three components, so gray pictures go without it.
  parameters.tcp_mct = image && image->numcomps == 3 && IOParams.J2000_ColorSpace == ioJ2000_YCbCr ? 1 : 0;
  parameters.prog_order = IOParams.J2000_ScalableBy == ioJ2000_Resolution ? OPJ_RLCP : OPJ_LRCP;
  parameters.numresolution =
      ResolutionsFor(static_cast<std::uint32_t>(std::min(source.Width(), source.Height())));
  bool writeFailed = false;
  // The current position becomes offset 0, so a picture can be written after other data in the
  // same stream.
  TStreamLink link{&Stream, Stream.Position(), &writeFailed};
  TOpjStream output = LinkedStream(link, false);
  TOpjCodec codec = QuietCodec(opj_create_compress(Codec));
  // The calls must run in this order, and the first failure skips the rest, including when the
  // image, stream or codec is null.
  const bool ok = image && output && codec && opj_setup_encoder(codec.get(), &parameters, image.get()) &&
                  opj_start_compress(codec.get(), image.get(), output.get()) &&
                  opj_encode(codec.get(), output.get()) && opj_end_compress(codec.get(), output.get());
  // Released before writeFailed is tested, so a short write during the release is counted as well.
  output.reset();  // writes what it still holds
  if (!ok || writeFailed) return AbortCodec(Progress);
  progress.Row(2);
}

}  // namespace

// Shares its reader with J2KReadStream: ScanHeader tells the two forms apart by content, so either
// function reads both.
void JP2ReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview)
{
  ReadStream(Stream, Bitmap, IOParams, Progress, Preview);
}

void J2KReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview)
{
  ReadStream(Stream, Bitmap, IOParams, Progress, Preview);
}

void JP2WriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  WriteStream(Stream, Bitmap, IOParams, Progress, OPJ_CODEC_JP2);
}

void J2KWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  WriteStream(Stream, Bitmap, IOParams, Progress, OPJ_CODEC_J2K);
}

// Gives interleaved 8-bit samples and drops opacity. CMYK stays as four inks, and sYCC with three
// components becomes RGB. The output arguments are assigned at the end, so a false return leaves
// them as they were.
bool DecodeJPEG2000Samples(const std::string& Data, std::string& Samples, int& Width, int& Height, int& Components)
{
  qvx::TMemoryStream stream{Data};
  TIOParams params;
  // A local flag takes the abort signal; failure shows as the null image from Decode.
  bool aborting = false;
  TProgressRec progress;
  InitProgressRec(aborting, true, progress);
  const TOpjImage image = Decode(stream, params, progress, false);
  if (!image) return false;
  const TLayout layout = LayoutOf(*image);
  if (layout.Colour.empty() || !HasData(*image, layout)) return false;
  const auto width = static_cast<std::uint32_t>(params.Width), height = static_cast<std::uint32_t>(params.Height);
  std::vector<TComponent> colour;
  for (int i : layout.Colour) colour.emplace_back(image->comps[i], width);
  const std::size_t n = colour.size();
  std::string out(static_cast<std::size_t>(width) * height * n, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  for (std::uint32_t y = 0; y < height; ++y) {
    for (TComponent& c : colour) c.SetRow(y);
    for (std::uint32_t x = 0; x < width; ++x)
      if (n == 3 && image->color_space == OPJ_CLRSPC_SYCC) {
        const std::array<std::uint8_t, 3> rgb = ColourAt(*image, colour, x);
        p = std::copy(rgb.begin(), rgb.end(), p);
      } else {
        for (const TComponent& c : colour) *p++ = c.At8(x);
      }
  }
  Samples = std::move(out);
  Width = params.Width;
  Height = params.Height;
  Components = static_cast<int>(n);
  return true;
}

}  // namespace imaging
