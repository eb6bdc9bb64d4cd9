// RVF records beside the items: the numbering state a saved range continues,
// the document objects, and the style templates an insertion brings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "richtext/RVIniFile.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRVF.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVTextSave.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// Streams built by hand start with this line; the tests then join the record under test and
// kOneText to it, so the text can be reached only if the reader ends the record at the right byte.
const std::string kVersion = "-8 1 3 2\r\n";
const std::string kOneText = "0 1 0 8 3 0\r\n6100\r\n";

// Gives the four bytes of a number, low byte first: 1000 (0x3E8) becomes E8 03 00 00. The
// parameter is unsigned, so a test passes a negative count as its bit pattern, 0xFFFFFFFF for -1.
std::string Int32(std::uint32_t Value)
{
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(Value >> (8 * i));
  return out;
}

// A special record of an empty first line and a payload, as hex text or as a
// binary block of Block's count.
std::string PayloadRecord(int ExtraValue, const std::string& Payload, bool Binary, std::uint32_t Block)
{
  // The fifth field is 2 for a binary payload and 0 for a hex one. The last field selects the kind
  // of record: these tests use 6 for the numbering state and 12 for the document objects.
  const std::string header = "-9 2 0 0 " + std::string(Binary ? "2" : "0") + " 0 " + std::to_string(ExtraValue);
  // The hex form is a line and needs its line end. The binary form has none: the reader has to
  // find the next record from the count alone.
  return header + "\r\n\r\n" + (Binary ? Int32(Block) + Payload : BytesToHex(Payload) + "\r\n");
}
std::string PayloadRecord(int ExtraValue, const std::string& Payload, bool Binary)
{
  // States the true size of the payload. The overload with Block lets a test claim another one,
  // such as 1000 over a payload of 25 bytes.
  return PayloadRecord(ExtraValue, Payload, Binary, static_cast<std::uint32_t>(Payload.size()));
}

bool Insert(TTestDocument& Doc, const std::string& Bytes, TRVLayoutInfo* Layout = nullptr)
{
  // Inserts behind the last item, so the items already there keep their indexes: in a document
  // that holds one item, the first inserted one is item 1. The colour that is read is dropped.
  qvx::TMemoryStream stream{Bytes};
  TColor color = clNone;
  return InsertRVFFromStream(Doc.Data, stream, Doc.Data.ItemCount(), color, Layout, false);
}

// ---- the numbering state

// Markers of lists 0, 1 and 5 with levels 0, 1, 2, counters 4, 5, 6; the
// second restarts at 9.
std::string NumberingState(std::vector<std::unique_ptr<TRVMarkerItemInfo>>& Keep, TCustomRVData& Doc)
{
  // The list is given raw pointers while Keep owns the markers, so Keep has to live at least until
  // the bytes are made.
  TRVMarkerList list;
  const int lists[] = {0, 1, 5};
  for (int i = 0; i < 3; ++i) {
    Keep.push_back(std::make_unique<TRVMarkerItemInfo>(&Doc, lists[i], i, i == 1 ? 9 : 1, i == 1));
    // The counters 4, 5, 6 differ from the levels 0, 1, 2 and from the start values 1 and 9, so a
    // reader that mixes up two fields is noticed.
    Keep.back()->Counter = 4 + i;
    list.Add(Keep.back().get());
  }
  return list.SaveToBytes(3, false);
}

TEST(RVFNumberingState, ReadWithTheLayoutAndListsMapped)
{
  // Both payload forms are tried against a style sheet with two lists, where only list 5 is
  // missing, and against one with no lists, where 0, 1 and 5 are all missing.
  for (const bool binary : {false, true})
    for (const int lists : {2, 0}) {
      TTestDocument doc;
      for (int i = 0; i < lists; ++i) doc.Style.ListStyles().Add();
      // Needed for the record to be read at all; the end of this test shows the markers staying
      // empty without it.
      doc.Props().RVFOptions |= rvfoLoadLayout;
      std::vector<std::unique_ptr<TRVMarkerItemInfo>> keep;
      const std::string rvf = kVersion + PayloadRecord(6, NumberingState(keep, doc.Data), binary) + kOneText;
      TRVLayoutInfo layout;
      ASSERT_TRUE(LoadRVF(doc, rvf, &layout)) << binary;
      const TRVMarkerList& m = layout.PrevMarkers;
      ASSERT_EQ(m.Count(), 3);
      // A list the style sheet lacks becomes its first list, or none without lists.
      const int fallback = lists > 0 ? 0 : -1;
      // With two lists the saved numbers 0, 1, 5 come back as 0, 1, 0; without lists all three
      // come back as -1.
      EXPECT_EQ(m.Items(0)->ListNo, lists > 0 ? 0 : fallback);
      EXPECT_EQ(m.Items(1)->ListNo, lists > 1 ? 1 : fallback);
      EXPECT_EQ(m.Items(2)->ListNo, fallback);
      // Set in both list setups, because list 5 is missing from each.
      EXPECT_TRUE(doc.Props().RVFWarnings & rvfwConvUnknownStyles);
      EXPECT_EQ(m.Items(1)->Level, 1);
      EXPECT_TRUE(m.Items(1)->Reset);
      EXPECT_EQ(m.Items(1)->StartFrom, 9);
      EXPECT_EQ(m.Items(2)->Counter, 6);
      // The markers go to the layout and not into the document, which gets the one text item that
      // follows the record.
      EXPECT_EQ(doc.Data.ItemCount(), 1);
    }
  // Without the option the record is passed over.
  TTestDocument doc;
  std::vector<std::unique_ptr<TRVMarkerItemInfo>> keep;
  TRVLayoutInfo layout;
  // Passing over the record still means consuming its payload; otherwise the text behind it would
  // not be reached and the read would fail.
  ASSERT_TRUE(LoadRVF(doc, kVersion + PayloadRecord(6, NumberingState(keep, doc.Data), false) + kOneText, &layout));
  EXPECT_EQ(layout.PrevMarkers.Count(), 0);
}

TEST(RVFNumberingState, HostileCountsAndLevels)
{
  // One marker takes 17 bytes: four integers and a flag byte. The second integer is the level,
  // here 2^31-1.
  const std::string entry = Int32(0) + Int32(0x7FFFFFFF) + '\x01' + Int32(3) + Int32(4);
  struct TCase {
    const char* Name;
    std::string Record;
    bool Reads;
    int Markers;
  } cases[] = {
      {"count 2^31-1 over nothing", PayloadRecord(6, Int32(0) + Int32(0x7FFFFFFF), false), false, 0},
      {"negative count", PayloadRecord(6, Int32(0) + Int32(0xFFFFFFFF), false), false, 0},
      {"two claimed, one held", PayloadRecord(6, Int32(0) + Int32(2) + entry, true), false, 0},
      {"odd hex", "-9 2 0 0 0 0 6\r\n\r\n000\r\n", false, 0},
      {"block longer than the data", PayloadRecord(6, Int32(0) + Int32(1) + entry, true, 1000), false, 0},
      {"level 2^31-1", PayloadRecord(6, Int32(0) + Int32(1) + entry, false), true, 1},
  };
  for (const TCase& c : cases) {
    TTestDocument doc;
    // Without this option the records would be passed over unread, and the broken counts would not
    // be noticed.
    doc.Props().RVFOptions |= rvfoLoadLayout;
    TRVLayoutInfo layout;
    EXPECT_EQ(LoadRVF(doc, kVersion + c.Record + kOneText, &layout), c.Reads) << c.Name;
    // A refused record leaves no markers behind, not even the complete first one of "two claimed,
    // one held".
    ASSERT_EQ(layout.PrevMarkers.Count(), c.Markers) << c.Name;
    if (c.Markers > 0) {
      // A level that is too high does not fail the read; it is lowered to MaxMarkerLevel.
      EXPECT_EQ(layout.PrevMarkers.Items(0)->Level, MaxMarkerLevel);
    }
  }
}

// ---- document objects

class TFrameObject : public TRVDocObject {
public:
  String Caption;
  int Width = 0;
  // The stream stores this name as the object's class, and the reader looks it up among the
  // registered ones, so it has to equal the name given to RegisterDocObjectClass.
  String ClassName() const override { return u"TFrameObject"; }
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern) const override
  {
    // RVKey joins the caller's pattern with the property name, giving keys like DocObject2Width,
    // so several objects can share one section without overwriting each other.
    Ini.WriteString(Section, RVKey(Pattern, u"Caption"), Caption);
    Ini.WriteInteger(Section, RVKey(Pattern, u"Width"), Width);
  }
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern) override
  {
    // A missing key gives an empty caption or width 0, so an object of which the stream holds only
    // a part still loads.
    Caption = Ini.ReadString(Section, RVKey(Pattern, u"Caption"), {});
    Width = Ini.ReadInteger(Section, RVKey(Pattern, u"Width"), 0);
  }
};

// A kind the reading side does not know.
class TForeignObject : public TRVDocObject {
public:
  // No test registers this name, so the reader has no factory for it. The class adds no properties
  // of its own.
  String ClassName() const override { return u"TForeignObject"; }
};

void AddObjects(TTestDocument& Doc)
{
  // With true, GetFirstObject adds an object of the kind if the document has none, so the result
  // can be used at once on a new document.
  TFrameObject* frame = Doc.Data.GetDocObjects()->GetFirstObject<TFrameObject>(true);
  // The letter outside ASCII checks the encoding of the INI text, and the "=" checks that a value
  // is not cut at a second equals sign.
  frame->Caption = u"Ränder = 2";
  frame->Width = 640;
  Doc.Data.GetDocObjects()->GetFirstObject<TForeignObject>(true);
}

TEST(RVFDocObjects, SavedAndReadInBothForms)
{
  // Has to come before the load, which makes objects through this factory. HostileCounts registers
  // the same name again, so either test can run alone.
  RegisterDocObjectClass(u"TFrameObject", [] { return std::unique_ptr<TRVDocObject>(new TFrameObject); });
  for (const bool binary : {false, true}) {
    TTestDocument doc;
    AddObjects(doc);
    doc.Data.AddNL(u"a", 0, 0);
    const std::string rvf = RVFOf(doc, binary);
    EXPECT_NE(rvf.find(binary ? "-9 2 0 0 2 0 12\r\n\r\n" : "-9 2 0 0 0 0 12\r\n\r\n"), std::string::npos);
    TTestDocument back;
    // This object is there before the load, so the count of 1 below shows two things: the old
    // object was removed, and the saved TForeignObject was not made.
    back.Data.GetDocObjects()->GetFirstObject<TForeignObject>(true);
    ASSERT_TRUE(LoadRVF(back, rvf));
    // The stream's objects replace the document's; the unknown kind is left out.
    ASSERT_EQ(back.Data.GetDocObjects()->Count(), 1);
    // The count alone would also fit a document that had kept its old TForeignObject; the cast
    // tells the two apart.
    const auto* frame = dynamic_cast<TFrameObject*>(back.Data.GetDocObjects()->Items(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Caption, u"Ränder = 2");
    EXPECT_EQ(frame->Width, 640);
  }
}

TEST(RVFDocObjects, OptionsTurnTheRecordOff)
{
  TTestDocument doc;
  AddObjects(doc);
  doc.Data.AddNL(u"a", 0, 0);
  const std::string rvf = RVFOf(doc, false);
  TTestDocument back;
  // Turned off on the reading side, the record is passed over: the load succeeds and the document
  // keeps the object it had.
  back.Props().RVFOptions &= ~rvfoLoadDocObjects;
  back.Data.GetDocObjects()->GetFirstObject<TForeignObject>(true);
  ASSERT_TRUE(LoadRVF(back, rvf));
  ASSERT_EQ(back.Data.GetDocObjects()->Count(), 1);
  EXPECT_NE(dynamic_cast<TForeignObject*>(back.Data.GetDocObjects()->Items(0)), nullptr);
  doc.Props().RVFOptions &= ~rvfoSaveDocObjects;
  // Looks for the end of the header line, "0 12", which the record would have in its hex form.
  EXPECT_EQ(RVFOf(doc, false).find(" 0 12\r\n"), std::string::npos);
}

TEST(RVFDocObjects, HostileCounts)
{
  RegisterDocObjectClass(u"TFrameObject", [] { return std::unique_ptr<TRVDocObject>(new TFrameObject); });
  struct TCase {
    const char* Ini;
    bool Reads;
    // A refused record leaves the TForeignObject added before the load, hence 1. A record that is
    // read replaces it: the count -5 gives no objects, and a count of 3 with just DocObject2
    // described gives one.
    int Objects;
  } cases[] = {
      {"[DocObjects]\nDocObjectCount=2000000000\n", false, 1},
      {"[DocObjects]\nDocObjectCount=1025\n", false, 1},
      {"[DocObjects]\nDocObjectCount=-5\n", true, 0},
      {"[DocObjects]\nDocObjectCount=3\nDocObject2Class=TFrameObject\nDocObject2Width=7\n", true, 1},
  };
  for (const TCase& c : cases) {
    TTestDocument doc;
    doc.Data.GetDocObjects()->GetFirstObject<TForeignObject>(true);
    EXPECT_EQ(LoadRVF(doc, kVersion + PayloadRecord(12, c.Ini, false) + kOneText), c.Reads) << c.Ini;
    EXPECT_EQ(doc.Data.GetDocObjects()->Count(), c.Objects) << c.Ini;
  }
}

// ---- style templates of an insertion

struct TTemplatedSource {
  TTestDocument Doc;
  // The ids in the source document, kept so that the tests can show that the target uses others.
  TRVStyleTemplateId QuoteId = 0, BaseId = 0;
  // Text style 1 (size 33) made from "Quote" for paragraphs of "Base", which
  // paragraph style 0 is made from; "Quote" inherits from "Base".
  explicit TTemplatedSource(bool OnlyNames)
  {
    Doc.Props().UseStyleTemplates = true;
    // The template links are stored in the text and paragraph styles, so the styles have to be
    // saved for the links to reach the target.
    Doc.Props().RVFOptions |= rvfoSaveTextStyles | rvfoSaveParaStyles;
    if (OnlyNames) Doc.Props().RVFOptions |= rvfoSaveStyleTemplatesOnlyNames;
    TRVStyleTemplateCollection& templates = Doc.Style.StyleTemplates();
    TRVStyleTemplate& base = templates.Add();
    base.SetName(u"Base");
    // The reference base is used again after this second Add, so the code relies on the collection
    // keeping earlier references valid as it grows.
    TRVStyleTemplate& quote = templates.Add();
    quote.SetName(u"Quote");
    BaseId = base.Id();
    QuoteId = quote.Id();
    quote.SetParentId(BaseId);
    Doc.Style.ParaStyles().Items(0).StyleTemplateId = BaseId;
    TFontInfo& text = Doc.Style.TextStyles().Items(1);
    // The unusual size marks the style: a test recognises it in the target by 33, whatever number
    // it gets there.
    text.SetSize(33);
    text.StyleTemplateId = QuoteId;
    text.ParaStyleTemplateId = BaseId;
    Doc.Data.AddNL(u"x", 1, 0);
  }
};

// A document with templates of its own: "Quote" under another id, and "Other".
struct TTemplatedTarget {
  TTestDocument Doc;
  // Counts the change events, so a test can tell one event for a whole insertion from one for each
  // template, or from none.
  int Changes = 0;
  TTemplatedTarget()
  {
    Doc.Props().UseStyleTemplates = true;
    // "Quote" is at index 0 and "Other" at index 1, so a template that an insertion adds is at
    // index 2.
    Doc.Style.StyleTemplates().Add().SetName(u"Quote");
    Doc.Style.StyleTemplates().Add().SetName(u"Other");
    // The handler holds this, so the object must stay where it was built; the tests keep it as a
    // local variable and do not copy it.
    Doc.Owner.Events.OnStyleTemplatesChange = [this] { ++Changes; };
    Doc.Data.AddNL(u"a", 0, 0);
  }
  TRVStyleTemplateCollection& Templates() { return Doc.Style.StyleTemplates(); }
};

TEST(RVFStyleTemplates, AnInsertionMergesThemByNameAndMovesTheLinks)
{
  // The source writes its templates either in full or as names with ids; the links have to arrive
  // the same way in both forms.
  for (const bool onlyNames : {false, true}) {
    TTemplatedSource source(onlyNames);
    TTemplatedTarget target;
    const TRVStyleTemplateId quoteHere = target.Templates().Items(0).Id();
    // If both documents had the same id for "Quote", the link checks below would pass even without
    // any mapping.
    ASSERT_NE(quoteHere, source.QuoteId);
    ASSERT_TRUE(Insert(target.Doc, RVFOf(source.Doc, false))) << onlyNames;
    // "Quote" is the document's own; "Base" is added.
    ASSERT_EQ(target.Templates().Count(), 3) << onlyNames;
    EXPECT_EQ(target.Templates().Items(0).Id(), quoteHere);
    // In the source "Quote" inherits from "Base". The document's own "Quote" keeps its definition
    // and does not take over that parent.
    EXPECT_EQ(target.Templates().Items(0).ParentId(), -1);
    const TRVStyleTemplateId baseHere = target.Templates().Items(2).Id();
    EXPECT_EQ(target.Templates().Items(2).Name(), u"Base");
    EXPECT_NE(baseHere, source.BaseId);

    const TCustomRVItemInfo& item = *target.Doc.Data.GetItem(1);
    // The merged style may have another number here than in the source, so it is looked up through
    // the inserted item and not as style 1.
    const TFontInfo& text = target.Doc.Style.TextStyles().Items(item.StyleNo);
    EXPECT_EQ(text.Size(), 33);
    EXPECT_EQ(text.StyleTemplateId, quoteHere);
    EXPECT_EQ(text.ParaStyleTemplateId, baseHere);
    EXPECT_EQ(target.Doc.Style.ParaStyles().Items(item.ParaNo).StyleTemplateId, baseHere);
    EXPECT_EQ(target.Changes, 1);
  }
}

TEST(RVFStyleTemplates, TextContinuingAParagraphIsMadeForItsTemplate)
{
  TTemplatedSource source(false);
  TTemplatedTarget target;
  const TRVStyleTemplateId otherHere = target.Templates().Items(1).Id();
  // The paragraph to be continued is made from "Other", while the appended text style was saved
  // for paragraphs of "Base".
  target.Doc.Style.ParaStyles().Items(0).StyleTemplateId = otherHere;
  qvx::TMemoryStream stream{RVFOf(source.Doc, false)};
  TColor color = clNone;
  ASSERT_TRUE(AppendRVFFromStream(target.Doc.Data, stream, -1, color));
  const TCustomRVItemInfo& item = *target.Doc.Data.GetItem(1);
  ASSERT_EQ(item.ParaNo, 0);
  const TFontInfo& text = target.Doc.Style.TextStyles().Items(item.StyleNo);
  // The text joins paragraph style 0 of the target, so its paragraph link has to name "Other"; a
  // link to "Base" would describe a paragraph it is not in. Its own link still leads to "Quote",
  // matched by name.
  EXPECT_EQ(text.ParaStyleTemplateId, otherHere);
  EXPECT_EQ(text.StyleTemplateId, target.Templates().Items(0).Id());
}

TEST(RVFStyleTemplates, NotTakenTheInsertedStylesLoseTheirLinks)
{
  // Three separate reasons for not taking the templates: the insert mode, the mapping of text
  // styles, and a document that does not use templates.
  struct TCase {
    const char* Name;
    bool UseTemplates;
    TRVStyleTemplateInsertMode Mode;
    TRVFReaderStyleMode TextMode;
  } cases[] = {
      {"ignoring the source's templates", true, rvstimIgnoreSourceStyleTemplates, rvf_sInsertMerge},
      {"text styles mapped", true, rvstimUseSourceFormatting, rvf_sInsertMap},
      {"a document without templates", false, rvstimUseTargetFormatting, rvf_sInsertMerge},
  };
  for (const TCase& c : cases) {
    TTemplatedSource source(false);
    TTemplatedTarget target;
    // The constructor of the target has turned templates on, so the setting has to be replaced
    // after it.
    target.Doc.Props().UseStyleTemplates = c.UseTemplates;
    target.Doc.Props().StyleTemplateInsertMode = c.Mode;
    target.Doc.Props().RVFTextStylesReadMode = c.TextMode;
    ASSERT_TRUE(Insert(target.Doc, RVFOf(source.Doc, false))) << c.Name;
    EXPECT_EQ(target.Templates().Count(), 2) << c.Name;
    const TCustomRVItemInfo& item = *target.Doc.Data.GetItem(1);
    EXPECT_EQ(target.Doc.Style.ParaStyles().Items(item.ParaNo).StyleTemplateId, -1) << c.Name;
    // Mapping picks one of the document's existing text styles, so size 33 and a cleared link can
    // be expected only after a merge.
    if (c.TextMode == rvf_sInsertMerge) {
      EXPECT_EQ(target.Doc.Style.TextStyles().Items(item.StyleNo).StyleTemplateId, -1) << c.Name;
      EXPECT_EQ(target.Doc.Style.TextStyles().Items(item.StyleNo).Size(), 33) << c.Name;
    }
    EXPECT_EQ(target.Changes, 0) << c.Name;
  }
}

TEST(RVFStyleTemplates, HostileNameRecords)
{
  // A template takes two lines, its name and its id, so the line count is twice the number of
  // names, here one name more than MaxIniStyles.
  std::string manyNames = "-9 " + std::to_string(2 * (MaxIniStyles + 1)) + " 0 0 0 0 11\r\n";
  for (int i = 0; i <= MaxIniStyles; ++i) manyNames += "T" + std::to_string(i) + "\r\n" + std::to_string(i + 1) + "\r\n";
  struct TCase {
    const char* Name;
    std::string Record;
    bool Reads;
  } cases[] = {
      {"a name without its id", "-9 1 0 0 0 0 11\r\nQuote\r\n", false},
      {"an id that is no number", "-9 2 0 0 0 0 11\r\nQuote\r\nx\r\n", false},
      {"more names than a style sheet holds", manyNames, false},
      {"a known and a new name", "-9 4 0 0 0 0 11\r\nQuote\r\n5\r\nNew\r\n6\r\n", true},
  };
  for (const TCase& c : cases) {
    TTemplatedTarget target;
    EXPECT_EQ(Insert(target.Doc, kVersion + c.Record + kOneText), c.Reads) << c.Name;
    // Of the two names in the last case "Quote" matches the document's own and "New" is added, so
    // 2 becomes 3. A refused record leaves the 2 untouched.
    EXPECT_EQ(target.Templates().Count(), c.Reads ? 3 : 2) << c.Name;
  }
}

}  // namespace
