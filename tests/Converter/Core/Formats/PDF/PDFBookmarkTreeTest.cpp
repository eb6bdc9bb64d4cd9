/*
 * Checks how a bookmark tree collects the outlines of several PDF files and writes them into a
 * merged document, and how a contents list is painted from the same tree. Each test builds small
 * input files, sets the bookmark properties and adds the files one after another, since a file's
 * page offset is the sum of the pages added before it. Saved outlines are read back through the
 * toolkit and the nodes in memory through the tree, both as one compact string. The contents tests
 * then look at the saved file with outside tools, so that links and text are not judged by the
 * code that wrote them.
 */
#include "Converter/Core/Formats/PDF/PDFBookmarkTree.h"

#include <gtest/gtest.h>

#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "OutlinedPdf.h"
#include "support/PdfFixtures.h"
#include "support/QpdfCheck.h"

namespace qvx {
namespace {

class PDFBookmarkTreeTest : public testing::TTempFolderTest {
protected:
  String Path(const std::string& name) const { return Utf8ToString(PathOf(name.c_str())); }

  void MakeFile(const std::string& name, int pages, const std::vector<std::pair<String, int>>& outlines,
                const String& title = u"")
  {
    testing::MakeOutlinedPdf(Path(name), pages, outlines, title);
  }

  // "title:page" of the outlines depth-first, children in brackets.
  static std::string Outlines(TxPDF& pdf, int first)
  {
    // The walk goes along the siblings and ends at id 0. Children are written before the next
    // sibling, so a parent "a" on page 1 with one child "b" on page 1 gives "a:1[b:1 ] ", with the
    // space after each entry kept inside the brackets too.
    std::string text;
    for (int id = first; id; id = pdf.GetNextOutline(id)) {
      text += StringToUtf8(pdf.OutlineTitle(id)) + ":" + std::to_string(pdf.GetOutlinePage(id));
      if (const int child = pdf.GetFirstChildOutline(id)) text += "[" + Outlines(pdf, child) + "]";
      text += " ";
    }
    return text;
  }

  // Writes the nodes in memory in the same format as Outlines, so a test can check the tree
  // without saving it into a document. The caption of the node passed in is not written, only what
  // lies below it.
  static std::string Tree(const TPDFBookmark& node)
  {
    std::string text;
    for (const auto& child : node.Children) {
      text += StringToUtf8(child->Caption) + ":" + std::to_string(child->Page);
      if (!child->Children.empty()) text += "[" + Tree(*child) + "]";
      text += " ";
    }
    return text;
  }
};

TEST_F(PDFBookmarkTreeTest, DefaultSettingsShiftEachFilesOutlines)
{
  MakeFile("a.pdf", 2, {{u"A one", 1}, {u"A two", 2}});
  MakeFile("b.pdf", 3, {{u"B one", 1}, {u"B three", 3}});
  MakeFile("c.pdf", 1, {{u"C one", 1}, {u"C again", 1}});
  TPDFBookmarkProperties properties;
  properties.BType = btFile;
  properties.FileBookmarks = fbtPDFBookmarks | fbtNoFileName;
  TPDFBookmarkTree tree(properties, u"");
  TxPDF merge;
  // The tree and the merge list must get the files in the same order, because the tree works out
  // the page shifts from what was added before and never sees the merged file while adding.
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    ASSERT_TRUE(tree.Add(Path(name), u"", 0));
    merge.AddToFileList(u"MergeList", Path(name));
  }
  ASSERT_EQ(merge.MergeFileList(u"MergeList", Path("out.pdf")), 3);
  TxPDF out;
  ASSERT_EQ(out.LoadFromFile(Path("out.pdf"), u""), 1);
  // The bookmarks go into the merged file after it is loaded again, as the merge itself wrote it
  // straight to disk.
  tree.Save(out);
  ASSERT_EQ(out.SaveToFile(Path("out.pdf")), 1);
  TxPDF check;
  ASSERT_EQ(check.LoadFromFile(Path("out.pdf"), u""), 1);
  // The files have 2, 3 and 1 pages, so b is shifted by 2 and c by 5: "B three" goes from page 3
  // to 5 and "C one" from 1 to 6.
  EXPECT_EQ(Outlines(check, check.GetFirstOutline()), "A one:1 A two:2 B one:3 B three:5 C one:6 C again:6 ");

  // A cover page in front moves every bookmark by one.
  tree.CorrectPage(1);
  ASSERT_EQ(check.InsertPages(1, 1), 1);
  // The tree keeps its nodes after a save and can be saved again with the corrected pages. The
  // document already holds the six outlines of the first save, and the expected text lists them
  // once, so a save has to replace what is there.
  tree.Save(check);
  EXPECT_EQ(Outlines(check, check.GetFirstOutline()), "A one:2 A two:3 B one:4 B three:6 C one:7 C again:7 ");
}

TEST_F(PDFBookmarkTreeTest, TitlesUnderFolderNodes)
{
  // x has a title and no outlines, y has neither, and single has a title that differs from its one
  // outline only in case. These are the three ways a caption is chosen below.
  MakeFile("x.pdf", 2, {}, u"Report X");
  MakeFile("y.pdf", 1, {});
  MakeFile("single.pdf", 1, {{u"Same Name", 1}}, u"same name");
  TPDFBookmarkProperties properties;
  properties.BType = btTitle;
  properties.FileBookmarks = fbtFolders | fbtPDFBookmarks;
  TPDFBookmarkTree tree(properties, u"");
  // The first path is the file that is read, the second one gives the folder nodes. The files
  // really lie side by side in the temporary folder.
  ASSERT_TRUE(tree.Add(Path("x.pdf"), u"a/b/x.pdf", 0));
  ASSERT_TRUE(tree.Add(Path("y.pdf"), u"a/b/y.pdf", 0));
  ASSERT_TRUE(tree.Add(Path("single.pdf"), u"a/c/single.pdf", 0));
  // The one outline equal to the caption stands for the file's own bookmark.
  EXPECT_EQ(Tree(tree.Tree()), "a:1[b:1[Report X:1 y:3 ] c:4[Same Name:4 ] ] ");
  // Page numbers run on across folders: x takes pages 1 and 2, y is page 3 and single is page 4. A
  // folder points at the first page of the first file below it, so "a" and "b" are both 1 and "c"
  // is 4. Without a title, y falls back to its file name without the extension.
  tree.Clear();
  EXPECT_FALSE(tree.BookmarksExists());
}

// Folder bookmarks start below the base folder; a file outside it keeps its
// whole path, however long the base is.
TEST_F(PDFBookmarkTreeTest, FolderBookmarksStartBelowTheBaseFolder)
{
  MakeFile("x.pdf", 1, {});
  TPDFBookmarkProperties properties;
  properties.BType = btFile;
  properties.FileBookmarks = fbtFolders;
  // The base is 15 characters long, and the path of z.pdf below has only 14. Cutting the base's
  // length off without comparing the text would leave nothing of that path.
  TPDFBookmarkTree tree(properties, u"/home/ann/mail/");
  ASSERT_TRUE(tree.Add(Path("x.pdf"), u"/home/ann/mail/inbox/x.pdf", 0));
  ASSERT_TRUE(tree.Add(Path("x.pdf"), u"/home/ann/mail/y.pdf", 0));
  ASSERT_TRUE(tree.Add(Path("x.pdf"), u"/srv/old/z.pdf", 0));
  EXPECT_EQ(Tree(tree.Tree()), "inbox:1[x:1 ] y:2 srv:3[old:3[z:3 ] ] ");
}

TEST_F(PDFBookmarkTreeTest, UnreadableFileReportsAndAddsNothing)
{
  TPDFBookmarkProperties properties;
  TPDFBookmarkTree tree(properties, u"");
  std::vector<String> errors;
  // The callback must be set before Add, which reports the failure while it runs and also returns
  // false.
  tree.FOnError = [&](const String& file, const String& reason) { errors.push_back(file + u": " + reason); };
  EXPECT_FALSE(tree.Add(Path("missing.pdf"), u"", 0));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Path("missing.pdf") + u": File not found");
  EXPECT_FALSE(tree.BookmarksExists());
}

class PDFContentsTest : public PDFBookmarkTreeTest {
protected:
  // A file of 20 pages whose outlines are the captions, entry i to page i % 20 + 1,
  // given a contents list; answers the contents page count.
  int Paint(const std::vector<String>& captions, bool addOddPage)
  {
    std::vector<std::pair<String, int>> outlines;
    // The targets wrap after 20 entries: entry 0 goes to page 1, entry 19 to page 20 and entry 20
    // to page 1 again.
    for (std::size_t i = 0; i < captions.size(); ++i) outlines.emplace_back(captions[i], static_cast<int>(i % 20) + 1);
    MakeFile("in.pdf", 20, outlines);
    TPDFBookmarkProperties bookmarks;
    bookmarks.BType = btFile;
    bookmarks.FileBookmarks = fbtPDFBookmarks | fbtNoFileName;
    TPDFBookmarkTree tree(bookmarks, u"");
    EXPECT_TRUE(tree.Add(Path("in.pdf"), u"", 0));
    TxPDF out;
    EXPECT_EQ(out.LoadFromFile(Path("in.pdf"), u""), 1);
    // The outlines are saved before the contents are painted. Painting then puts the contents
    // pages and their own outline in front, and the tests expect the saved targets to have moved
    // by the returned page count.
    tree.Save(out);
    TPDFContentProperties contents;
    contents.Font().SetName(u"Arial");
    contents.AddOddPage = addOddPage;
    const int pages = tree.PaintContent(contents, out, u"Table of Contents");
    EXPECT_EQ(out.SaveToFile(Path("out.pdf")), 1);
    return pages;
  }

  // Per link of the page: the page its destination names (pikepdf).
  std::string LinkPages(int page) const
  {
    // The table maps a page's object id to its number, counted from 1. A link to something that is
    // no page raises an error in the script, and its text then comes back as the output, so the
    // comparison fails.
    const std::string script =
        "import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1]);n={pg.obj.objgen:i+1 for i,pg in enumerate(p.pages)}\n"
        "print(str.join(chr(32),(str(n[a.Dest[0].objgen]) for a in p.pages[int(sys.argv[2])-1].Annots)))\n";
    return testing::RunTool("/usr/bin/python3 -c " + testing::Quoted(script) + " " + testing::Quoted(PathOf("out.pdf")) +
                            " " + std::to_string(page) + " 2>&1")
        .Output;
  }

  std::string PageText(int page) const
  {
    return testing::RunTool("/usr/bin/pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                   testing::Quoted(PathOf("out.pdf")) + " - 2>&1")
        .Output;
  }
};

TEST_F(PDFContentsTest, LongListContinuesOnInsertedPagesAndLinksTheShownPages)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  std::vector<String> captions;
  for (int i = 1; i <= 200; ++i) captions.push_back(u"Entry " + IntToStr(i));
  // A caption outside ASCII stands among plain ones, to show that its glyphs can be read back as
  // text from the same page.
  captions[1] = u"Глава два";
  const int pages = Paint(captions, true);
  ASSERT_GE(pages, 3);
  EXPECT_EQ(pages % 2, 0);
  testing::ExpectQpdfClean(PathOf("out.pdf"));

  TxPDF out;
  ASSERT_EQ(out.LoadFromFile(Path("out.pdf"), u""), 1);
  EXPECT_EQ(out.PageCount(), 20 + pages);
  const int first = out.GetFirstOutline();
  EXPECT_EQ(out.OutlineTitle(first), u"Table of Contents");
  EXPECT_EQ(out.GetOutlinePage(first), 1);
  EXPECT_EQ(out.OutlineTitle(out.GetNextOutline(first)), u"Entry 1");
  EXPECT_EQ(out.GetOutlinePage(out.GetNextOutline(first)), 1 + pages);

  // Page 1: the title, the first entries with their numbers, which count the contents pages.
  const std::string text = PageText(1);
  EXPECT_NE(text.find("Table of Contents"), std::string::npos) << text;
  EXPECT_NE(text.find("Entry 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Глава два"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(1 + pages)), std::string::npos) << text;
  const std::string links = LinkPages(1);
  // Entry i points at page i % 20 + 1 of the file, after the contents pages.
  std::string expected;
  // With 4 contents pages the expected text would be "5 6 ... 24" twice. The rfind from position 0
  // only tests that the links start with it, as the number of entries that fit on page 1 is left
  // open.
  for (int i = 0; i < 40; ++i) expected += std::to_string(i % 20 + 1 + pages) + " ";
  EXPECT_EQ(links.rfind(expected, 0), 0u) << links;
  // The last entries stand on a later contents page, entry 200 pointing at page 20 + pages.
  std::string rest;
  // Index 199 gives 199 % 20 + 1 = 20, the last page of the file, which is shown as 20 + pages.
  for (int page = 2; page <= pages; ++page) rest += PageText(page);
  EXPECT_NE(rest.find("Entry 200"), std::string::npos);
  EXPECT_EQ(PageText(1).find("Entry 200"), std::string::npos);
  EXPECT_NE(rest.find(std::to_string(20 + pages)), std::string::npos);
}

TEST_F(PDFContentsTest, AddOddPageMakesAnOddCountEven)
{
  // Two entries need one contents page, and the option pads that single page to two.
  EXPECT_EQ(Paint({u"One", u"Two"}, false), 1);
  EXPECT_EQ(Paint({u"One", u"Two"}, true), 2);
}

TEST(PDFContentsFontKey, CodePagePartForNonAsciiAndDelimiters)
{
  // "Plain caption" has a space and keeps the bare font name, so in "a, b" it is the comma that
  // calls for the code page part.
  const String codePage = u"{" + GetSystemAnsiCodePageText() + u"}";
  EXPECT_EQ(CaptionFontKey(u"Arial", u"Plain caption"), u"Arial");
  EXPECT_EQ(CaptionFontKey(u"Arial", u"Глава"), u"Arial" + codePage);
  EXPECT_EQ(CaptionFontKey(u"Arial", u"a, b"), u"Arial" + codePage);
}

}  // namespace
}  // namespace qvx
