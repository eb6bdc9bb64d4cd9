#pragma once
// Conversion of attached documents into an output format, chosen by the
// attachment's file extension. This program holds no converter for any
// family of documents: every family answers that it cannot convert, so the
// mail task records the attachment as not converted and goes on. A PDF asked
// for as an EMF picture would have its first page rendered, which needs an
// EMF writer that Linux lacks, so that answers false too.
#include <cstdint>

#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "Converter/Core/cmTask.h"

namespace qvx {

class TCustomProperties;

enum TOutputFormat : std::uint8_t { eofHTML, eofPDF, eofTXT, eofDOC, eofRTF, eofXLS, eofTIFF, eofJPEG, eofEMF };

struct TConverterParameters {
  String FileName;              // only its extension is used
  TStream* InStream = nullptr;  // not owned
  TStream* OutStream = nullptr; // not owned
  TCustomProperties* Properties = nullptr;
  TOutputFormat ConvertType = eofPDF;
  TConvertProgressEvent OnProgress;
};

class TEmbeddedConverters {
public:
  // The row of the family table whose extensions hold the file's extension
  // (a whole entry: "ps" is not the end of "xps"); -1 when none.
  static int FindFamily(StringView FileName);
  // The file's family accepts the format.
  static bool CanConvert(StringView FileName, TOutputFormat ConvertType);
  // Converts the file into DestFile (created); without job options a default
  // job stands in. EFOpenError or EFCreateError when a file cannot be opened.
  static bool Convert(const String& SrcFile, const String& DestFile, TCustomProperties* Properties,
                      TOutputFormat ConvertType, String& ErrorMessage);
  // The run's current destination folder is the same afterwards, also when an
  // exception passes; an exception of ours becomes ErrorMessage.
  static bool Convert(const TConverterParameters& AParameters, String& ErrorMessage);
  // Before the attached documents of a message are converted; nothing to check.
  static void CheckContent(const String&) {}
  // The command line of an outside converter for the format, with the job's
  // log file and verbosity when it has a log.
  static String Params(const TCustomProperties* Properties, TOutputFormat Format);
  // Would replace a PDF in the stream by its first page as an EMF picture;
  // there is no EMF writer on Linux, so the stream is left as it is: false.
  static bool RenderPDFFirstPage(TStream& Stream);
};

}  // namespace qvx
