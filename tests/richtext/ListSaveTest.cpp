// Lists written by the rich-text writers: the numbering state, list styles and
// markers in RVF, the RTF list and override tables with the markers' groups
// (read back by our RTF reader), the DOCX numbering part with the
// paragraphs' numbering references, and HTML paragraphs with their markers
// written as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Common/xCodePage.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "DocXLists.h"
#include "TestDocument.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXParts.h"
#include "richtext/RVDocXWriter.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVRVF.h"
#include "richtext/RVRandom.h"
#include "richtext/RVTextFile.h"
#include "richtext/RVZip.h"
#include "richtext/RichTextUnits.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// The returned reference lets a test change the new level further, as the one on marker text by
// level does with its font. MarkerIndent is not set here.
TRVListLevel& AddLevel(TRVListInfo& List, TRVListType Type, const String& Format, TRVStyleLength LeftIndent)
{
  TRVListLevel& level = List.Levels().Add();
  level.ListType = Type;
  level.FormatString = Format;
  level.LeftIndent = LeftIndent;
  // The text of a first line starts at LeftIndent plus FirstIndent: 48 - 24 = 24 px on the first
  // level and 96 - 24 = 72 px on the second. The tab stops and minimum widths expected below come
  // from these sums, so changing -24 breaks them.
  level.FirstIndent = -24;
  return level;
}

// List 0: numbered "1." with "1.a." below it; list 1: one bullet level.
void AddLists(TRVStyle& Style)
{
  TRVListInfo& numbers = Style.ListStyles().Add();
  numbers.StyleName = u"Numbers";
  AddLevel(numbers, rvlstDecimal, u"%0:s.", 48);
  AddLevel(numbers, rvlstLowerAlpha, u"%0:s.%1:s.", 96);
  TRVListInfo& bullets = Style.ListStyles().Add();
  bullets.StyleName = u"Bullets";
  AddLevel(bullets, rvlstBullet, u"\u2022", 48);
}

// Adds two items that form one paragraph: the marker opens it and the text follows with paragraph
// number -1, which continues the same line. The numbering is not computed here, so a test that
// compares DisplayString or Counter runs RecalcMarkers once all paragraphs are in.
TRVMarkerItemInfo& AddListParagraph(TTestDocument& Doc, int ListNo, int Level, const String& Text, int StartFrom = 0,
                                    bool Reset = false)
{
  auto* marker = new TRVMarkerItemInfo(&Doc.Data, ListNo, Level, StartFrom, Reset);
  Doc.Data.AddItem(String(), marker);
  Doc.Data.AddNL(Text, 0, -1);
  return *marker;
}

// 1. / 1.a. / 2. / 5. (restarted) / bullet / bullet (restarting, which bullets ignore).
void AddListParagraphs(TTestDocument& Doc)
{
  // Several tests rely on the item order this produces: marker at 0, its text at 1, the next
  // marker at 2 and so on, with "After" as the last item. Counting markers alone, 0 to 3 belong to
  // the numbered list and 4 and 5 to the bullets.
  AddLists(Doc.Style);
  AddListParagraph(Doc, 0, 0, u"One");
  AddListParagraph(Doc, 0, 1, u"Sub");
  AddListParagraph(Doc, 0, 0, u"Two");
  AddListParagraph(Doc, 0, 0, u"Five", 5, true);
  AddListParagraph(Doc, 1, 0, u"Dot");
  AddListParagraph(Doc, 1, 0, u"Dot again", 3, true);
  Doc.Data.AddNL(u"After", 0, 0);
  // Has to come after the last paragraph, because a marker's number depends on the markers before
  // it.
  RecalcMarkers(Doc.Data);
}

// Collects the markers in document order. The pointers refer to the document's own items, so they
// must not outlive the document or be deleted by the caller.
std::vector<TRVMarkerItemInfo*> Markers(TCustomRVData& Doc)
{
  std::vector<TRVMarkerItemInfo*> out;
  for (int i = 0; i < Doc.ItemCount(); ++i)
    if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(Doc.GetItem(i))) out.push_back(m);
  return out;
}

// Counts matches that do not overlap, since each search resumes after the whole previous match.
// What must not be empty: the position would never advance and the loop would not end.
std::size_t Count(const std::string& Text, const std::string& What)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + What.size())) ++n;
  return n;
}

// Uses EXPECT_TRUE because the ASSERT macros of Google Test return without a value and so cannot
// stand in a function that returns a string. After a failed save the caller still gets whatever
// was written.
std::string Rtf(TTestDocument& Doc)
{
  qvx::TMemoryStream out;
  TRVRTFSavingData saving;
  EXPECT_TRUE(SaveRTFToStream(Doc.Data, out, 0, clWindow, saving, rvrtfdtMain, true, false));
  return out.Data();
}

}  // namespace

// ---- the numbering state

TEST(ListSave, NumberingStateOfThreeMarkers)
{
  TTestDocument doc;
  // These pointers own the markers, while the list is handed plain pointers to them. Being
  // declared before the list, they are destroyed after it.
  std::vector<std::unique_ptr<TRVMarkerItemInfo>> markers;
  TRVMarkerList list;
  for (int i = 0; i < 3; ++i) {
    // Every field gets a value of its own, and only the middle marker has Reset set, so fields
    // swapped or shifted between saving and loading would show up. Marker 1, for example, has list
    // 1, level 2, start 8, Reset and counter 41.
    markers.push_back(std::make_unique<TRVMarkerItemInfo>(&doc.Data, i, i + 1, 7 + i, i == 1));
    markers.back()->Counter = 40 + i;
    list.Add(markers.back().get());
  }
  const std::string sized = list.SaveToBytes(3, true);
  // The 63 bytes are a 4-byte length and 59 bytes of data. Taking 8 bytes for the head, as in the
  // last input of this test, leaves 51, or 17 for each of the three markers.
  ASSERT_EQ(sized.size(), 63u);
  // The length is stored low byte first and does not count itself: 0x3b is 59, or 63 - 4. The
  // explicit 4 keeps the zero bytes, which would otherwise end the literal.
  EXPECT_EQ(sized.substr(0, 4), std::string("\x3b\0\0\0", 4));

  TRVMarkerList back;
  back.LoadText(list.SaveText(3), &doc.Data);
  ASSERT_EQ(back.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Items(i)->ListNo, i);
    EXPECT_EQ(back.Items(i)->Level, i + 1);
    EXPECT_EQ(back.Items(i)->StartFrom, 7 + i);
    EXPECT_EQ(back.Items(i)->Reset, i == 1);
    EXPECT_EQ(back.Items(i)->Counter, 40 + i);
  }
  // Two markers fewer than claimed, and a count of 2^31 - 1 over nothing.
  std::string cut = list.SaveToBytes(3, false);
  // At 17 bytes a marker, cutting 18 removes the last one and one byte of the second. The stored
  // count still says three, but only one whole marker is left.
  cut.resize(cut.size() - 18);
  EXPECT_THROW(back.LoadBinary(cut, &doc.Data), EVuzuDedeError);
  // The count must be checked against the bytes that are really there before anything is built
  // from it. Here the data ends right after the count.
  EXPECT_THROW(back.LoadBinary(std::string("\0\0\0\0\xff\xff\xff\x7f", 8), &doc.Data), EVuzuDedeError);
}

// ---- RVF

TEST(ListSave, RVFKeepsListStylesAndMarkers)
{
  // The marker records are expected as the same text lines in both modes, so the searches below do
  // not depend on the binary option.
  for (const bool binary : {false, true}) {
    TTestDocument doc;
    AddListParagraphs(doc);
    // Gives the second marker a property that is not part of its record line, so that the writer
    // has to add a line for it.
    Markers(doc.Data)[1]->NoHTMLImageSize = true;
    doc.Props().RVFOptions |= rvfoSaveTextStyles | rvfoSaveParaStyles;
    if (binary) doc.Props().RVFOptions |= rvfoSaveBinary;
    std::string rvf;
    ASSERT_TRUE(SaveRVFToString(doc.Data, rvf, clNone, nullptr, true));
    // The last four numbers are the list, the level, the start and the reset flag: 0 0 5 1 is the
    // marker restarted at 5. In the next check 0 1 0 0 is "Sub" on level 1, and the leading 1 goes
    // with the one property line that follows.
    EXPECT_NE(rvf.find("-11 0 0 0 0 0 0 0 5 1\r\n"), std::string::npos) << binary;
    EXPECT_NE(rvf.find("-11 1 0 0 0 0 0 1 0 0\r\nnohtmlsize=1\r\n"), std::string::npos);

    TTestDocument back;
    qvx::TMemoryStream stream{rvf};
    TColor color = clNone;
    ASSERT_TRUE(LoadRVFFromStream(back.Data, stream, color, nullptr));
    const TRVListInfos& lists = back.Style.ListStyles();
    ASSERT_EQ(lists.Count(), 2);
    EXPECT_TRUE(lists.Items(0).IsSimpleEqual(doc.Style.ListStyles().Items(0), false, true));
    EXPECT_EQ(lists.Items(0).Levels().Items(1).FormatString, u"%0:s.%1:s.");
    EXPECT_EQ(lists.Items(1).StyleName, u"Bullets");
    // The display strings compared below are computed from the loaded list styles and marker
    // fields, so equal strings also show that the formats and restarts survived.
    RecalcMarkers(back.Data);
    const auto before = Markers(doc.Data), after = Markers(back.Data);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i]->ListNo, before[i]->ListNo) << i;
      EXPECT_EQ(after[i]->Level, before[i]->Level) << i;
      EXPECT_EQ(after[i]->StartFrom, before[i]->StartFrom) << i;
      EXPECT_EQ(after[i]->Reset, before[i]->Reset) << i;
      EXPECT_EQ(after[i]->DisplayString, before[i]->DisplayString) << i;
    }
    EXPECT_TRUE(after[1]->NoHTMLImageSize);
    EXPECT_EQ(after[3]->DisplayString, u"5.");
  }
}

TEST(ListSave, RVFListReferencesByNameAndUnknownLists)
{
  TTestDocument doc;
  AddListParagraphs(doc);
  doc.Props().RVFOptions |= rvfoUseStyleNames | rvfoSaveTextStyles | rvfoSaveParaStyles;
  std::string rvf;
  ASSERT_TRUE(SaveRVFToString(doc.Data, rvf, clNone, nullptr, true));
  // With style names on, the quoted name takes the place of the list number. The rest is level 0,
  // start 3 and the reset flag of "Dot again": a restart on a bullet is kept in RVF even though it
  // has no effect on display.
  EXPECT_NE(rvf.find(" \"Bullets\" 0 3 1\r\n"), std::string::npos) << rvf;

  // Inserted into a document whose only list is the bullets: the names and
  // the merge of the list styles map both lists.
  TTestDocument target;
  TRVListInfo& own = target.Style.ListStyles().Add();
  own.StyleName = u"Bullets";
  AddLevel(own, rvlstBullet, u"\u2022", 48);
  target.Data.AddNL(u"x", 0, 0);
  qvx::TMemoryStream stream{rvf};
  TColor color = clNone;
  ASSERT_TRUE(InsertRVFFromStream(target.Data, stream, 1, color, nullptr, false));
  const auto markers = Markers(target.Data);
  ASSERT_EQ(markers.size(), 6u);
  // The first bullet marker was in list 1 of the source document. In the target "Bullets" is list
  // 0, so the number has to be remapped and not copied.
  EXPECT_EQ(markers[4]->ListNo, 0);
  ASSERT_GE(target.Style.ListStyles().Count(), 2);
  // The numbered list is new to the target and its position there is not fixed by the test. It is
  // found through the marker and recognised by its two levels.
  EXPECT_EQ(target.Style.ListStyles().Items(markers[0]->ListNo).Levels().Count(), 2);

  // A list number outside the style sheet: 0, or -1 without list styles.
  const std::string record = "-8 1 3 2\r\n-11 0 0 0 0 0 7 0 0 0\r\n0 1 -1 8 3 0\r\n6100\r\n";
  // The record asks for list 7. With the two lists of AddLists the valid numbers are 0 and 1, so
  // the marker falls back to 0; with no lists at all there is nothing to fall back to and it gets
  // -1. Both cases still load and raise the warning flag.
  for (const bool withLists : {true, false}) {
    TTestDocument plain;
    if (withLists) AddLists(plain.Style);
    qvx::TMemoryStream in{record};
    ASSERT_TRUE(LoadRVFFromStream(plain.Data, in, color, nullptr));
    ASSERT_EQ(Markers(plain.Data).size(), 1u);
    EXPECT_EQ(Markers(plain.Data)[0]->ListNo, withLists ? 0 : -1);
    EXPECT_TRUE(plain.Props().RVFWarnings & rvfwConvUnknownStyles);
  }
}

// A list record of a few kilobytes may not build a million levels.
TEST(ListSave, RVFListRecordsClaimingManyLevelsFail)
{
  // Each count is moderate when taken alone, but 4096 lists of 256 levels make 1,048,576 levels.
  // No property of any level is given, so the input stays far smaller than what it asks for.
  std::string ini = "[Styles]\r\nListCount=4096\r\n";
  for (int i = 0; i < 4096; ++i) ini += "List" + std::to_string(i) + "LevelsCount=256\r\n";
  std::string rvf = "-8 1 3 2\r\n-9 2 0 0 2 0 4\r\nTRVStyle\r\n";
  const auto size = static_cast<std::uint32_t>(ini.size());
  // Writes the length of the text that follows as four bytes, low byte first.
  for (int i = 0; i < 4; ++i) rvf += static_cast<char>(size >> (8 * i));
  TTestDocument doc;
  qvx::TMemoryStream stream{rvf + ini};
  TColor color = clNone;
  EXPECT_FALSE(LoadRVFFromStream(doc.Data, stream, color, nullptr));
  // A refused record must not leave part of its lists in the style sheet.
  EXPECT_EQ(doc.Style.ListStyles().Count(), 0);
}

// ---- RTF

TEST(ListSave, RTFListTableLevelsAndOverrides)
{
  TTestDocument doc;
  AddListParagraphs(doc);
  const std::string rtf = Rtf(doc);
  const std::size_t table = rtf.find("{\\*\\listtable");
  const std::size_t overrides = rtf.find("{\\*\\listoverridetable");
  ASSERT_NE(table, std::string::npos);
  ASSERT_NE(overrides, std::string::npos);
  // Cuts out the list table alone, so that the counts below do not pick up the overrides or the
  // paragraphs. This relies on the list table coming before the override table.
  const std::string lists = rtf.substr(table, overrides - table);
  // Two levels are written as nine; one as a simple list of one.
  EXPECT_EQ(Count(lists, "{\\listlevel"), 10u);
  EXPECT_EQ(Count(lists, "\\listsimple1"), 1u);
  // Indents are in twips, 15 to a pixel: 48 px gives \li720, \fi-720 takes the marker back to the
  // margin, and the tab at 24 px gives \tx360. In the level text \'02 is the length, a placeholder
  // and a full stop, and \'01 says the placeholder is the first character.
  EXPECT_NE(lists.find("{\\listlevel\\levelnfc0\\leveljc0\\li720\\fi-720\\jclisttab\\tx360\\levelstartat1"
                       "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"),
            std::string::npos)
      << lists;
  // Four characters: the number of level 0, a full stop, the number of level 1 and another full
  // stop. The placeholders are therefore at positions 1 and 3.
  EXPECT_NE(lists.find("{\\leveltext\\'04\\'00.\\'01.;}{\\levelnumbers\\'01\\'03;}"), std::string::npos);
  // The bullet: no start value, no numbers.
  const std::string bullet = lists.substr(lists.find("\\levelnfc23"));
  EXPECT_EQ(bullet.find("\\levelstartat"), std::string::npos);
  EXPECT_NE(bullet.find("{\\levelnumbers;}"), std::string::npos);

  // The override table ends at a closing brace on a line of its own; the slice stops there so that
  // \ls references in paragraphs are not searched.
  const std::string table2 = rtf.substr(overrides, rtf.find("\r\n}\r\n", overrides) - overrides);
  EXPECT_NE(table2.find("\\listoverridecount0\\ls1}"), std::string::npos);
  // The restart at 5 is an override of list 0 with a start of its own, numbered \ls2. That moves
  // the bullet list to \ls3, so override numbers cannot be worked out as the list number plus one.
  EXPECT_NE(table2.find("\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat5}\\ls2}"),
            std::string::npos);
  EXPECT_NE(table2.find("\\listoverridecount0\\ls3}"), std::string::npos);
  EXPECT_EQ(table2.find("\\ls4"), std::string::npos);
  // The restarting numbered marker takes its own override; the bullet does not.
  EXPECT_NE(rtf.find("{\\listtext\\pard\\plain"), std::string::npos);
  // The number is also written as plain text in the \listtext group, ahead of the reference to the
  // override.
  EXPECT_NE(rtf.find("5.\\tab}\\ls2\\ilvl0 "), std::string::npos) << rtf;
  // These are "One", "Sub" and "Two". The entry in the override table ends in \ls1} and so is not
  // counted.
  EXPECT_EQ(Count(rtf, "\\ls1\\ilvl"), 3u);
  EXPECT_EQ(Count(rtf, "\\ls3\\ilvl0 "), 2u);
}

// The three lists are alike in every property, so nothing but the generated ids can tell them
// apart. The fixed seed makes the run repeatable.
TEST(ListSave, RTFListAndTemplateIdsAreDistinct)
{
  TTestDocument doc;
  for (int i = 0; i < 3; ++i) AddLevel(doc.Style.ListStyles().Add(), rvlstDecimal, u"%0:s", 24);
  AddListParagraph(doc, 2, 0, u"x");
  RVSetRandomSeed(7);
  const std::string rtf = Rtf(doc);
  std::vector<std::string> ids;
  // The order of the keys matters: all template ids are collected first, then the list ids in file
  // order, which puts those of the list table ahead of the references from the overrides.
  for (const std::string key : {"\\listtemplateid", "\\listid"})
    for (std::size_t at = rtf.find(key); at != std::string::npos; at = rtf.find(key, at + 1)) {
      const std::size_t start = at + key.size();
      ids.push_back(rtf.substr(start, rtf.find_first_not_of("0123456789", start) - start));
    }
  // Three template ids, three list ids and the overrides' three references.
  ASSERT_EQ(ids.size(), 9u);
  // Only the first six ids have to differ. The last three repeat list ids on purpose, since that
  // is how an override names its list.
  std::vector<std::string> own(ids.begin(), ids.begin() + 6);
  // std::unique drops only neighbouring duplicates, so the ids are sorted first. It returns the
  // end of the range just when no two are equal.
  std::sort(own.begin(), own.end());
  EXPECT_EQ(std::unique(own.begin(), own.end()), own.end());
}

// A list written by our RTF writer reads back with the same levels, formats and numbering.
TEST(ListSave, RTFRoundTripThroughOurReader)
{
  InitRichTextUnits();
  TTestDocument doc;
  AddListParagraphs(doc);
  qvx::TMemoryStream written{Rtf(doc)};
  TTestDocument back;
  TRVRTFReaderProperties reader(&back.Data);
  reader.SetTextStyleMode(rvrsAddIfNeeded);
  reader.SetParaStyleMode(rvrsAddIfNeeded);
  ASSERT_TRUE(reader.ReadFromStream(written, &back.Data, false, rvlfRTF));

  const auto before = Markers(doc.Data), after = Markers(back.Data);
  ASSERT_EQ(after.size(), before.size());
  // The writer produced three overrides, but two of them belong to the same list. A third list
  // here would mean that the restart had been read as a list of its own.
  ASSERT_EQ(back.Style.ListStyles().Count(), 2);
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i]->Level, before[i]->Level) << i;
    EXPECT_EQ(after[i]->DisplayString, before[i]->DisplayString) << i;
    // Each marker's level is looked up in the style sheet of its own document, because the list
    // numbers of the two documents are not assumed to match.
    const TRVListLevel& was = *MarkerLevelInfo(*before[i], doc.Style);
    const TRVListLevel& is = *MarkerLevelInfo(*after[i], back.Style);
    // Bullets keep no counters: their restart is not written.
    if (was.HasNumbering()) {
      EXPECT_EQ(after[i]->Counter, before[i]->Counter) << i;
    }
    EXPECT_EQ(is.ListType, was.ListType) << i;
    EXPECT_EQ(is.LeftIndent, was.LeftIndent) << i;
    EXPECT_EQ(is.FirstIndent, was.FirstIndent) << i;
    EXPECT_EQ(is.MarkerIndent, was.MarkerIndent) << i;
  }
  // Only the grouping is checked: "One" and "Two" share a list and "Dot" is in another one.
  EXPECT_EQ(after[0]->ListNo, after[2]->ListNo);
  EXPECT_NE(after[0]->ListNo, after[4]->ListNo);
  EXPECT_EQ(back.Data.GetItemTextW(1), u"One");
  EXPECT_EQ(back.Data.GetItemTextW(back.Data.ItemCount() - 1), u"After");
}

// ---- DOCX

namespace {

struct TDocXParts {
  std::string Numbering, Document;
};

// Both parts are written with one saving object, after the list overrides have been counted into
// it, so the w:numId values in the document can match the instances in the numbering part. The
// packer is there because the saving object needs one; the parts go to streams of their own and
// are read from those.
TDocXParts DocXOf(TTestDocument& Doc)
{
  qvx::TMemoryStream zipStream;
  TRVZipPacker zip;
  zip.CreateZipInStream(zipStream);
  TRVDocXSavingData saving(zip);
  CountDocXListOverrides(Doc, saving);
  qvx::TMemoryStream numbering, document;
  SaveOOXMLListTable(Doc.Data, numbering, saving, {});
  SaveOOXMLDocumentToStream(Doc.Data, document, u"", true, false, false, clNone, saving);
  return {numbering.Data(), document.Data()};
}

}  // namespace

// A list read from RTF whose level says no start counts from 1 in every
// writer; an explicit \levelstartat0 stays 0.
TEST(ListSave, ALevelWithoutAStartIsWrittenFromOne)
{
  InitRichTextUnits();
  // Each pair holds the RTF text for the start and the number expected from it. One document is
  // read per pair and then passed to the text, Markdown, RTF and DOCX writers in turn, so they
  // must agree on the first number.
  for (const auto& [start, first] : {std::pair<std::string, std::string>{"", "1"}, {"\\levelstartat0", "0"}}) {
    SCOPED_TRACE(start);
    TTestDocument doc;
    TRVRTFReaderProperties reader(&doc.Data);
    reader.SetTextStyleMode(rvrsAddIfNeeded);
    reader.SetParaStyleMode(rvrsAddIfNeeded);
    qvx::TMemoryStream body{"{\\rtf1\\ansi{\\*\\listtable{\\list{\\listlevel\\levelnfc0" + start +
                            "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid10}}"
                            "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}}"
                            "\\pard\\ls1 One\\par\\pard\\ls1 Two\\par}"};
    ASSERT_TRUE(reader.ReadFromStream(body, &doc.Data, false, rvlfRTF));
    qvx::TMemoryStream text, markdown;
    ASSERT_TRUE(SaveTextToStreamW(doc.Data, u"", text, 80, false, false, false));
    // The text is saved as UTF-16LE, so it is decoded and turned into UTF-8 before it is compared
    // with a narrow string.
    const std::string written = qvx::StringToUtf8(qvx::DecodeText(text.Data(), qvx::CP_UTF16LE));
    EXPECT_TRUE(written.starts_with(first + ".")) << written;
    ASSERT_TRUE(SaveMarkdownToStream(doc.Data, markdown, {}));
    EXPECT_TRUE(markdown.Data().starts_with(first + ". One")) << markdown.Data();
    EXPECT_NE(Rtf(doc).find("\\levelstartat" + first), std::string::npos) << Rtf(doc);
    EXPECT_NE(DocXOf(doc).Numbering.find("<w:start w:val=\"" + first + "\"/>"), std::string::npos);
  }
}

TEST(ListSave, DocXNumberingPartAndReferences)
{
  TTestDocument doc;
  AddListParagraphs(doc);
  // A third list mixing a bullet and a numbered level.
  TRVListInfo& mixed = doc.Style.ListStyles().Add();
  AddLevel(mixed, rvlstBullet, u"o", 24);
  // This format shows only the number of its own level. Our placeholders count from 0 and those of
  // DOCX from 1, so "%1:s)" is expected as "%2)" below.
  AddLevel(mixed, rvlstUpperRoman, u"%1:s)", 48);
  const TDocXParts parts = DocXOf(doc);
  const std::string& n = parts.Numbering;
  EXPECT_NE(n.find("<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/>"), std::string::npos)
      << n;
  EXPECT_NE(n.find("<w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"singleLevel\"/>"), std::string::npos);
  EXPECT_NE(n.find("<w:abstractNum w:abstractNumId=\"2\"><w:multiLevelType w:val=\"hybridMultilevel\"/>"),
            std::string::npos);
  // Nine levels each for the two lists with more than one level and one for the single bullet
  // level: 9 + 1 + 9 = 19.
  EXPECT_EQ(Count(n, "<w:lvl "), 19u);
  // The indents are the same twips as in the RTF table. The font size is in half points, so 16 is
  // the 8 pt marker font.
  EXPECT_NE(n.find("<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
                   "<w:lvlJc w:val=\"left\"/><w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"360\"/></w:tabs>"
                   "<w:ind w:left=\"720\" w:hanging=\"720\"/></w:pPr><w:rPr><w:sz w:val=\"16\"/></w:rPr></w:lvl>"),
            std::string::npos);
  EXPECT_NE(n.find("<w:lvlText w:val=\"%1.%2.\"/>"), std::string::npos);
  EXPECT_NE(n.find("<w:lvlText w:val=\"%2)\"/>"), std::string::npos);
  // Instances: list 0, its restarting marker, list 1, list 2.
  EXPECT_NE(n.find("<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\">"
                   "<w:startOverride w:val=\"5\"/></w:lvlOverride></w:num>"),
            std::string::npos);
  EXPECT_NE(n.find("<w:num w:numId=\"4\"><w:abstractNumId w:val=\"2\"/></w:num>"), std::string::npos);
  // Four instances are all there may be: the restarting bullet gets none and shares number 3 with
  // the bullet before it.
  EXPECT_EQ(n.find("w:numId=\"5\""), std::string::npos);

  const std::string& d = parts.Document;
  EXPECT_EQ(Count(d, "<w:numId w:val=\"1\"/>"), 3u);
  EXPECT_EQ(Count(d, "<w:numId w:val=\"2\"/>"), 1u);
  EXPECT_EQ(Count(d, "<w:numId w:val=\"3\"/>"), 2u);
  EXPECT_NE(d.find("<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>"), std::string::npos);
  // The marker writes no run of its own.
  EXPECT_EQ(d.find("<w:t>", d.find("</w:numPr></w:pPr>")), d.find("<w:t>One</w:t>")) << d;
}

// ---- Markdown

TEST(ListSave, MarkdownListsAlternateTheirMarkers)
{
  TTestDocument doc;
  AddLists(doc.Style);
  AddLevel(doc.Style.ListStyles().Add(), rvlstBullet, u"o", 48);
  AddLevel(doc.Style.ListStyles().Add(), rvlstDecimal, u"%0:s)", 48);
  AddListParagraph(doc, 0, 0, u"One");
  AddListParagraph(doc, 0, 1, u"Sub");
  AddListParagraph(doc, 0, 0, u"Two");
  AddListParagraph(doc, 1, 0, u"Dot");
  AddListParagraph(doc, 2, 0, u"Star");
  doc.Data.AddNL(u"After", 0, 0);
  // A list whose first paragraph is on its second level.
  AddListParagraph(doc, 3, 1, u"Deep");
  AddListParagraph(doc, 0, 0, u"Again", 4, true);
  qvx::TMemoryStream out;
  ASSERT_TRUE(SaveMarkdownToStream(doc.Data, out, {}));
  // Neighbouring lists need different markers or Markdown would join them, hence "-" then "*", and
  // "1." then "4)". "Two" may repeat "1." because Markdown counts on from the first item. Three
  // spaces line "Sub" up with the text after "1. ", and the item holding only &nbsp; gives "Deep"
  // a parent to nest under.
  EXPECT_EQ(out.Data(),
            "1. One\r\n\r\n   1. Sub\r\n\r\n1. Two\r\n\r\n- Dot\r\n\r\n* Star\r\n\r\nAfter\r\n\r\n"
            "1. &nbsp;\r\n\r\n   1. Deep\r\n\r\n4) Again\r\n");
}

namespace {

// Saving belongs to the caller and is passed by reference, so a bullet registry filled beforehand
// is used for the page. The default part leaves out the document head.
std::string HtmlPage(TTestDocument& Doc, TRVHTMLSavingData& Saving, TRVHTMLSavingPart Part = rvhtmlspMiddle)
{
  qvx::TMemoryStream out;
  EXPECT_TRUE(SaveHTMLToStreamEx(Doc.Data, out, clWindow, Saving, Part));
  return out.Data();
}

std::string MarkersAsTextPage(TTestDocument& Doc, TRVHTMLSavingData& Saving)
{
  Saving.AssignHTMLOptions(rvsoUTF8 | rvsoInlineCSS | rvsoMarkersAsText);
  return HtmlPage(Doc, Saving);
}

}  // namespace

// The marker font's CSS with the inline block that reaches the text of the
// first line (24 px past the marker on level 0, 72 px on level 1).
const std::string kMarkerFont = "font-size: 8pt; font-family: 'Arial', 'Helvetica', sans-serif; color: canvastext;";
// Built from kMarkerFont while the program starts. Such strings are initialised in the order they
// are defined, so kMarkerFont has to stay above the two span styles.
const std::string kLevel0Span = kMarkerFont + " display: inline-block; text-indent: 0px; min-width: 24px;";
const std::string kLevel1Span = kMarkerFont + " display: inline-block; text-indent: 0px; min-width: 72px;";

TEST(ListSave, HTMLMarkersAsTextArePlainParagraphs)
{
  InitRichTextUnits();
  TTestDocument doc;
  AddListParagraphs(doc);
  TRVHTMLSavingData saving;
  const std::string page = MarkersAsTextPage(doc, saving);
  for (const char* tag : {"<ul", "<ol", "<li", "</li>"}) EXPECT_EQ(page.find(tag), std::string::npos) << tag;
  // The negative text indent cancels the padding on the first line, so the marker starts at the
  // margin while the following lines keep the level's 48 px.
  const std::string level0 = "text-indent: -48px; padding-left: 48px; margin-left: 0px;\"><span style=\"" + kLevel0Span + "\">";
  const std::string level1 = "text-indent: -96px; padding-left: 96px; margin-left: 0px;\"><span style=\"" + kLevel1Span + "\">";
  const struct {
    std::string paragraph;
    std::size_t count;
  } cases[] = {
      {level0 + "1.</span><span ", 1}, {level1 + "1.a.</span><span ", 1}, {level0 + "2.</span><span ", 1},
      {level0 + "5.</span><span ", 1}, {level0 + "\xE2\x80\xA2</span><span ", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Count(page, c.paragraph), c.count) << c.paragraph << "\n" << page;
  // Every list paragraph is a paragraph of its own, closed before the next one.
  EXPECT_EQ(Count(page, "<p style=\""), 7u);
  EXPECT_EQ(Count(page, "</p>\r\n"), 7u);
  // The paragraph's own start indents give way to the level's.
  EXPECT_EQ(Count(page, "text-indent: 0px; padding: 0px"), 1u);
}

TEST(ListSave, HTMLMarkersAsTextMakeTheDocumentTypeStrict)
{
  InitRichTextUnits();
  TTestDocument doc;
  AddListParagraphs(doc);
  const struct {
    TRVSaveOptions options;
    const char* doctype;
  } cases[] = {
      {rvsoMarkersAsText,
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\r\n"},
      {0, "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"},
      {rvsoMarkersAsText | rvsoXHTML,
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n"},
      {rvsoXHTML,
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"},
  };
  for (const auto& c : cases) {
    TRVHTMLSavingData saving;
    saving.AssignHTMLOptions(c.options | rvsoUTF8);
    // The option alone decides how markers are saved; the caller does not set ListMarkerSavingType
    // separately.
    EXPECT_EQ(saving.ListMarkerSavingType, (c.options & rvsoMarkersAsText) ? rvhtmlmstAsText : rvhtmlmstNormal);
    const std::string page = HtmlPage(doc, saving, rvhtmlspComplete);
    EXPECT_NE(page.find(c.doctype), std::string::npos) << page.substr(0, 300);
    // Both sides are conditions: list tags are missing exactly when markers are written as text.
    EXPECT_EQ(page.find("<ol") == std::string::npos, bool(c.options & rvsoMarkersAsText));
  }
}

// A style sheet's "span.bulletN" rules and the markers' classes come from one
// registry: equal levels of different lists share a class.
TEST(ListSave, HTMLMarkersAsTextUseTheStyleSheetsBulletClasses)
{
  InitRichTextUnits();
  TTestDocument doc;
  AddListParagraphs(doc);
  for (const TRVSaveOptions version : {TRVSaveOptions(0), TRVSaveOptions(rvsoXHTML)}) {
    // A new object for each version starts with an empty registry, so the classes are numbered
    // from bullet0 again.
    TRVHTMLSavingData saving;
    std::string sheet;
    // Has to run before the page is saved: it fills the registry in which the page looks up its
    // classes. Without it the markers carry their CSS inline, as in the tests above.
    doc.Style.ListStyles().SaveCSSToStream(&sheet, saving.ListBullets, rvcssMarkersAsText, rvhtmleUTF8, "/* lists */");
    EXPECT_EQ(sheet, "/* lists */\r\nspan.bullet0 {" + kLevel0Span + "}\r\nspan.bullet1 {" + kLevel1Span +
                         "}\r\nli.noindent { margin-left: 0; padding-left: 0; }\r\n");
    saving.AssignHTMLOptions(rvsoUTF8 | rvsoInlineCSS | rvsoMarkersAsText | version);
    const std::string page = HtmlPage(doc, saving);
    // XHTML requires quotes around attribute values, while plain HTML output leaves them out here.
    const std::string q = version ? "\"" : "";
    // "One", "Two", "Five" and the two bullets. The numbered level and the bullet level differ in
    // type and text but give the same CSS, so they share bullet0.
    EXPECT_EQ(Count(page, "<span class=" + q + "bullet0" + q + ">"), 5u) << page;
    EXPECT_EQ(Count(page, "<span class=" + q + "bullet1" + q + ">1.a.</span>"), 1u) << page;
    EXPECT_EQ(page.find("display: inline-block"), std::string::npos);
  }
}

TEST(ListSave, HTMLHiddenMarkerTextIsNotShown)
{
  InitRichTextUnits();
  TTestDocument doc;
  AddListParagraphs(doc);
  // A marker is hidden with the text of its line.
  doc.Style.TextStyles().Add().Options = rvteoHidden;
  // Item 1 is the text "One", and the hidden style is the last one added. The marker itself, item
  // 0, is left unchanged.
  doc.Data.GetItem(1)->StyleNo = doc.Style.TextStyles().Count() - 1;
  TRVHTMLSavingData inlined;
  // An element has one display value, so the hidden marker's CSS has no inline-block and ends in
  // display: none.
  EXPECT_NE(MarkersAsTextPage(doc, inlined)
                .find("<span style=\"" + kMarkerFont + " text-indent: 0px; min-width: 24px;display: none;\">1.</span>"),
            std::string::npos);
  TRVHTMLSavingData classes;
  // A null stream writes no CSS text; the call is made only to fill the registry, so that the page
  // uses classes.
  doc.Style.ListStyles().SaveCSSToStream(nullptr, classes.ListBullets, rvcssMarkersAsText, rvhtmleUTF8, "");
  const std::string page = MarkersAsTextPage(doc, classes);
  // The shared class still says inline-block for the visible markers. The inline style wins over a
  // class rule, so this one span is hidden without a class of its own.
  EXPECT_NE(page.find("<span class=bullet0 style=\"display: none;\">1.</span>"), std::string::npos) << page;
  // Only the marker of the hidden line.
  EXPECT_EQ(Count(page, "<span class=bullet0 style="), 1u);
}

// What a level writes as text: a Unicode bullet its own text, a symbol font's
// text in Unicode, a level without a gap to its text no inline block, and a
// picture level nothing.
TEST(ListSave, HTMLMarkerTextByLevel)
{
  InitRichTextUnits();
  // The Unicode bullet's plain format "x" must not appear, only the wide one. The decimal level
  // has a left indent of 24, and 24 - 24 leaves no gap, so its span has no minimum width.
  const struct {
    TRVListType type;
    String format, formatW, font;
    TRVStyleLength leftIndent;
    std::string span;  // empty: no span
  } cases[] = {
      {rvlstUnicodeBullet, u"x", u"\u25A0", u"Arial", 48, "<span style=\"" + kLevel0Span + "\">\xE2\x96\xA0</span>"},
      {rvlstBullet, u"\u00B7", u"", u"Symbol", 48,
       "<span style=\"font-size: 8pt; font-family: Symbola, 'Lucida Sans Unicode', 'Arial', 'Helvetica', sans-serif; "
       "color: canvastext; display: inline-block; text-indent: 0px; min-width: 24px;\">\xE2\x80\xA2</span>"},
      {rvlstDecimal, u"%0:s)", u"", u"Arial", 24, "<span style=\"" + kMarkerFont + "\">1)</span>"},
      {rvlstPicture, u"", u"", u"Arial", 48, ""},
  };
  for (const auto& c : cases) {
    TTestDocument doc;
    TRVListLevel& level = AddLevel(doc.Style.ListStyles().Add(), c.type, c.format, c.leftIndent);
    level.FormatStringW = c.formatW;
    level.Font().Name = c.font;
    AddListParagraph(doc, 0, 0, u"Text");
    RecalcMarkers(doc.Data);
    TRVHTMLSavingData saving;
    const std::string page = MarkersAsTextPage(doc, saving);
    // The first "> closes the paragraph's opening tag. Whatever lies between it and the 10 pt span
    // of the text belongs to the marker, whose font is 8 pt; for a picture level that stretch is
    // empty.
    const std::size_t at = page.find("\">") + 2;
    EXPECT_EQ(page.substr(at, page.find("<span style=\"font-size: 10pt") - at), c.span) << page;
  }
}
