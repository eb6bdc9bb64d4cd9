#include <gtest/gtest.h>

#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"

using namespace richtext;

namespace {

struct TDoc {
  TRVStyle Style;
  TRVRootOwner Owner;
  TRVEditRVData Data{&Owner};
  TDoc() { Owner.Style = &Style; }
  TRVDataRootProperties& Props() { return *Data.GetRootProperties(); }
  TRVDataRootEvents& Events() { return *Data.GetRootEvents(); }
};

// A list whose documents live inside Parent, as a table row's cells do.
class TRowList : public TRVDataList {
public:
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
  EXPECT_FALSE(p.HasHeaderOrFooter());
  EXPECT_EQ(p.GetExtraDocuments(), nullptr);
  EXPECT_TRUE(p.AreAllDocParametersDefault());
  EXPECT_FALSE(p.IsDocParametersAssigned());
  EXPECT_EQ(p.NoteText, u"?");
  EXPECT_EQ(p.Delimiters.size(), 35u);
  EXPECT_EQ(p.RVFParaStylesReadMode, rvf_sInsertMerge);
  EXPECT_TRUE(p.RTFOptions & rvrtfDuplicateUnicode);
  EXPECT_FALSE(p.RTFOptions & rvrtfSaveStyleSheet);

  p.DocParameters().LeftMargin += 1;
  EXPECT_TRUE(p.IsDocParametersAssigned());
  EXPECT_FALSE(p.AreAllDocParametersDefault());
  p.ResetDocParameters();
  EXPECT_TRUE(p.AreAllDocParametersDefault());

  TRVDocParameters other;
  other.Title = u"T";
  p.SetDocParameters(&other);
  EXPECT_EQ(p.DocParameters().Title, u"T");
  p.SetDocParameters(nullptr);
  EXPECT_FALSE(p.IsDocParametersAssigned());
}

TEST(RootProperties, HeadersAndFootersAreRecordedByName)
{
  TDoc d;
  TRVDataRootProperties& p = d.Props();
  TRVEditRVData header(nullptr), other(nullptr), footer(nullptr);
  p.SetHeader(&header, rvhftEvenPages);
  p.SetFooter(&footer, rvhftNormal);
  EXPECT_EQ(p.GetHeaderFooter(rvfhftEvenPagesHeader), &header);
  EXPECT_EQ(p.GetHeaderFooter(rvfhftNormalFooter), &footer);
  EXPECT_EQ(p.GetHeaderFooter(rvfhftNormalHeader), nullptr);
  EXPECT_TRUE(p.HasHeaderOrFooter());
  using L = TRVDataRootProperties::TExtraDocumentList;
  EXPECT_EQ(*p.GetExtraDocuments(), (L{{u"headerr", &header}, {u"footer", &footer}}));

  p.SetHeader(&other, rvhftEvenPages);
  EXPECT_EQ(*p.GetExtraDocuments(), (L{{u"headerr", &other}, {u"footer", &footer}}));
  p.SetHeader(nullptr, rvhftEvenPages);
  p.SetFooter(nullptr, rvhftNormal);
  EXPECT_EQ(p.GetHeaderFooter(rvfhftEvenPagesHeader), nullptr);
  EXPECT_TRUE(p.GetExtraDocuments()->empty());
  EXPECT_FALSE(p.HasHeaderOrFooter());

  const L copy{{u"x", &header}};
  p.SetExtraDocumentsList(&copy);
  EXPECT_EQ(*p.GetExtraDocuments(), copy);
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
  p.StoreSearchResult(&d.Data, 1, 2, 3, 4, true);
  EXPECT_EQ(p.FoundStartItemNo, 3);
  p.GetNormalizedSearchResult(s, so, e, eo);
  EXPECT_EQ((std::array{s, so, e, eo}), (std::array{1, 2, 3, 4}));
  p.StoreSearchResult(&d.Data, 2, 5, 2, 1, false);
  p.GetNormalizedSearchResult(s, so, e, eo);
  EXPECT_EQ((std::array{s, so, e, eo}), (std::array{2, 1, 2, 5}));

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

  d.Data.SetFlags(0);
  EXPECT_EQ(d.Data.GetRootProperties(), nullptr);
  EXPECT_EQ(d.Data.GetRootEvents(), nullptr);
  d.Data.SetFlags(rvflRoot);
  EXPECT_NE(d.Data.GetRootEvents(), nullptr);
}

TEST(DataList, FlagsParentAndForwarding)
{
  TDoc d;
  TRVDataList plain(&d.Data);
  EXPECT_EQ(plain.Flags, 4132u);
  EXPECT_EQ(plain.GetParentRVData(), nullptr);
  plain.Add(std::make_unique<TRVItemFormattedData>(&plain));
  TRVItemFormattedData& loose = *plain.Items(0);
  EXPECT_EQ(loose.GetParentData(), nullptr);
  EXPECT_EQ(loose.GetRootData(), &loose);
  EXPECT_EQ(loose.GetRootProperties(), nullptr);
  EXPECT_EQ(loose.GetFlags(), 4132u);
  EXPECT_THROW(loose.SetFlags(0), EVuzuDedeError);
  EXPECT_EQ(TRVItemFormattedData(nullptr).GetFlags(), 0u);

  TRowList row(&d.Data);
  row.Add(std::make_unique<TRVItemFormattedData>(&row));
  TRVItemFormattedData& cell = *row.Items(0);
  EXPECT_EQ(row.Count(), 1);
  EXPECT_EQ(cell.GetParentData(), &d.Data);
  EXPECT_EQ(cell.GetAbsoluteParentData(), &d.Data);
  EXPECT_EQ(cell.GetRootData(), &d.Data);
  EXPECT_EQ(cell.GetAbsoluteRootData(), &d.Data);
  EXPECT_EQ(cell.GetRootProperties(), &d.Props());
  EXPECT_EQ(cell.GetRootEvents(), &d.Events());
  d.Props().Delimiters = u"#";
  EXPECT_TRUE(cell.IsDelimiterW(u'#'));
  d.Props().NoteText = u"note";
  EXPECT_EQ(cell.GetNoteText(), u"note");
  EXPECT_EQ(loose.GetNoteText(), u"?");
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
  ev.WriteHyperlink(&d.Data, 0, rvsfHTML, target, extras);
  EXPECT_EQ(target, u"http://x");
  EXPECT_EQ(extras, u"");
  d.Data.GetItem(0)->SetExtraStrProperty(rvespHint, u"a<b");
  ev.WriteHyperlink(&d.Data, 0, rvsfHTML, target, extras);
  EXPECT_EQ(extras, u"title=\"a&lt;b\"");

  String text = u"keep";
  EXPECT_FALSE(ev.SaveItemToFile(u"", &d.Data, 0, rvsfText, text));
  EXPECT_EQ(text, u"keep");
  String result = u"old";
  bool doDefault = true;
  ev.ReadField(u"PAGE", {}, rvsfRTF, result, doDefault);
  EXPECT_TRUE(result.empty() && doDefault);
  String location = u"x";
  doDefault = false;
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
    extras += u"!";
  };
  h.OnSaveItemToFile = [](const String&, TCustomRVData*, int, TRVSaveFormat f, String& text, bool& doDefault) {
    text = u"new";
    doDefault = f != rvsfText;
  };
  h.OnReadField = [](const String& code, TRVFieldContext, TRVSaveFormat, String& result, bool& doDefault) {
    result = code;
    doDefault = false;
  };
  h.OnSaveRTFExtra = [](TRVRTFSaveArea, const void*, int, int, bool) { return String(u"\\x\u00E9"); };
  h.OnSaveDocXExtra = [](TRVDocXSaveArea, const void*, int, int) { return String(u"\u00E9"); };
  h.OnImportPicture = [](const String&, int, int, bool& invalid) {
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
  ev.StyleTemplatesChangeHandlers.Register(&a, [&](TRVRootOwner* sender) { calls.push_back(sender == &d.Owner); });
  ev.StyleTemplatesChangeHandlers.Register(&b, [&](TRVRootOwner*) { calls.push_back(2); });
  ev.ExecuteStyleTemplatesChange();
  ev.StyleTemplatesChangeHandlers.Unregister(&a);
  ev.ExecuteStyleTemplatesChange();
  EXPECT_EQ(calls, (std::vector{0, 1, 2, 0, 2}));

  EXPECT_FALSE(ev.IsOnSelectLocked());
  ev.LockOnSelect();
  EXPECT_TRUE(ev.IsOnSelectLocked());
  ev.UnlockOnSelect();
  EXPECT_FALSE(ev.IsOnSelectLocked());
}

TEST(WriterHelpers, HintAttributeAndEscaping)
{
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

  EXPECT_EQ(XmlEscapeAnsi("&lt; \"'\t", false, false), "&amp;lt; \"'\t");
  EXPECT_EQ(XmlEscapeAnsi("\"'\t>", true, true), "&quot;&apos;?&gt;");
  EXPECT_EQ(MaskXmlInvalidChars(u"\t\r\n\x1F\uFFFEa"), u"\t????a");
  EXPECT_EQ(MaskXmlInvalidCharsKeepBreaks(u"\t\r\n\x0B\uFFFFa"), u"\t\r\n??a");
}
