/*
 * Checks how a document finds its root's properties and events, and what the writers' helper
 * functions return. Documents nested in a list reach the root through the list's parent, so a list
 * that names none leaves its documents to be their own roots without properties. The event tests
 * run the same calls first without handlers, for the defaults, and then with them, to see what a
 * handler replaces and what it receives. The helper tests are mostly tables of input and expected
 * text or number, covering escaping, URLs, units and drawing markup.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "richtext/CRVData.h"
#include "TestDocument.h"
#include "richtext/RVFuncs.h"

using namespace richtext;

namespace {

using TDoc = richtext::testing::TTestDocument;

// A list whose documents live inside Parent, as a table row's cells do.
class TRowList : public TRVDataList {
public:
  // The base class also gets Parent, yet a plain TRVDataList still answers null from
  // GetParentRVData. The pointer is kept here a second time so that the override can return it.
  explicit TRowList(TCustomRVData* Parent) : TRVDataList(Parent), FParent(Parent) {}
  TCustomRVData* GetParentRVData() const override { return FParent; }

private:
  TCustomRVData* FParent;
};

}  // namespace

TEST(RootProperties, FreshDefaultsAndLazyParameters)
{
  TDoc d;
  TRVDataRootProperties& p = d.Props();
  // Document parameters are made on demand: a fresh root has none assigned and still counts as all
  // default.
  EXPECT_FALSE(p.HasHeaderOrFooter());
  EXPECT_EQ(p.GetExtraDocuments(), nullptr);
  EXPECT_TRUE(p.AreAllDocParametersDefault());
  EXPECT_FALSE(p.IsDocParametersAssigned());
  EXPECT_EQ(p.NoteText, u"?");
  EXPECT_EQ(p.Delimiters.size(), 35u);
  EXPECT_EQ(p.RVFParaStylesReadMode, rvf_sInsertMerge);
  EXPECT_TRUE(p.RTFOptions & rvrtfDuplicateUnicode);
  EXPECT_FALSE(p.RTFOptions & rvrtfSaveStyleSheet);

  // Asking for DocParameters creates them, so from here on they are assigned as well as changed.
  p.DocParameters().LeftMargin += 1;
  EXPECT_TRUE(p.IsDocParametersAssigned());
  EXPECT_FALSE(p.AreAllDocParametersDefault());
  p.ResetDocParameters();
  EXPECT_TRUE(p.AreAllDocParametersDefault());

  TRVDocParameters other;
  other.Title = u"T";
  p.SetDocParameters(&other);
  EXPECT_EQ(p.DocParameters().Title, u"T");
  // Null drops the parameters. The check that follows must not call DocParameters first, since
  // that would create them again.
  p.SetDocParameters(nullptr);
  EXPECT_FALSE(p.IsDocParametersAssigned());
}

TEST(RootProperties, HeadersAndFootersAreRecordedByName)
{
  TDoc d;
  TRVDataRootProperties& p = d.Props();
  TRVEditRVData header(nullptr), other(nullptr), footer(nullptr);
  // Each kind of header or footer is stored in the extra documents under a fixed name, here
  // "headerr" for the even-page header and "footer" for the normal footer. The lookups by kind and
  // the list itself must therefore agree.
  p.SetHeader(&header, rvhftEvenPages);
  p.SetFooter(&footer, rvhftNormal);
  EXPECT_EQ(p.GetHeaderFooter(rvfhftEvenPagesHeader), &header);
  EXPECT_EQ(p.GetHeaderFooter(rvfhftNormalFooter), &footer);
  EXPECT_EQ(p.GetHeaderFooter(rvfhftNormalHeader), nullptr);
  EXPECT_TRUE(p.HasHeaderOrFooter());
  using L = TRVDataRootProperties::TExtraDocumentList;
  EXPECT_EQ(*p.GetExtraDocuments(), (L{{u"headerr", &header}, {u"footer", &footer}}));

  // Setting the same kind again replaces the pointer in its entry; the entry keeps its place
  // before the footer and no second one appears.
  p.SetHeader(&other, rvhftEvenPages);
  EXPECT_EQ(*p.GetExtraDocuments(), (L{{u"headerr", &other}, {u"footer", &footer}}));
  // Null removes the entry. The list stays allocated once made, so it is now empty rather than
  // null as in a fresh root.
  p.SetHeader(nullptr, rvhftEvenPages);
  p.SetFooter(nullptr, rvhftNormal);
  EXPECT_EQ(p.GetHeaderFooter(rvfhftEvenPagesHeader), nullptr);
  EXPECT_TRUE(p.GetExtraDocuments()->empty());
  EXPECT_FALSE(p.HasHeaderOrFooter());

  const L copy{{u"x", &header}};
  p.SetExtraDocumentsList(&copy);
  EXPECT_EQ(*p.GetExtraDocuments(), copy);
  // The list is handed its own contents; clearing the target before copying from the source would
  // lose the entry.
  p.SetExtraDocumentsList(p.GetExtraDocuments());
  EXPECT_EQ(*p.GetExtraDocuments(), copy);
  p.SetExtraDocumentsList(nullptr);
  EXPECT_TRUE(p.GetExtraDocuments()->empty());
}

TEST(RootProperties, SearchResultAndResolution)
{
  TDoc d;
  TRVDataRootProperties& p = d.Props();
  int s = 0, so = 0, e = 0, eo = 0;
  // With the last argument true the two ends are stored swapped, so the found start is item 3 and
  // the end is item 1. The normalized result puts them back in document order: 1, 2, 3, 4.
  p.StoreSearchResult(&d.Data, 1, 2, 3, 4, true);
  EXPECT_EQ(p.FoundStartItemNo, 3);
  p.GetNormalizedSearchResult(s, so, e, eo);
  EXPECT_EQ((std::array{s, so, e, eo}), (std::array{1, 2, 3, 4}));
  // Both ends lie in item 2, so the offsets decide the order: 5 to 1 comes back as 1 to 5.
  p.StoreSearchResult(&d.Data, 2, 5, 2, 1, false);
  p.GetNormalizedSearchResult(s, so, e, eo);
  EXPECT_EQ((std::array{s, so, e, eo}), (std::array{2, 1, 2, 5}));

  // The owner's resolution answers until the document has one of its own, which then wins: 144
  // first, 120 after.
  d.Owner.PixelsPerInch = 144;
  EXPECT_EQ(p.GetRealDocumentPixelsPerInch(), 144);
  p.DocumentPixelsPerInch = 120;
  EXPECT_EQ(p.GetRealDocumentPixelsPerInch(), 120);
}

TEST(RootProperties, OnlyARootAnswersThemAndClearEmptiesDocProperties)
{
  TDoc d;
  d.Props().DocProperties().push_back(u"a=b");
  d.Data.AddNL(u"x", 0, 0);
  d.Data.Clear();
  EXPECT_TRUE(d.Props().DocProperties().empty());

  // The root flag alone decides whether the document answers for properties and events. Setting it
  // again brings the events back, so they were only hidden.
  d.Data.SetFlags(0);
  EXPECT_EQ(d.Data.GetRootProperties(), nullptr);
  EXPECT_EQ(d.Data.GetRootEvents(), nullptr);
  d.Data.SetFlags(rvflRoot);
  EXPECT_NE(d.Data.GetRootEvents(), nullptr);
}

TEST(DataList, FlagsParentAndForwarding)
{
  TDoc d;
  // A plain list has a document as its constructor argument but reports no parent, and that cuts
  // its items off from the root.
  TRVDataList plain(&d.Data);
  EXPECT_EQ(plain.Flags, 4132u);
  EXPECT_EQ(plain.GetParentRVData(), nullptr);
  plain.Add(std::make_unique<TRVItemFormattedData>(&plain));
  TRVItemFormattedData& loose = *plain.Items(0);
  EXPECT_EQ(loose.GetParentData(), nullptr);
  // Without a parent the item is its own root, and having no root properties it answers null for
  // them.
  EXPECT_EQ(loose.GetRootData(), &loose);
  EXPECT_EQ(loose.GetRootProperties(), nullptr);
  EXPECT_EQ(loose.GetFlags(), 4132u);
  // An item's flags are read from its list, so they cannot be set on the item; an item without a
  // list reads as 0.
  EXPECT_THROW(loose.SetFlags(0), EVuzuDedeError);
  EXPECT_EQ(TRVItemFormattedData(nullptr).GetFlags(), 0u);

  TRowList row(&d.Data);
  row.Add(std::make_unique<TRVItemFormattedData>(&row));
  TRVItemFormattedData& cell = *row.Items(0);
  EXPECT_EQ(row.Count(), 1);
  // Through TRowList the same kind of item has the document as parent and root, in the plain and
  // in the absolute lookups, and shares its properties and events.
  EXPECT_EQ(cell.GetParentData(), &d.Data);
  EXPECT_EQ(cell.GetAbsoluteParentData(), &d.Data);
  EXPECT_EQ(cell.GetRootData(), &d.Data);
  EXPECT_EQ(cell.GetAbsoluteRootData(), &d.Data);
  EXPECT_EQ(cell.GetRootProperties(), &d.Props());
  EXPECT_EQ(cell.GetRootEvents(), &d.Events());
  // Changed on the root after the cell was made, and seen by the cell at once: it looks the value
  // up at each call instead of keeping its own.
  d.Props().Delimiters = u"#";
  EXPECT_TRUE(cell.IsDelimiterW(u'#'));
  d.Props().NoteText = u"note";
  EXPECT_EQ(cell.GetNoteText(), u"note");
  // The loose item has no root to ask and falls back to the default text, unaffected by the change
  // above.
  EXPECT_EQ(loose.GetNoteText(), u"?");
  // These three lines depend on their order. With false the lookup does not create parameters and
  // gives null; with true it creates them in the root; after that false finds the same object.
  EXPECT_EQ(cell.GetDocParameters(false), nullptr);
  EXPECT_EQ(cell.GetDocParameters(true), &d.Props().DocParameters());
  EXPECT_EQ(cell.GetDocParameters(false), &d.Props().DocParameters());
}

TEST(RootEvents, DefaultsWithoutHandlers)
{
  TDoc d;
  TRVDataRootEvents& ev = d.Events();
  EXPECT_FALSE(ev.IsOnCopyAssigned() || ev.IsOnReadHyperlinkAssigned() || ev.IsOnWriteHyperlinkAssigned() ||
               ev.IsOnReadMergeFieldAssigned() || ev.IsOnReadFieldAssigned() || ev.IsOnProgressAssigned() ||
               ev.IsOnSaveItemToFileAssigned() || ev.CanCheckSpelling());

  // The item style goes in and comes out: by default a picture inside a link becomes a hot
  // picture, a bullet becomes a hotspot, and the target is stored as the tag.
  int style = rvsPicture;
  TRVTag tag;
  String name = u"n";
  ev.ReadHyperlink(&d.Data, u"http://t", u"", rvsfRTF, style, tag, name);
  EXPECT_EQ(style, rvsHotPicture);
  EXPECT_EQ(tag, u"http://t");
  style = rvsBullet;
  ev.ReadHyperlink(&d.Data, u"u", u"", rvsfRTF, style, tag, name);
  EXPECT_EQ(style, rvsHotspot);

  d.Data.AddNL(u"link", 0, 0, u"http://x");
  String target, extras;
  // By default the target is the item's tag, and the extras stay empty until the item has a hint.
  ev.WriteHyperlink(&d.Data, 0, rvsfHTML, target, extras);
  EXPECT_EQ(target, u"http://x");
  EXPECT_EQ(extras, u"");
  d.Data.GetItem(0)->SetExtraStrProperty(rvespHint, u"a<b");
  ev.WriteHyperlink(&d.Data, 0, rvsfHTML, target, extras);
  EXPECT_EQ(extras, u"title=\"a&lt;b\"");

  // The outputs in this part start with values the defaults would not give, so that each check
  // tells an untouched argument from one that was reset. Here the text must stay as it was.
  String text = u"keep";
  EXPECT_FALSE(ev.SaveItemToFile(u"", &d.Data, 0, rvsfText, text));
  EXPECT_EQ(text, u"keep");
  String result = u"old";
  bool doDefault = true;
  // Without a handler the old result is cleared and doDefault stays true, which leaves the field
  // to the reader.
  ev.ReadField(u"PAGE", {}, rvsfRTF, result, doDefault);
  EXPECT_TRUE(result.empty() && doDefault);
  String location = u"x";
  doDefault = false;
  // The flag starts false and must come back true: the default sets it instead of trusting the
  // caller's value.
  ev.HTMLSaveImage(&d.Data, 0, u"", clNone, location, doDefault);
  EXPECT_TRUE(location.empty() && doDefault);
  bool invalid = true;
  EXPECT_EQ(ev.ImportPicture(u"a.png", 0, 0, invalid), nullptr);
  EXPECT_FALSE(invalid);
  EXPECT_EQ(ev.GetImageFileName(u"f.png"), u"f.png");
  EXPECT_TRUE(ev.GetExtraRTFCode(rv_rtfs_Doc, nullptr, 0, 0, false).empty());
  EXPECT_TRUE(ev.GetExtraDocXCode(rv_docxs_Settings, nullptr, 0, 0).empty());
  EXPECT_TRUE(ev.GetExtraHTMLCode(rv_thms_Head, true).empty());
  EXPECT_TRUE(ev.ImportFile(u"a").empty());
  EXPECT_FALSE(ev.IsWordMisspelled(&d.Data, 0, 1, u"link"));
}

TEST(RootEvents, HandlersAnswerInstead)
{
  TDoc d;
  TRVRootEventHandlers& h = d.Owner.Events;
  h.OnReadHyperlink = [](TCustomRVData*, const String& target, const String&, TRVSaveFormat, int&, TRVTag& tag,
                         String&) { tag = u"#" + target; };
  h.OnWriteHyperlink = [](TCustomRVData*, int, TRVSaveFormat, String& target, String& extras) {
    target = u"t";
    // Appends instead of assigning, to show that the extras already hold the hint attribute when
    // the handler runs; the result below is the tooltip followed by the exclamation mark.
    extras += u"!";
  };
  h.OnSaveItemToFile = [](const String&, TCustomRVData*, int, TRVSaveFormat f, String& text, bool& doDefault) {
    text = u"new";
    // SaveItemToFile returns true when the handler clears doDefault, so text is reported as
    // handled and Markdown is not.
    doDefault = f != rvsfText;
  };
  h.OnReadField = [](const String& code, TRVFieldContext, TRVSaveFormat, String& result, bool& doDefault) {
    result = code;
    doDefault = false;
  };
  h.OnSaveRTFExtra = [](TRVRTFSaveArea, const void*, int, int, bool) { return String(u"\\x\u00E9"); };
  h.OnSaveDocXExtra = [](TRVDocXSaveArea, const void*, int, int) { return String(u"\u00E9"); };
  h.OnImportPicture = [](const String&, int, int, bool& invalid) {
    // A handler can report a bad picture while returning no graphic; the flag must reach the
    // caller.
    invalid = true;
    return std::unique_ptr<TRVGraphic>();
  };
  h.OnAssignImageFileName = [](String& name) { name = u"img/" + name; };
  h.OnSpellingCheck = [](const String& word, TCustomRVData*, int, int) { return word == u"teh"; };
  TRVDataRootEvents& ev = d.Events();
  EXPECT_TRUE(ev.IsOnReadHyperlinkAssigned() && ev.IsOnWriteHyperlinkAssigned() && ev.IsOnSaveItemToFileAssigned() &&
              ev.IsOnReadFieldAssigned() && ev.CanCheckSpelling());
  EXPECT_FALSE(ev.IsOnCopyAssigned());

  int style = 0;
  TRVTag tag;
  String name;
  ev.ReadHyperlink(&d.Data, u"a", u"", rvsfRTF, style, tag, name);
  EXPECT_EQ(tag, u"#a");

  d.Data.AddNL(u"teh", 0, 0, u"tag");
  d.Data.GetItem(0)->SetExtraStrProperty(rvespHint, u"h");
  String target, extras;
  ev.WriteHyperlink(&d.Data, 0, rvsfDocX, target, extras);
  EXPECT_EQ(target, u"t");
  EXPECT_EQ(extras, u"w:tooltip=\"h\"!");

  String text = u"old";
  EXPECT_TRUE(ev.SaveItemToFile(u"", &d.Data, 0, rvsfText, text));
  EXPECT_EQ(text, u"new");
  EXPECT_FALSE(ev.SaveItemToFile(u"", &d.Data, 0, rvsfMarkdown, text));

  String result;
  bool doDefault = true;
  ev.ReadField(u"DATE", {}, rvsfRTF, result, doDefault);
  EXPECT_EQ(result, u"DATE");
  EXPECT_FALSE(doDefault);

  // The handler's string is converted for its format. The RTF code goes through the default code
  // page, where U+00E9 is the single byte E9 in 1252, while the DocX code is UTF-8, where it takes
  // the two bytes C3 A9.
  d.Style.SetDefCodePage(1252);
  EXPECT_EQ(ev.GetExtraRTFCode(rv_rtfs_Doc, nullptr, 0, 0, false), "\\x\xE9");
  EXPECT_EQ(ev.GetExtraDocXCode(rv_docxs_Settings, nullptr, 0, 0), "\xC3\xA9");
  bool invalid = false;
  EXPECT_EQ(ev.ImportPicture(u"a.png", 0, 0, invalid), nullptr);
  EXPECT_TRUE(invalid);
  EXPECT_EQ(ev.GetImageFileName(u"f.png"), u"img/f.png");
  EXPECT_TRUE(ev.IsWordMisspelled(&d.Data, 0, 1, u"teh"));
}

TEST(RootEvents, RegisteredHandlersAndSelectLock)
{
  TDoc d;
  TRVDataRootEvents& ev = d.Events();
  std::vector<int> calls;
  int a = 0, b = 0;
  d.Owner.Events.OnStyleTemplatesChange = [&] { calls.push_back(0); };
  // Pushes 1 only if the sender is the owner of this document, so the value checks the argument as
  // well as the call.
  ev.StyleTemplatesChangeHandlers.Register(&a, [&](TRVRootOwner* sender) { calls.push_back(sender == &d.Owner); });
  ev.StyleTemplatesChangeHandlers.Register(&b, [&](TRVRootOwner*) { calls.push_back(2); });
  ev.ExecuteStyleTemplatesChange();
  ev.StyleTemplatesChangeHandlers.Unregister(&a);
  ev.ExecuteStyleTemplatesChange();
  // The owner's own event runs first, then the registered handlers in order of registration: 0, 1,
  // 2. Handlers are keyed by the address they were registered with, so removing &a leaves 0, 2 for
  // the second round.
  EXPECT_EQ(calls, (std::vector{0, 1, 2, 0, 2}));

  EXPECT_FALSE(ev.IsOnSelectLocked());
  ev.LockOnSelect();
  EXPECT_TRUE(ev.IsOnSelectLocked());
  ev.UnlockOnSelect();
  EXPECT_FALSE(ev.IsOnSelectLocked());
}

TEST(WriterHelpers, HintAttributeAndEscaping)
{
  // One hint in each format's own syntax. HTML keeps a double space by making its first blank
  // &nbsp; and shows a control character as a question mark; RTF turns double quotes into single
  // ones, since the hint itself stands in double quotes; DocX escapes and masks; plain text passes
  // unchanged.
  struct Case {
    TRVSaveFormat Format;
    const char16_t* Hint;
    const char16_t* Expected;
  } cases[] = {
      {rvsfHTML, u"", u""},
      {rvsfHTML, u"a & \"b\"  c\x01", u"title=\"a &amp; &quot;b&quot;&nbsp; c?\""},
      {rvsfRTF, u"say \"hi\"", u"\\o \"say 'hi'\""},
      {rvsfDocX, u"<x>\r", u"w:tooltip=\"&lt;x&gt;?\""},
      {rvsfText, u"a\"b", u"a\"b"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetHintAttribute(c.Format, c.Hint), c.Expected) << int(c.Format);

  // Escaping takes no account of entities already present, so the ampersand of "&lt;" is escaped
  // again. With both flags false quotes and tabs stay; with both true quotes are escaped and the
  // tab is masked.
  EXPECT_EQ(XmlEscapeAnsi("&lt; \"'\t", false, false), "&amp;lt; \"'\t");
  EXPECT_EQ(XmlEscapeAnsi("\"'\t>", true, true), "&quot;&apos;?&gt;");
  // The two variants differ only in line breaks: the first masks CR and LF like any invalid
  // character, giving four question marks, and the second keeps them and masks just the last two.
  // Both keep the tab.
  EXPECT_EQ(MaskXmlInvalidChars(u"\t\r\n\x1F\uFFFEa"), u"\t????a");
  EXPECT_EQ(MaskXmlInvalidCharsKeepBreaks(u"\t\r\n\x0B\uFFFFa"), u"\t\r\n??a");
}

TEST(WriterHelpers, XmlAndOOXMLFragments)
{
  EXPECT_EQ(EncodeXmlUtf8Text(u"\t\r\u00E9<\""), "\t?\xC3\xA9&lt;\"");
  // An attribute value needs both kinds of quote escaped; element text, above, keeps the double
  // quote.
  EXPECT_EQ(EncodeXmlUtf8Value(u"a\"b'<"), "a&quot;b&apos;&lt;");
  EXPECT_EQ(OOXMLFontsProp(u"x\" y"), "<w:rFonts w:ascii=\"x&quot; y\" w:hAnsi=\"x&quot; y\" w:cs =\"x&quot; y\" "
                                      "w:eastAsia=\"x&quot; y\"/>");
  EXPECT_EQ(EncodeXmlUtf8KeepBreaks(u"\r\n\x01"), "\r\n?");
  EXPECT_EQ(XmlEscapeAnsiQuoted(u"'a'"), "&apos;a&apos;");
  EXPECT_EQ(MaskTabsAnsi("a\tb"), "a?b");
  // With false a percent sign is encoded to %25. With true it is left alone, so a target that is
  // already encoded does not have its %20 encoded twice.
  EXPECT_EQ(EncodeHyperlinkTarget(u"a b&%", false), "a%20b&amp;%25");
  EXPECT_EQ(EncodeHyperlinkTarget(u"a b%20", true), "a%20b%20");
  // An off property is written out with the value 0, since leaving the element out would let an
  // inherited setting apply.
  EXPECT_EQ(OOXMLBoolProp("b", false), "<w:b w:val=\"0\"/>");
  EXPECT_EQ(OOXMLBoolProp("b", true), "<w:b/>");
  EXPECT_EQ(OOXMLIntProp("sz", -4), "<w:sz w:val=\"-4\"/>");
  // TColor holds red in its lowest byte, so 0x0000FF is red and is written in RGB order as FF0000;
  // clNone becomes "auto".
  EXPECT_EQ(OOXMLColorProp("color", 0x0000FF), "<w:color w:val=\"FF0000\"/>");
  EXPECT_EQ(OOXMLColorProp("color", clNone), "<w:color w:val=\"auto\"/>");
  EXPECT_EQ(OOXMLFontsProp(u"A&B"), "<w:rFonts w:ascii=\"A&amp;B\" w:hAnsi=\"A&amp;B\" w:cs =\"A&amp;B\" w:eastAsia=\"A&amp;B\"/>");
  // Text ending in a blank needs xml:space, without which a reader may drop the blank.
  EXPECT_EQ(OOXMLTextElement("w:t", "a "), "<w:t xml:space=\"preserve\">a </w:t>");
  EXPECT_EQ(OOXMLTextElement("w:t", "a"), "<w:t>a</w:t>");
  // The unknown prefix "zz" is skipped, and the others come out in the order asked for.
  EXPECT_EQ(GetOOXMLNamespaceDecls({"r", "zz", "w"}),
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"");
}

TEST(WriterHelpers, URLsAndText)
{
  struct Case {
    const char16_t* In;
    // The full encoder also handles plus, quote and percent; the other handles just blanks and
    // line breaks, so an existing escape survives it. A data: URL passes the full encoder
    // unchanged, but its blanks are still encoded by the other.
    const char16_t* Special;
    const char16_t* SpacesOnly;
  } enc[] = {{u"a b+\"%\r\n", u"a%20b%2B%22%25%0D%0A", u"a%20b+\"%%0D%0A"},
             {u"data:x y", u"data:x y", u"data:x%20y"},
             {u"", u"", u""}};
  for (const Case& c : enc) {
    EXPECT_EQ(EncodeURLSpecialChars(c.In), c.Special);
    EXPECT_EQ(EncodeURLSpacesOnly(c.In), c.SpacesOnly);
  }
  struct Dec {
    const char16_t* In;
    bool AllowCRLF;
    const char16_t* Out;
  } dec[] = {{u"a%C3%A9b", false, u"a\u00E9b"}, {u"a+b%0D", false, u"a b%0D"}, {u"a+b%0D", true, u"a b\r"},
             {u"%2", false, u"%2"},            {u"%zz%4", false, u"%zz%4"},  {u"%FF!", false, u"\uFFFD!"}};
  for (const Dec& d : dec) EXPECT_EQ(PercentDecodeURL(d.In, d.AllowCRLF), d.Out) << int(d.AllowCRLF);

  // The scheme is matched in any case, and other schemes come back unchanged.
  EXPECT_EQ(FileURLToPath(u"FILE:///c:/a/b.png"), u"c:\\a\\b.png");
  EXPECT_EQ(FileURLToPath(u"http://x/"), u"http://x/");
  EXPECT_EQ(ReplaceTabsWithSpaces(u"a\tb", 2), u"a  b");
  EXPECT_EQ(ReplaceTabsWithSpaces(u"a\tb", 0), u"ab");
  EXPECT_EQ(ReplaceCharsInSet(u"a/b\\c", u'_', u"/\\"), u"a_b_c");
  std::string s;
  AppendWithSeparator(s, "a", ", ");
  // An empty piece adds no separator, and neither does the first piece.
  AppendWithSeparator(s, "", ", ");
  AppendWithSeparator(s, "b", ", ");
  EXPECT_EQ(s, "a, b");
  String w = u"x";
  AppendWithSeparatorW(w, u"y", u" ");
  EXPECT_EQ(w, u"x y");
  EXPECT_TRUE(IsHorizontalFontName(u"Arial"));
  // A leading @ marks the vertical variant of a font; an empty name does not count as horizontal
  // either.
  EXPECT_FALSE(IsHorizontalFontName(u"@MS Mincho") || IsHorizontalFontName(u""));
  EXPECT_EQ(HexDigitValue(u'f'), 15);
  EXPECT_FALSE(IsHexDigit(u'g'));
}

TEST(WriterHelpers, NumbersAndUnits)
{
  // Letters count without a zero: 26 is Z, 27 is AA, 28 is AB. The Greek numbering does the same
  // with 24 letters, so 25 starts the two-letter names, and 0 is written as a digit.
  EXPECT_EQ(IntToLetters(28), u"AB");
  EXPECT_EQ(IntToGreek(1), u"\u03B1");
  EXPECT_EQ(IntToGreek(24), u"\u03C9");
  EXPECT_EQ(IntToGreek(25), u"\u03B1\u03B1");
  EXPECT_EQ(IntToGreek(0), u"0");
  // The index starts at 0 and skips the final sigma U+03C2, which plain addition to U+03B1 would
  // give for 17.
  EXPECT_EQ(GreekLetterByIndex(17), u"\u03C3");
  EXPECT_EQ(GreekLetterByIndex(24), u"?");
  // Six letters reach 199411800 and seven go past the largest int, so seven are enough.
  EXPECT_EQ(IntToGreek(std::numeric_limits<int>::max()).size(), 7u);

  struct Case {
    TRVUnits Units;
    long double Value;
    // At 96 pixels per inch a pixel is 1440 / 96 = 15 twips or 914400 / 96 = 9525 EMU. A point is
    // 1.33 pixels and rounds to 1, half a pica is 6 points or 8 pixels, and a length too large for
    // an int stops at INT_MAX.
    int Twips, EMU, Pixels;
  } cases[] = {{rvuInches, 1, 1440, 914400, 96},     {rvuPoints, 1, 20, 12700, 1},   {rvuPixels, 1, 15, 9525, 1},
               {rvuCentimeters, 2.54L, 1440, 914400, 96}, {rvuPicas, 0.5L, 120, 76200, 8}, {rvuInches, 1e12L, INT_MAX, INT_MAX, INT_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(UnitsToTwips(c.Units, 96, c.Value), c.Twips) << int(c.Units);
    EXPECT_EQ(UnitsToEMU(c.Units, 96, c.Value), c.EMU) << int(c.Units);
    EXPECT_EQ(UnitsToPixelsAt(c.Units, 96, c.Value), c.Pixels) << int(c.Units);
  }
  EXPECT_EQ(UnitsToTwips(rvuPoints, 96, 0.025L), 0);  // 0.5 twips: half to even
  EXPECT_EQ(UnitsToTwips(rvuPoints, 96, 0.075L), 2);
  EXPECT_DOUBLE_EQ(static_cast<double>(TwipsToUnits(720, rvuMillimeters, 96)), 12.7);
  EXPECT_DOUBLE_EQ(static_cast<double>(UnitsToUnits(1, rvuInches, rvuPoints, 96)), 72.0);
  // A resolution of 0 yields 0 rather than a division by zero.
  EXPECT_EQ(UnitsToTwips(rvuPixels, 0, 5), 0);

  // Rounded to nearest, with the sign kept: 4 gives 2.67 and so 3, 5 gives 3.33 and so 3, -4 gives
  // -3.
  const std::pair<int, int> twoThirds[] = {{3, 2}, {4, 3}, {5, 3}, {7, 5}, {8, 5}, {0, 0}, {-4, -3}};
  for (auto [a, r] : twoThirds) EXPECT_EQ(ScaleByTwoThirds(a), r) << a;
  EXPECT_EQ(NonNegative(-3), 0);
  EXPECT_EQ(SignOf(-7), -1);
  // The widths match the absolute height divided by 15 and rounded: 22 / 15 is 1.47 and gives 1,
  // 23 / 15 is 1.53 and gives 2. INT_MIN is listed because its absolute value does not fit in an
  // int.
  const std::pair<int, int> underline[] = {{22, 1}, {-22, 1}, {23, 2}, {38, 3}, {INT_MIN, 143165577}};
  for (auto [h, w] : underline) EXPECT_EQ(UnderlineWidthForFontHeight(h), w) << h;
}

TEST(WriterHelpers, OOXMLDrawing)
{
  TRVOOXMLDrawing d;
  d.FileName = "a.png";
  d.RelationId = "rId5";
  d.DrawingId = 3;
  d.Width = 200;
  d.Height = 100;
  d.HSpacing = 7;
  // A negative spacing is written as 0 in distT and distB, while the horizontal 7 goes out as it
  // is.
  d.VSpacing = -1;
  d.BorderWidth = 2;
  d.Name = u"P&1";
  d.AltText = u"alt";
  std::string inl;
  WriteOOXMLDrawing(inl, d);
  EXPECT_TRUE(inl.starts_with("<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"7\" distR=\"7\"><wp:extent cx=\"200\" "
                              "cy=\"100\"/><wp:effectExtent l=\"2\" t=\"2\" r=\"2\" b=\"2\"/><wp:docPr id=\"3\" "
                              "name=\"P&amp;1\"  title=\"alt\"/>"))
      << inl;
  EXPECT_NE(inl.find("<pic:cNvPr id=\"0\" name=\"a.png\"/>"), std::string::npos);
  EXPECT_NE(inl.find("<a:blip r:embed=\"rId5\" cstate=\"print\"/>"), std::string::npos);
  // No background colour has been set yet, so no fill is written.
  EXPECT_EQ(inl.find("solidFill"), std::string::npos);
  EXPECT_TRUE(inl.ends_with("</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>"));

  // Aligning to a side switches from an inline drawing to an anchored one, and text then wraps on
  // the opposite side: left alignment gives wrapText "right".
  d.VAlign = rvvaLeft;
  d.SVG = true;
  d.BackgroundColor = 0x0000FF;
  std::string anchor;
  WriteOOXMLDrawing(anchor, d);
  EXPECT_NE(anchor.find("<wp:align>left</wp:align>"), std::string::npos);
  EXPECT_NE(anchor.find("<wp:wrapSquare wrapText=\"right\"/>"), std::string::npos);
  EXPECT_NE(anchor.find("<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
                        "r:embed=\"rId5\"/>"),
            std::string::npos);
  EXPECT_NE(anchor.find("<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></pic:spPr>"), std::string::npos);
  EXPECT_TRUE(anchor.ends_with("</wp:anchor></w:drawing>"));
}
