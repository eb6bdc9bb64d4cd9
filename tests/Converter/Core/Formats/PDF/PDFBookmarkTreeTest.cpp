#include "Converter/Core/Formats/PDF/PDFBookmarkTree.h"

#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

class PDFBookmarkTreeTest : public testing::TTempFolderTest {
protected:
  String Path(const std::string& name) const { return Utf8ToString(PathOf(name.c_str())); }

  // A file of the pages with a top-level outline per entry (title, page) and the title.
  void MakeFile(const std::string& name, int pages, const std::vector<std::pair<String, int>>& outlines,
                const String& title = u"")
  {
    TxPDF pdf;
    pdf.NewDocument();
    if (pages > 1) ASSERT_EQ(pdf.InsertPages(2, pages - 1), 1);
    for (const auto& [caption, page] : outlines) ASSERT_GT(pdf.NewOutline(0, caption, page, 0), 0);
    if (!title.empty()) pdf.SetInformation(2, title);
    ASSERT_EQ(pdf.SaveToFile(Path(name)), 1);
  }

  // "title:page" of the outlines depth-first, children in brackets.
  static std::string Outlines(TxPDF& pdf, int first)
  {
    std::string text;
    for (int id = first; id; id = pdf.GetNextOutline(id)) {
      text += StringToUtf8(pdf.OutlineTitle(id)) + ":" + std::to_string(pdf.GetOutlinePage(id));
      if (const int child = pdf.GetFirstChildOutline(id)) text += "[" + Outlines(pdf, child) + "]";
      text += " ";
    }
    return text;
  }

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
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    ASSERT_TRUE(tree.Add(Path(name), u"", 0));
    merge.AddToFileList(u"MergeList", Path(name));
  }
  ASSERT_EQ(merge.MergeFileList(u"MergeList", Path("out.pdf")), 3);
  TxPDF out;
  ASSERT_EQ(out.LoadFromFile(Path("out.pdf"), u""), 1);
  tree.Save(out);
  ASSERT_EQ(out.SaveToFile(Path("out.pdf")), 1);
  TxPDF check;
  ASSERT_EQ(check.LoadFromFile(Path("out.pdf"), u""), 1);
  EXPECT_EQ(Outlines(check, check.GetFirstOutline()), "A one:1 A two:2 B one:3 B three:5 C one:6 C again:6 ");

  // A cover page in front moves every bookmark by one.
  tree.CorrectPage(1);
  ASSERT_EQ(check.InsertPages(1, 1), 1);
  tree.Save(check);
  EXPECT_EQ(Outlines(check, check.GetFirstOutline()), "A one:2 A two:3 B one:4 B three:6 C one:7 C again:7 ");
}

TEST_F(PDFBookmarkTreeTest, TitlesUnderFolderNodes)
{
  MakeFile("x.pdf", 2, {}, u"Report X");
  MakeFile("y.pdf", 1, {});
  MakeFile("single.pdf", 1, {{u"Same Name", 1}}, u"same name");
  TPDFBookmarkProperties properties;
  properties.BType = btTitle;
  properties.FileBookmarks = fbtFolders | fbtPDFBookmarks;
  TPDFBookmarkTree tree(properties, u"");
  ASSERT_TRUE(tree.Add(Path("x.pdf"), u"a/b/x.pdf", 0));
  ASSERT_TRUE(tree.Add(Path("y.pdf"), u"a/b/y.pdf", 0));
  ASSERT_TRUE(tree.Add(Path("single.pdf"), u"a/c/single.pdf", 0));
  // The one outline equal to the caption stands for the file's own bookmark.
  EXPECT_EQ(Tree(tree.Tree()), "a:1[b:1[Report X:1 y:3 ] c:4[Same Name:4 ] ] ");
  tree.Clear();
  EXPECT_FALSE(tree.BookmarksExists());
}

TEST_F(PDFBookmarkTreeTest, UnreadableFileReportsAndAddsNothing)
{
  TPDFBookmarkProperties properties;
  TPDFBookmarkTree tree(properties, u"");
  std::vector<String> errors;
  tree.FOnError = [&](const String& file, const String& reason) { errors.push_back(file + u": " + reason); };
  EXPECT_FALSE(tree.Add(Path("missing.pdf"), u"", 0));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Path("missing.pdf") + u": File not found");
  EXPECT_FALSE(tree.BookmarksExists());
}

}  // namespace
}  // namespace qvx
