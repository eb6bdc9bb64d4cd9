#pragma once
// The engine's registry of document importers: converters that turn a file
// or stream of some format (word processing, spreadsheets, PDF, ...) into HTML
// or text, found by format name or by the content of a stream; beside them
// the one format qualifier that tells a stream's format from its first bytes,
// and image decoders by file type. Filled at start-up, read-only afterwards.
#include <functional>
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;
using qvx::TBytes;

// Receives text as a converter produces it; false stops the conversion.
using THtTextCallback = std::function<bool(StringView text)>;

class IHtDocumentConverter {
public:
  virtual ~IHtDocumentConverter() = default;
  virtual String FiletoHTML(const String& fileName) = 0;
  virtual String StreamtoHTML(qvx::TStream& stream) = 0;
  virtual String StreamtoText(qvx::TStream& stream, const THtTextCallback& onText) = 0;
  // The name of the document class that converts: what UnRegisterConverter takes.
  virtual String DocumentClass() const = 0;
};

class IHtDocumentFormatQualifier {
public:
  virtual ~IHtDocumentFormatQualifier() = default;
  // A registered format name, or empty; the stream's position is restored.
  virtual String StreamFormat(qvx::TStream& stream) = 0;
};

// Decodes an encoded image into Res; false when it cannot.
using THtImageDecodeProc = std::function<bool(const TBytes& data, TBytes& res)>;

struct THtDocumentConverterRec {
  String FileType;  // the format name, "DOCX"
  String FileExt;   // the file mask offered, "*.docx"
  String Name;      // the display name, "Word"
  std::shared_ptr<IHtDocumentConverter> Converter;
};

class THtDocumentConverter {
public:
  // A type registered again (exactly) gets the new converter only; its mask,
  // name and place stay.
  static void RegisterConverter(const String& fileType, const String& fileExt, const String& name,
                                std::shared_ptr<IHtDocumentConverter> converter);
  // Removes the first entry whose converter's document class is that one.
  static void UnRegisterConverter(const String& documentClass);
  // The first entry of the format, letter case ignored; none when there is none.
  static std::shared_ptr<IHtDocumentConverter> GetConverter(const String& fileFormat);
  static int ConverterCount();
  static const THtDocumentConverterRec& Converters(int index);

  static void RegisterFormatQualifier(std::shared_ptr<IHtDocumentFormatQualifier> qualifier);
  // Empty without a qualifier.
  static String GetStreamFormat(qvx::TStream& document);
  // Empty when the file cannot be opened or the qualifier fails.
  static String GetFileFormat(const String& fileName);

  // File types are upper-cased; a type registered again gets the new procedure.
  static void RegisterDecoder(const String& fileType, THtImageDecodeProc proc);
  static THtImageDecodeProc GetDecoder(const String& fileType);

  // HTML of a file: a few extensions decide by themselves, else the content,
  // else the extension; empty when no converter is registered for the format.
  static String FiletoHTML(const String& fileName);
  static String StreamtoHTML(qvx::TStream& stream, String format);
  static String FiletoText(const String& fileName, const THtTextCallback& onText);
  static String StreamtoText(qvx::TStream& stream, const THtTextCallback& onText);
};

}  // namespace html
