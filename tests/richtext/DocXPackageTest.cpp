// The DOCX package: which parts a document gives and in which order, their
// relationships and content types, headers and footers on the main style
// sheet, and what python3-docx, xmllint and zipfile make of the packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "DocXSave.h"
#include "TestDocument.h"
#include "support/RichTextTables.h"
#include "richtext/RVFieldItems.h"
#include "richtext/RVHFSavingData.h"
#include "richtext/RVLabelItem.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVMarker.h"
#include "richtext/RVNote.h"
#include "richtext/RVBulletItem.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVSeqItem.h"
#include "richtext/RVSidenote.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVTOCItem.h"
#include "richtext/RVZip.h"
#include "richtext/RichTextUnits.h"
#include "support/ToolRun.h"

using namespace richtext;
using richtext::testing::Count;
using richtext::testing::TTestDocument;

namespace {

struct TPackage {
  bool Written = false;
  std::string Bytes;
  std::vector<std::string> Names;
  std::map<std::string, std::string> Parts;
  bool Has(const std::string& Name) const { return Parts.count(Name) > 0; }
  const std::string& Part(const std::string& Name) const
  {
    static const std::string none;
    const auto it = Parts.find(Name);
    return it == Parts.end() ? none : it->second;
  }
};

TPackage Save(TTestDocument& Doc, bool SelectionOnly = false)
{
  TPackage package;
  qvx::TMemoryStream out;
  package.Written = WriteDocXPackage(Doc.Data, out, SelectionOnly);
  package.Bytes = out.Data();
  if (!package.Written) return package;
  TRVZipUnpacker zip;
  out.SetPosition(0);
  EXPECT_TRUE(zip.OpenZipStream(out));
  for (int i = 0; i < zip.FileCount(); ++i) {
    const std::string name = qvx::StringToUtf8(zip.FileNames(i));
    package.Names.push_back(name);
    package.Parts[name] = zip.ExtractFileByIndex(i)->Data();
  }
  return package;
}

bool Contains(const std::string& Text, const std::string& What) { return Text.find(What) != std::string::npos; }

// A document whose new style sheet does not restart footnotes on each page,
// so that nothing asks for a settings part.
struct TPlainDocument : TTestDocument {
  TPlainDocument() { Style.SetBool(rvsbpFootnotePageReset, false); }
};

// A PNG header of a W x H picture.
std::string PngHeader(int W, int H)
{
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (int v : {W, H})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift & 0xFF));
  return bytes + std::string("\x08\x02\0\0\0", 5) + std::string(20, '\0');
}

// A JPEG as far as its header tells.
std::unique_ptr<TRVGraphic> Jpeg(int W, int H)
{
  std::string bytes("\xFF\xD8\xFF\xC0\0\x11\x08", 7);
  for (int v : {H, W}) {
    bytes += static_cast<char>(v >> 8 & 0xFF);
    bytes += static_cast<char>(v & 0xFF);
  }
  bytes.resize(200, '\x01');
  return LoadGraphicFromData(bytes);
}

class DocXPackage : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitRichTextUnits(); }
};

TEST_F(DocXPackage, APlainDocumentHasTheSixPartsInOrder)
{
  TPlainDocument doc;
  doc.Data.AddNL(u"Body", 0, 0);
  const TPackage package = Save(doc);
  ASSERT_TRUE(package.Written);
  EXPECT_EQ(package.Names, (std::vector<std::string>{"word/document.xml", "word/fontTable.xml", "word/styles.xml",
                                                     "word/_rels/document.xml.rels", "_rels/.rels",
                                                     "[Content_Types].xml"}));
  const std::string rel = "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  EXPECT_TRUE(Contains(package.Part("word/_rels/document.xml.rels"),
                       "<Relationship Id=\"rIdFT" + rel + "fontTable\" Target=\"fontTable.xml\"/><Relationship Id=\"rIdSt" +
                           rel + "styles\" Target=\"styles.xml\"/></Relationships>"));
  EXPECT_TRUE(Contains(package.Part("_rels/.rels"), "<Relationship Id=\"rId1" + rel +
                                                        "officeDocument\" Target=\"word/document.xml\"/></Relationships>"));
  const std::string& types = package.Part("[Content_Types].xml");
  EXPECT_TRUE(Contains(types, "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
                              "PartName=\"/word/document.xml\""));
  EXPECT_FALSE(Contains(types, "settings"));
  EXPECT_FALSE(Contains(types, "numbering"));
}

TEST_F(DocXPackage, EachOptionalPartComesWithItsRelationAndOverride)
{
  // The page colour asks for settings, a list style for numbering.
  TPlainDocument doc;
  doc.Owner.Color = 0x00FFFF;
  doc.Style.ListStyles().Add().Levels().Add().ListType = rvlstBullet;
  doc.Data.AddNL(u"Body", 0, 0);
  const TPackage package = Save(doc);
  EXPECT_EQ(package.Names, (std::vector<std::string>{"word/settings.xml", "word/numbering.xml", "word/document.xml",
                                                     "word/fontTable.xml", "word/styles.xml",
                                                     "word/_rels/document.xml.rels", "_rels/.rels",
                                                     "[Content_Types].xml"}));
  const std::string& rels = package.Part("word/_rels/document.xml.rels");
  EXPECT_TRUE(Contains(rels, "Id=\"rIdNm\""));
  EXPECT_TRUE(Contains(rels, "Id=\"rIdSet\""));
  const std::string& types = package.Part("[Content_Types].xml");
  EXPECT_TRUE(Contains(types, "wordprocessingml.fontTable+xml\"/><Override PartName=\"/word/numbering.xml\""));
  EXPECT_TRUE(Contains(types, "<Override PartName=\"/word/settings.xml\""));
}

TEST_F(DocXPackage, OneFootnoteAddsItsPartWithTheSeparators)
{
  TPlainDocument doc;
  doc.Data.AddNL(u"Body", 0, 0);
  auto* note = new TRVFootnoteItemInfo(&doc.Data, 0, 1, false);
  note->Document().AddNL(u"The note", 0, 0);
  doc.Data.AddItem(u"", note);
  const TPackage package = Save(doc);
  ASSERT_TRUE(package.Has("word/footnotes.xml"));
  EXPECT_FALSE(package.Has("word/_rels/footnotes.xml.rels"));
  EXPECT_FALSE(package.Has("word/endnotes.xml"));
  const std::string& notes = package.Part("word/footnotes.xml");
  EXPECT_TRUE(Contains(notes, "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\" "
                              "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:r><w:separator/></w:r></w:p></w:footnote>"
                              "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\">"));
  EXPECT_TRUE(Contains(notes, "<w:footnote w:id=\"1\">"));
  EXPECT_TRUE(Contains(notes, "The note"));
  EXPECT_TRUE(Contains(package.Part("word/_rels/document.xml.rels"), "<Relationship Id=\"rIdFn\""));
  EXPECT_TRUE(Contains(package.Part("[Content_Types].xml"),
                       "<Override PartName=\"/word/footnotes.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml\"/>"));
}

TEST_F(DocXPackage, AFirstPageFooterIsWrittenOnlyWhenHeadersAreSaved)
{
  struct TCase {
    const char* Name;
    bool Option, SelectionOnly, Written;
  };
  for (const TCase& c : {TCase{"saved", true, false, true}, TCase{"option off", false, false, false},
                         TCase{"selection", true, true, false}}) {
    TPlainDocument doc;
    doc.Data.AddNL(u"Body", 0, 0);
    // On the main style sheet: written as it is.
    TTestDocument footer;
    footer.Owner.Style = &doc.Style;
    footer.Data.AddNL(u"Footer text", 0, 0);
    doc.Props().SetFooter(&footer.Data, rvhftFirstPage);
    if (c.Option) doc.Props().RTFOptions |= rvrtfSaveHeaderFooter;
    const TPackage package = Save(doc, c.SelectionOnly);
    ASSERT_TRUE(package.Written) << c.Name;
    EXPECT_EQ(package.Has("word/footerFirstPage.xml"), c.Written) << c.Name;
    const std::string& body = package.Part("word/document.xml");
    EXPECT_EQ(Contains(body, "<w:sectPr><w:footerReference w:type=\"first\" r:id=\"rIdHF3\"/>"), c.Written) << c.Name;
    EXPECT_EQ(Contains(package.Part("word/_rels/document.xml.rels"),
                       "<Relationship Id=\"rIdHF3\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
                       "Target=\"footerFirstPage.xml\"/>"),
              c.Written)
        << c.Name;
    EXPECT_EQ(Contains(package.Part("[Content_Types].xml"),
                       "<Override PartName=\"/word/footerFirstPage.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"),
              c.Written)
        << c.Name;
    if (c.Written) {
      EXPECT_TRUE(Contains(package.Part("word/footerFirstPage.xml"), "<w:ftr "));
      EXPECT_TRUE(Contains(package.Part("word/footerFirstPage.xml"), "Footer text"));
      EXPECT_FALSE(package.Has("word/_rels/footerFirstPage.xml.rels"));
    }
  }
}

TEST_F(DocXPackage, TwoJpegPicturesGiveOneDefault)
{
  TPlainDocument doc;
  doc.Data.AddNL(u"Body", 0, 0);
  for (int i = 0; i < 2; ++i) doc.Data.AddItem(u"", new TRVGraphicItemInfo(&doc.Data, Jpeg(20 + i, 10)));
  const TPackage package = Save(doc);
  EXPECT_TRUE(package.Has("word/media/img1.jpg"));
  EXPECT_TRUE(package.Has("word/media/img2.jpg"));
  const std::string& types = package.Part("[Content_Types].xml");
  const std::string jpeg = "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>";
  ASSERT_TRUE(Contains(types, jpeg)) << types;
  EXPECT_EQ(types.find(jpeg), types.rfind(jpeg));
  EXPECT_TRUE(Contains(package.Part("word/_rels/document.xml.rels"),
                       "<Relationship Id=\"prId2\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                       "Target=\"media/img2.jpg\"/>"));
}

TEST_F(DocXPackage, AHeaderOnItsOwnStyleSheetLeavesTheMainSheetAsItWas)
{
  TPlainDocument doc;
  doc.Data.AddNL(u"Body", 0, 0);
  doc.Props().RTFOptions |= rvrtfSaveHeaderFooter;
  TTestDocument header;
  const int big = header.Style.TextStyles().Count();
  header.Style.TextStyles().AddFont(u"Header Face", 30, 0x0000FF, clNone, 0);
  header.Data.AddNL(u"Header text", big, 0);
  doc.Props().SetHeader(&header.Data, rvhftNormal);
  const int texts = doc.Style.TextStyles().Count(), paras = doc.Style.ParaStyles().Count();
  const TRVFOptions options = header.Props().RVFOptions;
  const TPackage package = Save(doc);
  ASSERT_TRUE(package.Written);
  const std::string& part = package.Part("word/header.xml");
  EXPECT_TRUE(Contains(part, "<w:hdr ")) << part;
  EXPECT_TRUE(Contains(part, "Header Face"));
  EXPECT_TRUE(Contains(part, "<w:sz w:val=\"60\"/>"));
  EXPECT_TRUE(Contains(package.Part("word/document.xml"), "<w:headerReference w:type=\"default\" r:id=\"rIdHF0\"/>"));
  EXPECT_EQ(doc.Style.TextStyles().Count(), texts);
  EXPECT_EQ(doc.Style.ParaStyles().Count(), paras);
  EXPECT_EQ(doc.Style.ListStyles().Count(), 0);
  EXPECT_EQ(header.Props().RVFOptions, options);
}

TEST_F(DocXPackage, HeadersOfOtherStyleTemplatesEndTheSave)
{
  // Templates in the main document only, then in the header only.
  for (bool mainUsesTemplates : {true, false}) {
    TPlainDocument doc;
    doc.Data.AddNL(u"Body", 0, 0);
    doc.Props().RTFOptions |= rvrtfSaveHeaderFooter;
    doc.Props().UseStyleTemplates = mainUsesTemplates;
    TTestDocument header;
    header.Props().UseStyleTemplates = !mainUsesTemplates;
    header.Style.TextStyles().AddFont(u"Header Face", 30, 0x0000FF, clNone, 0);
    header.Data.AddNL(u"Header text", header.Style.TextStyles().Count() - 1, 0);
    doc.Props().SetHeader(&header.Data, rvhftNormal);
    const int texts = doc.Style.TextStyles().Count();
    EXPECT_FALSE(Save(doc).Written) << mainUsesTemplates;
    EXPECT_EQ(doc.Style.TextStyles().Count(), texts);
    EXPECT_THROW(TRVHFSavingData::CheckStyleTemplates(&header.Data, doc.Data), EVuzuDedeError);
  }
}

TEST_F(DocXPackage, IndexesOutsideTheSixAreRefused)
{
  TRVHFSavingData data;
  TTestDocument doc;
  TCustomRVData* read = &doc.Data;
  EXPECT_TRUE(data.SetRVDataByIndex(5, &doc.Data));
  EXPECT_TRUE(data.GetRVDataByIndex(5, read));
  EXPECT_EQ(read, &doc.Data);
  EXPECT_FALSE(data.SetRVDataByIndex(6, &doc.Data));
  EXPECT_FALSE(data.GetRVDataByIndex(-1, read));
  EXPECT_EQ(read, &doc.Data);
  int visited = 0;
  for (TCustomRVData* d = nullptr; data.GetRVDataByIndex(visited, d);) ++visited;
  EXPECT_EQ(visited, 6);
}

// ---- the tools

using DocXPackageTools = qvx::testing::TTempFolderTest;

// zipfile finds no error, xmllint accepts every XML part, python3-docx reads
// the body (its paragraph count and texts), the cells of its tables and the
// first-page footer's paragraphs: answers what it printed.
std::string CheckWithTools(const TPackage& Package, const std::string& Path, const std::string& Scratch)
{
  std::ofstream(Path, std::ios::binary) << Package.Bytes;
  if (!qvx::testing::HaveTool("/usr/bin/xmllint")) return "no xmllint";
  for (const auto& [name, text] : Package.Parts) {
    if (name.rfind("word/media/", 0) == 0) continue;
    std::ofstream(Scratch, std::ios::binary) << text;
    const auto lint = qvx::testing::RunTool("/usr/bin/xmllint --noout " + qvx::testing::Quoted(Scratch) + " 2>&1");
    EXPECT_EQ(lint.ExitCode, 0) << name << ": " << lint.Output;
  }
  const auto read = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import sys, zipfile, docx; print(zipfile.ZipFile(sys.argv[1]).testzip()); "
      "d = docx.Document(sys.argv[1]); print(len(d.paragraphs), \"|\".join(t.text or \"\" for t in d.element.body.iter(docx.oxml.ns.qn(\"w:t\")))); "
      "print(\"|\".join(c.text for t in d.tables for r in t.rows for c in r.cells)); "
      "s = d.sections; print(\"|\".join(p.text for p in s[0].first_page_footer.paragraphs) if s else \"\")' " +
      qvx::testing::Quoted(Path) + " 2>&1");
  EXPECT_EQ(read.ExitCode, 0) << read.Output;
  return read.Output;
}

TEST_F(DocXPackageTools, PackagesAreReadByTheTools)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/xmllint"), "xmllint");
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import docx'").ExitCode == 0, "python3-docx");
  InitRichTextUnits();
  TTestDocument doc;
  doc.Owner.Color = 0xCCFFFF;
  doc.Props().RTFOptions |= rvrtfSaveHeaderFooter;
  doc.Data.AddNL(u"First & <one>", 0, 0);
  doc.Data.AddNL(u"link", 4, 0, u"http://example.com/a b?q=\"1\"&r=2");
  doc.Data.AddItem(u"", new TRVGraphicItemInfo(&doc.Data, Jpeg(20, 10)));
  auto* note = new TRVEndnoteItemInfo(&doc.Data, 0, 1, false);
  note->Document().AddNL(u"End note", 0, 0);
  doc.Data.AddItem(u"", note);
  doc.Style.ListStyles().Add().Levels().Add().ListType = rvlstBullet;
  TTestDocument footer;
  footer.Data.AddNL(u"Page foot", 0, 0);
  doc.Props().SetFooter(&footer.Data, rvhftFirstPage);
  TPackage package = Save(doc);
  ASSERT_TRUE(package.Written);
  EXPECT_EQ(CheckWithTools(package, FFolder + "/full.docx", FFolder + "/part.xml"),
            "None\n4 First & <one>|link\n\nPage foot\n");
  TPlainDocument empty;
  package = Save(empty);
  EXPECT_EQ(CheckWithTools(package, FFolder + "/empty.docx", FFolder + "/part.xml"), "None\n0 \n\n\n");
}

// A file is replaced only by a complete package, and no temporary file stays.
TEST_F(DocXPackageTools, AFailedSaveLeavesTheFileAsItWas)
{
  const std::string path = FFolder + "/out.docx";
  std::ofstream(path, std::ios::binary) << "earlier";
  TPlainDocument doc;
  doc.Data.AddNL(u"Body", 0, 0);
  doc.Props().RTFOptions |= rvrtfSaveHeaderFooter;
  doc.Props().UseStyleTemplates = true;
  TTestDocument header;
  header.Data.AddNL(u"Header text", 0, 0);
  doc.Props().SetHeader(&header.Data, rvhftNormal);
  EXPECT_FALSE(SaveDocX(doc.Data, qvx::Utf8ToString(path), false));
  EXPECT_EQ(qvx::ReadFileHead(qvx::Utf8ToString(path), 0), "earlier");
  doc.Props().UseStyleTemplates = false;
  ASSERT_TRUE(SaveDocX(doc.Data, qvx::Utf8ToString(path), false));
  EXPECT_EQ(qvx::ReadFileHead(qvx::Utf8ToString(path), 4), "PK\x03\x04");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(FFolder)) ++files;
  EXPECT_EQ(files, 1);
}

// Quotes in font names and texts, a link, a rule, a tab and list markers.
TEST_F(DocXPackageTools, MarkupInNamesAndListsIsReadByTheTools)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/xmllint"), "xmllint");
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import docx'").ExitCode == 0, "python3-docx");
  TTestDocument doc;
  doc.Style.TextStyles().Items(1).FontName = u"Font \"with\" <quotes>";
  doc.Data.AddNL(u" Heading with a quote \" & more ", 1, 0);
  doc.Data.AddNL(u"link", 4, 1, u"http://example.com/a b?q=\"1\"&r=2");
  doc.Data.AddBreak();
  doc.Data.AddNL(u"after", 0, 0);
  doc.Data.AddTab(0, -1);
  // A numbered list restarting at 3 and a bullet in a red Symbol font.
  TRVListInfo& numbers = doc.Style.ListStyles().Add();
  numbers.Levels().Add().ListType = rvlstDecimal;
  numbers.Levels().Items(0).FormatString = u"%0:s.";
  numbers.Levels().Add().ListType = rvlstBullet;
  numbers.Levels().Items(1).Font().Name = u"Symbol \"quoted\"";
  numbers.Levels().Items(1).Font().Color = 0x0000FF;
  doc.Data.AddItem(String(), new TRVMarkerItemInfo(&doc.Data, 0, 0, 3, true));
  doc.Data.AddNL(u"item", 0, -1);
  doc.Data.AddItem(String(), new TRVMarkerItemInfo(&doc.Data, 0, 1, 0, false));
  doc.Data.AddNL(u"", 0, -1);
  const TPackage package = Save(doc);
  EXPECT_EQ(package.Names.size(), 8u);
  EXPECT_EQ(CheckWithTools(package, FFolder + "/lists.docx", FFolder + "/part.xml"),
            "None\n6  Heading with a quote \" & more |link|after|item|\n\n\n");
}

// Labels, page fields, sequences and the table of contents.
TEST_F(DocXPackageTools, ComputedTextItemsAreReadByTheTools)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/xmllint"), "xmllint");
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import docx'").ExitCode == 0, "python3-docx");
  InitRichTextUnits();
  TTestDocument doc;
  doc.Data.AddItem(u"", new TRVLabelItemInfo(&doc.Data, u"label & <more>", 0));
  doc.Data.AddItem(u"", new TRVPageNumberItemInfo(&doc.Data, 0, rvpntUpperRoman));
  doc.Data.AddItem(u"", new TRVPageCountItemInfo(&doc.Data, 0, rvpntDefault));
  auto* seq = new TRVSeqItemInfo(&doc.Data, u"Figure \"1\"", rvseqLowerAlpha, 0, 2, true);
  seq->Text = u"b";
  doc.Data.AddItem(u"", seq);
  doc.Data.AddItem(u"", new TRVTOCItemInfo(&doc.Data, 4));
  const std::string path = FFolder + "/computed.docx";
  const TPackage package = Save(doc);
  EXPECT_EQ(package.Names.size(), 7u);
  CheckWithTools(package, path, FFolder + "/part.xml");
  const auto read = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import sys, docx; d = docx.Document(sys.argv[1]); "
      "print(d.paragraphs[0].text); print(\"|\".join(t.text for t in d.element.body.iter(docx.oxml.ns.qn(\"w:t\"))))' " +
      qvx::testing::Quoted(path) + " 2>&1");
  EXPECT_EQ(read.ExitCode, 0) << read.Output;
  EXPECT_EQ(read.Output, "label & <more>\nlabel & <more>|I|?|b|[Update fields to build a table of contents]\n");
}

// A table with merged cells, a side note and a text box in a package the
// tools read: python-docx finds the cells' texts through the spans.
TEST_F(DocXPackageTools, TablesAndTextBoxesAreReadByTheTools)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/xmllint"), "xmllint");
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import docx'").ExitCode == 0, "python3-docx");
  InitRichTextUnits();
  TTestDocument doc;
  doc.Data.AddNL(u"before", 0, 0);
  doc.Data.AddNamedCheckpoint(u"Table one");
  TRVTableItemInfo* table = richtext::testing::AddTable(doc.Data, 3, 3);
  table->BorderWidth = 1;
  table->CellBorderWidth = 1;
  table->CellBorderStyle = rvtbColor;
  const char16_t* texts[] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      table->Cells(r, c)->Clear();
      table->Cells(r, c)->AddNL(texts[r * 3 + c], 0, 0);
    }
  richtext::testing::Span(*table, 0, 0, 1, 2);
  richtext::testing::Span(*table, 1, 2, 2, 1);
  table->Cells(2, 1)->Clear();
  richtext::testing::AddTable(*table->Cells(2, 0), 1, 2);
  doc.Data.AddNL(u"after", 0, 0);
  auto* note = new TRVSidenoteItemInfo(&doc.Data);
  note->Document().AddNL(u"side", 0, 0);
  doc.Data.AddItem(u"", note);
  note->SetSameAsPrev(true);
  auto* box = new TRVTextBoxItemInfo(&doc.Data);
  box->BoxPosition.HorizontalAnchor = rvhanPage;
  box->BoxPosition.HorizontalPositionKind = rvfpkPercentPosition;
  box->BoxProperties.Background.Opacity = 50000;
  doc.Data.AddItem(u"", box);
  box->SetSameAsPrev(true);
  const std::string path = FFolder + "/tables.docx";
  const TPackage package = Save(doc);
  ASSERT_TRUE(package.Written);
  CheckWithTools(package, path, FFolder + "/part.xml");
  const auto read = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import sys, docx; d = docx.Document(sys.argv[1]); t = d.tables[0]; "
      "print(len(d.tables), len(t.rows), len(t.columns)); "
      "print(\"|\".join(\",\".join(c.text.replace(chr(10), \"/\") for c in r.cells) for r in t.rows)); "
      "print(len(t.cell(2, 0).tables), t.cell(1, 2).text); print(\"|\".join(p.text for p in d.paragraphs))' " +
      qvx::testing::Quoted(path) + " 2>&1");
  EXPECT_EQ(read.ExitCode, 0) << read.Output;
  EXPECT_EQ(read.Output, "1 3 3\na,a,c|d,e,f|g/,,f\n1 f\nbefore|after\n");
}


// Bullets and picture list levels store each image once, under the parts'
// relations, and every XML part stays well formed.
TEST_F(DocXPackageTools, BulletsAndPictureLevelsAreStoredOnceAndRelated)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/xmllint"), "xmllint");
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import docx'").ExitCode == 0, "python3-docx");
  InitRichTextUnits();
  // PNG pictures are stored as they are; a JPEG that cannot be decoded into
  // a bitmap has no file of the bitmap kind the relations would name.
  TRVImageList list;
  list.Width = 20;
  list.Height = 10;
  list.Images.push_back(*LoadGraphicFromData(PngHeader(20, 10)));
  list.Images.push_back(*LoadGraphicFromData(PngHeader(10, 10)));
  list.Images.push_back(*Jpeg(10, 10));
  TTestDocument doc;
  TRVListInfo& lists = doc.Style.ListStyles().Add();
  TRVListLevel& fromList = lists.Levels().Add();
  fromList.ListType = rvlstImageList;
  fromList.ImageList = &list;
  fromList.ImageIndex = 1;
  TRVListLevel& picture = lists.Levels().Add();
  picture.ListType = rvlstPicture;
  picture.SetPicture(Jpeg(8, 8).get());
  doc.Data.AddItem(u"", new TRVMarkerItemInfo(&doc.Data, 0, 0, 1, false));
  doc.Data.AddNL(u"listed", 0, -1);
  doc.Data.AddItem(u"", new TRVBulletItemInfo(&doc.Data, 0, &list));
  doc.Data.AddItem(u"", new TRVHotspotItemInfo(&doc.Data, 1, 0, &list));
  doc.Data.AddItem(u"", new TRVBulletItemInfo(&doc.Data, 5, &list));
  doc.Data.AddItem(u"", new TRVBulletItemInfo(&doc.Data, 2, &list));
  const TPackage package = Save(doc);
  ASSERT_TRUE(package.Written);
  EXPECT_TRUE(package.Has("word/media/bullet0_0.png"));
  EXPECT_TRUE(package.Has("word/media/bullet0_1.png"));
  EXPECT_EQ(package.Names.size(), 12u);
  EXPECT_TRUE(package.Has("word/media/img1.jpg"));
  const std::string& body = package.Part("word/document.xml");
  EXPECT_EQ(Count(body, "r:embed=\"prId0_0\""), 1u) << body;
  EXPECT_EQ(Count(body, "r:embed=\"prId0_1\""), 1u);
  EXPECT_EQ(Count(body, "<w:t/>"), 2u);  // the image the list lacks, the JPEG
  EXPECT_TRUE(Contains(package.Part("word/_rels/document.xml.rels"), "Target=\"media/bullet0_1.png\""));
  const std::string& numbering = package.Part("word/numbering.xml");
  EXPECT_TRUE(Contains(numbering, "<v:imagedata r:id=\"prId0_1\" o:title=\"numpic0\"/>")) << numbering;
  EXPECT_TRUE(Contains(numbering, "<v:imagedata r:id=\"prId1\" o:title=\"numpic1\"/>"));
  EXPECT_TRUE(Contains(numbering, "<w:lvlPicBulletId w:val=\"1\"/>"));
  const std::string& numberingRels = package.Part("word/_rels/numbering.xml.rels");
  EXPECT_TRUE(Contains(numberingRels, "Target=\"media/bullet0_1.png\"")) << numberingRels;
  EXPECT_TRUE(Contains(numberingRels, "Target=\"media/img1.jpg\""));
  EXPECT_EQ(CheckWithTools(package, FFolder + "/bullets.docx", FFolder + "/part.xml"), "None\n5 listed||\n\n\n");
}

}  // namespace
