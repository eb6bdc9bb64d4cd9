/*
 * Feeds documents built in memory to THtFormatQualifier::StreamFormat and compares the short
 * format name it returns; an empty name means that no format was recognised. Compound makes
 * compound files, Package and OpenDocument make ZIP packages, and Padded stretches plain bytes to
 * the size the qualifier asks for. One test runs a single qualifier through a table of cases, the
 * other measures the work spent on a package that inflates to far more than its size.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "import/base/htFormatQualifier.h"
#include "storage/CDFWriter.h"
#include "support/StoredZip.h"

namespace {

using html::THtFormatQualifier;
using qvx::RawByteString;
using qvx::testing::StoredZip;

// Every stream has the same content, so the names alone can tell one format from another.
RawByteString Compound(std::initializer_list<const char16_t*> names)
{
  qvx::TCDFWriter writer;
  for (const char16_t* name : names) writer.Root().CreateStream(name, "data");
  qvx::TMemoryStream out;
  writer.SaveToStream(out);
  return out.Data();
}

// A package of the entries, each long enough that the whole is over 512 bytes.
RawByteString Package(std::initializer_list<const char*> names)
{
  std::vector<std::pair<std::string, std::string>> members;
  for (const char* name : names) members.emplace_back(name, std::string(600, 'x'));
  return StoredZip(members);
}

// An OpenDocument package: its "mimetype" entry first, then its content.
RawByteString OpenDocument(const std::string& type)
{
  return StoredZip({{"mimetype", type}, {"content.xml", std::string(600, 'x')}});
}

// Fills up with blanks and never shortens the text. The default is the least size at which a
// format is recognised: the same RTF gives nothing at 511 bytes and "RTF" at 512.
RawByteString Padded(RawByteString text, std::size_t size = 512)
{
  text.resize(std::max(size, text.size()), ' ');
  return text;
}

TEST(FormatQualifier, TellsTheFormatAndKeepsThePosition)
{
  const RawByteString rtf = Padded("{\\rtf1 x}", 511);
  RawByteString cutDirectory = Package({"word/document.xml"});
  // Takes away the end of the ZIP, where the central directory lies, while the entries before it
  // stay whole.
  cutDirectory.resize(cutDirectory.size() - 30);
  RawByteString damagedCompound = Compound({u"WordDocument"});
  damagedCompound[0x1E] = 40;  // a sector size no file has
  // Two cases pin the precedence when a file has the parts of both formats: among compound files
  // the Word document wins over the workbook, among packages the workbook wins over the Word
  // document.
  const struct {
    const char* Name;
    RawByteString Bytes;
    const char16_t* Expected;
  } cases[] = {
      {"511-byte RTF", rtf, u""},
      {"512-byte RTF", rtf + " ", u"RTF"},
      {"Word and workbook", Compound({u"Workbook", u"WordDocument"}), u"DOC"},
      {"workbook", Compound({u"Workbook"}), u"XLS"},
      {"old workbook", Compound({u"Book"}), u"XLS"},
      {"slides", Compound({u"PowerPoint Document"}), u"PPT"},
      {"message", Compound({u"__properties_version1.0"}), u"MSG"},
      {"other compound file", Compound({u"Contents"}), u""},
      {"damaged compound file", damagedCompound, u""},
      {"BIFF record", Padded("\x09\x08"), u"XLS"},
      {"Word and workbook package", Package({"word/document.xml", "xl/workbook.xml"}), u"XLSX"},
      {"presentation package", Package({"ppt/presentation.xml"}), u"PPTX"},
      {"Word package", Package({"word/document.xml"}), u"DOCX"},
      {"EPUB in another case", Package({"OEBPS/Content.OPF"}), u"EPUB"},
      {"EPUB elsewhere", Package({"book/content.opf"}), u""},
      {"OpenDocument spreadsheet", OpenDocument("application/vnd.oasis.opendocument.spreadsheet"), u"SXC"},
      {"older office-suite spreadsheet", OpenDocument("application/vnd.sun.xml.calc"), u"SXC"},
      {"OpenDocument text", OpenDocument("application/vnd.oasis.opendocument.text"), u""},
      {"OpenDocument presentation", OpenDocument("application/vnd.oasis.opendocument.presentation"), u""},
      {"spreadsheet type with more after it", OpenDocument("application/vnd.oasis.opendocument.spreadsheetx"), u""},
      {"content without a type", Package({"content.xml"}), u""},
      {"another ZIP", Package({"readme.txt"}), u""},
      {"ZIP with a cut central directory", cutDirectory, u""},
      {"PDF", Padded("%PDF-1.7"), u"PDF"},
      {"CHM", Padded("ITSF\x03"), u"CHM"},
      {"UTF-8 mark, blanks, <p>", Padded("\xEF\xBB\xBF \r\n<p>"), u"HTML"},
      {"UTF-8 mark and text", Padded("\xEF\xBB\xBFhello"), u"TXT"},
      {"UTF-16 mark and a letter", Padded("\xFF\xFE" "a"), u"TXT"},
      {"UTF-16 big-endian mark and <", Padded("\xFE\xFF<"), u"HTML"},
      {"tab, LF, <HTML", Padded("\t\n<HTML>"), u"HTML"},
      {"600 blanks, <html>", Padded(std::string(600, ' ') + "<html>", 700), u""},
      {"mail header", Padded("From: a"), u"EML"},
      {"mail header in lower case", Padded("from: a"), u""},
      {"other text", Padded("hello"), u""},
  };
  THtFormatQualifier qualifier;
  for (const auto& c : cases) {
    // Three bytes stand before the document and the stream starts behind them. This shows that
    // detection works from the current position, not from 0, and puts the stream back there.
    qvx::TMemoryStream stream("abc" + c.Bytes);
    stream.SetPosition(3);
    EXPECT_EQ(qvx::StringToUtf8(qualifier.StreamFormat(stream)), qvx::StringToUtf8(c.Expected)) << c.Name;
    EXPECT_EQ(stream.Position(), 3) << c.Name;
  }
}

TEST(FormatQualifier, ReadsNoMoreOfTheTypeEntryThanATypeIsLong)
{
  // A "mimetype" entry of 64 MiB inflated from a few dozen kilobytes.
  const RawByteString package =
      qvx::testing::DeflatedZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", " ", 64u << 20, {}},
                                 {"content.xml", std::string(600, 'x'), {}, 0, {}}});
  // The scope has to be in place before StreamFormat runs, so that its work counts against this
  // budget. The limit below is 1 MiB, a sixty-fourth of the entry's inflated size.
  qvx::TWorkBudget budget(package.size());
  const qvx::TWorkBudgetScope scope(budget);
  qvx::TMemoryStream stream(package);
  EXPECT_EQ(THtFormatQualifier().StreamFormat(stream), u"");
  EXPECT_LT(budget.Used(), 1u << 20);
}

}  // namespace
