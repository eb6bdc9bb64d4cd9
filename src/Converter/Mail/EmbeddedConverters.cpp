#include "Converter/Mail/EmbeddedConverters.h"

#include <iterator>

#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

namespace {

constexpr std::uint32_t Formats(std::initializer_list<TOutputFormat> formats)
{
  std::uint32_t set = 0;
  for (const TOutputFormat f : formats) set |= 1u << f;
  return set;
}

constexpr std::uint32_t kAllFormats = (1u << (eofEMF + 1)) - 1;
constexpr std::uint32_t kPictureFormats = Formats({eofPDF, eofTIFF, eofJPEG});

struct TFamily {
  StringView Extensions;  // each between ";"
  std::uint32_t Accepts;  // bits of TOutputFormat
};

// PDF, HTML, word-processing, spreadsheet, CSV, XML, picture, mail,
// presentation, Visio, MS Project and archive documents; rows without
// extensions are never chosen.
constexpr TFamily kFamilies[] = {
  {u";pdf;xps;oxps;pcl;pxl;px3;ps;psz;prn;plt;", kAllFormats & ~Formats({eofXLS})},
  {u";htm;html;mht;", kAllFormats & ~Formats({eofXLS})},
  {u";doc;txt;odt;docx;rtf;wpd;docm;dot;dotx;wps;", kAllFormats & ~Formats({eofXLS})},
  {u";xls;xlsx;ods;slk;xlsm;", kAllFormats & ~Formats({eofXLS, eofEMF})},
  {u";csv;tsv;", kAllFormats & ~Formats({eofXLS, eofEMF})},
  {u";xml;json;", Formats({eofPDF})},
  {u";bmp;tif;tiff;jpg;jpeg;gif;png;", kPictureFormats},
  {u"", kPictureFormats},
  {u";ppt;pptx;", kPictureFormats},
  {u";vsd;vsdx;", kPictureFormats},
  {u";mpp;", kPictureFormats | Formats({eofEMF})},
  {u"", 0},
};
constexpr int kPDFFamily = 0;

constexpr StringView kFormatParams[] = {u"-c htm", u"-c pdf", u"-c txt", u"-c docx", u"-c rtf",
                                        u"",       u"-c TIFF", u"-c jpg", u"-c emf"};
static_assert(std::size(kFormatParams) == eofEMF + 1);

// The family's own conversion. No family has a converter in this program;
// a PDF asked for as EMF is copied and its first page rendered.
bool RunFamily(int Family, const TConverterParameters& P)
{
  if (Family == kPDFFamily && P.ConvertType == eofEMF) {
    P.OutStream->CopyFrom(*P.InStream, 0);
    return TEmbeddedConverters::RenderPDFFirstPage(*P.OutStream);
  }
  return false;
}

bool Dispatch(TConverterParameters P, String& ErrorMessage)
{
  bool renderAfterwards = false;
  if (P.ConvertType == eofEMF && !TEmbeddedConverters::CanConvert(P.FileName, eofEMF)) {
    P.ConvertType = eofPDF;
    renderAfterwards = true;
  }
  const int family = TEmbeddedConverters::FindFamily(P.FileName);
  const bool empty = !P.InStream || P.InStream->Size() == 0;
  if (family < 0 || empty) {
    ErrorMessage = empty ? u"The file " + P.FileName + u" can't be processed, its original file size is 0kb."
                         : String(u"File format not supported");
    return false;
  }
  const bool converted = RunFamily(family, P);
  if (renderAfterwards && converted) return TEmbeddedConverters::RenderPDFFirstPage(*P.OutStream);
  return converted;
}

}  // namespace

int TEmbeddedConverters::FindFamily(StringView FileName)
{
  const String ext = GetFileExtLower(FileName);
  if (ext.empty()) return -1;
  const String entry = u";" + ext + u";";
  for (int row = 0; row < static_cast<int>(std::size(kFamilies)); ++row)
    if (kFamilies[row].Extensions.find(entry) != StringView::npos) return row;
  return -1;
}

bool TEmbeddedConverters::CanConvert(StringView FileName, TOutputFormat ConvertType)
{
  const int family = FindFamily(FileName);
  return family >= 0 && (kFamilies[family].Accepts & (1u << ConvertType)) != 0;
}

bool TEmbeddedConverters::Convert(const String& SrcFile, const String& DestFile, TCustomProperties* Properties,
                                  TOutputFormat ConvertType, String& ErrorMessage)
{
  TFileStream source(SrcFile, fmOpenRead);
  TFileStream dest(DestFile, fmCreate);
  TCustomProperties defaults;
  TConverterParameters parameters;
  parameters.FileName = SrcFile;
  parameters.InStream = &source;
  parameters.OutStream = &dest;
  parameters.Properties = Properties ? Properties : &defaults;
  parameters.ConvertType = ConvertType;
  return Convert(parameters, ErrorMessage);
}

bool TEmbeddedConverters::Convert(const TConverterParameters& AParameters, String& ErrorMessage)
{
  ErrorMessage.clear();
  const TKeepDestinationFolder keep;
  try {
    return Dispatch(AParameters, ErrorMessage);
  } catch (const Exception& e) {
    ErrorMessage = e.Message();
    return false;
  }
}

String TEmbeddedConverters::Params(const TCustomProperties* Properties, TOutputFormat Format)
{
  String params(kFormatParams[Format]);
  if (Properties) {
    const String log = Properties->GetLogFileName();
    if (!log.empty())
      params += u" -logmode a -log \"" + log + u"\" -verbosity " +
                (Properties->GetLogVerbosity() == lvError ? u"error" : u"detail");
  }
  return params;
}

bool TEmbeddedConverters::RenderPDFFirstPage(TStream&)
{
  return false;
}

}  // namespace qvx
