#include <gtest/gtest.h>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRTF.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRVF.h"
#include "richtext/RVRtfBody.h"
#include "TestDocument.h"
#include "support/Linearity.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// Reads the RTF into a new document through the builder; with AddStyles the
// runs' and paragraphs' styles are added as they come.
bool BuildFromRTF(const std::string& Rtf, bool AddStyles = false)
{
  TTestDocument doc;
  TRVRTFReaderProperties builder(&doc.Data);
  if (AddStyles) {
    builder.SetTextStyleMode(rvrsAddIfNeeded);
    builder.SetParaStyleMode(rvrsAddIfNeeded);
  }
  qvx::TMemoryStream stream{Rtf};
  return builder.ReadFromStream(stream, &doc.Data, false, rvlfRTF);
}

}  // namespace

// A body whose every run brings a new size and colour: each find-or-add adds a style.
TEST(RichTextLinearity, FindOrAddOfNewStylesIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      TRVStyle st;
      TFontInfo f;
      TParaInfo p;
      for (int i = 0; i < n; ++i) {
        f.SizeDouble = 10 + i;
        f.Color = static_cast<TColor>(i);
        st.FindTextStyle(f);
        p.LeftIndent = i;
        st.FindParaStyle(p);
      }
    },
    200));
}

// One checkpoint linked per bookmark while the items are appended.
TEST(RichTextLinearity, LinkingCheckpointsWhileAppendingIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      TRVStyle st;
      TRVRootOwner owner;
      owner.Style = &st;
      TRVEditRVData doc(&owner);
      for (int i = 0; i < n; ++i) {
        doc.AddNL(u"x", 0, 0);
        doc.SetCheckpointInfo(i, String(), u"bookmark", false);
      }
    },
    200));
}

// RVF written and read back: paragraphs that do not group (each its own tag),
// checkpoints and breaks between them.
TEST(RichTextLinearity, RVFWritingAndReadingIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      TRVStyle st;
      TRVRootOwner owner;
      owner.Style = &st;
      TRVEditRVData doc(&owner);
      for (int i = 0; i < n; ++i) {
        doc.AddNL(u"paragraph", 0, 0, String(1, static_cast<char16_t>(u'a' + i % 26)));
        if (i % 3 == 0) doc.SetCheckpointInfo(doc.ItemCount() - 1, String(), u"cp", false);
        if (i % 5 == 0) doc.AddBreak();
      }
      std::string rvf;
      ASSERT_TRUE(SaveRVFToString(doc, rvf, clNone, nullptr, true));
      TRVEditRVData back(&owner);
      qvx::TMemoryStream stream{rvf};
      TColor color = clNone;
      ASSERT_TRUE(LoadRVFFromStream(back, stream, color, nullptr));
      ASSERT_EQ(back.ItemCount(), doc.ItemCount());
    },
    200));
}

// The RTF reader over bodies a builder reads as it goes: a wide row copied into
// many groups (states share the row), fonts, styles, lists and overrides
// looked up by number (each override naming its list by \listid), and cell
// events whose handler reads the row.
TEST(RichTextLinearity, RTFReadingIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      std::string rtf = "{\\rtf1{\\fonttbl";
      for (int i = 0; i < n; ++i) rtf += "{\\f" + std::to_string(i) + " F;}";
      rtf += "}{\\stylesheet";
      for (int i = 0; i < n; ++i) rtf += "{\\s" + std::to_string(i) + " S;}";
      rtf += "}{\\*\\listtable";
      for (int i = 0; i < n; ++i) rtf += "{\\list{\\listlevel\\levelnfc0}\\listid" + std::to_string(i) + "}";
      rtf += "}{\\*\\listoverridetable";
      for (int i = 0; i < n; ++i)
        rtf += "{\\listoverride\\listid" + std::to_string(n - 1 - i) + "\\ls" + std::to_string(i) + "}";
      rtf += "}\\trowd";
      for (int i = 0; i < n; ++i) rtf += "\\cellx" + std::to_string(20 * (i + 1));
      rtf += "\\intbl";
      for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(n - 1 - i);
        rtf += "{\\f" + k + "\\s" + k + "\\ls" + k + " x\\cell}";
      }
      rtf += "\\row}";
      TRVRTFReader reader;
      std::size_t cells = 0;
      reader.OnNewText = [](const std::string&, TRVRTFPosition) {};
      reader.OnStyleSheet = [] {};
      reader.OnTable = [&](TRVRTFTableEventKind, bool&) { cells += reader.GetCurRowProps().FCellProps.size(); };
      qvx::TMemoryStream stream(rtf);
      EXPECT_TRUE(reader.ReadFromStream(stream));
    },
    200));
}

// The RTF builder over a link whose long target every run of its result asks
// for, and a bookmark before every paragraph.
TEST(RichTextLinearity, RTFBuildingIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      std::string rtf = "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"" + std::string(static_cast<std::size_t>(4 * n), '\\') +
                        "\"}{\\fldrslt ";
      for (int i = 0; i < n; ++i) rtf += "{x}";
      rtf += "}}";
      for (int i = 0; i < n; ++i) rtf += "{\\*\\bkmkstart b}p\\par ";
      rtf += "}";
      BuildFromRTF(rtf);
    },
    200));
}

// The body road, reading and writing the page: every paragraph brings a new
// indent (a style added) and runs of two kinds, so the work is per run.
TEST(RichTextLinearity, NativeRtfBodyToHtmlIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}";
      for (int i = 0; i < n; ++i)
        rtf += "\\pard\\li" + std::to_string(i) + " plain {\\b bold}{\\*\\bkmkstart m}\\tab a{}b\\par";
      rtf += "}";
      (void)RtfBodyToHtml(rtf);
    },
    200));
}

// Table rows read into a document: rows of the same cells, narrow rows in a
// wide grid (each row costs its own cells, not the grid's width), rows with
// cells merged across, and a wide cell merged down under the first row's
// first cell, with a cell merged across beside it.
TEST(RichTextLinearity, RTFTableRowsAreLinear)
{
  for (const char* row : {"\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl a\\cell b\\cell c\\cell\\row ",
                          "\\trowd\\cellx10\\pard\\intbl a\\cell\\row ",
                          "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\pard\\intbl a\\cell\\cell c\\cell\\row ",
                          "\\trowd\\clvmrg\\cellx1000\\clmgf\\cellx2000\\clmrg\\cellx3000\\pard\\intbl\\cell b\\cell\\cell\\row "}) {
    EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [row](int n) {
        std::string rtf = "{\\rtf1\\trowd";
        for (int i = 1; i <= 200; ++i) rtf += "\\cellx" + std::to_string(20 * i);
        rtf += "\\pard\\intbl x\\cell\\row ";
        for (int i = 0; i < n; ++i) rtf += row;
        rtf += "}";
        EXPECT_TRUE(BuildFromRTF(rtf));
      },
      200))
        << row;
  }
}

// Columns merged down the whole table (each row \clvmrg under a first \clvmgf),
// one column and twenty, through the body road: each row grows the merged
// cells by one row without checking the rows they already cover.
TEST(RichTextLinearity, RTFMergedColumnsAreLinear)
{
  for (const int columns : {1, 20}) {
    const auto row = [columns](const char* merge) {
      std::string text = "\\trowd";
      for (int c = 1; c <= columns; ++c) text += std::string(merge) + "\\cellx" + std::to_string(100 * c);
      text += "\\pard\\intbl";
      for (int c = 0; c < columns; ++c) text += " a\\cell";
      return text + "\\row ";
    };
    const std::string first = row("\\clvmgf"), next = row("\\clvmrg");
    EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int n) {
        std::string rtf = "{\\rtf1" + first;
        for (int i = 0; i < n; ++i) rtf += next;
        rtf += "}";
        const String page = RtfBodyToHtml(rtf);
        const auto count = [&page](std::u16string_view tag) {
          std::size_t found = 0;
          for (std::size_t at = page.find(tag); at != String::npos; at = page.find(tag, at + 1)) ++found;
          return found;
        };
        // Each column one cell; its rows, left with no cell of their own, go.
        EXPECT_EQ(count(u"<tr"), 1u);
        EXPECT_EQ(count(u"<td"), static_cast<std::size_t>(columns));
      },
      100))
        << columns << " columns";
  }
}

// List paragraphs of a list-table list, their levels alternating: each
// marker is completed at its paragraph's end, each level updated once.
TEST(RichTextLinearity, RTFListParagraphsAreLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      std::string rtf =
          "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}\\fi-360\\li720}"
          "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'01.;}\\fi-360\\li1440}\\listid1}}"
          "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}";
      for (int i = 0; i < n; ++i)
        rtf += "{\\listtext 1.\\tab}\\pard\\ls1\\ilvl" + std::to_string(i % 2) + "\\fi-360\\li" +
               std::to_string(720 * (1 + i % 2)) + "\\fs" + std::to_string(20 + i % 5) + " x\\par";
      rtf += "}";
      BuildFromRTF(rtf, true);
    },
    200));
}

// Level-1 markers without a parent: a parent search per text would walk back to the start.
TEST(RichTextLinearity, MarkerCountersAreLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      TRVStyle st;
      TRVRootOwner owner;
      owner.Style = &st;
      TRVEditRVData doc(&owner);
      TRVListInfo& list = st.ListStyles().Add();
      for (int l = 0; l < 3; ++l) {
        TRVListLevel& level = list.Levels().Add();
        level.ListType = rvlstDecimal;
        level.FormatString = u"%0:s.%1:s.%2:s.";
      }
      std::vector<std::unique_ptr<TRVMarkerItemInfo>> items;
      TRVMarkerList markers;
      for (int i = 0; i < n; ++i) {
        items.push_back(std::make_unique<TRVMarkerItemInfo>(&doc, 0, 1, 0, false));
        markers.Add(items.back().get());
      }
      markers.RecalcCounters(0, st, true);
    },
    2000));
}
