/*
 * Tests how TxPDF reads, edits and writes the outline tree of a PDF. Source files with hand-linked
 * outlines are built through QPDF, loaded into a TxPDF, and flattened by Walk into a list of
 * depth, title and page that can be compared in one step. Edits are saved and then checked in a
 * second document, through qpdf, or directly in the written objects. The remaining tests cover
 * damaged trees with cycles or extreme depth, the origin of vertical positions, and the cost of
 * adding many entries.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFOutlines.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "support/PdfFixtures.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::Dict;
using testing::MakePdf;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

// One outline as the walk meets it: its depth, title and page.
struct TSeen {
  int Depth;
  std::string Title;
  int Page;
  bool operator==(const TSeen&) const = default;
};

// googletest prints values through this operator, so a failed comparison shows entries such as
// "1:A1:2".
std::ostream& operator<<(std::ostream& os, const TSeen& s)
{
  return os << s.Depth << ":" << s.Title << ":" << s.Page;
}

std::vector<TSeen> Walk(TxPDF& pdf)
{
  std::vector<TSeen> seen;
  std::function<void(int, int)> visit = [&](int id, int depth) {
    for (; id; id = pdf.GetNextOutline(id)) {
      // GetOutlinePage gives 0 for an outline without a target, as the entry C in the cycle test
      // shows.
      seen.push_back({depth, StringToUtf8(pdf.OutlineTitle(id)), pdf.GetOutlinePage(id)});
      visit(pdf.GetFirstChildOutline(id), depth + 1);
    }
  };
  visit(pdf.GetFirstOutline(), 0);
  return seen;
}

// Links the items as siblings under parent (/First, /Last, /Next, /Prev, /Parent).
void Chain(QPDFObjectHandle parent, const std::vector<QPDFObjectHandle>& items)
{
  // The list must not be empty, since front and back need an element. No /Count is written, so the
  // trees built here load without one.
  parent.replaceKey("/First", items.front());
  parent.replaceKey("/Last", items.back());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A QPDFObjectHandle refers to a shared object, so changing this copy changes the item itself;
    // the copy is needed because the list is const.
    QPDFObjectHandle item = items[i];
    item.replaceKey("/Parent", parent);
    if (i > 0) item.replaceKey("/Prev", items[i - 1]);
    if (i + 1 < items.size()) item.replaceKey("/Next", items[i + 1]);
  }
}

QPDFObjectHandle Item(QPDF& pdf, const std::string& title, QPDFObjectHandle page)
{
  // The title goes into PDF syntax as it is, so unbalanced parentheses or backslashes would have
  // to be escaped by the caller.
  QPDFObjectHandle item = Dict(pdf, "<< /Title (" + title + ") >>");
  if (page.isDictionary()) {
    // The text is parsed without a document and so can't name an indirect object. The null holds
    // the place until the page's handle is put in.
    QPDFObjectHandle dest = QPDFObjectHandle::parse("[null /Fit]");
    dest.setArrayItem(0, page);
    item.replaceKey("/Dest", dest);
  }
  return item;
}

QPDFObjectHandle OutlineRoot(QPDF& pdf)
{
  QPDFObjectHandle root = Dict(pdf, "<< /Type /Outlines >>");
  pdf.getRoot().replaceKey("/Outlines", root);
  return root;
}

class PDFOutlinesTest : public testing::TTempFolderTest {
protected:
  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }
  std::string Json(const char* name) const
  {
    return RunTool("/usr/bin/qpdf --json --json-key=outlines " + Quoted(PathOf(name)) + " 2>&1").Output;
  }

  TxPDF FPdf;
};

TEST_F(PDFOutlinesTest, ThreeLevelsWalkInOrder)
{
  MakePdf(PathOf("o.pdf"), TextPages("P", 3), [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle a = Item(pdf, "A", pages[0]);
    QPDFObjectHandle a1 = Item(pdf, "A1", pages[1]);
    QPDFObjectHandle a1a = Item(pdf, "A1a", pages[2]);
    // A2 leads to a named destination, B through a GoTo action.
    QPDFObjectHandle a2 = Dict(pdf, "<< /Title (A2) /Dest (second) >>");
    // A /Names array alternates keys and values, so index 1 is the destination that belongs to
    // "second".
    QPDFObjectHandle names = QPDFObjectHandle::parse("<< /Dests << /Names [(second) null] >> >>");
    QPDFObjectHandle named = QPDFObjectHandle::parse("[null /Fit]");
    named.setArrayItem(0, pages[1]);
    names.getKey("/Dests").getKey("/Names").setArrayItem(1, named);
    pdf.getRoot().replaceKey("/Names", names);
    QPDFObjectHandle b = Dict(pdf, "<< /Title <FEFF00DF> /A << /S /GoTo /D [null /Fit] >> >>");
    b.getKey("/A").getKey("/D").setArrayItem(0, pages[2]);
    QPDFObjectHandle root = OutlineRoot(pdf);
    Chain(root, {a, b});
    Chain(a, {a1, a2});
    Chain(a1, {a1a});
  });
  ASSERT_EQ(FPdf.LoadFromFile(Path("o.pdf"), u""), 1);
  const std::vector<TSeen> expected = {
      {0, "A", 1}, {1, "A1", 2}, {2, "A1a", 3}, {1, "A2", 2}, {0, "\u00df", 3}};
  EXPECT_EQ(Walk(FPdf), expected);
  ASSERT_EQ(FPdf.OutlineCount(), 5);
  // GetOutlineID counts from 1 in walk order, while the expected list counts from 0.
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(StringToUtf8(FPdf.OutlineTitle(FPdf.GetOutlineID(i))), expected[static_cast<std::size_t>(i - 1)].Title);
  // An index past the end and an unknown id give 0 or an empty title, so callers can probe without
  // an exception.
  EXPECT_EQ(FPdf.GetOutlineID(6), 0);
  EXPECT_EQ(FPdf.OutlineTitle(999), u"");
  EXPECT_EQ(FPdf.GetNextOutline(999), 0);
}

TEST_F(PDFOutlinesTest, NewMoveRemoveAndRename)
{
  MakePdf(PathOf("d.pdf"), TextPages("P", 3));
  ASSERT_EQ(FPdf.LoadFromFile(Path("d.pdf"), u""), 1);
  // The quotes, the dash and the euro sign lie outside Latin-1, so a title narrowed to that set on
  // saving would be caught.
  const String offer = u"Re: \u201cOffer\u201d \u2013 5 \u20ac";
  const int x = FPdf.NewOutline(0, offer, 1, 700);
  const int y = FPdf.NewOutline(0, u"Y", 2, 0);
  const int z = FPdf.NewOutline(0, u"Z", 3, 0);
  const int y1 = FPdf.NewOutline(y, u"Y1", 3, 100);
  ASSERT_TRUE(x && y && z && y1);
  // The document has three pages, so page 4 is refused, as is a parent id that doesn't exist.
  // Neither may add an entry, which the count of 4 confirms later.
  EXPECT_EQ(FPdf.NewOutline(0, u"bad page", 4, 0), 0);
  EXPECT_EQ(FPdf.NewOutline(999, u"bad parent", 1, 0), 0);
  // The first outline moves in front of the second, so the top level becomes Z, the offer, Y.
  EXPECT_EQ(FPdf.MoveOutlineBefore(z, x), 1);
  EXPECT_EQ(FPdf.MoveOutlineBefore(y, y1), 0);  // not under itself
  EXPECT_EQ(FPdf.SetOutlineTitle(y1, u"Y one"), 1);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  EXPECT_NE(Json("out.pdf").find("\"title\": \"Re: \u201cOffer\u201d \u2013 5 \u20ac\""), std::string::npos)
      << Json("out.pdf");
  const auto check = RunTool("/usr/bin/qpdf --check " + Quoted(PathOf("out.pdf")) + " 2>&1");
  EXPECT_EQ(check.ExitCode, 0) << check.Output;

  QPDF written;
  written.processFile(PathOf("out.pdf").c_str());
  QPDFObjectHandle root = written.getRoot().getKey("/Outlines");
  // /Count at the root covers visible entries at all levels: three at the top plus the one under
  // Y.
  EXPECT_EQ(root.getKey("/Count").getIntValue(), 4);
  EXPECT_EQ(root.getKey("/Last").getKey("/Count").getIntValue(), 1);  // Y with Y1

  TxPDF reread;
  ASSERT_EQ(reread.LoadFromFile(Path("out.pdf"), u""), 1);
  const std::vector<TSeen> moved = {{0, "Z", 3}, {0, StringToUtf8(offer), 1}, {0, "Y", 2}, {1, "Y one", 3}};
  EXPECT_EQ(Walk(reread), moved);
  // The reloaded order is Z, the offer, Y, Y one. Removing the second moves the others up, so the
  // next index has to be chosen from the shortened list.
  EXPECT_EQ(reread.RemoveOutline(reread.GetOutlineID(2)), 1);
  EXPECT_EQ(reread.RemoveOutline(reread.GetOutlineID(3)), 1);  // Y1, now third
  ASSERT_EQ(reread.SaveToFile(Path("out2.pdf")), 1);
  TxPDF last;
  ASSERT_EQ(last.LoadFromFile(Path("out2.pdf"), u""), 1);
  EXPECT_EQ(Walk(last), (std::vector<TSeen>{{0, "Z", 3}, {0, "Y", 2}}));
  EXPECT_NE(Json("out2.pdf").find("\"title\": \"Y\""), std::string::npos);
}

TEST_F(PDFOutlinesTest, CyclesAndDepthAreBounded)
{
  MakePdf(PathOf("c.pdf"), TextPages("P", 1), [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle a = Item(pdf, "A", pages[0]);
    QPDFObjectHandle b = Item(pdf, "B", pages[0]);
    QPDFObjectHandle c = Item(pdf, "C", QPDFObjectHandle::newNull());
    QPDFObjectHandle root = OutlineRoot(pdf);
    Chain(root, {a, b});
    b.replaceKey("/Next", a);  // the siblings run in a circle
    a.replaceKey("/First", c);
    c.replaceKey("/First", a);  // a child leads back to its parent
    // A chain of children far deeper than anyone nests outlines.
    QPDFObjectHandle parent = b;
    for (int i = 0; i < 500; ++i) {
      QPDFObjectHandle child = Item(pdf, "deep", QPDFObjectHandle::newNull());
      parent.replaceKey("/First", child);
      parent = child;
    }
  });
  ASSERT_EQ(FPdf.LoadFromFile(Path("c.pdf"), u""), 1);
  const std::vector<TSeen> seen = Walk(FPdf);
  // A, C and B give three entries; the links back to A add nothing. B takes the first level, so
  // its chain may fill only the other kMaxDepth - 1 levels, and the rest of the 500 children is
  // cut off.
  ASSERT_EQ(seen.size(), 3u + TPdfOutlines::kMaxDepth - 1);
  EXPECT_EQ(seen[0], (TSeen{0, "A", 1}));
  EXPECT_EQ(seen[1], (TSeen{1, "C", 0}));
  EXPECT_EQ(seen[2], (TSeen{0, "B", 1}));
  EXPECT_EQ(FPdf.OutlineCount(), static_cast<int>(seen.size()));
  // The tree can still be changed and written.
  EXPECT_GT(FPdf.NewOutline(0, u"New", 1, 0), 0);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
}

TEST_F(PDFOutlinesTest, PositionFollowsTheOrigin)
{
  MakePdf(PathOf("d.pdf"), {{"p", 300, 500}});
  ASSERT_EQ(FPdf.LoadFromFile(Path("d.pdf"), u""), 1);
  FPdf.NewOutline(0, u"from the bottom", 1, 100);
  // Origin 1 measures from the top: on a page 500 points high, 100 from the top is stored as 500 -
  // 100 = 400. The first outline, made before this call, keeps its 100.
  EXPECT_EQ(FPdf.SetOrigin(1), 1);
  FPdf.NewOutline(0, u"from the top", 1, 100);
  // An unknown origin is refused with 0.
  EXPECT_EQ(FPdf.SetOrigin(2), 0);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  QPDF written;
  written.processFile(PathOf("out.pdf").c_str());
  QPDFObjectHandle first = written.getRoot().getKey("/Outlines").getKey("/First");
  // The array begins with a reference to the page whose object number may vary, so only the text
  // from the first slash on is compared.
  EXPECT_EQ(first.getKey("/Dest").unparse().substr(first.getKey("/Dest").unparse().find('/')), "/XYZ 0 100 0 ]");
  QPDFObjectHandle second = first.getKey("/Next");
  EXPECT_EQ(second.getKey("/Dest").unparse().substr(second.getKey("/Dest").unparse().find('/')), "/XYZ 0 400 0 ]");
}

TEST_F(PDFOutlinesTest, AppendingGrowsLinearly)
{
  MakePdf(PathOf("d.pdf"), TextPages("P", 1));
  EXPECT_TRUE(testing::GrowsLinearly(
      [this](int count) {
        // Each run starts from a newly loaded document, so entries of an earlier run don't add to
        // its work.
        TxPDF pdf;
        ASSERT_EQ(pdf.LoadFromFile(Path("d.pdf"), u""), 1);
        int parent = 0;
        for (int i = 0; i < count; ++i) {
          // Every tenth entry goes to the top level and becomes the parent of the next nine: entry
          // 0 holds 1 to 9, entry 10 holds 11 to 19. Appending is thus measured on a growing top
          // level as well as on short lists of children.
          const int id = pdf.NewOutline(i % 10 == 0 ? 0 : parent, u"entry", 1, 0);
          if (i % 10 == 0) parent = id;
        }
        ASSERT_EQ(pdf.OutlineCount(), count);
      },
      300));
}

}  // namespace
}  // namespace qvx
