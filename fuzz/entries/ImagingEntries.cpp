// The picture readers and writers of imaging/; JPEG, PNG and GIF also through
// the engine's codecs (html/image) and the PDF writer's marker reader.
#include "fuzz/entries/LibraryEntries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Common/xStreams.h"
#include "html/canvas/htImageHeader.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htGIF.h"
#include "html/image/htJPEG.h"
#include "html/image/htPNG.h"
#include "imaging/ieAnnot.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieBMP.h"
#include "imaging/ieCCITT.h"
#include "imaging/ieDib.h"
#include "imaging/ieEXIF.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieGIF.h"
#include "imaging/ieGIFLib.h"
#include "imaging/ieICC.h"
#include "imaging/ieICO.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieInflate.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieJ2K.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieLimits.h"
#include "imaging/ieLZW.h"
#include "imaging/ieMakerNote.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieMask.h"
#include "imaging/ieNetpbm.h"
#include "imaging/ieOrientation.h"
#include "imaging/iePCX.h"
#include "imaging/iePNG.h"
#include "imaging/iePNGLib.h"
#include "imaging/ieRawPixels.h"
#include "imaging/ieTGA.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTIFFPages.h"
#include "imaging/ieTIFFRead.h"
#include "imaging/ieTIFFWrite.h"
#include "imaging/ieUnits.h"
#include "pdf/pdfImages.h"

namespace qvx::fuzz {
namespace {

// A picture's size read from its header as layout reads it, then the picture
// decoded by a codec; what it gives is encoded again as PNG and as JPEG and
// read back, as the image service's callers do.
void DecodeAndEncodeAgain(std::string_view bytes, bool (*read)(const html::TBytes&, html::THtBitmapData&))
{
  const html::TBytes data(bytes.begin(), bytes.end());
  int width = 0, height = 0;
  (void)html::ReadPictureSize(data, width, height);
  html::THtBitmapData picture;
  if (!read(data, picture)) return;
  html::TBytes png, jpeg;
  html::THtBitmapData back;
  if (html::WritePNG(picture, png)) (void)html::ReadPNG(png, back);
  if (html::WriteJPEG(picture, 80, jpeg)) (void)html::ReadJPEG(jpeg, back);
}

// Rows of the size the header announces, sized only once the glue accepted it.
struct TGlueRows {
  std::vector<std::uint8_t> Pixels;
  std::size_t RowBytes = 0;
  bool Size(int Width, int Height, int Bytes)
  {
    RowBytes = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Bytes);
    Pixels.assign(RowBytes * static_cast<std::size_t>(Height), 0);
    return true;
  }
  std::uint8_t* Row(int y) { return Pixels.data() + RowBytes * static_cast<std::size_t>(y); }
};

// A JPEG picture: its markers read as the PDF writer reads them, then decoded
// and encoded again; then through imaging's glue with what the engine leaves
// out (the markers kept, a scale, red-first rows), and through imaging's
// reader with its metadata, native and at an automatic scale.
void FuzzJpeg(std::string_view bytes)
{
  (void)pdf::ReadJPEGHeader(pdf::TBytes(bytes.begin(), bytes.end()));
  DecodeAndEncodeAgain(bytes, html::ReadJPEG);
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  TGlueRows rows;
  imaging::TJPEGReadOptions options;
  options.ScaleDenominator = 4;
  options.SaveMarkers = options.RGBOrder = true;
  imaging::TJPEGReadResult result;
  (void)imaging::DecodeJPEG(
      data, options,
      [&](const imaging::TJPEGHeader& h) { return rows.Size(h.OutputWidth, h.OutputHeight, imaging::JPEGOutputBytes(h.Space)); },
      [&](int y) { return rows.Row(y); }, result);
  imaging::EnsureImagingUnits();  // the CMYK profiles
  for (const bool native : {false, true}) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.NativePixelFormat = native;
    params.JPEG_Scale = native ? imaging::ioJPEG_FULLSIZE : imaging::ioJPEG_AUTOCALC;
    params.Width = params.Height = 64;
    params.JPEG_EnableAdjustOrientation = !native;  // the picture turned by its EXIF orientation
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    qvx::TMemoryStream stream{std::string(bytes)};
    imaging::JPEGReadRegistered(stream, bitmap, params, progress, false);
    // The blocks read brought up to date for a save (the Photoshop resolution
    // resource is rewritten in place).
    imaging::UpdateJPEGMarkers(params);
  }
}

// A PNG picture decoded and encoded again; then through imaging's glue in the
// four-byte form, which every colour type reaches, and through imaging's reader.
void FuzzPng(std::string_view bytes)
{
  DecodeAndEncodeAgain(bytes, html::ReadPNG);
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  TGlueRows rows;
  imaging::TPNGReadOptions options;
  options.Form = imaging::TPNGForm::RGBA;
  imaging::TPNGReadResult result;
  (void)imaging::DecodePNG(
      data, options,
      [&](const imaging::TPNGHeader& h) { return rows.Size(h.Width, h.Height, h.OutputBytes); },
      [&](int y) { return rows.Row(y); }, result);
  // Both the colour and the native forms, each written again as one sample
  // (indexed or gray, the alpha channel as a mask).
  for (const bool native : {false, true}) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.NativePixelFormat = native;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    qvx::TMemoryStream stream{std::string(bytes)};
    imaging::PNGReadRegistered(stream, bitmap, params, progress, false);
    if (aborting || bitmap.IsEmpty()) continue;
    params.SamplesPerPixel = 1;
    qvx::TMemoryStream out;
    imaging::PNGWriteRegistered(out, bitmap, params, progress);
  }
}

// The engine's first frame, then images through the imaging reader.
void FuzzGif(std::string_view bytes)
{
  DecodeAndEncodeAgain(bytes, html::ReadGIF);
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    std::unique_ptr<imaging::TIEMask> mask;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    int images = 0;
    qvx::TMemoryStream stream{std::string(bytes)};
    imaging::GIFReadStream(stream, bitmap, images, params, progress, false, mask, false);
    if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height()))
      throw std::logic_error("a GIF mask of another size than its picture");
    if (!aborting && bitmap.Width() > 0) {
      qvx::TMemoryStream out;
      imaging::GIFWriteStream(out, bitmap, params, progress);
      if (aborting) throw std::logic_error("a GIF read could not be written again");
    }
  }
  imaging::TGIFContent content;
  if (!imaging::ReadGIFContent(data, -1, false, content)) return;
  // Each read passes over the whole stream: the first images and the last.
  for (int index = 0; index < content.ImageCount; index = index < 7 ? index + 1 : std::max(index + 1, content.ImageCount - 1)) {
    imaging::TGIFContent one;
    imaging::ReadGIFContent(data, index, true, one);
    const imaging::TGIFFrame& frame = one.Frame;
    if (frame.Complete && frame.Indices.size() != static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height))
      throw std::logic_error("a decoded GIF image lost pixels");
  }
}

void FuzzRawBitmap(std::string_view bytes)
{
  imaging::TIEBitmap bitmap;
  if (!bitmap.LoadRAWFromBufferOrStream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nullptr)) return;
  // What loads saves to a form that loads again to the same bytes.
  std::vector<std::uint8_t> saved(static_cast<std::size_t>(bitmap.CalcRAWSize()));
  bitmap.SaveRAWToBufferOrStream(saved.data(), nullptr, false);
  imaging::TIEBitmap again;
  if (!again.LoadRAWFromBufferOrStream(saved.data(), saved.size(), nullptr)) throw std::logic_error("a saved raw form does not load");
  std::vector<std::uint8_t> resaved(static_cast<std::size_t>(again.CalcRAWSize()));
  again.SaveRAWToBufferOrStream(resaved.data(), nullptr, false);
  if (resaved != saved) throw std::logic_error("a raw form changes on its way back");
}

// A TIFF or BigTIFF structure: every directory of the chain loaded, every
// entry read by every typed read.
void FuzzTiffDirectory(std::string_view bytes)
{
  if (bytes.size() < 8) return;
  qvx::TMemoryStream stream{std::string(bytes)};
  imaging::TIETIFFIFDReader reader;
  reader.Stream = &stream;
  reader.LittleEndian = bytes[0] == 'I';
  const bool swap = !reader.LittleEndian;
  stream.SetPosition(2);
  reader.IsBigTIFF = imaging::ReadWordEndian(stream, swap) == 43;
  reader.DataPosSize = reader.IsBigTIFF ? 8 : 4;
  if (reader.IsBigTIFF) stream.SetPosition(8);
  const std::int64_t first = reader.IsBigTIFF ? static_cast<std::int64_t>(imaging::ReadInt64Endian(stream, swap))
                                              : imaging::ReadDWordEndian(stream, swap);
  int count = 0;
  reader.ReadIFD(0, first, count);
  const auto size = static_cast<std::uint64_t>(bytes.size());
  for (int page = 0; page < std::min(count, 8); ++page) {
    if (!reader.ReadIFD(page, first, count)) throw std::logic_error("a counted directory does not load");
    for (int i = 0; i < std::min(reader.NumTags(), 64); ++i) {
      const std::uint16_t tag = reader.GetEntry(i).IdTag;
      for (std::int64_t k = 0; k < 4; ++k) {
        reader.GetItem(i, k);
        reader.ReadInteger(tag, k, 0);
        reader.ReadRational(tag, k, 0);
      }
      if (reader.ReadArrayIntegers(tag).size() > size) throw std::logic_error("more values than bytes");
      if (reader.ReadRawData(tag).size() > size || reader.ReadString(tag, false).size() > size ||
          reader.ReadWideString(tag).size() > size)
        throw std::logic_error("a value larger than its file");
    }
  }
}

// A maker note: the first byte gives the EXIF byte order, the rest is the
// block. What parses and writes parses again with as many entries.
void FuzzMakerNote(std::string_view bytes)
{
  if (bytes.empty()) return;
  const bool littleEndian = (bytes[0] & 1) != 0;
  const std::string block(bytes.substr(1));
  qvx::TMemoryStream stream{block};
  imaging::TIETagsHandler handler;
  if (handler.ReadFromStream(stream, stream.Size(), littleEndian, 0, false)) {
    qvx::TMemoryStream out;
    if (handler.WriteToStream(out, 0) > 0) {
      out.SetPosition(0);
      imaging::TIETagsHandler again;
      // Blocks without an order of their own go out little-endian, as our EXIF.
      if (!again.ReadFromStream(out, out.Size(), true, 0, true) ||
          again.IFD().NumTags() != handler.IFD().NumTags())
        throw std::logic_error("a written maker note does not read back");
    }
  }
  qvx::TMemoryStream moved{block};
  imaging::TIETagsHandlerRelocator(moved, 0, 1000, littleEndian).Relocate();
  if (moved.Size() != stream.Size()) throw std::logic_error("relocation changed the block's size");
}

// An IPTC buffer; what loads saves to a buffer that loads to the same items.
void FuzzIptc(std::string_view bytes)
{
  imaging::TIEIPTCInfoList list;
  list.LoadFromStandardBuffer(bytes.data(), static_cast<int>(bytes.size()));
  std::vector<std::tuple<int, int, std::string>> expected{{2, 0, std::string("\0\2", 2)}};
  for (int i = 0; i < list.Count(); ++i) {
    const auto& item = list.Item(i);
    if (!(item.RecordNumber == 2 && item.DataSet == 0) && !item.Data.empty())
      expected.emplace_back(item.RecordNumber, item.DataSet, item.Data);
  }
  if (list.Count() == 0) return;
  const std::string saved = list.SaveToStandardBuffer(false);
  imaging::TIEIPTCInfoList again;
  again.LoadFromStandardBuffer(saved.data(), static_cast<int>(saved.size()));
  std::vector<std::tuple<int, int, std::string>> got;
  for (int i = 0; i < again.Count(); ++i) got.emplace_back(again.Item(i).RecordNumber, again.Item(i).DataSet, again.Item(i).Data);
  if (got != expected) throw std::logic_error("IPTC items change on their way back");
}

// An annotation block of either kind; what loads saves and loads again.
void FuzzImagingAnnot(std::string_view bytes)
{
  imaging::TIEImagingAnnot annot;
  annot.LoadFromStandardBuffer(bytes.data(), bytes.size());
  const std::string saved = annot.SaveToStandardBuffer();
  imaging::TIEImagingAnnot again;
  again.LoadFromStandardBuffer(saved.data(), saved.size());
  if (again.ObjectsCount() != annot.ObjectsCount()) throw std::logic_error("annotation marks lost on their way back");
  imaging::TIEImgKitAnnot kit;
  kit.LoadFromBuffer(bytes.data(), bytes.size());
  if (!kit.IsEmpty() && kit.SaveToBuffer() != bytes) throw std::logic_error("a viewer annotation block changes");
}

// Content detection from any position, and the XMP packet of an APP1 segment.
void FuzzStreamFormat(std::string_view bytes)
{
  imaging::EnsureImagingUnits();
  qvx::TMemoryStream stream{std::string(bytes)};
  const std::int64_t start = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
  stream.SetPosition(start);
  const int type = imaging::FindStreamFormat(stream);
  if (type < 0 || type > imaging::ioSVG || stream.Position() != start) throw std::logic_error("detection moved the stream");
  const auto payload = imaging::FindXMPPayload(bytes);
  if (payload && *payload > bytes.size()) throw std::logic_error("an XMP packet beyond its segment");
}

// The load/save object as message pictures and the image buffer use it:
// detection, then the format's loader; a later GIF frame composed and a later
// TIFF page; the parameters alone.
void FuzzImageLoad(std::string_view bytes)
{
  imaging::EnsureImagingUnits();
  qvx::TMemoryStream stream{std::string(bytes)};
  for (const int index : {0, 2}) {
    imaging::TImgKitIO io;
    io.OwnParams().SetImageIndex(index);
    stream.SetPosition(0);
    const imaging::TIEBitmap& picture = *io.IEBitmap();
    if (io.LoadFromStream(stream, 0) && !picture.IsEmpty() && !imaging::FitsDecodeLimit(picture.Width(), picture.Height()))
      throw std::logic_error("a picture loaded past the decode limit");
  }
  imaging::TImgKitIO params;
  stream.SetPosition(0);
  if (params.ParamsFromStream(stream, 0) && !params.IEBitmap()->IsEmpty())
    throw std::logic_error("a parameters-only read sized pixels");
}

// The packet goes in as a reader stores it; its entries are copied deep.
void FuzzXMP(std::string_view bytes)
{
  imaging::TIOParams params;
  params.SetXMP_Info(std::string(bytes));
  if (params.XMP_Info() != bytes) throw std::logic_error("the XMP text changed");
  imaging::TIOParams copy;
  copy.Assign(params);
  if (copy.Dict().Count() != params.Dict().Count()) throw std::logic_error("a copied dictionary lost entries");
}

// A BMP stream read as a whole and as a resource, natively and not; what
// loads is written as an 8-bit RLE BMP and must read back at its size.
void FuzzBMP(std::string_view bytes)
{
  for (const bool native : {false, true}) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.NativePixelFormat = native;
    std::unique_ptr<imaging::TIEMask> mask;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    qvx::TMemoryStream stream{std::string(bytes)};
    imaging::BMPReadStream(stream, bitmap, 0, params, progress, false, native, mask, false);
    if (aborting || bitmap.IsEmpty() || bitmap.Width() > 512 || bitmap.Height() > 512) continue;
    params.BitsPerSample = 8, params.SamplesPerPixel = 1, params.BMP_Compression = imaging::ioBMP_RLE;
    qvx::TMemoryStream written;
    imaging::BMPWriteStream(written, bitmap, params, false, progress);
    written.SetPosition(0);
    imaging::TIEBitmap back;
    imaging::TIOParams backParams;
    imaging::BMPReadStream(written, back, 0, backParams, progress, false, false, mask, true);
    if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
      throw std::logic_error("a written BMP did not read back at its size");
  }
}

// A Targa stream; what loads is written as an 8-bit run-length Targa (with
// its mask as a 32-bit one) and must read back at its size.
void FuzzTGA(std::string_view bytes)
{
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  std::unique_ptr<imaging::TIEMask> mask;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream{std::string(bytes)};
  imaging::TGAReadStream(stream, bitmap, params, progress, false, mask, false);
  if (aborting || bitmap.IsEmpty() || bitmap.Width() > 512 || bitmap.Height() > 512) return;
  for (imaging::TIEMask* alpha : {static_cast<imaging::TIEMask*>(nullptr), mask.get()}) {
    params.BitsPerSample = 8, params.SamplesPerPixel = alpha ? 3 : 1, params.TGA_Compressed = true;
    qvx::TMemoryStream written;
    imaging::TGAWriteStream(written, bitmap, params, progress, alpha);
    written.SetPosition(0);
    imaging::TIEBitmap back;
    imaging::TIOParams backParams;
    std::unique_ptr<imaging::TIEMask> backMask;
    imaging::TGAReadStream(written, back, backParams, progress, false, backMask, false);
    if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
      throw std::logic_error("a written Targa did not read back at its size");
  }
}

// A PCX picture or a DCX file's first two pages; what loads is written as
// PCX, run-length and raw, and must read back at its size.
void FuzzPCX(std::string_view bytes)
{
  imaging::TProgressRec progress;
  bool aborting = false;
  imaging::InitProgressRec(aborting, true, progress);
  for (int page = 0; page < 3; ++page) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.SetImageIndex(page > 0 ? page - 1 : 0);
    qvx::TMemoryStream stream{std::string(bytes)};
    aborting = false;
    if (page == 0)
      imaging::PCXReadStream(stream, bitmap, params, progress, false);
    else
      imaging::DCXReadStream(stream, bitmap, params, progress, false);
    if (aborting || bitmap.IsEmpty() || bitmap.Width() > 512 || bitmap.Height() > 512) continue;
    for (const imaging::TIOPCXCompression compression : {imaging::ioPCX_RLE, imaging::ioPCX_UNCOMPRESSED}) {
      params.PCX_Compression = compression;
      qvx::TMemoryStream written;
      imaging::PCXWriteStream(written, bitmap, params, progress);
      written.SetPosition(0);
      imaging::TIEBitmap back;
      imaging::TIOParams backParams;
      imaging::PCXReadStream(written, back, backParams, progress, false);
      if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
        throw std::logic_error("a written PCX did not read back at its size");
    }
  }
}

// A JPEG 2000 file or code stream; what loads is written as a code stream
// and must read back at its size. The samples PDF images take come from the
// same reader.
void FuzzJ2K(std::string_view bytes)
{
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream{std::string(bytes)};
  imaging::JP2ReadStream(stream, bitmap, params, progress, false);
  if (aborting || bitmap.IsEmpty() || bitmap.Width() > 512 || bitmap.Height() > 512) return;
  std::string samples;
  int width = 0, height = 0, components = 0;
  if (!imaging::DecodeJPEG2000Samples(std::string(bytes), samples, width, height, components) || width != bitmap.Width())
    throw std::logic_error("a JPEG 2000 picture gave no samples");
  params.J2000_Rate = 1;
  qvx::TMemoryStream written;
  imaging::J2KWriteStream(written, bitmap, params, progress);
  written.SetPosition(0);
  imaging::TIEBitmap back;
  imaging::TIOParams backParams;
  imaging::J2KReadStream(written, back, backParams, progress, false);
  if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
    throw std::logic_error("a written JPEG 2000 code stream did not read back at its size");
}

// Raw pixels: the first byte picks the pixel format, data form, planes,
// channel order and alignment, the second the header size; the rest are the
// pixels of a 7 x 3 buffer, which are written and read back in the same layout.
void FuzzRawPixels(std::string_view bytes)
{
  if (bytes.size() < 2) return;
  static constexpr imaging::TIEPixelFormat kFormats[] = {imaging::ie1g,  imaging::ie8p,    imaging::ie8g,
                                                         imaging::ie16g, imaging::ie24RGB, imaging::ie32f,
                                                         imaging::ieCMYK, imaging::ie48RGB};
  const auto pick = static_cast<std::uint8_t>(bytes[0]);
  imaging::TIOParams params;
  params.BMPRAW_DataFormat = static_cast<imaging::TIOBMPRAWDataFormat>((pick >> 3) % 3);
  params.BMPRAW_Planes = pick & 0x20 ? imaging::plPlanar : imaging::plInterleaved;
  params.BMPRAW_ChannelOrder = pick & 0x40 ? imaging::coBGR : imaging::coRGB;
  params.BMPRAW_RowAlign = pick & 0x80 ? 32 : 8;
  params.BMPRAW_HeaderSize = static_cast<std::uint8_t>(bytes[1]);
  imaging::TIEBitmap bitmap;
  bitmap.Allocate(7, 3, kFormats[pick & 7]);
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream{std::string(bytes.substr(2))};
  try {
    imaging::BMPRAWReadStream(stream, bitmap, params, progress);
  } catch (const imaging::EIEException&) {
    return;  // hexadecimal text for floating point samples
  }
  qvx::TMemoryStream written;
  imaging::BMPRAWWriteStream(written, bitmap, params, progress);
  if (aborting) throw std::logic_error("writing raw pixels failed");
}

// An icon or cursor stream, each of its first four entries, natively and not.
void FuzzICO(std::string_view bytes)
{
  for (int index = 0; index < 4; ++index)
    for (const bool cursor : {false, true}) {
      imaging::TIEBitmap bitmap;
      imaging::TIOParams params;
      params.SetImageIndex(index);
      params.NativePixelFormat = index % 2 == 1;
      std::unique_ptr<imaging::TIEMask> mask;
      bool aborting = false;
      imaging::TProgressRec progress;
      imaging::InitProgressRec(aborting, true, progress);
      qvx::TMemoryStream stream{std::string(bytes)};
      (cursor ? imaging::CURReadStream : imaging::ICOReadStream)(stream, bitmap, params, false, progress, mask, false);
      if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height()))
        throw std::logic_error("an icon's mask does not match its picture");
    }
}

// A Netpbm or wireless bitmap stream; what loads is written in the same
// form and must read back at its size.
void FuzzSmallBitmapFormat(std::string_view bytes, imaging::TIEReadImageStream Read, imaging::TIEWriteImageStream Write)
{
  for (const bool native : {false, true}) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.NativePixelFormat = native;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    qvx::TMemoryStream stream{std::string(bytes)};
    Read(stream, bitmap, params, progress, false);
    if (aborting || bitmap.IsEmpty() || bitmap.Width() > 255 || bitmap.Height() > 255) continue;
    qvx::TMemoryStream written;
    Write(written, bitmap, params, progress);
    if (written.Size() == 0) continue;  // a form the writer does not take (16-bit gray)
    written.SetPosition(0);
    imaging::TIEBitmap back;
    imaging::TIOParams backParams;
    Read(written, back, backParams, progress, false);
    if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
      throw std::logic_error("a written picture did not read back at its size");
  }
}

void FuzzPXM(std::string_view bytes) { FuzzSmallBitmapFormat(bytes, imaging::PXMReadStream, imaging::PXMWriteStream); }

void FuzzWBMP(std::string_view bytes) { FuzzSmallBitmapFormat(bytes, imaging::WBMPReadStream, imaging::WBMPWriteStream); }

// A TIFF LZW strip: the first byte picks the fill order and the row length.
void FuzzTiffLzw(std::string_view bytes)
{
  if (bytes.empty()) return;
  const int fillOrder = (bytes[0] & 0x80) ? 2 : 1;
  const int lineSize = 1 + (static_cast<unsigned char>(bytes[0]) & 0x7F);
  const auto* strip = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 1;
  void* id = nullptr;
  // Once the strip is used up each call answers a row of zeros: the rows asked for are capped.
  for (std::size_t row = 0; row <= bytes.size() * 2; ++row)
    if (!imaging::TIFFLZWDecompress(strip, bytes.size() - 1, lineSize, id, fillOrder)) break;
  imaging::TIFFLZWDecompress(nullptr, 0, 0, id, fillOrder);
}

// An EXIF block with its "Exif" header and as a bare TIFF structure: the
// directories into the parameters and the thumbnail decoded and turned.
void FuzzExif(std::string_view bytes)
{
  imaging::EnsureImagingUnits();  // the LZW decoder is the layer's default
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (const bool header : {true, false}) {
    imaging::TIOParams params;
    const bool acceptable = !header || (bytes.size() >= 5 && imaging::IsExifBlock(data, 5));
    if (imaging::LoadEXIFFromBuffer(data, bytes.size(), params, header) != acceptable)
      throw std::logic_error("an EXIF block accepted against its header");
    if (params.EXIF_Bitmap && (params.EXIF_Bitmap->Width() > 400 || params.EXIF_Bitmap->Height() > 400))
      throw std::logic_error("an EXIF thumbnail larger than 400 pixels");
  }
}

// The page operations over a file from outside: count, extraction, the
// directory by index, EXIF injection and a page inserted into it. Nothing
// they write may exceed what the file holds by more than their bound.
void FuzzTiffPages(std::string_view bytes)
{
  imaging::EnsureImagingUnits();
  const auto bound = 3 * bytes.size() + (std::size_t{1} << 20);
  qvx::TMemoryStream source{std::string(bytes)};
  imaging::TIFFGetPageCount(source);
  for (const int page : {0, 1}) {
    qvx::TMemoryStream out;
    imaging::TIFFExtractPage(source, page, out);
    if (out.Data().size() > bound) throw std::logic_error("an extracted TIFF page larger than its bound");
    imaging::TIETIFFIFDReader reader;
    int count = 0;
    imaging::TIFFReadIFDByIndex(source, count, page, reader);
  }
  imaging::TIOParams exif;
  exif.EXIF_HasEXIFData = true;
  exif.EXIF_Make = "Nestwick";
  qvx::TMemoryStream in{std::string(bytes)}, injected;
  imaging::TIFFInjectEXIF(&in, &injected, {}, exif, 0, {});
  if (injected.Data().size() > bound) throw std::logic_error("an EXIF injection larger than its bound");
  imaging::TIEBitmap bitmap(2, 2, imaging::ie24RGB);
  imaging::TIOParams params;
  params.SetImageIndex(1);
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream target{std::string(bytes)};
  if (imaging::TIFFWriteStream(target, true, &bitmap, progress, params) == 0 && target.Data() != bytes)
    throw std::logic_error("a refused insertion changed the file");
}

// A TIFF stream: the page count and parameters without pixels, then the
// first pages and the last one decoded (with their masks checked).
void FuzzTiff(std::string_view bytes)
{
  imaging::EnsureImagingUnits();  // the LZW decoder is the layer's default
  const auto read = [&](int Index, bool Preview) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.SetImageIndex(Index);
    std::unique_ptr<imaging::TIEMask> mask;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    int pages = 0;
    qvx::TMemoryStream stream{std::string(bytes)};
    try {
      imaging::TIFFReadStream(Preview ? nullptr : &bitmap, stream, pages, params, progress, Preview, mask, true, Preview,
                              false, false);
    } catch (const imaging::EZDecompressionError&) {
      // a deflate strip that ends early: the reader's documented failure
    }
    if (mask && mask->Allocated() && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height()))
      throw std::logic_error("a TIFF mask of another size than its page");
    return pages;
  };
  const int pages = read(0, true);
  for (int index = 0; index < pages; index = index < 3 ? index + 1 : std::max(index + 1, pages - 1)) read(index, false);
}

// CCITT fax rows: the first byte picks the coding (bits 0-1: modified
// Huffman, Group 3 1D, Group 3 2D, Group 4) and the fill order (bit 2), the
// next two the row width (1 to 65536); rows are decoded while the position moves.
void FuzzCcitt(std::string_view bytes)
{
  if (bytes.size() < 3) return;
  const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const int coding = head[0] & 3, fillOrder = (head[0] & 4) ? 2 : 1;
  const int width = 1 + (head[1] << 8 | head[2]);
  const std::uint8_t* data = head + 3;
  const std::size_t length = bytes.size() - 3;
  std::vector<std::uint8_t> row((static_cast<std::size_t>(width) + 7) / 8), reference(row.size(), 0xFF);
  std::int64_t pos = 0;
  while (pos < static_cast<std::int64_t>(length) * 8) {
    std::int64_t next = pos;
    if (coding == 0)
      next = pos + 8 * static_cast<std::int64_t>(imaging::CCITTDecodeHuffman(row.data(), data + pos / 8,
                                                                             length - static_cast<std::size_t>(pos / 8),
                                                                             fillOrder, width));
    else if (coding == 1)
      next = imaging::CCITTDecodeOneD(row.data(), data, length, fillOrder, pos, width);
    else
      next = imaging::CCITTDecode(row.data(), data, length, coding == 2, fillOrder, pos, reference.data(), width);
    if (next <= pos) break;
    pos = next;
  }
}

// An ICC profile: the header facts of our own parse lie inside the profile;
// a profile Little CMS opens converts a few pixels to sRGB.
void FuzzIccHeader(std::string_view bytes)
{
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const imaging::TICCHeaderFacts facts = imaging::ParseICCHeader(data);
  if (facts.Copyright.size() > bytes.size() || facts.Description.size() > bytes.size())
    throw std::logic_error("a header text runs past the profile");
  imaging::TIEICC icc;
  icc.LoadFromBuffer(bytes.data(), bytes.size());
  if (!icc.IsValid()) return;
  imaging::TIEICC srgb;
  srgb.Assign_sRGBProfile();
  const std::uint8_t pixels[24] = {0, 0, 0, 0, 255, 255, 255, 255, 12, 200, 90, 40, 7, 7, 7, 7, 1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t out[12];
  for (const imaging::TIEColorSpace space : {imaging::iecmsBGR, imaging::iecmsCMYK, imaging::iecmsGray8, imaging::iecmsCIELab})
    if (icc.CheckTransform(space)) (void)icc.Transform(srgb, space, imaging::iecmsBGR, 0, 0, pixels, out, 4);
}

constexpr TFuzzTarget kEntries[] = {
    {"jpeg", FuzzJpeg},
    {"png", FuzzPng},
    {"gif", FuzzGif},
    {"iccheader", FuzzIccHeader},
    {"rawbitmap", FuzzRawBitmap},
    {"tiffifd", FuzzTiffDirectory},
    {"makernote", FuzzMakerNote},
    {"iptc", FuzzIptc},
    {"imagingannot", FuzzImagingAnnot},
    {"streamformat", FuzzStreamFormat},
    {"imageload", FuzzImageLoad},
    {"xmp", FuzzXMP},
    {"tifflzw", FuzzTiffLzw},
    {"ccitt", FuzzCcitt},
    {"tiff", FuzzTiff},
    {"exif", FuzzExif},
    {"bmp", FuzzBMP},
    {"pxm", FuzzPXM},
    {"wbmp", FuzzWBMP},
    {"tga", FuzzTGA},
    {"rawpixels", FuzzRawPixels},
    {"ico", FuzzICO},
    {"pcx", FuzzPCX},
    {"j2k", FuzzJ2K},
    {"tiffpages", FuzzTiffPages},
};

}  // namespace

std::span<const TFuzzTarget> ImagingEntries() { return kEntries; }

}  // namespace qvx::fuzz
