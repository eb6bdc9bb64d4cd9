/*
 * Exercises the item list of a rich text document: how added text turns into items, paragraphs and
 * line breaks, and how checkpoints, styles, units and nested documents follow changes to it. A
 * test typically builds a TDoc, adds items and compares the list, often through View, which
 * reduces an item to its text, paragraph and three layout flags. Small item kinds defined here
 * give access to nested documents, unit conversion and print fields. The registry of item kinds
 * outlives a single document, so the test that registers creators also unregisters them. Items
 * handed to AddItem are not deleted by the tests, while those from CreateItemByStyleNo are held in
 * a unique_ptr.
 */
#include <gtest/gtest.h>

#include "richtext/RVPictureItem.h"
#include "richtext/CRVData.h"
#include "TestDocument.h"

using namespace richtext;

namespace {

using TDoc = richtext::testing::TTestDocument;

// One item as the tests read it: text, paragraph, options.
struct TItemView {
  String Text;
  int ParaNo;
  TRVItemOptions Options;
  // Lets whole vectors of views be compared in one expectation.
  bool operator==(const TItemView&) const = default;
};

// Masks the options down to the three flags that decide how an item starts, so other option bits
// cannot make a comparison fail.
std::vector<TItemView> View(const TCustomRVData& d)
{
  std::vector<TItemView> v;
  for (int i = 0; i < d.ItemCount(); ++i) {
    const TCustomRVItemInfo* item = d.GetItem(i);
    v.push_back({item->ItemText, item->ParaNo,
                 static_cast<TRVItemOptions>(item->ItemOptions & (rvioSameAsPrev | rvioBR | rvioPageBreakBefore))});
  }
  return v;
}

// GoogleTest finds this by argument lookup and prints a readable view when a comparison fails.
// Characters from 128 up are shown as #.
std::ostream& operator<<(std::ostream& os, const TItemView& v)
{
  os << "{";
  for (char16_t c : v.Text) os << (c < 128 ? static_cast<char>(c) : '#');
  return os << "," << v.ParaNo << "," << int(v.Options) << "}";
}

// A new paragraph is the absence of flags: an item without SameAsPrev and BR starts one.
constexpr TRVItemOptions NewPara = 0;
constexpr TRVItemOptions Same = rvioSameAsPrev;
constexpr TRVItemOptions Br = rvioBR;

// A kind that holds sub-documents, registered by tests only.
class TTestHolderItem : public TRVItemBase<TTestHolderItem>, public TRVSubDocumentsItem {
public:
  explicit TTestHolderItem(TCustomRVData* RVData) : TRVItemBase(RVData) { StyleNo = -300; }
  int SubRVDataCount() const override { return static_cast<int>(Docs.size()); }
  // Returns a borrowed pointer; Docs keeps ownership, and Index must be within SubRVDataCount.
  TCustomRVData* SubRVData(int Index) const override { return Docs[static_cast<std::size_t>(Index)].get(); }
  std::vector<std::unique_ptr<TRVEditRVData>> Docs;
};

class TTestTableItem : public TRVItemBase<TTestTableItem> {
public:
  using TRVItemBase::TRVItemBase;
  // Overridden to make a unit conversion visible: the conversion reaches the item if Spacing
  // changes.
  void ConvertToDifferentUnits(const TRVStyle& S, int O, int N, bool) override
  {
    Spacing = S.GetAsDifferentUnitsEx(Spacing, static_cast<TRVStyleUnits>(O), static_cast<TRVStyleUnits>(N));
  }
  int Spacing = 2;
};
// Has no behaviour of its own; it gives the registry a second creator to tell from the first.
class TOtherTableItem : public TRVItemBase<TOtherTableItem> {
public:
  using TRVItemBase::TRVItemBase;
};

}  // namespace

TEST(CRVData, FirstItemStartsAParagraph)
{
  for (int para : {-1, 1}) {
    for (bool mode : {true, false}) {
      TDoc d;
      d.Data.SetAddParagraphMode(mode);
      d.Data.AddNL(u"a", 0, para);
      // With no item before it, paragraph -1 cannot continue anything and becomes paragraph 0.
      // Turning paragraph mode off makes no difference to the first item either.
      EXPECT_EQ(View(d.Data), (std::vector<TItemView>{{u"a", para == -1 ? 0 : para, NewPara}}));
    }
  }
}

TEST(CRVData, ParagraphModeOffGivesLineBreaks)
{
  TDoc d;
  d.Data.AddNL(u"a", 0, 0);
  d.Data.SetAddParagraphMode(false);
  d.Data.AddNL(u"b", 0, 1);
  d.Data.AddBreak();
  d.Data.AddNL(u"c", 0, -1);
  // With the mode off, "b" gets a line break yet keeps its paragraph number 1. The break item
  // still starts a paragraph, and "c" cannot share its line, so it gets BR in spite of -1.
  EXPECT_EQ(View(d.Data), (std::vector<TItemView>{{u"a", 0, NewPara}, {u"b", 1, Br}, {u"", 0, NewPara}, {u"c", 0, Br}}));
  // Setting BR on a full-width item leaves it clear.
  d.Data.GetItem(2)->SetBR(true);
  EXPECT_FALSE(d.Data.GetItem(2)->BR());
}

TEST(CRVData, ItemAfterBreakStartsParagraph)
{
  TDoc d;
  d.Data.AddBreak();
  d.Data.AddNL(u"x", 0, -1);
  // Same as above with paragraph mode left on: the text after the break starts a paragraph instead
  // of a line.
  EXPECT_EQ(View(d.Data), (std::vector<TItemView>{{u"", 0, NewPara}, {u"x", 0, NewPara}}));
}

TEST(CRVData, ParagraphAfterMarkerGetsEmptyItem)
{
  TDoc d;
  auto* marker = new TRVMarkerItemInfo(&d.Data);
  // Differs from the next paragraph's 0, to show which one the inserted item takes.
  marker->ParaNo = 1;
  d.Data.AddItem(String(), marker);
  d.Data.AddNL(u"next", 0, 0);
  ASSERT_EQ(d.Data.ItemCount(), 3);
  EXPECT_EQ(d.Data.GetItem(1)->StyleNo, 0);
  // A marker may not be the last item of its paragraph here: an empty text item is put after it,
  // on its line and in its paragraph 1, before "next" starts a new one.
  EXPECT_EQ(View(d.Data)[1], (TItemView{u"", 1, Same}));
  EXPECT_EQ(View(d.Data)[2], (TItemView{u"next", 0, NewPara}));
  // A page break on the item after a marker goes on the marker.
  TDoc e;
  e.Data.AddItem(String(), new TRVMarkerItemInfo(&e.Data));
  e.Data.AddNL(u"t", 0, -1);
  // Item 1 continues the marker's line, so the break moves to item 0, where the line really
  // starts.
  e.Data.SetPageBreaksBeforeItems(1, true);
  EXPECT_TRUE(e.Data.GetPageBreaksBeforeItems(0));
  EXPECT_FALSE(e.Data.GetPageBreaksBeforeItems(1));
  EXPECT_THROW(e.Data.GetPageBreaksBeforeItems(2), EVuzuDedeError);
}

// Feeds line separators through AddTextNLW. The first line takes paragraph 0 and the following
// ones 1, so the expected views also show where the switch happens.
TEST(CRVData, AddTextNLWSplitsLines)
{
  const TRVItemOptions PB = rvioPageBreakBefore;
  struct TCase {
    const char16_t* Name;
    String Text;
    bool Single;
    std::vector<TItemView> Expected;
  };
  // CR LF and LF CR each count as one separator, but CR CR counts as two and leaves an empty line
  // between. As a single paragraph, CR LF becomes a line break, while U+2029 still starts a
  // paragraph. The NUL case needs an explicit length of 3, and the NUL is stored as a question
  // mark.
  const TCase cases[] = {
    {u"CR LF", u"abc\r\n", false, {{u"abc", 0, NewPara}, {u"", 1, NewPara}}},
    {u"two CR LF", u"a\r\n\r\nb", false, {{u"a", 0, NewPara}, {u"", 1, NewPara}, {u"b", 1, NewPara}}},
    {u"LF CR", u"a\n\rb", false, {{u"a", 0, NewPara}, {u"b", 1, NewPara}}},
    {u"CR CR", u"a\r\rb", false, {{u"a", 0, NewPara}, {u"", 1, NewPara}, {u"b", 1, NewPara}}},
    {u"single paragraph", u"a\r\nb", true, {{u"a", 0, NewPara}, {u"b", 1, Br}}},
    {u"U+2029", u"a\u2029b", true, {{u"a", 0, NewPara}, {u"b", 1, NewPara}}},
    {u"VT", u"a\vb", false, {{u"a", 0, NewPara}, {u"b", 1, Br}}},
    {u"FF", u"a\fb", false, {{u"a", 0, NewPara}, {u"b", 1, PB}}},
    {u"NUL", String(u"a\0b", 3), false, {{u"a?b", 0, NewPara}}},
  };
  for (const auto& c : cases) {
    TDoc d;
    d.Data.AddTextNLW(c.Text, 0, 0, 1, c.Single);
    // The case name is char16_t text; copying it unit by unit into a narrow string works because
    // the names are ASCII.
    EXPECT_EQ(View(d.Data), c.Expected) << std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name));
  }
}

TEST(CRVData, FormFeedInCellGivesNoPageBreak)
{
  class TCell : public TRVEditRVData {
  public:
    using TRVEditRVData::TRVEditRVData;
    // With page breaks refused, the form feed still separates paragraphs but leaves no page break
    // flag.
    bool CanHavePageBreaks() const override { return false; }
  };
  TRVStyle st;
  TRVRootOwner owner;
  owner.Style = &st;
  TCell cell(&owner);
  cell.AddTextNLW(u"a\fb", 0, 0, 0, false);
  EXPECT_EQ(View(cell), (std::vector<TItemView>{{u"a", 0, NewPara}, {u"b", 0, NewPara}}));
}

TEST(CRVData, AddTextNLWEmptyText)
{
  TDoc d;
  // Empty text that would continue the paragraph adds nothing; with a paragraph number, as below,
  // it adds an empty item so that the paragraph exists.
  d.Data.AddTextNLW(u"", 0, -1, 0, false);
  EXPECT_EQ(d.Data.ItemCount(), 0);
  d.Data.AddTextNLW(u"", 0, 2, 0, false);
  EXPECT_EQ(View(d.Data), (std::vector<TItemView>{{u"", 2, NewPara}}));
}

TEST(CRVData, TabsBecomeItemsOrSpaces)
{
  TDoc d;
  d.Data.AddTextNLW(u"a\tb", 3, 0, 0, false);
  ASSERT_EQ(d.Data.ItemCount(), 3);
  EXPECT_EQ(d.Data.GetItem(1)->StyleNo, rvsTab);
  // The tab item has its own StyleNo, so the text style 3 is kept beside it as the associated
  // style.
  EXPECT_EQ(d.Data.GetItem(1)->GetAssociatedTextStyleNo(), 3);
  TDoc e;
  // With a positive number of spaces per tab, no tab item is made: the spaces go into the text,
  // which stays one item.
  e.Style.SetSpacesInTab(2);
  e.Data.AddTextNLW(u"a\tb", 0, 0, 0, false);
  EXPECT_EQ(View(e.Data), (std::vector<TItemView>{{u"a  b", 0, NewPara}}));
}

TEST(CRVData, Registry)
{
  try {
    // Number -9 is already taken, so registering it must raise the error checked below.
    RegisterItemTypeClass(-9, &RVCreateItem<TTestTableItem>);
    FAIL();
  } catch (const EVuzuDedeError& e) {
    EXPECT_EQ(e.Message(), u"Can't register DUravUvar item type - this StyleNo is already registered");
  }
  // Unlike -9, this number is accepted, but the built-in hot picture kind still wins when an item
  // is created.
  RegisterItemTypeClass(-10, &RVCreateItem<TTestTableItem>);
  TDoc d;
  std::unique_ptr<TCustomRVItemInfo> hot(CreateItemByStyleNo(-10, &d.Data));
  EXPECT_NE(dynamic_cast<TRVHotGraphicItemInfo*>(hot.get()), nullptr);
  // Unregistering goes by creator, not by number, so this removes the entry for -10.
  UnregisterItemTypeClass(&RVCreateItem<TTestTableItem>);

  RegisterItemTypeClass(-60, &RVCreateItem<TTestTableItem>);
  // Repeating the same pair is allowed and adds no second entry; a different creator for the same
  // number raises an error.
  RegisterItemTypeClass(-60, &RVCreateItem<TTestTableItem>);
  EXPECT_THROW(RegisterItemTypeClass(-60, &RVCreateItem<TOtherTableItem>), EVuzuDedeError);
  std::unique_ptr<TCustomRVItemInfo> table(CreateItemByStyleNo(-60, &d.Data));
  EXPECT_NE(dynamic_cast<TTestTableItem*>(table.get()), nullptr);
  // The test class does not set a StyleNo itself, so the number comes from the creation by -60.
  EXPECT_EQ(table->StyleNo, -60);
  UnregisterItemTypeClass(&RVCreateItem<TTestTableItem>);
  EXPECT_EQ(CreateItemByStyleNo(-60, &d.Data), nullptr);  // one entry was left, now none
  for (int no : {-2, -7, -8, -1000}) EXPECT_EQ(CreateItemByStyleNo(no, &d.Data), nullptr) << no;
  EXPECT_THROW(d.Data.GetItem(0), qvx::EListError);
  // A number from 0 up is a text style, so creating by 5 gives a text item.
  std::unique_ptr<TCustomRVItemInfo> text(CreateItemByStyleNo(5, &d.Data));
  EXPECT_NE(dynamic_cast<TRVTextItemInfo*>(text.get()), nullptr);
}

TEST(CRVData, ItemFlagProperties)
{
  TDoc d;
  TRVTextItemInfo item(&d.Data);
  item.SetSameAsPrev(true);
  item.SetPageBreakBefore(true);
  // Setting the page break cleared SameAsPrev, since an item that starts a page cannot continue a
  // line.
  EXPECT_EQ(item.ItemOptions & (rvioSameAsPrev | rvioBR | rvioPageBreakBefore), rvioPageBreakBefore);
  item.SetSameAsPrev(true);
  // Has no effect while the item continues the previous one, so the flag reads back as false.
  item.SetClearLeft(true);
  EXPECT_FALSE(item.ClearLeft());
}

TEST(CRVData, ExtraPropertyLines)
{
  TDoc d;
  TRVTextItemInfo item(&d.Data);
  // Bytes 1 and 2 stand for CR and LF, because a property takes one line and real line ends would
  // cut it short.
  item.ReadRVFLine("hint=tip\x01\x02", &d.Data);
  EXPECT_EQ(item.Hint, u"tip\r\n");
  // Property names are case-sensitive: "Hint" is not known, so the first value stays.
  item.ReadRVFLine("Hint=other", &d.Data);
  EXPECT_EQ(item.Hint, u"tip\r\n");
  std::string out;
  item.SaveRVFExtraProperties(out);
  EXPECT_EQ(out, "hint=tip\x01\x02\r\n");
  EXPECT_EQ(item.GetRVFExtraPropertyCount(), 1);
}

TEST(CRVData, DeleteUnusedStyles)
{
  TDoc d;
  d.Style.TextStyles().Clear();
  for (int i = 0; i < 5; ++i) d.Style.TextStyles().Add().Standard = false;
  d.Data.AddNL(u"a", 0, 0);
  // Styles 0, 2 and 4 are in use and 1 and 3 are not, so the three kept become 0, 1 and 2.
  d.Data.AddNL(u"b", 2, 0);
  d.Data.AddNL(u"c", 4, 0);
  d.Data.AddNL(u"d", RV_DEFAULT_STYLE_NO, 0);
  d.Data.AddNL(u"e", 9, 0);  // a damaged reference stays as it is
  d.Style.SetDefUnicodeStyle(4);
  d.Data.DeleteUnusedStyles(true, false, false);
  ASSERT_EQ(d.Style.TextStyles().Count(), 3);
  EXPECT_EQ(d.Data.GetItem(0)->StyleNo, 0);
  EXPECT_EQ(d.Data.GetItem(1)->StyleNo, 1);
  EXPECT_EQ(d.Data.GetItem(2)->StyleNo, 2);
  EXPECT_EQ(d.Data.GetItem(3)->StyleNo, RV_DEFAULT_STYLE_NO);
  EXPECT_EQ(d.Data.GetItem(4)->StyleNo, 9);
  // The default Unicode style pointed at 4 and must follow that style to its new number 2.
  EXPECT_EQ(d.Style.DefUnicodeStyle(), 2);
  // An index past the five-entry table gives -1 here, while the item with style 9 above kept its
  // number.
  EXPECT_EQ(TRVDeleteUnusedStylesData::Shifted({1, 0, 2, 0, 3}, 7), -1);
}

TEST(CRVData, DeleteUnusedStylesKeepsReferencedStyles)
{
  TDoc d;
  d.Style.TextStyles().Clear();
  for (int i = 0; i < 5; ++i) d.Style.TextStyles().Add().Standard = false;
  // A kept style can hold on to others: the item uses 0, which names 3 as its next style, and
  // paragraph style 0 names 4.
  d.Style.TextStyles().Items(0).NextStyleNo = 3;
  d.Style.ParaStyles().Items(0).DefStyleNo = 4;
  // Points past the end of the five styles, on a style that nothing uses; the deletion must cope
  // with such a reference.
  d.Style.TextStyles().Items(1).BaseStyleNo = 9;
  d.Data.AddNL(u"a", 0, 0);
  d.Data.DeleteUnusedStyles(true, false, false);
  ASSERT_EQ(d.Style.TextStyles().Count(), 3);  // 0, 3 (next of 0), 4 (default of paragraph 0)
  // Styles 1 and 2 are gone, so 3 became 1 and 4 became 2, and the references were renumbered with
  // them.
  EXPECT_EQ(d.Style.TextStyles().Items(0).NextStyleNo, 1);
  EXPECT_EQ(d.Style.ParaStyles().Items(0).DefStyleNo, 2);
}

TEST(CRVData, Checkpoints)
{
  TDoc d;
  // With no item to attach to, the checkpoint waits as the pending one. A second call while it
  // waits returns the same index and does not replace its name.
  EXPECT_EQ(d.Data.AddCheckpoint(u"first"), 0);
  EXPECT_EQ(d.Data.AddCheckpoint(u"second"), 0);
  EXPECT_EQ(d.Data.CPCount(), 1);
  EXPECT_EQ(d.Data.GetCheckpointByNo(d.Data.CPCount() - 1), d.Data.NotAddedCP());
  EXPECT_EQ(d.Data.FindCheckpointByName(u"first"), d.Data.NotAddedCP());
  d.Data.AddNL(u"a", 0, 0);
  // The next item added picks up the pending checkpoint.
  ASSERT_NE(d.Data.GetItemCheckpoint(0), nullptr);
  EXPECT_EQ(d.Data.GetItemCheckpoint(0)->Name, u"first");
  for (const char16_t* t : {u"b", u"c", u"d"}) d.Data.AddNL(t, 0, 0);
  // Set in reverse order on purpose: the list must still be sorted by item, so item 2 gets number
  // 1 and item 3 gets number 2.
  d.Data.SetCheckpointInfo(3, u"", u"at3", false);
  d.Data.SetCheckpointInfo(2, u"", u"at2", false);
  EXPECT_EQ(d.Data.GetCheckpointNo(d.Data.GetItemCheckpoint(2)), 1);
  EXPECT_EQ(d.Data.GetCheckpointNo(d.Data.GetItemCheckpoint(3)), 2);
  EXPECT_EQ(d.Data.GetNextCheckpoint(d.Data.GetItemCheckpoint(2))->Name, u"at3");
  EXPECT_EQ(d.Data.GetNextCheckpoint(d.Data.LastCP()), nullptr);
  d.Data.AddCheckpoint(u"pending");
  // The pending checkpoint counts as the one after the last attached, and stepping back from it
  // leads there.
  EXPECT_EQ(d.Data.GetNextCheckpoint(d.Data.LastCP()), d.Data.NotAddedCP());
  EXPECT_EQ(d.Data.GetPrevCheckpoint(d.Data.NotAddedCP()), d.Data.LastCP());
  // The argument is an item index, not a checkpoint number: item 1 has none, so nothing is
  // removed, while item 2 loses its own.
  EXPECT_FALSE(d.Data.RemoveCheckpoint(1));
  EXPECT_TRUE(d.Data.RemoveCheckpoint(2));
  // Left are "first", "at3" and the pending one.
  EXPECT_EQ(d.Data.CPCount(), 3);
  // Item 3 has a checkpoint itself, but the search looks strictly before it and skips item 2,
  // whose checkpoint was removed.
  EXPECT_EQ(d.Data.FindCheckpointBefore(3)->Name, u"first");
  try {
    d.Data.GetCheckpointByNo(7);
    FAIL();
  } catch (const EVuzuDedeError& e) {
    EXPECT_EQ(e.Message(), u"Invalid checkpoint index - 7");
  }
  d.Data.Clear();
  // Clearing drops the pending checkpoint as well as the attached ones.
  EXPECT_EQ(d.Data.CPCount(), 0);
}

TEST(CRVData, AppendCheckpointsStayLinearAndOrdered)
{
  TDoc d;
  for (int i = 0; i < 200; ++i) {
    d.Data.AddNL(u"x", 0, 0);
    d.Data.SetCheckpointInfo(i, u"", u"b", false);
  }
  int n = 0, last = -1;
  // Walks the linked list and requires strictly growing item numbers, which catches wrong order,
  // duplicates and, with the final count, lost entries.
  for (TRVCPInfo* c = d.Data.FirstCP(); c; c = c->Next, ++n) {
    const int no = d.Data.GetCheckpointItemNo(c);
    EXPECT_GT(no, last);
    last = no;
  }
  EXPECT_EQ(n, 200);
}

TEST(CRVData, DeleteItemsAndDrain)
{
  TDoc d;
  for (const char16_t* t : {u"a", u"b", u"c"}) d.Data.AddNL(t, 0, 0);
  // A start past the end does nothing, and the count of 10 below is cut to the items there are.
  d.Data.DeleteItems(5, 1);
  EXPECT_EQ(d.Data.ItemCount(), 3);
  d.Data.DeleteItems(1, 10);
  EXPECT_EQ(d.Data.ItemCount(), 1);

  TDoc src;
  src.Data.AddNL(u"x", 0, 0);
  // Made after "x", so it waits for "y"; the drain must carry it along with that item.
  src.Data.AddCheckpoint(u"cp");
  src.Data.AddNL(u"y", 0, -1);
  // Moves the items and their checkpoints, leaving the source empty. The checkpoint must then
  // point at the item at its new index 2.
  d.Data.DrainFrom(&src.Data);
  EXPECT_EQ(src.Data.ItemCount(), 0);
  EXPECT_EQ(src.Data.CPCount(), 0);
  EXPECT_EQ(View(d.Data), (std::vector<TItemView>{{u"a", 0, NewPara}, {u"x", 0, NewPara}, {u"y", 0, Same}}));
  EXPECT_EQ(d.Data.FindCheckpointByName(u"cp")->ItemInfo, d.Data.GetItem(2));

  TDoc copy;
  // In contrast to the drain, this copies, so the two documents can be compared afterwards.
  copy.Data.AppendFrom(d.Data);
  EXPECT_EQ(View(copy.Data), View(d.Data));
  EXPECT_EQ(copy.Data.CPCount(), 1);
}

TEST(CRVData, Services)
{
  TDoc d;
  d.Data.AddNL(u"a", RV_DEFAULT_STYLE_NO, 0);
  d.Style.ParaStyles().Items(0).DefStyleNo = -1;
  // The paragraph style names no default text style, so the default resolves to 0, while the item
  // itself keeps the unresolved number.
  EXPECT_EQ(d.Data.GetItemStyle(0), 0);
  EXPECT_EQ(d.Data.GetItem(0)->StyleNo, RV_DEFAULT_STYLE_NO);

  d.Data.AddNL(u"abc \u0645\u0631\u062D\u0628\u0627", 0, 0);
  TRVBiDiMode start, ending;
  d.Data.GetItemBiDiModeEx(1, start, ending);
  // Latin letters come first and Arabic ones last, so the two ends of the item have different
  // directions.
  EXPECT_EQ(start, rvbdLeftToRight);
  EXPECT_EQ(ending, rvbdRightToLeft);

  TFontInfo hidden;
  hidden.Options = rvteoHidden;
  const int hiddenStyle = d.Data.GetOrAddTextStyle(hidden);
  auto* marker = new TRVMarkerItemInfo(&d.Data);
  d.Data.AddItem(String(), marker);
  d.Data.AddNL(u"h", hiddenStyle, -1);
  // A marker is hidden when what follows in its paragraph is hidden; adding the visible "v" to the
  // same paragraph shows it again.
  EXPECT_TRUE(d.Data.IsHiddenItem(2));
  d.Data.AddNL(u"v", 0, -1);
  EXPECT_FALSE(d.Data.IsHiddenItem(2));

  d.Data.AddNL(u"12 34", 0, 0);
  d.Data.GetItemBiDiModeEx(d.Data.ItemCount() - 1, start, ending);
  // Digits and spaces have no strong direction, so neither end decides one.
  EXPECT_EQ(start, rvbdUnspecified);
  EXPECT_EQ(ending, rvbdUnspecified);
  d.Data.AddItem(String(), new TRVMarkerItemInfo(&d.Data));
  EXPECT_TRUE(d.Data.IsHiddenItem(d.Data.ItemCount() - 1));  // a marker at the very end

  String text, tag;
  d.Data.SetItemTag(1, u"t1");
  d.Data.GetTextInfo(1, text, tag);
  EXPECT_EQ(tag, u"t1");
  // Item 2 is a marker, so this raises an error, and the text from the call before must not be
  // left in the variable.
  EXPECT_THROW(d.Data.GetTextInfo(2, text, tag), EVuzuDedeError);
  EXPECT_TRUE(text.empty());

  d.Style.TextStyles().Items(0).Charset = 204;
  // Item 1 uses text style 0, whose charset 204 maps to code page 1251. A number that is no text
  // style, such as -3, falls back to the default code page.
  EXPECT_EQ(d.Data.GetItemCodePage(1), 1251);
  d.Style.SetDefCodePage(1250);
  EXPECT_EQ(d.Data.GetStyleCodePage(-3), 1250);
}

TEST(CRVData, EnumItemsThroughSubDocuments)
{
  TDoc d;
  TRVRootOwner subOwner;
  subOwner.Style = &d.Style;
  d.Data.AddNL(u"a", 0, 0);
  auto* holder = new TTestHolderItem(&d.Data);
  for (int k = 0; k < 2; ++k) {
    holder->Docs.push_back(std::make_unique<TRVEditRVData>(&subOwner));
    holder->Docs.back()->AddNL(k == 0 ? u"s0" : u"s1", 0, 0);
    holder->Docs.back()->AddNL(u"t", 0, 0);
  }
  d.Data.AddItem(String(), holder);
  d.Data.AddNL(u"b", 0, 0);
  d.Data.AddNL(u"c", 0, 0);

  std::vector<String> seen;
  const bool complete = d.Data.EnumItems([&](TCustomRVData* rv, int i, bool& cont) {
    seen.push_back(rv->GetItemTextW(i));
    // Stops the walk two levels down, in the middle of the first nested document, so its "t" and
    // the second document are not visited. The call for "b" does not ask to stop, yet "c" is not
    // reached.
    if (rv->GetItemTextW(i) == u"s0") cont = false;
  });
  EXPECT_FALSE(complete);
  // Stopped inside the first sub-document: one more call for the owner's next item.
  EXPECT_EQ(seen, (std::vector<String>{u"a", u"", u"s0", u"b"}));

  seen.clear();
  d.Data.EnumItemsEx([&](TCustomRVData* rv, int& i, bool& inside, bool&, bool&) {
    seen.push_back(rv->GetItemTextW(i));
    // Clearing this flag at the holder skips its nested documents without ending the walk over the
    // owner's items.
    if (rv == &d.Data && i == 1) inside = false;
  });
  EXPECT_EQ(seen, (std::vector<String>{u"a", u"", u"b", u"c"}));
}

TEST(CRVData, ClearNotifiesAndEmpties)
{
  TDoc d;
  int destroyed = 0;
  d.Owner.OnItemAction = [&](TRVItemAction a, TCustomRVItemInfo*, const String&, TCustomRVData*) {
    // Counts just the destroying action, as the event reports other actions too.
    if (a == rviaDestroying) ++destroyed;
  };
  d.Data.AddNL(u"a", 0, 0);
  d.Data.AddNL(u"b", 0, 0);
  d.Data.Clear();
  EXPECT_EQ(destroyed, 2);
  EXPECT_TRUE(d.Data.IsEmpty());
}

TEST(CRVData, ItemCharIndexesStepOverPairs)
{
  const String s = u"a\U0001F600b";
  // Indexes start at 1 and count UTF-16 units: "a" is 1, the emoji takes 2 and 3, and "b" is 4.
  // Stepping must not stop at 3, and stepping back from 1 stays there.
  EXPECT_EQ(TCustomRVData::NextItemCharIndex(s, 2), 4);
  EXPECT_EQ(TCustomRVData::PrevItemCharIndex(s, 4), 2);
  EXPECT_EQ(TCustomRVData::PrevItemCharIndex(s, 1), 1);
}

TEST(CRVData, InsertFirstRVFItemAndSharedItems)
{
  TDoc d;
  d.Data.AddNL(u"b", 0, 0);
  int index = 0, newList = 0;
  bool full = true;
  String text = u"a";
  TCustomRVItemInfo* item = new TRVTextItemInfo(&d.Data);
  // The index, the item, the reformat flag and the list number are passed by reference. For a
  // plain text item the flag comes back false and the list number -1.
  EXPECT_TRUE(d.Data.InsertFirstRVFItem(index, text, item, false, full, newList));
  EXPECT_FALSE(full);
  EXPECT_EQ(newList, -1);
  EXPECT_EQ(d.Data.GetItemTextW(0), u"a");

  class TPrintCopy : public TRVEditRVData {
  public:
    using TRVEditRVData::TRVEditRVData;
    bool SharesItems() const override { return true; }
  };
  {
    TPrintCopy copy(&d.Owner);
    // The copy borrows the items of d, so d must outlive it. Its scope ends before the last
    // checks, to show that its destruction leaves the items alone too.
    copy.ShareItemsFrom(d.Data);
    EXPECT_EQ(copy.ItemCount(), 2);
    copy.Clear();  // a borrowed list is neither cleared nor freed
  }
  EXPECT_EQ(d.Data.ItemCount(), 2);
  EXPECT_EQ(d.Data.GetItemTextW(1), u"b");
}

TEST(CRVData, ItemsConvertTheirUnitsThroughSubDocuments)
{
  TDoc d;
  TRVRootOwner subOwner;
  subOwner.Style = &d.Style;
  auto* holder = new TTestHolderItem(&d.Data);
  holder->Docs.push_back(std::make_unique<TRVEditRVData>(&subOwner));
  auto* inner = new TTestTableItem(holder->Docs.back().get());
  holder->Docs.back()->AddItem(String(), inner);
  d.Data.AddItem(String(), holder);
  // The last argument decides whether items are converted: with false, Spacing stays 2.
  d.Data.ConvertToDifferentUnits(rvstuPixels, rvstuTwips, false);
  EXPECT_EQ(inner->Spacing, 2);
  d.Data.ConvertToDifferentUnits(rvstuPixels, rvstuTwips, true);
  // The call went from the document through the holder into its nested document. At 15 twips to a
  // pixel, 2 becomes 30.
  EXPECT_EQ(inner->Spacing, 30);
}

TEST(CRVData, SaveRangeAndOffsets)
{
  TDoc d;
  int si, so, ei, eo;
  // An empty document has no range to save.
  EXPECT_FALSE(d.Data.GetSaveRange(si, so, ei, eo));
  d.Data.AddNL(u"abc", 0, 0);
  d.Data.AddBreak();
  EXPECT_TRUE(d.Data.GetSaveRange(si, so, ei, eo));
  EXPECT_EQ(si, 0);
  // Text offsets start at 1, while an item that is not text, such as the break, ends at offset 1.
  EXPECT_EQ(so, 1);
  EXPECT_EQ(ei, 1);
  EXPECT_EQ(eo, 1);
  d.Data.AddNL(u"", 0, 0);
  EXPECT_EQ(d.Data.GetOffsAfterItem(2), 1);
  d.Style.TextStyles().Items(0).EmptyWidth = 5;
  // An empty text item with a width counts as one character, so the offset after it moves from 1
  // to 2.
  EXPECT_EQ(d.Data.GetOffsAfterItem(2), 2);
  EXPECT_EQ(d.Data.GetItemLength(2), 1);
}

namespace {

class TTestPageNumberItem : public TRVItemBase<TTestPageNumberItem> {
public:
  explicit TTestPageNumberItem(TCustomRVData* RVData) : TRVItemBase(RVData) { StyleNo = -208; }
  bool GetBoolValue(TRVItemBoolProperty Prop) const override
  {
    // Claims the print field property and leaves all others to the base class, which is what puts
    // this kind in the root's list.
    return Prop == rvbpIsPrintField || TCustomRVItemInfo::GetBoolValue(Prop);
  }
};

}  // namespace

TEST(CRVData, PrintFieldsAreListedByTheRoot)
{
  TDoc d;
  // The list does not exist until the first print field is added; later, when that field is
  // deleted, it stays as an empty list.
  EXPECT_EQ(d.Data.GetPrintFieldList(false), nullptr);
  d.Data.AddNL(u"page ", 0, 0);
  auto* field = new TTestPageNumberItem(&d.Data);
  d.Data.AddItem(String(), field);
  ASSERT_NE(d.Data.GetPrintFieldList(false), nullptr);
  EXPECT_EQ(*d.Data.GetPrintFieldList(false), (std::vector<TCustomRVItemInfo*>{field}));
  d.Data.AddPrintFieldInList(1);  // already there
  EXPECT_EQ(d.Data.GetPrintFieldList(false)->size(), 1u);
  // The list holds plain item pointers, so deleting an item must take it out or a dangling pointer
  // would remain.
  d.Data.DeleteItems(1, 1);
  EXPECT_TRUE(d.Data.GetPrintFieldList(false)->empty());
}

TEST(CRVData, BreakItems)
{
  TDoc d;
  d.Style.SetUnits(rvstuTwips);
  d.Data.AddBreak();
  d.Data.AddBreak(40, rvbsDashed, 0xFF, u"t");
  TRVStyleLength w;
  TRVBreakStyle style;
  TColor color;
  String tag;
  d.Data.GetBreakInfo(0, w, style, color, tag);
  // No width was given, so the default of one pixel is converted to the document's units; the
  // explicit 40 of the second break is taken as it is.
  EXPECT_EQ(w, 15);  // one standard pixel in twips
  EXPECT_EQ(style, rvbsLine);
  EXPECT_EQ(color, clNone);
  d.Data.GetBreakInfo(1, w, style, color, tag);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(style, rvbsDashed);
  EXPECT_EQ(tag, u"t");
  d.Data.SetBreakInfo(1, 50, rvbs3d, 0, u"");
  int v = 0;
  // Property number 200 of a break item reads its width.
  EXPECT_TRUE(d.Data.GetItemExtraIntPropertyEx(1, 200, v));
  EXPECT_EQ(v, 50);
  d.Data.AddNL(u"x", 0, 0);
  // A text item has no break data, so this raises an error and leaves the tag empty.
  EXPECT_THROW(d.Data.GetBreakInfo(2, w, style, color, tag), EVuzuDedeError);
  EXPECT_TRUE(tag.empty());
}

TEST(CRVData, WordDelimiters)
{
  TDoc d;
  EXPECT_EQ(d.Data.GetDelimiters().size(), 35u);
  struct Case {
    char16_t Ch;
    bool Delimiter;
  } cases[] = {{u'\t', true},     {u' ', true},      {u'.', true},      {u'\\', true},     {u'"', true},
               {u'\u2019', true}, {u'\u00A0', true}, {u'\u2005', true}, {u'a', false},     {u'_', false},
               {u'\'', false},    {u'\u2004', false}, {u'0', false},     {u'\r', false}};
  for (const Case& c : cases) EXPECT_EQ(d.Data.IsDelimiterW(c.Ch), c.Delimiter) << int(c.Ch);

  const String s = u"ab, c";
  // Indexes start at 1, so 3 is the comma and 4 the space. Positions 0, 6 and -1 lie outside the
  // text and answer false.
  const std::pair<int, bool> at[] = {{0, false}, {1, false}, {3, true}, {4, true}, {5, false}, {6, false}, {-1, false}};
  for (auto [index, expected] : at) EXPECT_EQ(d.Data.IsDelimiterAt(s, index), expected) << index;

  // Replaces the default set, so a space no longer ends a word, but a tab still does whatever the
  // set holds.
  d.Data.GetRootProperties()->Delimiters = u"_";
  EXPECT_TRUE(d.Data.IsDelimiterW(u'_'));
  EXPECT_TRUE(d.Data.IsDelimiterW(u'\t'));
  EXPECT_FALSE(d.Data.IsDelimiterW(u' '));
  // Without an owner there are no root properties to read, so the default set applies.
  TRVEditRVData ownerless(nullptr);
  EXPECT_TRUE(ownerless.IsDelimiterW(u' '));
}

namespace {
// A kind with one enumerated integer property, to see the ordinal reach it.
class TSpacingItem : public TRVItemBase<TSpacingItem> {
public:
  explicit TSpacingItem(TCustomRVData* RVData) : TRVItemBase(RVData) { StyleNo = -301; }
  bool SetExtraIntProperty(TRVExtraItemProperty Prop, int Value) override
  {
    // False tells the caller that the item has no such property; the value is then left alone.
    if (Prop != rvepSpacing) return false;
    Spacing = Value;
    return true;
  }
  bool GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const override
  {
    if (Prop != rvepSpacing) return false;
    Value = Spacing;
    return true;
  }
  int Spacing = 0;
};
}  // namespace

TEST(CRVData, EnumeratedExtraProperties)
{
  TDoc d;
  d.Data.AddNL(u"text", 0, 0);
  d.Data.AddItem(String(), new TSpacingItem(&d.Data));
  int v = -1;
  EXPECT_TRUE(d.Data.SetItemExtraIntProperty(1, rvepSpacing, 7));
  EXPECT_TRUE(d.Data.GetItemExtraIntProperty(1, rvepSpacing, v));
  EXPECT_EQ(v, 7);
  // The kind does not know this property, and the refusal must reach the caller, as must that of
  // the text item below.
  EXPECT_FALSE(d.Data.SetItemExtraIntProperty(1, rvepVShift, 7));
  EXPECT_FALSE(d.Data.GetItemExtraIntProperty(0, rvepSpacing, v));

  String s = u"stale";
  EXPECT_TRUE(d.Data.SetItemExtraStrProperty(0, rvespHint, u"tip"));
  EXPECT_TRUE(d.Data.GetItemExtraStrProperty(0, rvespHint, s));
  EXPECT_EQ(s, u"tip");
  EXPECT_FALSE(d.Data.GetItemExtraStrProperty(0, rvespAlt, s));
  // A failed read clears the string, so the "tip" of the earlier call does not remain.
  EXPECT_EQ(s, u"");
}

TEST(CRVData, FindItemOrContainerFrom)
{
  TDoc d;
  TRVRootOwner subOwner;
  subOwner.Style = &d.Style;
  d.Data.AddNL(u"a", 0, 0);
  auto* holder = new TTestHolderItem(&d.Data);
  holder->Docs.push_back(std::make_unique<TRVEditRVData>(&subOwner));
  holder->Docs.back()->AddNL(u"inner", 0, 0);
  d.Data.AddItem(String(), holder);
  d.Data.AddNL(u"b", 0, 0);
  const TCustomRVItemInfo* inner = holder->Docs.back()->GetItem(0);
  const TCustomRVItemInfo* b = d.Data.GetItem(2);
  TRVTextItemInfo stranger(&d.Data);
  // The search runs from From to the end and returns an index in the outer document. A nested item
  // is reported as its holder, index 1, so it is not found from 2 on. A negative start searches
  // from the beginning, and a start past the end finds nothing.
  struct Case {
    int From;
    const TCustomRVItemInfo* Item;
    int Expected;
  } cases[] = {{0, b, 2}, {2, b, 2}, {3, b, -1}, {0, inner, 1}, {1, inner, 1}, {2, inner, -1},
               {-5, holder, 1}, {0, &stranger, -1}};
  for (const Case& c : cases) EXPECT_EQ(d.Data.FindItemOrContainerFrom(c.From, c.Item), c.Expected) << c.From;
}

TEST(CRVData, ReplaceTabs)
{
  TDoc d;
  TRVEditRVData ownerless(nullptr);
  struct Case {
    int SpacesInTab;
    // Each tab becomes a fixed number of spaces, not a step to the next tab stop; 0 or less
    // removes the tabs.
    const char16_t* Expected;
  } cases[] = {{3, u"a   b   "}, {1, u"a b "}, {0, u"ab"}, {-2, u"ab"}};
  for (const Case& c : cases) {
    d.Style.SetSpacesInTab(c.SpacesInTab);
    EXPECT_EQ(d.Data.ReplaceTabs(u"a\tb\t"), c.Expected) << c.SpacesInTab;
  }
  // With no owner there is no style to ask, and a tab becomes eight spaces.
  EXPECT_EQ(ownerless.ReplaceTabs(u"\t|"), u"        |");
  EXPECT_EQ(ownerless.ReplaceTabs(u"none"), u"none");
}
