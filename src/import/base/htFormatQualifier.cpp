#include "import/base/htFormatQualifier.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "Common/xUnicode.h"
#include "html/base/htZipReader.h"
#include "storage/CDFContainer.h"

namespace html {

namespace {

constexpr std::size_t kSniffSize = 512;
// The first character other than a blank must lie before this offset.
constexpr std::size_t kTextStartLimit = 504;

using TSniffBuffer = std::array<std::uint8_t, kSniffSize>;

bool StartsWith(const TSniffBuffer& b, std::string_view prefix)
{
  return std::memcmp(b.data(), prefix.data(), prefix.size()) == 0;
}

bool IsBlank(std::uint8_t c)
{
  return c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20;
}

std::size_t SkipBlanks(const TSniffBuffer& b, std::size_t from)
{
  while (from < b.size() && IsBlank(b[from])) ++from;
  return from;
}

struct TNamedFormat {
  const char16_t* Name;
  const char16_t* Format;
};

String CompoundFormat(qvx::TStream& stream)
{
  static constexpr TNamedFormat kStreams[] = {
      {u"WordDocument", u"DOC"}, {u"Workbook", u"XLS"}, {u"Book", u"XLS"},
      {u"PowerPoint Document", u"PPT"}, {u"__properties_version1.0", u"MSG"},
  };
  // The compound-file reader counts sectors from the stream's start: a file
  // further in is read from a copy of its bytes.
  std::unique_ptr<qvx::TMemoryStream> copy;
  if (stream.Position() != 0) copy = std::make_unique<qvx::TMemoryStream>(stream.ReadRest());
  const qvx::TCDFContainer container(copy ? *copy : stream);
  for (const TNamedFormat& entry : kStreams)
    if (container.IndexOf(entry.Name) >= 0) return entry.Format;
  return {};
}

// Whether the "mimetype" entry names a spreadsheet of the OpenDocument family
// (or of its older office suite). A text or a presentation of that family has
// a "content.xml" too, which the spreadsheet importer would show as an empty
// page.
bool IsOpenDocumentSpreadsheet(const THtZipReader& zip)
{
  static constexpr std::string_view kTypes[] = {"application/vnd.oasis.opendocument.spreadsheet",
                                                "application/vnd.sun.xml.calc"};
  if (!zip.HasEntry(u"mimetype")) return false;
  // A few bytes past the longest type are inflated, whatever size the entry
  // claims.
  char type[64];
  const std::string_view read(type, zip.OpenEntry(u"mimetype")->Read(type, sizeof type));
  return std::ranges::find(kTypes, read) != std::end(kTypes);
}

String PackageFormat(qvx::TStream& stream)
{
  static constexpr TNamedFormat kEntries[] = {
      {u"xl/workbook.xml", u"XLSX"}, {u"ppt/presentation.xml", u"PPTX"}, {u"word/document.xml", u"DOCX"},
      {u"OEBPS/content.opf", u"EPUB"},
  };
  const auto zip = THtZipReader::FromStream(stream);
  for (const TNamedFormat& entry : kEntries)
    if (zip->HasEntry(entry.Name)) return entry.Format;
  if (zip->HasEntry(u"content.xml") && IsOpenDocumentSpreadsheet(*zip)) return u"SXC";
  return {};
}

String TextFormat(const TSniffBuffer& b)
{
  const auto marked = [&b](std::size_t from) -> String {
    const std::size_t i = SkipBlanks(b, from);
    if (i >= b.size()) return {};
    return b[i] == '<' ? u"HTML" : u"TXT";
  };
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return marked(3);
  if ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)) return marked(2);
  const std::size_t i = SkipBlanks(b, 0);
  if (i >= kTextStartLimit) return {};
  if (b[i] == '<' && qvx::AsciiLower(qvx::AsciiToString(std::string_view(
                         reinterpret_cast<const char*>(b.data()) + i + 1, 3))) == u"htm")
    return u"HTML";
  if (std::memcmp(b.data() + i, "From:", 5) == 0) return u"EML";
  return {};
}

String SniffFormat(qvx::TStream& stream, std::int64_t start, const TSniffBuffer& b)
{
  if (b[0] == 0xD0 && b[1] == 0xCF && b[2] == 0x11) {
    stream.SetPosition(start);
    return CompoundFormat(stream);
  }
  if (StartsWith(b, "{\\rt")) return u"RTF";
  if (b[0] == 0x09 && b[1] == 0x08) return u"XLS";
  if (StartsWith(b, "PK\x03")) {
    stream.SetPosition(start);
    String format = PackageFormat(stream);
    if (!format.empty()) return format;
  }
  if (StartsWith(b, "%PDF")) return u"PDF";
  if (StartsWith(b, "ITSF")) return u"CHM";
  return TextFormat(b);
}

}  // namespace

String THtFormatQualifier::StreamFormat(qvx::TStream& AStream)
{
  String format;
  std::int64_t start = -1;
  try {
    start = AStream.Position();
    if (AStream.Size() - start < static_cast<std::int64_t>(kSniffSize)) return {};
    TSniffBuffer b{};
    AStream.ReadBuffer(b.data(), b.size());
    format = SniffFormat(AStream, start, b);
  } catch (const std::exception&) {
    // A damaged compound file or ZIP directory: not recognised.
  }
  if (start >= 0) AStream.SetPosition(start);
  return format;
}

}  // namespace html
