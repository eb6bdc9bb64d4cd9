// Lists: list styles and their CSS, marker counters and texts, list tags, and
// lists read from RTF.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVIniFile.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRandom.h"
#include "richtext/RVRtfBody.h"
#include "richtext/RichTextUnits.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// Sets just the four values most tests vary; indents, start value and fonts stay as a new level
// has them. The returned reference is to the level inside List, so callers go on editing it in
// place.
TRVListLevel& AddLevel(TRVListInfo& List, TRVListType Type, const String& Format, TRVListLevelOptions Options)
{
  TRVListLevel& level = List.Levels().Add();
  level.ListType = Type;
  level.FormatString = Format;
  level.Options = Options;
  return level;
}

// Markers of (list, level) pairs, counted by one list.
struct TMarkers {
  // The order of the members matters: they are destroyed in reverse, so the marker list goes
  // first, then the markers it points to, and last the document whose data the markers were built
  // on.
  TTestDocument doc;
  std::vector<std::unique_ptr<TRVMarkerItemInfo>> items;
  TRVMarkerList list;
  // Each marker lives in its own heap allocation, so the reference returned here and the raw
  // pointer held by the list stay valid while the vector grows. SwitchingListsClosesAndOpensLevels
  // holds two such references at once.
  TRVMarkerItemInfo& Add(int ListNo, int Level, int StartFrom = 0, bool Reset = false)
  {
    items.push_back(std::make_unique<TRVMarkerItemInfo>(&doc.Data, ListNo, Level, StartFrom, Reset));
    list.Add(items.back().get());
    return *items.back();
  }
  // Recounts from the first marker and returns the counters in the order the markers were added,
  // whatever list they belong to. The recount fills in DisplayString too, which is why some tests
  // call this and drop the result.
  std::vector<int> Counters()
  {
    list.RecalcCounters(0, doc.Style, true);
    std::vector<int> out;
    for (auto& m : items) out.push_back(m->Counter);
    return out;
  }
};

}  // namespace

TEST(ListStyle, NewLevelDefaults)
{
  TRVListLevel level;
  EXPECT_EQ(level.ListType, rvlstBullet);
  EXPECT_EQ(level.FormatString, u"\u00B7");
  EXPECT_EQ(level.StartFrom, 1);
  EXPECT_EQ(level.FirstIndent, 10);
  EXPECT_EQ(level.Options, rvloContinuous | rvloLevelReset);
  EXPECT_FALSE(level.HasPicture());
  EXPECT_FALSE(level.HasFont());
  TRVListInfo empty;
  // A list without levels has no level that breaks the "all numbered" rule, yet it has no
  // numbering either, so the two questions are not opposites and callers must ask the right one.
  EXPECT_TRUE(empty.AllNumbered());
  EXPECT_FALSE(empty.HasNumbering());
}

// The font decides as much as the character: "l" is a disc in Wingdings, while a character with no
// matching CSS type is written as a quoted string with a space after it. Quotes become the hex
// escapes \27 and \22, each ended by a space, so the last case has two spaces before its closing
// quote: one ends the escape, one follows the bullet.
TEST(ListStyle, BulletsAsListStyleTypes)
{
  TRVStyle style;
  const struct {
    String bullet, font;
    std::string css;
  } cases[] = {
      {u"\u2022", u"Arial", "list-style-type: disc;"},
      {u"l", u"Wingdings", "list-style-type: disc;"},
      {u"n", u"Wingdings", "list-style-type: square;"},
      {u"o", u"Arial", "list-style-type: circle;"},
      {u"\u00B7", u"Symbol", "list-style-type: disc;"},
      {u"\u2605", u"Arial", "list-style-type: '\xE2\x98\x85 ';"},
      // A bullet from a document cannot end the CSS string or the attribute.
      {u"'\"", u"Arial", "list-style-type: '\\27 \\22  ';"},
  };
  // A fresh level is made for each case, so a font set for one bullet cannot carry over to the
  // next.
  for (const auto& c : cases) {
    TRVListLevel level;
    level.FormatString = c.bullet;
    level.Font().Name = c.font;
    EXPECT_EQ(level.GetListStyleTypeCSS(style, rvhtmleUTF8), c.css) << qvx::StringToUtf8(c.bullet);
  }
}

// A nested list sits inside its parent's box, so its margin is the difference between the two text
// starts. Level 1 starts at 48 and level 0 at 24, which leaves a margin of 24px for level 1;
// writing 48px would indent it twice.
TEST(ListStyle, LevelCSSNestsByTextStart)
{
  TRVStyle style;
  TRVListInfo& list = style.ListStyles().Add();
  TRVListLevel& l0 = AddLevel(list, rvlstDecimal, u"%0:s.", rvloLevelReset);
  l0.LeftIndent = 24;
  l0.FirstIndent = 10;
  TRVListLevel& l1 = AddLevel(list, rvlstBullet, u"\u2022", rvloLevelReset);
  l1.LeftIndent = 48;
  l1.MarkerIndent = 24;
  // The decimal level writes no list-style-type, since decimal is what an <ol> shows by default;
  // the bullet level below has to name its disc.
  EXPECT_EQ(l0.GetHTMLOpenCSS(style, rvbdUnspecified, false, rvhtmleUTF8),
            "text-indent: 10px; padding: 0; margin: 0 0 0 24px; list-style-position: outside;");
  EXPECT_EQ(l1.GetHTMLOpenCSS(style, rvbdUnspecified, false, rvhtmleUTF8),
            "text-indent: 10px; padding: 0; margin: 0 0 0 24px; list-style-position: outside; list-style-type: disc;");
  // Right to left moves the same 24px from the left margin to the right one and leaves the rest of
  // the rule alone.
  EXPECT_EQ(l1.GetHTMLOpenCSS(style, rvbdRightToLeft, false, rvhtmleUTF8),
            "text-indent: 10px; padding: 0; margin: 0 24px 0 0; list-style-position: outside; list-style-type: disc;");
  std::string out;
  // Both calls append to the same string, and the tag follows the level's own type: level 0 opens
  // an <ol>, level 1 closes a <ul>. The simplified form carries no style, so the tag is bare.
  l0.HTMLOpenTag(out, rvhtmlstSimplified, false, false, style, rvhtmleUTF8, nullptr, rvbdUnspecified);
  l1.HTMLCloseTag(out);
  EXPECT_EQ(out, "<ol>\r\n</ul>\r\n");
}

// Two lists with the same single level give one rule, .list0, and no .list1. AddLevel leaves the
// indents at their defaults here, and with no room left of the text the marker goes inside with a
// text-indent of 0px, although a new level's FirstIndent is 10.
TEST(ListStyle, EqualLevelsShareOneRule)
{
  TRVStyle style;
  for (int i = 0; i < 2; ++i) AddLevel(style.ListStyles().Add(), rvlstDecimal, u"%0:s.", 0);
  TRVHTMLListCSSList bullets;
  std::string out;
  style.ListStyles().SaveCSSToStream(&out, bullets, 0, rvhtmleUTF8, "/* lists */");
  EXPECT_EQ(out, "/* lists */\r\n.list0 {text-indent: 0px; padding: 0; margin: 0 0 0 0px; list-style-position: inside;}\r\n"
                 "li.noindent { margin-left: 0; padding-left: 0; }\r\n");
}

TEST(ListStyle, FindIgnoresIdsAndIdsAreDrawnOnce)
{
  // Ids are drawn at random, so a fixed seed makes each run see the same ones.
  RVSetRandomSeed(11);
  TRVStyle style;
  TRVListInfos& lists = style.ListStyles();
  AddLevel(lists.Add(), rvlstDecimal, u"%0:s.", 0);
  // The first call draws the id and stores it in the list; the second must return the same number,
  // since an id that changed between calls could not tie anything to the list.
  const int id = lists.Items(0).ListID();
  EXPECT_NE(id, 0);
  EXPECT_EQ(lists.Items(0).ListID(), id);
  TRVListInfo other;
  AddLevel(other, rvlstDecimal, u"%0:s.", 0);
  other.StyleName = u"another name";
  // The second argument allows adding, but an equal list is found at index 0 despite its other
  // name, so nothing is added.
  EXPECT_EQ(lists.FindSuchStyle(other, true), 0);
  // One different indent is enough to make the lists unequal. Searching without leave to add then
  // answers -1, and with it a new entry appears at index 1, marked as not Standard.
  other.Levels().Items(0).LeftIndent = 5;
  EXPECT_EQ(lists.FindSuchStyle(other, false), -1);
  EXPECT_EQ(lists.FindSuchStyle(other, true), 1);
  EXPECT_FALSE(lists.Items(1).Standard);
}

// Keys are built from the list's index, "Lvl", the property's name and the level's index, as in
// List0LvlFirstIndent0. Properties that still have their default are left out, so loading depends
// on a new level starting with the same defaults.
TEST(ListStyle, SettingsKeysRoundTrip)
{
  TRVStyle style;
  TRVListInfo& list = style.ListStyles().Add();
  list.StyleName = u"Numbers";
  list.SetListID(77);
  TRVListLevel& level = AddLevel(list, rvlstUpperRoman, u"%0:s.", rvloContinuous);
  level.LeftIndent = 30;
  level.Font().Name = u"Times";
  level.Font().Style = fsBold | fsItalic;
  level.FormatStringW = u"\u2605";
  TRVIniFile ini;
  style.ListStyles().SaveToINI(ini, u"S");
  EXPECT_EQ(ini.ReadString(u"S", u"ListCount", u""), u"1");
  EXPECT_EQ(ini.ReadString(u"S", u"List0Lvl" u"Font" u"0", u""), u"Times,8,BI,0," + String(u"-16777208") + u",1");
  // The wide format string is stored as the hex of its UTF-16 bytes, low byte first: U+2605
  // becomes 05 26. That keeps characters outside ASCII intact in a text file.
  EXPECT_EQ(ini.ReadString(u"S", u"List0LvlFormatStringW0", u""), u"0526");
  // FirstIndent was not changed from its default of 10, so no key is written for it.
  EXPECT_FALSE(ini.ValueExists(u"S", u"List0LvlFirstIndent0"));
  TRVStyle loaded;
  loaded.ListStyles().LoadFromINI(ini, u"S");
  ASSERT_EQ(loaded.ListStyles().Count(), 1);
  const TRVListInfo& back = loaded.ListStyles().Items(0);
  EXPECT_EQ(back.StyleName, u"Numbers");
  EXPECT_EQ(back.ListID(), 77);
  ASSERT_EQ(back.Levels().Count(), 1);
  const TRVListLevel& l = back.Levels().Items(0);
  EXPECT_EQ(l.ListType, rvlstUpperRoman);
  EXPECT_EQ(l.LeftIndent, 30);
  EXPECT_EQ(l.Options, rvloContinuous);
  EXPECT_EQ(l.FormatStringW, u"\u2605");
  ASSERT_TRUE(l.HasFont());
  EXPECT_TRUE(l.FontOrNull()->IsEqual(*level.FontOrNull()));
}

// Counters depend on the order of items and on the level's options, so each case lists the levels
// in document order with the numbers they should get.
TEST(ListMarkers, Counters)
{
  // With rvloContinuous alone, levels 0, 0, 1, 0 count 1, 2, 1, 3: the deeper item does not
  // disturb level 0. With rvloLevelReset added, the last level 1 item of 0, 1, 1, 0, 1 goes back
  // to 1, because a level 0 item came between it and the 2 before it.
  const struct {
    TRVListLevelOptions options;
    std::vector<int> levels;
    std::vector<int> counters;
  } cases[] = {
      {rvloContinuous, {0, 0, 1, 0}, {1, 2, 1, 3}},
      {rvloContinuous | rvloLevelReset, {0, 1, 1, 0, 1}, {1, 1, 2, 2, 1}},
      // A deeper item before any of this level counts as this level's first.
      {rvloContinuous, {1, 0}, {1, 2}},
  };
  for (const auto& c : cases) {
    TMarkers m;
    TRVListInfo& list = m.doc.Style.ListStyles().Add();
    for (int i = 0; i < 2; ++i) AddLevel(list, rvlstDecimal, u"%0:s.", c.options);
    for (int level : c.levels) m.Add(0, level);
    EXPECT_EQ(m.Counters(), c.counters);
  }
}

// The second marker starts again at 5, the third belongs to list 1 and gets 1 there, and the last
// two go on from 5 with 6 and 7. The marker of the other list in between neither breaks nor
// advances the count of list 0.
TEST(ListMarkers, ResetStartsAgainAndOtherListsKeepTheirOwn)
{
  TMarkers m;
  for (int i = 0; i < 2; ++i) AddLevel(m.doc.Style.ListStyles().Add(), rvlstDecimal, u"%0:s.", rvloLevelReset);
  m.Add(0, 0);
  m.Add(0, 0, 5, true);
  m.Add(1, 0);
  m.Add(0, 0);
  m.Add(0, 0);
  EXPECT_EQ(m.Counters(), (std::vector<int>{1, 5, 1, 6, 7}));
}

TEST(ListMarkers, DisplayTexts)
{
  TMarkers m;
  TRVListInfo& list = m.doc.Style.ListStyles().Add();
  AddLevel(list, rvlstUpperRoman, u"%0:s.", rvloLevelReset);
  AddLevel(list, rvlstDecimal, u"%0:s.%1:s.", rvloLevelReset);
  m.Add(0, 1);  // no level-0 item before: its part is level 0's start value
  m.Add(0, 0);
  m.Add(0, 0);
  m.Add(0, 1);
  m.Counters();
  EXPECT_EQ(m.items[0]->DisplayString, u"I.1.");
  EXPECT_EQ(m.items[2]->DisplayString, u"III.");
  EXPECT_EQ(m.items[3]->DisplayString, u"III.1.");
  // Legal numbering turns the upper levels' parts into decimal, so the Roman "III" reads "3". The
  // counters are unchanged, so recomputing just the display strings is enough.
  list.Levels().Items(1).Options |= rvloLegalStyleNumbering;
  m.list.RecalcDisplayStrings(m.doc.Style);
  EXPECT_EQ(m.items[3]->DisplayString, u"3.1.");
}

// A template comes from a document, so it must never reach a real printf: the accepted forms are
// %s, %N:s and %%, and the rest is copied as it stands. %s takes its argument by position, so
// "%s.%1:s." gives the same "2.1." as the indexed form.
TEST(ListMarkers, TemplatesOnlyKnowTheirPlaceholders)
{
  const std::vector<String> args{u"2", u"1"};
  EXPECT_EQ(FormatMarkerText(u"%0:s.%1:s.", args), u"2.1.");
  EXPECT_EQ(FormatMarkerText(u"%s.%1:s.", args), u"2.1.");
  EXPECT_EQ(FormatMarkerText(u"100%%", args), u"100%");
  // A width or another conversion is text, however large.
  EXPECT_EQ(FormatMarkerText(u"%0:2000000000s|%d|%9999:s|%", args), u"%0:2000000000s|%d|%9999:s|%");
  TMarkers m;
  // A bullet has no number to put in, so its placeholder turns into nothing and the text is the
  // bullet alone.
  AddLevel(m.doc.Style.ListStyles().Add(), rvlstBullet, u"\u2022%0:s", 0);
  m.Add(0, 0);
  m.Counters();
  EXPECT_EQ(m.items[0]->DisplayString, u"\u2022");
}

// The level is limited when the marker is made, since later code indexes its per-level texts with
// it. The list has just one level, and the marker's text still comes from that level's format:
// "1.".
TEST(ListMarkers, LevelsStayWithinTheTextArray)
{
  TMarkers m;
  AddLevel(m.doc.Style.ListStyles().Add(), rvlstDecimal, u"%0:s.", 0);
  EXPECT_EQ(m.Add(0, 2000000000).Level, MaxMarkerLevel);
  m.Counters();
  EXPECT_EQ(m.items[0]->DisplayString, u"1.");
}

// Marker a is at level 1 of list 0, so a <ul> inside an <ol> is open when b arrives from list 1.
// Neither can be shared between lists, so both are closed, inner one first, before the new list
// opens.
TEST(ListMarkers, SwitchingListsClosesAndOpensLevels)
{
  TMarkers m;
  for (int i = 0; i < 2; ++i) {
    TRVListInfo& list = m.doc.Style.ListStyles().Add();
    AddLevel(list, rvlstDecimal, u"%0:s.", 0);
    AddLevel(list, rvlstBullet, u"\u2022", 0);
  }
  TRVMarkerItemInfo& a = m.Add(0, 1);
  TRVMarkerItemInfo& b = m.Add(1, 0);
  TRVHTMLSavingData saving;
  std::string out;
  SaveHTMLSpecial(out, b, &a, m.doc.Style, saving, rvbdUnspecified);
  // Each closing tag with its line break is 7 characters, so the two take up the first 14 and the
  // new <ol> starts at 14.
  EXPECT_EQ(out.substr(0, 14), "</ul>\r\n</ol>\r\n");
  EXPECT_EQ(out.find("<ol"), 14u);
  // No further tag opens after it, as b is at level 0 and needs just one list.
  EXPECT_EQ(out.find("<", 15), std::string::npos);
}

// An RTF level text starts with its length, and a character below the level count stands for that
// level's number. With the flag set the first placeholder is written as a plain %s, while later
// ones keep their index; without it all of them are indexed.
TEST(RTFLists, LevelTextsBecomeTemplates)
{
  // The length is passed by hand because the placeholder for level 0 is a zero character, which
  // would otherwise end the string.
  EXPECT_EQ(RTFLevelTextToFormat(String(u"\x02\x00.", 3), true), u"%s.");
  EXPECT_EQ(RTFLevelTextToFormat(String(u"\x04\x00.\x01.", 5), true), u"%s.%1:s.");
  EXPECT_EQ(RTFLevelTextToFormat(String(u"\x04\x00.\x01.", 5), false), u"%0:s.%1:s.");
  // Percent signs in the text are doubled, so FormatMarkerText gives them back as text instead of
  // reading them as placeholders.
  EXPECT_EQ(RTFLevelTextToFormat(u"\x06%n%s%d", true), u"%%n%%s%%d");
}

namespace {

// Two lists and their overrides: \ls1 is list 10, with a decimal level "1." and a letter level
// that joins both numbers without a dot ("1a"), and \ls2 is list 20, a Symbol bullet. The outer
// group is left open on purpose: a body and the final brace must be added before this is a whole
// file.
const char* const kListTable =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}"
    "{\\*\\listtable"
    "{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
    "\\fi-360\\li720}{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'00\\'01;}{\\levelnumbers\\'01\\'02;}"
    "\\fi-360\\li1440}\\listid10}"
    "{\\list\\listtemplateid2{\\listlevel\\levelnfc23{\\leveltext\\'01\\'b7;}\\f1\\fi-360\\li720}\\listid20}}"
    "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}"
    "{\\listoverride\\listid20\\listoverridecount0\\ls2}}";

// The reader is built on doc's data, so doc has to be declared before it. One mode is used for
// text and paragraph styles alike; with the default, styles the document lacks are added.
struct TReadList {
  TTestDocument doc;
  TRVRTFReaderProperties reader{&doc.Data};
  explicit TReadList(TRVReaderStyleMode Mode = rvrsAddIfNeeded)
  {
    reader.SetTextStyleMode(Mode);
    reader.SetParaStyleMode(Mode);
  }
  // Puts the closing brace after Body, since neither Head nor Body has it. A second call on the
  // same object reads into the same document and adds to what is there, which the tests about
  // reading twice build on.
  bool Read(const std::string& Body, const std::string& Head = kListTable)
  {
    qvx::TMemoryStream stream{Head + Body + "}"};
    return reader.ReadFromStream(stream, &doc.Data, false, rvlfRTF);
  }
  // Markers are ordinary items among the texts, so they are picked out by type, in document order.
  // The document keeps ownership of them.
  std::vector<TRVMarkerItemInfo*> Markers()
  {
    std::vector<TRVMarkerItemInfo*> out;
    for (int i = 0; i < doc.Data.ItemCount(); ++i)
      if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(doc.Data.GetItem(i))) out.push_back(m);
    return out;
  }
};

}  // namespace

// Markers are indexed 0 to 3 for One, Sub, Two and Dot. The first three share \ls1 and the last is
// \ls2, so the two lists of the table become styles 0 and 1.
TEST(RTFLists, ListParagraphsGetMarkers)
{
  InitRichTextUnits();
  TReadList r;
  ASSERT_TRUE(
      r.Read("{\\listtext 1.\\tab}\\pard\\ls1\\fi-360\\li720 One\\par"
             "{\\listtext a.\\tab}\\pard\\ls1\\ilvl1\\fi-360\\li1440 Sub\\par"
             "{\\listtext 2.\\tab}\\pard\\ls1\\fi-360\\li720 Two\\par\\pard\\ls2\\fi-360\\li720 Dot\\par"));
  const auto markers = r.Markers();
  ASSERT_EQ(markers.size(), 4u);
  const TRVListInfos& lists = r.doc.Style.ListStyles();
  ASSERT_EQ(lists.Count(), 2);
  EXPECT_EQ(lists.Items(0).Levels().Items(0).FormatString, u"%s.");
  EXPECT_EQ(lists.Items(0).Levels().Items(1).ListType, rvlstLowerAlpha);
  // \li1440 is one inch, which is 96 units at 96 to the inch.
  EXPECT_EQ(lists.Items(0).Levels().Items(1).LeftIndent, 96);
  EXPECT_EQ(markers[1]->Level, 1);
  EXPECT_EQ(markers[3]->ListNo, 1);
  EXPECT_EQ(markers[0]->DisplayString, u"1.");
  // Level 1's text has both placeholders with nothing between them: the 1 of its parent, then its
  // own letter. The parent's count goes on afterwards, so the next level 0 item is "2.".
  EXPECT_EQ(markers[1]->DisplayString, u"1a");
  EXPECT_EQ(markers[2]->DisplayString, u"2.");
  // The writer's marker text is gone: the marker stands for it.
  EXPECT_EQ(r.doc.Data.GetItem(1)->ItemText, u"One");
}

// Numbers from a file are used as indexes, so a level or an override that does not exist must lead
// to no marker at all instead of a lookup out of range.
TEST(RTFLists, HostileReferencesReadAsPlainParagraphs)
{
  InitRichTextUnits();
  TReadList r;
  // \ilvl is clamped to the list's nine levels, and the list has two.
  ASSERT_TRUE(r.Read("\\pard\\ls1\\ilvl50 Deep\\par\\pard\\ls2000000000 Far\\par"));
  EXPECT_TRUE(r.Markers().empty());
  // One text item for each of the two paragraphs, with no marker item between them.
  EXPECT_EQ(r.doc.Data.ItemCount(), 2);
}

// Markers need a list style, and this mode may not add any, so the list table leaves no trace in
// the document and the paragraph has no marker.
TEST(RTFLists, OtherStyleModesReadListsAsParagraphs)
{
  InitRichTextUnits();
  TReadList r(rvrsUseClosest);
  ASSERT_TRUE(r.Read("{\\listtext 1.\\tab}\\pard\\ls1 One\\par"));
  EXPECT_TRUE(r.Markers().empty());
  EXPECT_EQ(r.doc.Style.ListStyles().Count(), 0);
}

TEST(RTFLists, ReadingTwiceMakesNumberedListsAgainAndReusesBullets)
{
  InitRichTextUnits();
  TReadList r;
  // Indented as the list table says, as Word writes list paragraphs.
  const std::string body = "\\pard\\ls1\\fi-360\\li720 One\\par\\pard\\ls2\\fi-360\\li720 Dot\\par";
  ASSERT_TRUE(r.Read(body));
  ASSERT_TRUE(r.Read(body));
  // Markers 0 and 1 come from the first read, 2 and 3 from the second. The first read makes lists
  // 0 and 1; the second adds list 2 for the numbers, because an existing list would go on
  // counting, and takes list 1 again for the bullet, which has no count to disturb.
  const auto markers = r.Markers();
  ASSERT_EQ(markers.size(), 4u);
  EXPECT_EQ(r.doc.Style.ListStyles().Count(), 3);
  EXPECT_EQ(markers[2]->ListNo, 2);
  EXPECT_EQ(markers[3]->ListNo, markers[1]->ListNo);
}

TEST(RTFLists, OldStyleParagraphsShareAListAndRestartAfterAPlainParagraph)
{
  InitRichTextUnits();
  TReadList r;
  // An older form of list: the definition stands in the paragraph itself, and \pntxta gives the
  // text after the number, so the format becomes "%s.".
  const std::string para = "\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnf0\\pnstart1{\\pntxta.}}\\fi-360\\li720 ";
  ASSERT_TRUE(r.Read(para + "A\\par" + para + "B\\par\\pard Plain\\par" + para + "C\\par"));
  const auto markers = r.Markers();
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(r.doc.Style.ListStyles().Count(), 1);
  EXPECT_EQ(r.doc.Style.ListStyles().Items(0).Levels().Items(0).FormatString, u"%s.");
  EXPECT_EQ(markers[0]->Counter, 1);
  EXPECT_EQ(markers[1]->Counter, 2);
  // Paragraph C repeats the definition of A and B and so uses their list, but the plain paragraph
  // in between ended the run. The marker carries Reset, which brings its counter back to 1 without
  // a second list style.
  EXPECT_TRUE(markers[2]->Reset);
  EXPECT_EQ(markers[2]->Counter, 1);
}

// A \pn whose definition differs from the list before starts a list of its
// own; the same definition repeated goes on counting.
TEST(RTFLists, OldStyleListsOneAfterAnotherNumberAsWritten)
{
  InitRichTextUnits();
  TReadList r;
  const std::string decimal = "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta.}}";
  // Paragraphs without a \pard of their own, such as Two and Bee, inherit the list. Three repeats
  // the decimal definition and goes on to 3; the last group differs from it in its start value and
  // so begins at 4.
  ASSERT_TRUE(r.Read("\\pard" + decimal + "\\fi-360\\li720 One\\par Two\\par\\pard" + decimal + "\\fi-360\\li720 Three\\par"
                     "\\pard{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}\\fi-360\\li720 Dot\\par Dot\\par"
                     "\\pard{\\*\\pn\\pnlvlbody\\pnlcltr\\pnstart1{\\pntxta.}}\\fi-360\\li720 Ay\\par Bee\\par"
                     "\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart4{\\pntxta.}}\\fi-360\\li720 Four\\par"));
  String markers;
  for (const TRVMarkerItemInfo* m : r.Markers()) markers += m->DisplayString + u" ";
  EXPECT_EQ(qvx::StringToUtf8(markers), "1. 2. 3. \xC2\xB7 \xC2\xB7 a. b. 4. ");
}

// A level without \levelstartat counts from 1; an explicit 0 stays.
TEST(RTFLists, ALevelWithoutAStartCountsFromOne)
{
  InitRichTextUnits();
  // The two cases differ in one control word, so a reader that stored a missing start as 0 would
  // fail the first and one that treated 0 as missing would fail the second.
  for (const auto& [start, first] : {std::pair<std::string, String>{"", u"1."}, {"\\levelstartat0", u"0."}}) {
    TReadList r;
    ASSERT_TRUE(r.Read("\\pard\\ls1 One\\par",
                       "{\\rtf1\\ansi{\\*\\listtable{\\list{\\listlevel\\levelnfc0" + start +
                           "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid10}}"
                           "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}}"));
    const auto markers = r.Markers();
    ASSERT_EQ(markers.size(), 1u) << start;
    EXPECT_EQ(markers[0]->DisplayString, first) << start;
    EXPECT_EQ(r.doc.Style.ListStyles().Items(0).Levels().Items(0).StartFrom, start.empty() ? 1 : 0);
  }
}

// The nested list has to be inside the first item, after its text, and closed before the item for
// Two opens. The checks compare positions in the page, so the attributes of the tags may change
// freely.
TEST(RTFLists, BodyPagesHoldNestedLists)
{
  InitRichTextUnits();
  const std::string page = qvx::StringToUtf8(RtfBodyToHtml(
      std::string(kListTable) + "\\pard\\ls1 One\\par\\pard\\ls1\\ilvl1 Sub\\par\\pard\\ls1 Two\\par\\pard After\\par}"));
  const std::size_t ol = page.find("<ol"), li = page.find("<li", ol), nested = page.find("<ol", li);
  ASSERT_NE(nested, std::string::npos) << page;
  EXPECT_LT(page.find(">One<"), nested);
  EXPECT_LT(nested, page.find(">Sub<"));
  EXPECT_LT(page.find("</ol>\r\n<li", nested), page.find(">Two<"));
  const std::size_t closed = page.rfind("</ol>");
  EXPECT_LT(page.find(">Two<"), closed);
  EXPECT_LT(closed, page.find(">After<"));
  // The page's <ol> numbers its items itself, so a marker text written out as well would show the
  // number twice.
  EXPECT_EQ(page.find(">1.<"), std::string::npos);
}

// The plain paragraph and the table cell each close the HTML list, while the count goes on in the
// document: One and Two are 1 and 2, Three reopens at 3, and Five reopens at 5 inside the cell.
TEST(RTFLists, BodyPagesGoOnCountingAfterAPlainParagraphAndInACell)
{
  InitRichTextUnits();
  const std::string item = "\\pard\\ls1\\fi-360\\li720 ";
  const std::string cellItem = "\\pard\\intbl\\ls1\\fi-360\\li720 ";
  const std::string page = qvx::StringToUtf8(RtfBodyToHtml(
      std::string(kListTable) + item + "One\\par" + item + "Two\\par\\pard Plain\\par" + item + "Three\\par" + item +
      "Four\\par\\trowd\\cellx4000" + cellItem + "Five\\par" + cellItem + "Six\\cell\\row\\pard After\\par}"));
  // Each list that goes on counting says where it starts: on the list for
  // the page engine, on its first item as the page's own markup has it.
  const auto tagBefore = [&page](std::string_view tag, std::string_view text) {
    // Finds the text first and searches back from it, which gives the nearest tag before it. A
    // missing tag gives an empty string, so the comparison fails with a message instead of an
    // exception.
    const std::size_t at = page.rfind(tag, page.find(text));
    return at == std::string::npos ? std::string() : page.substr(at, page.find('>', at) + 1 - at);
  };
  // A list that begins at its natural start of 1 carries neither start nor value, and neither does
  // a later item such as Four.
  EXPECT_EQ(tagBefore("<ol", ">One<").find("start"), std::string::npos) << page;
  EXPECT_EQ(tagBefore("<li", ">One<"), "<li class=rvlps3>");
  EXPECT_TRUE(tagBefore("<ol", ">Three<").ends_with(" start=3>")) << page;
  EXPECT_EQ(tagBefore("<li", ">Three<"), "<li value=3 class=rvlps3>");
  EXPECT_EQ(tagBefore("<li", ">Four<"), "<li class=rvlps3>");
  EXPECT_TRUE(tagBefore("<ol", ">Five<").ends_with(" start=5>")) << page;
  EXPECT_EQ(tagBefore("<li", ">Five<"), "<li value=5 class=rvlps3>");
}

TEST(RTFLists, OldStyleAndListTableParagraphsInOneFile)
{
  InitRichTextUnits();
  TReadList r;
  ASSERT_TRUE(r.Read("\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 Dot\\par"
                     "{\\listtext 1.\\tab}\\pard\\ls1 One\\par"));
  const auto markers = r.Markers();
  ASSERT_EQ(markers.size(), 2u);
  // The bullet defined in its paragraph and the list from the table are separate lists, so the
  // first numbered paragraph is 1.
  EXPECT_EQ(markers[1]->DisplayString, u"1.");
}

// The list table's levels are Word's defaults; the paragraphs say where each
// level really sits, and the first paragraph of a level decides it.
TEST(RTFLists, ListLevelsTakeTheIndentsOfTheirFirstParagraph)
{
  InitRichTextUnits();
  struct TCase {
    // Para is put after \ls1 in the first paragraph; the three numbers are the level's indents
    // after reading, in document units of 15 twips.
    const char* Para;
    TRVStyleLength Left, Marker, First;
  };
  // The table's level 0 is \fi-360\li720 without a tab: left 48, marker 24, first 0.
  const TCase cases[] = {
      {"\\fi-360\\li1080", 72, 48, 0},                      // hanging: the text at the left indent
      {"\\fi-360\\li1080\\jclisttab\\tx1440", 72, 48, 24},  // the list tab places the text
      {"\\li720", 48, 48, 24},                              // no hanging, no tab: the gap moves with the marker
      {"\\rtlpar\\ri1080\\fi-360", 72, 48, 0},              // right to left: from the right indent
  };
  for (const TCase& c : cases) {
    TReadList r;
    // The second paragraph has quite different indents (2880 twips would be 192), so a level that
    // took the last paragraph's values instead of the first's would be caught.
    ASSERT_TRUE(r.Read(std::string("{\\listtext 1.\\tab}\\pard\\ls1") + c.Para +
                       " One\\par"
                       "{\\listtext 2.\\tab}\\pard\\ls1\\fi-720\\li2880 Two\\par"));
    const auto markers = r.Markers();
    ASSERT_EQ(markers.size(), 2u) << c.Para;
    const TRVListLevel& level = r.doc.Style.ListStyles().Items(markers[0]->ListNo).Levels().Items(0);
    EXPECT_EQ(level.LeftIndent, c.Left) << c.Para;
    EXPECT_EQ(level.MarkerIndent, c.Marker) << c.Para;
    EXPECT_EQ(level.FirstIndent, c.First) << c.Para;
    // The marker's paragraph, its text included, starts its first line where the level puts the text.
    EXPECT_EQ(r.doc.Style.ParaStyles().Items(markers[0]->ParaNo).FirstIndent, c.First) << c.Para;
    // Item 0 is the marker and item 1 its text. They stand in one paragraph, so both have to be
    // given the changed paragraph style.
    EXPECT_EQ(r.doc.Data.GetItem(1)->ParaNo, markers[0]->ParaNo) << c.Para;
    // Level 1 had no paragraph: it keeps the table's indents.
    EXPECT_EQ(r.doc.Style.ListStyles().Items(markers[0]->ListNo).Levels().Items(1).LeftIndent, 96) << c.Para;
  }
}

TEST(RTFLists, MarkersOfANewListTakeTheFontOfTheFirstRun)
{
  InitRichTextUnits();
  TReadList r;
  // \fs counts half points, so \fs28 is 14 points. The second paragraph, larger and italic,
  // belongs to the same level and comes too late to change it.
  ASSERT_TRUE(
      r.Read("{\\colortbl;\\red200\\green0\\blue0;}"
             "{\\listtext 1.\\tab}\\pard\\ls1\\fi-360\\li720\\fs28\\b\\cf1 One\\par"
             "{\\listtext 2.\\tab}\\pard\\ls1\\fi-360\\li720\\plain\\fs40\\i Two\\par"));
  const auto markers = r.Markers();
  ASSERT_EQ(markers.size(), 2u);
  const TRVListLevelCollection& levels = r.doc.Style.ListStyles().Items(markers[0]->ListNo).Levels();
  const TRVMarkerFont& font = *levels.Items(0).FontOrNull();
  const TFontInfo& run = r.doc.Style.TextStyles().Items(r.doc.Data.GetItem(1)->StyleNo);
  EXPECT_EQ(font.Size, 14);
  EXPECT_EQ(font.Style, fsBold);
  EXPECT_EQ(font.Color, run.Color);
  // Guards the comparison above: had \cf1 been lost, both colours could be the default and still
  // be equal.
  EXPECT_NE(font.Color, clWindowText);
  // A level no paragraph used keeps the table's font.
  EXPECT_EQ(levels.Items(1).FontOrDefault().Size, 12);
  EXPECT_EQ(levels.Items(1).FontOrDefault().Style, 0);
}

// The first read makes the bullet list and sets its level from \li720: text at 48, marker at 24.
// The second finds the same list, and its wider indent (144) and bold 20 points must not restyle
// paragraphs already there.
TEST(RTFLists, AListTheDocumentHadKeepsItsIndentsAndFont)
{
  InitRichTextUnits();
  TReadList r;
  ASSERT_TRUE(r.Read("\\pard\\ls2\\fi-360\\li720 Dot\\par"));
  // Read again, the bullet list is the one made by the first read.
  ASSERT_TRUE(r.Read("\\pard\\ls2\\fi-360\\li2160\\fs40\\b Dot\\par"));
  const auto markers = r.Markers();
  ASSERT_EQ(markers.size(), 2u);
  ASSERT_EQ(markers[1]->ListNo, markers[0]->ListNo);
  const TRVListLevel& level = r.doc.Style.ListStyles().Items(markers[0]->ListNo).Levels().Items(0);
  EXPECT_EQ(level.LeftIndent, 48);
  EXPECT_EQ(level.MarkerIndent, 24);
  // The first run names no size, and RTF's default of 24 half points is 12 points.
  EXPECT_EQ(level.FontOrDefault().Size, 12);
  EXPECT_EQ(level.FontOrDefault().Style, 0);
}

// Many list paragraphs, levels far out of range and indents past the twips
// range: each level is updated once, and the styles stay few.
TEST(RTFLists, ManyListParagraphsUpdateEachLevelOnce)
{
  InitRichTextUnits();
  TReadList r;
  // The first paragraph decides level 0, so the extreme indents go there, where they have to be
  // limited before they are stored.
  std::string body = "{\\listtext 1.\\tab}\\pard\\ls1\\fi2000000000\\li2000000000 First\\par";
  constexpr int kParagraphs = 10000;
  for (int i = 1; i < kParagraphs; ++i) {
    // By the remainder of i by 3: 0 goes to level 1, 1 asks for a level that does not exist, and 2
    // stays at level 0.
    const char* level = i % 3 == 0 ? "\\ilvl1" : i % 3 == 1 ? "\\ilvl2000000000" : "";
    body += "\\pard\\ls1" + std::string(level) + "\\fi-360\\li" + std::to_string(720 * (1 + i % 2)) + "\\fs" +
            std::to_string(20 + i % 3) + " x\\par";
  }
  ASSERT_TRUE(r.Read(body));
  const auto markers = r.Markers();
  // \ilvl past the list's two levels reads as a plain paragraph.
  EXPECT_EQ(markers.size(), static_cast<std::size_t>(1 + 2 * (kParagraphs / 3)));
  EXPECT_EQ(r.doc.Style.ListStyles().Count(), 2);
  const TRVListLevelCollection& levels = r.doc.Style.ListStyles().Items(0).Levels();
  EXPECT_EQ(levels.Count(), 2);
  // Level 0 from the first paragraph (its indents stored within 22 inches), level 1 from paragraph 3.
  EXPECT_EQ(levels.Items(0).LeftIndent, r.doc.Style.TwipsToUnits(31680));
  // Paragraph 3 is the first at level 1. It has \li1440, since 3 is odd, which is 96.
  EXPECT_EQ(levels.Items(1).LeftIndent, 96);
  // The loop varies two indents and a few levels, so the number of paragraph styles must follow
  // those combinations and not the number of paragraphs.
  EXPECT_LE(r.doc.Style.ParaStyles().Count(), 10);
}

// A marker in a table cell is completed at the cell's end, before the next
// cell becomes current, the cell's text empty or not.
TEST(RTFLists, MarkersInTableCellsAreCompleted)
{
  InitRichTextUnits();
  // The leading space of " A" ends the control word before it. With no text at all, \cell directly
  // follows the indents, so no text run comes to complete the marker and the end of the cell must
  // do it.
  for (const char* text : {" A", ""}) {
    TReadList r;
    ASSERT_TRUE(r.Read(std::string("\\trowd\\cellx2000\\cellx4000\\pard\\intbl\\ls1\\fi-360\\li1080") + text +
                       "\\cell\\pard\\intbl B\\cell\\row\\pard After\\par"));
    ASSERT_EQ(r.doc.Style.ListStyles().Count(), 2) << text;
    // 1080 twips is 72; the table's own 48 here would mean the marker was left unfinished.
    EXPECT_EQ(r.doc.Style.ListStyles().Items(0).Levels().Items(0).LeftIndent, 72) << text;
  }
}
