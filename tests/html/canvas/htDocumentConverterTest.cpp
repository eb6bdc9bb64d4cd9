#include "html/canvas/htDocumentConverter.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace html {
namespace {

// Answers its own name for every conversion, so a result names the converter used.
class TNamedConverter : public IHtDocumentConverter {
public:
  explicit TNamedConverter(String name) : FName(std::move(name)) {}
  String FiletoHTML(const String&) override { return FName + u" html of file"; }
  String StreamtoHTML(qvx::TStream&) override { return FName + u" html of stream"; }
  String StreamtoText(qvx::TStream& stream, const THtTextCallback& onText) override
  {
    onText(FName);
    return FName + u" text of " + qvx::Utf8ToString(stream.ReadRest());
  }
  String DocumentClass() const override { return u"T" + FName + u"Document"; }

private:
  String FName;
};

// Knows PDF and HTML by their first bytes, like the importers' qualifier.
class TPrefixQualifier : public IHtDocumentFormatQualifier {
public:
  String StreamFormat(qvx::TStream& stream) override
  {
    const std::int64_t at = stream.Position();
    char head[5] = {};
    const std::size_t got = stream.Read(head, 5);
    stream.SetPosition(at);
    const std::string_view start(head, got);
    if (start.starts_with("%PDF")) return u"PDF";
    if (start.starts_with("<htm")) return u"HTML";
    return {};
  }
};

std::shared_ptr<TNamedConverter> Named(StringView name)
{
  return std::make_shared<TNamedConverter>(String(name));
}

// One registry for the whole program: the steps run in the order start-up would.
TEST(HtDocumentConverter, RegistryFindsConvertersByExtensionContentAndName)
{
  const qvx::testing::TempFolder folder;
  const String pdfAsDoc = folder.File(u"report.doc", u"%PDF-1.7 body");
  qvx::TMemoryStream pdf(std::string("%PDF-1.4 stream"));
  // Before any qualifier: no format from content.
  EXPECT_EQ(THtDocumentConverter::GetStreamFormat(pdf), u"");

  const int before = THtDocumentConverter::ConverterCount();
  for (const StringView name : {u"DOC", u"PDF", u"HTML", u"TXT", u"EMF", u"QQQ"})
    THtDocumentConverter::RegisterConverter(String(name), u"*." + qvx::AsciiLower(name), String(name) + u" files",
                                            Named(name));
  THtDocumentConverter::RegisterFormatQualifier(std::make_shared<TPrefixQualifier>());
  EXPECT_EQ(THtDocumentConverter::ConverterCount(), before + 6);

  const struct {
    const char16_t* File;
    const char16_t* Content;
    const char16_t* Html;
  } cases[] = {
      {u"report.doc", u"%PDF-1.7 body", u"PDF html of file"},   // the content wins
      {u"plain.doc", u"Word bytes", u"DOC html of file"},        // else the extension
      {u"page.htm", u"%PDF but named .htm", u"HTML html of file"},
      {u"notes.txt", u"<html>", u"TXT html of file"},
      {u"pic.EMF", u"", u"EMF html of file"},
      {u"data.qqq", u"unknown bytes", u"QQQ html of file"},      // any letter case
      {u"data.zzz", u"unknown bytes", u""},                      // nothing registered
      {u"noext", u"<html>", u"HTML html of file"},
  };
  for (const auto& c : cases) {
    const String file = folder.File(c.File, c.Content);
    EXPECT_EQ(THtDocumentConverter::FiletoHTML(file), c.Html) << qvx::StringToUtf8(c.File);
  }
  EXPECT_EQ(THtDocumentConverter::FiletoHTML(folder / u"missing.doc"), u"DOC html of file");
  EXPECT_EQ(THtDocumentConverter::GetFileFormat(folder / u"missing.doc"), u"");
  EXPECT_EQ(THtDocumentConverter::GetFileFormat(pdfAsDoc), u"PDF");

  // Text: no fall-back to the extension; the converter reads the opened file.
  String seen;
  const THtTextCallback onText = [&seen](StringView text) {
    seen = String(text);
    return true;
  };
  EXPECT_EQ(THtDocumentConverter::FiletoText(pdfAsDoc, onText), u"PDF text of %PDF-1.7 body");
  EXPECT_EQ(seen, u"PDF");
  EXPECT_EQ(THtDocumentConverter::FiletoText(folder.File(u"x.qqq", u"bytes"), onText), u"");
  EXPECT_EQ(THtDocumentConverter::StreamtoText(pdf, onText), u"PDF text of %PDF-1.4 stream");
  pdf.SetPosition(0);
  EXPECT_EQ(THtDocumentConverter::StreamtoHTML(pdf, u""), u"PDF html of stream");
  EXPECT_EQ(THtDocumentConverter::StreamtoHTML(pdf, u"doc"), u"DOC html of stream");

  // A second registration of a type replaces its converter only.
  THtDocumentConverter::RegisterConverter(u"DOC", u"*.other", u"Other", Named(u"DOC2"));
  EXPECT_EQ(THtDocumentConverter::ConverterCount(), before + 6);
  const THtDocumentConverterRec& doc = THtDocumentConverter::Converters(before);
  EXPECT_EQ(doc.FileType, u"DOC");
  EXPECT_EQ(doc.FileExt, u"*.doc");
  EXPECT_EQ(doc.Name, u"DOC files");
  EXPECT_EQ(doc.Converter->DocumentClass(), u"TDOC2Document");

  THtDocumentConverter::UnRegisterConverter(u"TQQQDocument");
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"qqq"), nullptr);
  EXPECT_EQ(THtDocumentConverter::ConverterCount(), before + 5);
}

TEST(HtDocumentConverter, DecodersAreFoundByUpperCasedType)
{
  EXPECT_FALSE(THtDocumentConverter::GetDecoder(u"webp"));
  THtDocumentConverter::RegisterDecoder(u"webp", [](const TBytes&, TBytes& res) {
    res = {1};
    return true;
  });
  THtDocumentConverter::RegisterDecoder(u"WebP", [](const TBytes&, TBytes& res) {
    res = {2};
    return true;
  });
  const THtImageDecodeProc decoder = THtDocumentConverter::GetDecoder(u"WEBP");
  ASSERT_TRUE(decoder);
  TBytes res;
  EXPECT_TRUE(decoder({}, res));
  EXPECT_EQ(res, TBytes{2});
}

}  // namespace
}  // namespace html
