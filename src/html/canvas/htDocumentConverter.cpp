/*
 * Keeps one process-wide registry and routes conversions through it. A conversion first settles on
 * a format name, from the extension, the caller or the qualifier's look at the content, then hands
 * the file or stream to the first converter of that name. A format nobody handles gives an empty
 * string, not an error. The registry has no lock, so it must be filled before several threads read
 * it.
 */
#include "html/canvas/htDocumentConverter.h"

#include <algorithm>
#include <unordered_map>

#include "Common/xFileUtil.h"
#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"

namespace html {

namespace {

struct TRegistry {
  std::vector<THtDocumentConverterRec> Converters;
  std::shared_ptr<IHtDocumentFormatQualifier> Qualifier;
  std::unordered_map<String, THtImageDecodeProc> Decoders;
  std::shared_ptr<IHtImageConverter> ImageConverter;
};

// Built on the first call, so code that registers during static initialisation finds it ready
// whatever the order of the source files.
TRegistry& Registry()
{
  static TRegistry registry;
  return registry;
}

// Upper case, dot included; empty for a name without an extension.
String UpperExt(const String& fileName)
{
  const String ext = qvx::GetFileExtLower(fileName);
  return ext.empty() ? String() : u"." + qvx::AsciiUpper(ext);
}

// The format of a file: extensions in the list name it themselves (".HTM" is
// "HTML"); others are decided by the content.
String FileFormatOf(const String& fileName, std::initializer_list<StringView> namedByExtension)
{
  const String ext = UpperExt(fileName);
  if (std::find(namedByExtension.begin(), namedByExtension.end(), ext) != namedByExtension.end())
    return ext.substr(1);
  // Needs its own case: cutting the dot off, as above, would give "HTM", which is not the format's
  // name.
  if (ext == u".HTM") return u"HTML";
  return THtDocumentConverter::GetFileFormat(fileName);
}

}  // namespace

void THtDocumentConverter::RegisterConverter(const String& fileType, const String& fileExt, const String& name,
                                             std::shared_ptr<IHtDocumentConverter> converter)
{
  qvx::AssertRegistryOpen("document converters");
  auto& list = Registry().Converters;
  // The comparison is exact although GetConverter ignores letter case: "docx" registered after
  // "DOCX" becomes a second entry, which lookups reach only once the first is gone.
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const THtDocumentConverterRec& r) { return r.FileType == fileType; });
  if (it != list.end())
    it->Converter = std::move(converter);
  else
    list.push_back({fileType, fileExt, name, std::move(converter)});
}

void THtDocumentConverter::UnRegisterConverter(const String& documentClass)
{
  auto& list = Registry().Converters;
  const auto it = std::find_if(list.begin(), list.end(), [&](const THtDocumentConverterRec& r) {
    // An entry may hold no converter; it has no class name to ask for and is passed over.
    return r.Converter && r.Converter->DocumentClass() == documentClass;
  });
  if (it != list.end()) list.erase(it);
}

std::shared_ptr<IHtDocumentConverter> THtDocumentConverter::GetConverter(const String& fileFormat)
{
  for (const THtDocumentConverterRec& r : Registry().Converters)
    if (qvx::SameTextAscii(r.FileType, fileFormat)) return r.Converter;
  return nullptr;
}

int THtDocumentConverter::ConverterCount()
{
  return static_cast<int>(Registry().Converters.size());
}

// The reference points into the list, so it lasts only until a converter is added or removed. An
// index out of range throws, and so does a negative one, which turns into a huge unsigned number.
const THtDocumentConverterRec& THtDocumentConverter::Converters(int index)
{
  return Registry().Converters.at(static_cast<std::size_t>(index));
}

void THtDocumentConverter::RegisterFormatQualifier(std::shared_ptr<IHtDocumentFormatQualifier> qualifier)
{
  qvx::AssertRegistryOpen("document format qualifier");
  Registry().Qualifier = std::move(qualifier);
}

String THtDocumentConverter::GetStreamFormat(qvx::TStream& document)
{
  const auto& qualifier = Registry().Qualifier;
  return qualifier ? qualifier->StreamFormat(document) : String();
}

String THtDocumentConverter::GetFileFormat(const String& fileName)
{
  try {
    qvx::TFileStream stream(fileName, qvx::fmOpenRead);
    return GetStreamFormat(stream);
  } catch (const qvx::Exception&) {
    // An empty answer lets FiletoHTML fall back on the extension. Exceptions of other kinds pass
    // through.
    return {};
  }
}

void THtDocumentConverter::RegisterDecoder(const String& fileType, THtImageDecodeProc proc)
{
  qvx::AssertRegistryOpen("image decoders");
  // The key is upper-cased here and again in GetDecoder, which makes the lookup independent of
  // letter case.
  Registry().Decoders.insert_or_assign(qvx::AsciiUpper(fileType), std::move(proc));
}

// An unknown type gives an empty function, which throws when called, so test the result first.
THtImageDecodeProc THtDocumentConverter::GetDecoder(const String& fileType)
{
  const auto& decoders = Registry().Decoders;
  const auto it = decoders.find(qvx::AsciiUpper(fileType));
  return it == decoders.end() ? THtImageDecodeProc() : it->second;
}

void THtDocumentConverter::RegisterImageConverter(std::shared_ptr<IHtImageConverter> AConverter)
{
  qvx::AssertRegistryOpen("the image service");
  Registry().ImageConverter = std::move(AConverter);
}

void THtDocumentConverter::UnRegisterImageConverter()
{
  qvx::AssertRegistryOpen("the image service");
  Registry().ImageConverter.reset();
}

// The caller gets a share in the service, which stays alive for it even if the service is
// unregistered meanwhile.
std::shared_ptr<IHtImageConverter> THtDocumentConverter::ImageConverter() { return Registry().ImageConverter; }

String THtDocumentConverter::FiletoHTML(const String& fileName)
{
  // The budget object must live until the conversion returns, hence the named local. A negative
  // size counts as 0, since the cast would turn -1 into the largest 64-bit number.
  const qvx::TInputBudget budget(static_cast<std::uint64_t>(std::max<std::int64_t>(qvx::GetFileSize64(fileName), 0)));
  String format = FileFormatOf(fileName, {u".EMF", u".WMF", u".HTML", u".TXT"});
  // A "notes.docx" whose content the qualifier does not know is thus still looked up as "docx" and
  // finds "DOCX".
  if (format.empty()) format = qvx::GetFileExtLower(fileName);  // the lookup ignores letter case
  const auto converter = format.empty() ? nullptr : GetConverter(format);
  return converter ? converter->FiletoHTML(fileName) : String();
}

String THtDocumentConverter::StreamtoHTML(qvx::TStream& stream, String format)
{
  const qvx::TInputBudget budget(static_cast<std::uint64_t>(std::max<std::int64_t>(stream.Size(), 0)));
  // The qualifier reads from the stream that the converter gets next, so this relies on it putting
  // the position back.
  if (format.empty()) format = GetStreamFormat(stream);
  const auto converter = format.empty() ? nullptr : GetConverter(format);
  return converter ? converter->StreamtoHTML(stream) : String();
}

String THtDocumentConverter::FiletoText(const String& fileName, const THtTextCallback& onText)
{
  // More extensions are taken at their word here than for HTML, and there is no second try by
  // extension: content that is not recognised gives empty text.
  const String format =
      FileFormatOf(fileName, {u".EMF", u".WMF", u".HTML", u".TXT", u".EPUB", u".PDF", u".FB2"});
  const auto converter = format.empty() ? nullptr : GetConverter(format);
  if (!converter) return {};
  // Opened only once a converter is found. A failure to open is not caught here, unlike in
  // GetFileFormat, and reaches the caller.
  qvx::TFileStream stream(fileName, qvx::fmOpenRead);
  return converter->StreamtoText(stream, onText);
}

String THtDocumentConverter::StreamtoText(qvx::TStream& stream, const THtTextCallback& onText)
{
  const String format = GetStreamFormat(stream);
  const auto converter = format.empty() ? nullptr : GetConverter(format);
  return converter ? converter->StreamtoText(stream, onText) : String();
}

}  // namespace html
