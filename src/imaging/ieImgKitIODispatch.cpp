// The load/save object's dispatch: which reader or writer handles a file,
// stream or memory block, by id, content or extension; and the reads of
// parameters alone.
#include <array>
#include <string_view>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieSettings.h"
#include "imaging/ieStreams.h"

namespace imaging {

namespace {

constexpr int kParamsBufferSize = 8192;

struct TExtensionList {
  std::u16string_view Extensions;  // each followed by ';'
  int FileType;
};

// In the order they are tested; the first list that holds the extension wins.
constexpr std::array<TExtensionList, 25> kSaveExtensions = {{
    {u".jpg;.jpeg;.jpe;.jif;", ioJPEG},
    {u".jp2;", ioJP2},
    {u".j2k;.jpc;.j2c;", ioJ2K},
    {u".pcx;", ioPCX},
    {u".dcx;", ioDCX},
    {u".gif;", ioGIF},
    {u".tif;.tiff;.fax;.g3f;.g3n;", ioTIFF},
    {u".png;", ioPNG},
    {u".bmp;.dib;.rle;", ioBMP},
    {u".tga;.targa;.vda;.icb;.vst;.win;", ioTGA},
    {u".pxm;.pbm;.pgm;.ppm;", ioPXM},
    {u".ico;", ioICO},
    {u".wbmp;", ioWBMP},
    {u".ps;.eps;", ioPS},
    {u".pdf;", ioPDF},
    {u".psd;.psb;", ioPSD},
    {u".hdp;.wdp;.jxr;", ioHDP},
    {u".dcm;.dic;.dicom;.v2;", ioDICOM},
    {u".all;", ioALL},
    {u".ien;.imgkit;.lyr;", ioLYR},
    {u".cur;", ioCUR},
    {u".emf;", ioEMF},
    {u".wmf;", ioWMF},
    {u".iev;", ioIEV},
    {u".svg;", ioSVG},
}};

constexpr std::u16string_view kCameraRawExtensions =
    u".crw;.cr2;.dng;.nef;.raw;.raf;.x3f;.orf;.srf;.mrw;.dcr;.bay;.pef;.sr2;.arw;.kdc;.mef;.3fr;.k25;.erf;.cam;.cs1;"
    u".dc2;.dcs;.fff;.mdc;.mos;.nrw;.ptx;.pxn;.rdc;.rw2;.rwl;.iiq;.srw;";

// The PDF plug-in's id, which serves ".pdf" when the built-in PDF writer is
// not registered.
constexpr int kPluginPDF = 8222;

// The extension with its dot, lower case; empty when the name has none.
qvx::String LowerExtension(qvx::StringView FileName)
{
  const std::size_t dot = FileName.find_last_of(u'.');
  const std::size_t slash = FileName.find_last_of(u'/');
  if (dot == qvx::StringView::npos || (slash != qvx::StringView::npos && dot < slash)) return {};
  return qvx::AsciiLower(qvx::String(FileName.substr(dot)));
}

bool ListHolds(std::u16string_view List, const qvx::String& Extension)
{
  if (Extension.size() < 2) return false;
  const qvx::String item = Extension + u';';
  for (std::size_t at = List.find(item); at != std::u16string_view::npos; at = List.find(item, at + 1))
    if (at == 0 || List[at - 1] == u';') return true;
  return false;
}

bool IsAddress(const qvx::String& Name)
{
  const qvx::String lower = qvx::AsciiLower(Name.substr(0, 8));
  return lower.starts_with(u"http://") || lower.starts_with(u"https://") || lower.starts_with(u"ftp://");
}

// The path of an address without its query or fragment, for its extension.
qvx::String AddressPath(const qvx::String& URL)
{
  const std::size_t end = URL.find_first_of(u"?#");
  return end == qvx::String::npos ? URL : URL.substr(0, end);
}

}  // namespace

int SaveExtensionFileType(qvx::StringView FileName)
{
  const qvx::String ext = LowerExtension(FileName);
  for (const TExtensionList& list : kSaveExtensions) {
    if (!ListHolds(list.Extensions, ext)) continue;
    if (list.FileType != ioPDF) return list.FileType;
    if (FindFileFormatByType(ioPDF)) return ioPDF;
    return FindFileFormatByType(kPluginPDF) ? kPluginPDF : 0;
  }
  return ListHolds(kCameraRawExtensions, ext) ? ioRAW : 0;
}

bool TImgKitIO::LoadFromFile(const qvx::String& FileName, int FileFormat)
{
  if (!fBitmap) return false;
  const auto fail = [this] {
    fAborting = true;
    DoFinishWork();
    return false;
  };
  if (FileName.empty()) return fail();
  if (IsAddress(FileName)) return LoadFromURL(FileName);
  if (FileFormat == 0) FileFormat = FindFileFormatOfFile(FileName, 0);
  if (FileFormat == 0) return fail();
  CheckedBitmap();
  // Video files (AVI, MPEG, WMV) have no entry: they are not read here.
  const TIEFileFormatInfo* entry = FindFileFormatByType(FileFormat);
  if (!entry) return fail();
  const TIEFileFormatInfo* reader = FindFileFormatReader(FileFormat);
  if (!reader) {
    OwnParams().ResetInfo(0);
    OwnParams().FileName.clear();
    OwnParams().FileType = 0;
    return fail();
  }
  bool loaded = false;
  LoadFile(FileName, [&](qvx::TStream& Stream) {
    const std::optional<bool> own = entry->InternalFormat ? LoadOwnFormat(Stream, FileFormat) : std::nullopt;
    loaded = own ? *own : LoadThroughRegistry(Stream, *reader);
  });
  return loaded;
}

bool TImgKitIO::LoadFromFile(const qvx::String& FileName, bool bCheckUnknown)
{
  fAborting = true;
  const int byExtension = ExtensionFileType(FileName);
  bool loaded = false, ran = false;
  if (byExtension != 0) {
    loaded = LoadFromFile(FileName, byExtension);
    ran = true;
  }
  if (!loaded && bCheckUnknown) {
    const int byContent = FindFileFormatOfFile(FileName, 0);
    if (byContent != 0 && byContent != byExtension) {
      loaded = LoadFromFile(FileName, byContent);
      ran = true;
    }
  }
  if (!ran) DoFinishWork();
  return loaded;
}

bool TImgKitIO::LoadFromFileAuto(const qvx::String& FileName)
{
  return LoadFromFile(FileName, FindFileFormatOfFile(FileName, 2));
}

bool TImgKitIO::LoadFromFileFormat(const qvx::String& FileName, int FileFormat)
{
  fAborting = true;
  if (FileFormat == 0) return false;
  return LoadFromFile(FileName, FileFormat);
}

bool TImgKitIO::LoadFromStream(qvx::TStream& Stream, int FileFormat)
{
  if (FileFormat == 0) {
    const std::int64_t at = Stream.Position();
    FileFormat = FindStreamFormat(Stream);
    Stream.SetPosition(at);
  }
  CheckedBitmap();
  const TIEFileFormatInfo* entry = FindFileFormatByType(FileFormat);
  if (!entry) {
    fAborting = true;
    return false;
  }
  if (entry->InternalFormat)
    if (const std::optional<bool> own = LoadOwnFormat(Stream, FileFormat)) return *own;
  if (const TIEFileFormatInfo* reader = FindFileFormatReader(FileFormat)) return LoadThroughRegistry(Stream, *reader);
  OwnParams().ResetInfo(0);
  OwnParams().FileName.clear();
  OwnParams().FileType = 0;
  fAborting = true;
  DoFinishWork();
  return false;
}

void TImgKitIO::LoadFromBuffer(const void* Buffer, std::size_t BufferSize, int Format)
{
  if (!Buffer || BufferSize == 0) {
    fAborting = true;
    return;
  }
  qvx::TMemoryStream data(qvx::RawByteString(static_cast<const char*>(Buffer), BufferSize));
  LoadFromStream(data, Format);
}

bool TImgKitIO::LoadFromURL(const qvx::String& URL)
{
  fAborting = false;
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  std::string body;
  bool fetched = false;
  if (g.Downloader) {
    TIEDownloadRequest request;
    request.URL = URL;
    request.ProxyAddress = g.ProxyAddress;
    request.ProxyUser = g.ProxyUser;
    request.ProxyPassword = g.ProxyPassword;
    request.MaxBytes = g.DownloadMaxBytes;
    request.Timeout = g.DownloadTimeout;
    request.Aborting = &fAborting;
    fetched = g.Downloader(request, body) && body.size() <= g.DownloadMaxBytes;
  }
  if (!fetched) {
    fAborting = true;
    DoFinishWork();
    return false;
  }
  qvx::TMemoryStream data(std::move(body));
  int id = FindStreamFormat(data);
  if (id == 0) id = ExtensionFileType(AddressPath(URL));
  return LoadFromStream(data, id);
}

void TImgKitIO::SaveToFile(const qvx::String& FileName, int ImageFormat)
{
  if (FileName.empty()) return;
  int id = ImageFormat > 0 ? ImageFormat : SaveExtensionFileType(FileName);
  if (ImageFormat < 0 && !HasOwnWriter(id)) {
    const TIEFileFormatInfo* listed = FindFileFormatByExtension(LowerExtension(FileName));
    id = listed ? listed->FileType : 0;
  }
  CheckedBitmap();
  const TIEFileFormatInfo* writer = HasOwnWriter(id) ? nullptr : FindFileFormatWriter(id);
  if (!HasOwnWriter(id) && !writer) {
    fAborting = true;
    return;
  }
  SaveFile(FileName, id, [&](qvx::TStream& Stream) {
    if (writer)
      SaveThroughRegistry(Stream, *writer);
    else
      SaveOwnFormat(Stream, id);
  });
}

void TImgKitIO::SaveToStream(qvx::TStream& Stream, int FileType)
{
  if (FileType == 0) FileType = OwnParams().FileType != 0 ? OwnParams().FileType : ioJPEG;
  CheckedBitmap();
  if (SaveOwnFormat(Stream, FileType).has_value()) return;
  if (const TIEFileFormatInfo* writer = FindFileFormatWriter(FileType))
    SaveThroughRegistry(Stream, *writer);
  else
    fAborting = true;
}

bool TImgKitIO::ReadParams(qvx::TStream& Stream, int FileType)
{
  if (FileType == ioWMF || FileType == ioEMF) return ReadMetafileHeader(Stream);
  TIOParams& p = OwnParams();
  p.ResetInfo(0);
  p.FileType = FileType;
  fAborting = true;
  TProgressRec progress;
  InitProgressRec(fAborting, false, progress);
  bool read = false;
  if (const TIEFileFormatInfo* reader = FindFileFormatReader(FileType)) {
    TIEBufferedReadStream buffered(Stream, kParamsBufferSize, IEGlobalSettings().UseRelativeStreams);
    fAborting = false;
    // The readers fill the parameters alone under the preview flag; the
    // scratch buffer keeps any that would size pixels away from the caller's.
    TIEBitmap scratch;
    try {
      reader->ReadFunction(buffered, scratch, p, progress, true);
      read = !fAborting;
    } catch (const std::exception&) {
      read = false;
    }
  }
  if (!read) {
    fAborting = true;
    p.FileType = 0;
  }
  DoFinishWork();
  return read;
}

bool TImgKitIO::ParamsFromFile(const qvx::String& FileName, int Format)
{
  if (Format == 0) Format = FindFileFormatOfFile(FileName, 2);
  if (Format == 0) {
    OwnParams().FileType = 0;
    fAborting = true;
    DoFinishWork();
    return false;
  }
  std::unique_ptr<qvx::TFileStream> file;
  try {
    file = std::make_unique<qvx::TFileStream>(FileName, qvx::fmOpenRead);
  } catch (const std::exception&) {
    OwnParams().FileType = 0;
    fAborting = true;
    DoFinishWork();
    return false;
  }
  const bool read = ReadParams(*file, Format);
  if (read) OwnParams().FileName = FileName;
  return read;
}

bool TImgKitIO::ParamsFromFile(const qvx::String& FileName, bool bUseExtension)
{
  return ParamsFromFile(FileName, bUseExtension ? ExtensionFileType(FileName) : 0);
}

bool TImgKitIO::ParamsFromStream(qvx::TStream& Stream, int Format)
{
  if (Format == 0) Format = FindStreamFormat(Stream);
  if (Format == 0) {
    OwnParams().FileType = 0;
    fAborting = true;
    DoFinishWork();
    return false;
  }
  return ReadParams(Stream, Format);
}

bool TImgKitIO::ParamsFromBuffer(const void* Buffer, std::size_t BufferSize, int Format)
{
  if (!Buffer || BufferSize == 0) {
    fAborting = true;
    return false;
  }
  qvx::TMemoryStream data(qvx::RawByteString(static_cast<const char*>(Buffer), BufferSize));
  return ParamsFromStream(data, Format);
}

}  // namespace imaging
