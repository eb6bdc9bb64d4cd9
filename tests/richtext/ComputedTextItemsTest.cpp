// Items that show a computed text: labels, page fields, sequences and the
// table of contents, in every writer and through RVF.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXWriter.h"
#include "richtext/RVFieldItems.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVLabelItem.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVRVF.h"
#include "richtext/RVSeqItem.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVTOCItem.h"
#include "richtext/RVTextFile.h"
#include "richtext/RVUni.h"
#include "richtext/RVZip.h"
#include "richtext/RichTextUnits.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// Runs the whole document through the RTF writer and returns the raw bytes, header and colour
// table included. A failed save is recorded as a test failure, but the bytes written so far still
// come back, so the caller's own checks run as well.
std::string Rtf(TTestDocument& Doc)
{
  qvx::TMemoryStream out;
  TRVRTFSavingData saving;
  EXPECT_TRUE(SaveRTFToStream(Doc.Data, out, 0, clWindow, saving, rvrtfdtMain, true, false));
  return out.Data();
}

// Returns what the DOCX writer puts between the opening body tag and the first section properties,
// so tests match item markup without the surrounding page setup. The XML is read from the plain
// stream `out`; the packer over `zipStream` is there because the saving data is constructed with
// one. Both markers have to be present, since the slice is cut from their positions.
std::string DocxBody(TTestDocument& Doc)
{
  qvx::TMemoryStream zipStream;
  TRVZipPacker zip;
  zip.CreateZipInStream(zipStream);
  TRVDocXSavingData saving(zip);
  qvx::TMemoryStream out;
  SaveOOXMLDocumentToStream(Doc.Data, out, u"", true, false, false, clNone, saving);
  const std::string part = out.Data();
  // The 8 is the length of the body tag, so the slice starts just behind it.
  const std::size_t start = part.find("<w:body>") + 8;
  return part.substr(start, part.find("<w:sectPr") - start);
}

// What the item itself writes into an HTML page.
std::string ItemHtml(TTestDocument& Doc, int ItemNo)
{
  // The expectations depend on both options: é is compared as the two UTF-8 bytes c3 a9, and span
  // styles are looked for as inline attributes.
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(rvsoUTF8 | rvsoInlineCSS);
  std::string out;
  Doc.Data.GetItem(ItemNo)->SaveToHTML(out, Doc.Data, saving, ItemNo);
  return out;
}

// Cuts the colour table out of RTF text, from its opening brace up to but not including the first
// closing one. Comparing two such slices shows whether an item added a colour, which a search
// through the body could miss.
std::string ColorTable(const std::string& Rtf)
{
  const std::size_t start = Rtf.find("{\\colortbl");
  return Rtf.substr(start, Rtf.find('}', start) - start);
}

// Inserts the item with an empty text and returns it under its own type, so a test can go on
// setting properties after insertion. This works because the document is written later, when those
// values are already in place.
template <class T>
T* Add(TTestDocument& Doc, T* Item)
{
  Doc.Data.AddItem(u"", Item);
  return Item;
}

TRVLabelItemInfo* AddLabel(TTestDocument& Doc, const String& Text, int TextStyleNo = 0)
{
  return Add(Doc, new TRVLabelItemInfo(&Doc.Data, Text, TextStyleNo));
}

// Registers the item kinds once before the first test of the suite. Reading RVF needs this,
// because items are created there from their style number.
class ComputedItems : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitRichTextUnits(); }
};

// ---------------------------------------------------------------- labels

TEST_F(ComputedItems, DefaultTextStyleWritesInTheParagraphDefaultStylesCodePage)
{
  TTestDocument doc;
  doc.Style.TextStyles().Add().Charset = 204;  // Cyrillic: code page 1251
  // Paragraph style 0 now names the Cyrillic style as its default, so a label with
  // RV_DEFAULT_STYLE_NO has to find its charset through the paragraph and not through text style
  // 0.
  doc.Style.ParaStyles().Items(0).DefStyleNo = doc.Style.TextStyles().Count() - 1;
  AddLabel(doc, u"\u0416", RV_DEFAULT_STYLE_NO);
  // U+0416 is 1046 in decimal and byte C6 in code page 1251. The fallback byte after the Unicode
  // escape therefore reveals which style's code page was used.
  EXPECT_NE(Rtf(doc).find("\\u1046 \\'c6"), std::string::npos) << Rtf(doc);
}

TEST_F(ComputedItems, LabelEscapesBracesInRtf)
{
  TTestDocument doc;
  AddLabel(doc, u"{x}\\");
  EXPECT_NE(Rtf(doc).find("\\{x\\}\\\\"), std::string::npos);
}

TEST_F(ComputedItems, BorderWithoutColourWritesNoBorderGroupAndNoColour)
{
  TTestDocument plain;
  AddLabel(plain, u"x");
  TTestDocument bordered;
  TRVLabelItemInfo* label = AddLabel(bordered, u"x");
  label->BorderWidth = 1;
  // A width alone does not make a border: with clNone as colour the group is dropped. The colour
  // table must also equal that of a document with no border at all, so clNone may not be
  // registered as a colour.
  label->BorderColor = clNone;
  const std::string rtf = Rtf(bordered);
  EXPECT_EQ(rtf.find("\\chbrdr"), std::string::npos);
  EXPECT_EQ(ColorTable(rtf), ColorTable(Rtf(plain)));
  // Once a real colour is set the same label gets its border. Width 1 comes out as 15 twips, which
  // is one pixel at 96 dots per inch.
  label->BorderColor = 0x0000FF;
  EXPECT_NE(Rtf(bordered).find("{\\chbrdr\\brdrs\\brdrw15\\brsp0\\brdrcf"), std::string::npos);
}

TEST_F(ComputedItems, HiddenLabelIsWrappedInAHiddenGroup)
{
  TTestDocument doc;
  AddLabel(doc, u"secret")->Hidden = true;
  EXPECT_NE(Rtf(doc).find("{\\vsecret}"), std::string::npos) << Rtf(doc);
}

TEST_F(ComputedItems, SymbolCharsetWritesOneSymPerCharacter)
{
  TTestDocument doc;
  TFontInfo& symbol = doc.Style.TextStyles().Add();
  symbol.Charset = SYMBOL_CHARSET;
  symbol.FontName = u"Symbol";
  // A font with the symbol charset has its characters written by code, one element each: a is 0061
  // and b is 0062. The second label uses style 0 and shows that ordinary text still goes into a
  // text element, with its angle brackets escaped.
  AddLabel(doc, u"ab", doc.Style.TextStyles().Count() - 1);
  AddLabel(doc, u"<c>", 0);
  const std::string body = DocxBody(doc);
  EXPECT_NE(body.find("<w:sym w:font=\"Symbol\" w:char=\"0061\"/><w:sym w:font=\"Symbol\" w:char=\"0062\"/>"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("<w:t>&lt;c&gt;</w:t>"), std::string::npos) << body;
}

TEST_F(ComputedItems, OnePointBorderIsEightEighthsInDocx)
{
  TTestDocument doc;
  // In twips, width 20 is one point, and the DOCX border size counts eighths of a point, hence 8.
  // Spacing 40 is two points and is written in whole points as 2. Colour 0x0000FF keeps red in its
  // low byte, so it turns into FF0000.
  doc.Style.SetUnits(rvstuTwips);
  TRVLabelItemInfo* label = AddLabel(doc, u"x");
  label->BorderWidth = 20;
  label->Spacing = 40;
  label->BorderColor = 0x0000FF;
  EXPECT_NE(DocxBody(doc).find("<w:bdr w:val=\"single\" w:sz=\"8\" w:space=\"2\" w:color=\"FF0000\"/>"),
            std::string::npos)
      << DocxBody(doc);
}

TEST_F(ComputedItems, HtmlSpanOnlyWithCss)
{
  TTestDocument doc;
  TRVLabelItemInfo* label = AddLabel(doc, u"a<b");
  // With nothing but text to express, the label is written bare. The later steps build on the same
  // label: a minimum width brings the span, and right placement then wraps that span in a floating
  // div.
  EXPECT_EQ(ItemHtml(doc, 0), "a&lt;b");
  label->MinWidth = 50;
  EXPECT_EQ(ItemHtml(doc, 0), "<span style=\"display : inline-block; text-indent : 0; min-width : 50px; "
                              "text-align : left;\">a&lt;b</span>");
  label->VAlign = rvvaRight;
  label->Alignment = rvlaCenter;
  EXPECT_EQ(ItemHtml(doc, 0), "<div style=\"float: right;\"><span style=\"display : inline-block; text-indent : 0; "
                              "min-width : 50px; text-align : center;\">a&lt;b</span></div>");
}

TEST_F(ComputedItems, TextAndMarkdownShowTheLabelText)
{
  TTestDocument doc;
  AddLabel(doc, u"*star*");
  qvx::TMemoryStream text, markdown;
  ASSERT_TRUE(SaveTextToStreamW(doc.Data, {}, text, 80, false, false, false));
  // Plain text keeps the asterisks as they are, while Markdown must escape them or they would read
  // as emphasis.
  EXPECT_NE(RawToUnicode(text.Data()).find(u"*star*"), String::npos);
  ASSERT_TRUE(SaveMarkdownToStream(doc.Data, markdown, {}));
  EXPECT_NE(markdown.Data().find("\\*star\\*"), std::string::npos) << markdown.Data();
}

TEST_F(ComputedItems, TextStyleOutsideTheSheetWritesWithStyleZero)
{
  TTestDocument doc;
  // Style 5000 does not exist in the sheet. The label keeps that number, but writers ask
  // GetOutputTextStyleNo, which answers 0, so no writer indexes past the end of the styles.
  TRVLabelItemInfo* label = AddLabel(doc, u"\u00e9", 5000);
  EXPECT_EQ(label->GetOutputTextStyleNo(doc.Data), 0);
  qvx::TMemoryStream rtf;
  TRVRTFSavingData saving;
  // Calling the item's own writer leaves out header and paragraph markup, so the result can be
  // compared exactly. The character é is 233, or E9 in hexadecimal, both as Unicode and in the
  // Western code page.
  label->SaveRTF(rtf, doc.Data, false, rvrtfdtMain, saving, 0, 0);
  EXPECT_EQ(rtf.Data(), "\\u233 \\'e9");
  EXPECT_EQ(ItemHtml(doc, 0), "\xc3\xa9");
  // The same fallback has to hold below the range as well as above it.
  label->TextStyleNo = -7;
  EXPECT_EQ(label->GetOutputTextStyleNo(doc.Data), 0);
}

// ---------------------------------------------------------------- page fields

TEST_F(ComputedItems, PageFieldsWriteTheirFields)
{
  // Switch is spelled as it appears inside RTF, where a field's single backslash is doubled; the
  // C++ literal doubles it once more. Result is the text shown until the field is updated, page 1
  // in the given number format.
  struct TCase {
    TRVPageNumberType Type;
    const char* Switch;
    const char* Result;
  };
  for (const TCase& c : {TCase{rvpntDefault, "", "1"}, TCase{rvpntDecimalDash, " \\\\* ArabicDash", "- 1 -"},
                         TCase{rvpntUpperRoman, " \\\\* ROMAN", "I"}, TCase{rvpntLowerAlpha, " \\\\* alphabetic", "a"}}) {
    TTestDocument doc;
    Add(doc, new TRVPageNumberItemInfo(&doc.Data, 0, c.Type));
    // PAGE is followed by a space and each switch brings its own leading one, so two spaces in a
    // row are expected. The default type adds no switch and leaves only MERGEFORMAT.
    const std::string expected = std::string("{\\field\\fldedit{\\*\\fldinst {PAGE ") + c.Switch +
                                 " \\\\* MERGEFORMAT }}{\\fldrslt {" + c.Result + "}}}";
    EXPECT_NE(Rtf(doc).find(expected), std::string::npos) << Rtf(doc);
    EXPECT_NE(DocxBody(doc).find(std::string("<w:t>") + c.Result + "</w:t></w:r></w:fldSimple>"), std::string::npos);
  }
  TTestDocument doc;
  Add(doc, new TRVPageCountItemInfo(&doc.Data, 0, rvpntDecimal));
  // The total number of pages is not known while saving, so a question mark stands as the field
  // result. An explicit decimal type writes the Arabic switch, unlike the default type, which
  // writes none.
  EXPECT_NE(Rtf(doc).find("{\\field\\fldedit{\\*\\fldinst {NUMPAGES  \\\\* Arabic \\\\* MERGEFORMAT }}{\\fldrslt {?}}}"),
            std::string::npos)
      << Rtf(doc);
  const std::string body = DocxBody(doc);
  EXPECT_NE(body.find("<w:fldSimple w:instr=\" NUMPAGES  \\* Arabic \\* MERGEFORMAT \">"), std::string::npos) << body;
  EXPECT_NE(body.find("<w:t>?</w:t>"), std::string::npos);
  EXPECT_EQ(ItemHtml(doc, 0), "{P}");
  ASSERT_EQ(doc.Data.GetPrintFieldList(false)->size(), 1u);
}

TEST_F(ComputedItems, PageNumberTypeIsWrittenOnlyWhenSet)
{
  TTestDocument doc;
  Add(doc, new TRVPageNumberItemInfo(&doc.Data, 0, rvpntDefault));
  Add(doc, new TRVPageNumberItemInfo(&doc.Data, 0, rvpntUpperAlpha));
  const std::string rvf = RVFOf(doc);
  // Equal first and last positions mean the line occurs at most once, and the next check rules out
  // that it is absent. Two items were saved, so the one with the default type wrote nothing.
  ASSERT_EQ(rvf.find("pagenumbertype="), rvf.rfind("pagenumbertype="));
  EXPECT_NE(rvf.find("pagenumbertype=4\r\n"), std::string::npos);
  TTestDocument read;
  ASSERT_TRUE(LoadRVF(read, rvf));
  // With no line in the file, reading must arrive at the default type again.
  EXPECT_EQ(dynamic_cast<TRVPageNumberItemInfo&>(*read.Data.GetItem(0)).NumberType, rvpntDefault);
  EXPECT_EQ(dynamic_cast<TRVPageNumberItemInfo&>(*read.Data.GetItem(1)).NumberType, rvpntUpperAlpha);
}

// ---------------------------------------------------------------- sequences

struct TSeqs {
  // Owns the items, while List refers to them by plain pointers. Each item has its own heap
  // allocation, so growth of the vector does not move it and the pointers stay valid.
  std::vector<std::unique_ptr<TRVSeqItemInfo>> Items;
  TRVSeqList List;
  // Creates a decimal item with no parent document and appends it to both containers, so an index
  // into Items is also its index in List as long as items are only added here.
  TRVSeqItemInfo* Add(const String& Name, bool Reset = false, int StartFrom = 0)
  {
    Items.push_back(std::make_unique<TRVSeqItemInfo>(nullptr, Name, rvseqDecimal, 0, StartFrom, Reset));
    List.Add(Items.back().get());
    return Items.back().get();
  }
  // Joins the number texts in list order with a space after each, the last included, which is why
  // the expected strings end in a space.
  std::string Texts() const
  {
    std::string out;
    for (int i = 0; i < List.Count(); ++i) out += qvx::StringToUtf8(List.Items(i)->Text) + " ";
    return out;
  }
};

TEST(Sequences, NumberPerNameWithResets)
{
  TSeqs seqs;
  for (int i = 0; i < 3; ++i) seqs.Add(u"Figure");
  seqs.Add(u"Table");
  seqs.Add(u"Figure", true, 10);
  seqs.Add(u"figure");
  seqs.Add(u"TABLE");
  // Names are compared without regard to case. Figure counts 1 2 3, the reset item takes its start
  // value 10, and the lower-case figure goes on with 11. Table has its own counter and gives 1,
  // then 2 for TABLE.
  seqs.List.RecalcCounters(0, nullptr, true);
  EXPECT_EQ(seqs.Texts(), "1 2 3 1 10 11 2 ");
  // Renumbering one name from the middle continues from the nearest earlier item.
  seqs.Items[4]->Reset = false;
  // Without Reset the start value 10 no longer counts: item 4 follows the 3 at index 2 and becomes
  // 4, and the next figure becomes 5. The Table numbers stay as they were.
  seqs.List.RecalcCounters(4, nullptr, false);
  EXPECT_EQ(seqs.Texts(), "1 2 3 1 4 5 2 ");
}

TEST(Sequences, NumberTexts)
{
  // Letters count without a zero digit: 26 is still the single letter z, 27 is AA and 28 is AB.
  EXPECT_EQ(SeqNumberText(28, rvseqUpperAlpha), u"AB");
  EXPECT_EQ(SeqNumberText(26, rvseqLowerAlpha), u"z");
  EXPECT_EQ(SeqNumberText(1994, rvseqLowerRoman), u"mcmxciv");
  EXPECT_EQ(SeqNumberText(4, rvseqUpperRoman), u"IV");
  for (TRVSeqType type : {rvseqDecimal, rvseqLowerAlpha, rvseqUpperAlpha, rvseqLowerRoman, rvseqUpperRoman}) {
    // Zero and negative numbers have no letter or Roman form, so each type falls back to plain
    // decimal digits.
    EXPECT_EQ(SeqNumberText(0, type), u"0");
    EXPECT_EQ(SeqNumberText(-3, type), u"-3");
  }
}

TEST(Sequences, FormatFromAFileFillsItsOnePlaceholderOnly)
{
  struct TCase {
    const char16_t* Format;
    const char16_t* Text;
  };
  // One string placeholder is filled, with or without an index, and a doubled percent sign becomes
  // a single one. Anything else stays literal: the huge width in the last case must not pad the
  // text to two billion characters.
  for (const TCase& c : {TCase{u"Fig. %s:", u"Fig. 7:"}, TCase{u"(%0:s)", u"(7)"}, TCase{u"100%%", u"100%"},
                         TCase{u"%n%2000000000s%d", u"%n%2000000000s%d"}}) {
    TRVSeqItemInfo item(nullptr, u"x", rvseqDecimal, 0, 0, false);
    item.FormatString = c.Format;
    EXPECT_EQ(item.GetDisplayString(nullptr, 7), c.Text);
  }
}

TEST(Sequences, EmptyNameAndListPositions)
{
  TSeqs seqs;
  TRVSeqItemInfo* first = seqs.Add(u"");
  // An empty name is replaced by a fixed one in the constructor, so the SEQ field has an
  // identifier to write.
  EXPECT_EQ(first->SeqName, u"duravuvar");
  TRVSeqItemInfo* last = seqs.Add(u"a");
  TRVSeqItemInfo middle(nullptr, u"a", rvseqDecimal, 0, 0, false);
  // Insertion returns the new index: behind the first item that is 1, which pushes the last item
  // to 2. A null predecessor means the front, index 0, and asking for a position in a null list
  // gives -1.
  EXPECT_EQ(seqs.List.InsertAfter(&middle, first), 1);
  EXPECT_EQ(last->GetIndexInList(&seqs.List), 2);
  EXPECT_EQ(seqs.List.InsertAfter(&middle, nullptr), 0);
  EXPECT_EQ(middle.GetIndexInList(nullptr), -1);
}

TEST_F(ComputedItems, SequenceFields)
{
  TTestDocument doc;
  Add(doc, new TRVSeqItemInfo(&doc.Data, u"Figure", rvseqLowerAlpha, 0, 10, true));
  Add(doc, new TRVSeqItemInfo(&doc.Data, u"Figure", rvseqDecimal, 0, 0, false))->Hidden = true;
  TRVSeqList list;
  list.Collect(doc.Data);
  // Numbers depend on the order of items in the document, so they are collected and counted before
  // saving. The first item restarts at 10, which is j as the tenth letter, and the second
  // continues with 11.
  list.RecalcCounters(0, &doc.Style, true);
  const std::string rtf = Rtf(doc);
  // The restart switch with its value appears only for the item that resets. The decimal item
  // below it writes no format switch either, and being hidden, its whole field sits inside a
  // hidden group.
  EXPECT_NE(rtf.find("{\\field{\\*\\fldinst {SEQ Figure \\\\* alphabetic \\\\r 10 \\\\* MERGEFORMAT }}{\\fldrslt {j}}}"),
            std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find("{\\v{\\field{\\*\\fldinst {SEQ Figure \\\\* MERGEFORMAT }}{\\fldrslt {11}}}}"), std::string::npos)
      << rtf;
  EXPECT_NE(DocxBody(doc).find("<w:fldSimple w:instr=\" SEQ Figure \\* alphabetic \\r 10 \\* MERGEFORMAT \"><w:r>"),
            std::string::npos)
      << DocxBody(doc);
}

// ---------------------------------------------------------------- table of contents

TEST_F(ComputedItems, TableOfContentsFields)
{
  TTestDocument doc;
  Add(doc, new TRVTOCItemInfo(&doc.Data, 2));
  Add(doc, new TRVTOCItemInfo(&doc.Data))->Hidden = true;
  const std::string rtf = Rtf(doc);
  // The percent sign is a slot for the deepest heading level, replaced below by 2 for the first
  // item and by 3 for the second, which was built without a level. The result is a notice because
  // the entries themselves are not built on saving.
  const std::string field = "{\\field\\flddirty{\\*\\fldinst { TOC \\\\o \"1-%\" \\\\h \\\\z \\\\u }}{\\fldrslt "
                            "{[Update fields to build a table of contents]}}}";
  std::string two = field, three = field;
  two.replace(two.find('%'), 1, "2");
  three.replace(three.find('%'), 1, "3");
  EXPECT_NE(rtf.find(two), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\v" + three + "}"), std::string::npos) << rtf;
  const std::string body = DocxBody(doc);
  // The field code sits in an XML attribute here, so its quotes must be escaped.
  EXPECT_NE(body.find("<w:fldSimple w:instr=\" TOC \\o &quot;1-3&quot; \\h \\z \\u \">"), std::string::npos) << body;
  EXPECT_NE(body.find("<w:t>[Update fields to build a table of contents]</w:t>"), std::string::npos);
  EXPECT_EQ(ItemHtml(doc, 0), "{TOC}");
}

TEST_F(ComputedItems, MaxLevelLineOnlyWhenNotThree)
{
  // Level 3 is the default and is left out of the file, so reading without the line must give 3
  // again; 5 has to be written to survive.
  for (int level : {3, 5}) {
    TTestDocument doc;
    Add(doc, new TRVTOCItemInfo(&doc.Data, level));
    const std::string rvf = RVFOf(doc);
    EXPECT_EQ(rvf.find("maxlevel=") != std::string::npos, level != 3);
    TTestDocument read;
    ASSERT_TRUE(LoadRVF(read, rvf));
    EXPECT_EQ(dynamic_cast<TRVTOCItemInfo&>(*read.Data.GetItem(0)).MaxLevel, level);
  }
}

TEST_F(ComputedItems, TOCFieldsReadBackAsItemsOnlyWhenAsked)
{
  struct TCase {
    const char* Code;
    int MaxLevel;
  };
  // The upper end of the level range decides, so 2-5 gives 5 and its lower end is dropped. A field
  // without a range, or with one that breaks off after the dash, falls back to 9.
  for (const TCase& c : {TCase{R"( TOC \\o "1-3" \\h \\z \\u )", 3}, TCase{R"(TOC \\o "2-5")", 5},
                         TCase{"TOC", 9}, TCase{R"(TOC \\o "1-")", 9}}) {
    for (bool asked : {true, false}) {
      TTestDocument doc;
      TRVRTFReaderProperties reader(&doc.Data);
      reader.SetFlag(TRVRTFReaderProperties::ReadTOCFields, asked);
      doc.Owner.RTFProperties = &reader;
      qvx::TMemoryStream in;
      in.WriteBytes(std::string("{\\rtf1{\\field{\\*\\fldinst {") + c.Code + "}}{\\fldrslt {Entries}}}\\par}");
      // Writing left the stream at its end, so it is rewound before the reader starts.
      in.Seek(0, qvx::soBeginning);
      ASSERT_TRUE(doc.Data.LoadRTFFromStream(in)) << c.Code;
      ASSERT_GT(doc.Data.ItemCount(), 0) << c.Code;
      auto* toc = dynamic_cast<TRVTOCItemInfo*>(doc.Data.GetItem(0));
      // Unless asked for, the field is not turned into an item and its last result is kept as
      // ordinary text.
      if (!asked) {
        EXPECT_EQ(toc, nullptr) << c.Code;
        EXPECT_EQ(doc.Data.GetItemTextW(0), u"Entries") << c.Code;
        continue;
      }
      ASSERT_NE(toc, nullptr) << c.Code;
      EXPECT_EQ(toc->MaxLevel, c.MaxLevel) << c.Code;
      // The old result must not remain beside the item, or the contents would show up twice.
      EXPECT_EQ(doc.Data.ItemCount(), 1) << c.Code;
    }
  }
}

// ---------------------------------------------------------------- RVF

TEST_F(ComputedItems, EveryKindKeepsItsPropertiesThroughRvf)
{
  TTestDocument doc;
  // Provides text style 1, which the label, the sequence and the page count refer to.
  doc.Style.TextStyles().Add();
  // A line break and a non-ASCII letter test the text itself, since RVF stores properties line by
  // line.
  TRVLabelItemInfo* label = AddLabel(doc, u"line\r\ntwo \u00e9", 1);
  label->ProtectTextStyleNo = true;
  label->MinWidth = 40;
  label->Alignment = rvlaRight;
  label->Cursor = 7;
  label->RemoveInternalLeading = true;
  label->RemoveSpaceBelow = true;
  label->UseTypoMetric = false;
  label->BorderWidth = 2;
  label->BorderColor = 0x123456;
  label->Hidden = true;
  label->VAlign = rvvaLeft;
  TRVSeqItemInfo* seq = Add(doc, new TRVSeqItemInfo(&doc.Data, u"Tab", rvseqUpperRoman, 1, 4, true));
  seq->FormatString = u"[%s]";
  Add(doc, new TRVPageNumberItemInfo(&doc.Data, RV_DEFAULT_STYLE_NO, rvpntLowerRoman));
  Add(doc, new TRVPageCountItemInfo(&doc.Data, 1, rvpntDecimalDash));
  Add(doc, new TRVTOCItemInfo(&doc.Data, 6));
  const std::string rvf = RVFOf(doc);
  TTestDocument read;
  ASSERT_TRUE(LoadRVF(read, rvf)) << rvf;
  ASSERT_EQ(read.Data.ItemCount(), 5);
  // Saving the loaded document again must give identical bytes, which covers the properties that
  // were written. One the writer omitted would be missing from both copies, so some values are
  // also read directly below.
  EXPECT_EQ(RVFOf(read), rvf);
  const auto& readLabel = dynamic_cast<TRVLabelItemInfo&>(*read.Data.GetItem(0));
  EXPECT_EQ(readLabel.Text, label->Text);
  EXPECT_EQ(readLabel.UseTypoMetric, false);
  EXPECT_EQ(readLabel.Cursor, 7);
  const auto& readSeq = dynamic_cast<TRVSeqItemInfo&>(*read.Data.GetItem(1));
  EXPECT_EQ(readSeq.GetNumberType(), rvseqUpperRoman);
  EXPECT_EQ(readSeq.FormatString, u"[%s]");
  EXPECT_TRUE(readSeq.Reset);
  EXPECT_EQ(readSeq.StartFrom, 4);
}

TEST_F(ComputedItems, ProtectLineSetsTheFlagOnlyForThatWord)
{
  TTestDocument doc;
  AddLabel(doc, u"x");
  const std::string rvf = RVFOf(doc);
  const std::size_t at = rvf.find("no-protect");
  ASSERT_NE(at, std::string::npos);
  for (const auto& [word, flag] : std::vector<std::pair<std::string, bool>>{
           {"protect", true}, {"Protect", false}, {"protected", false}, {"no-protect", false}}) {
    std::string changed = rvf;
    // Replaces the ten characters of no-protect in the saved bytes and leaves the rest of the file
    // alone. Only the exact lower-case word protect sets the flag; another case or a longer word
    // leaves it off.
    changed.replace(at, 10, word);
    TTestDocument read;
    ASSERT_TRUE(LoadRVF(read, changed));
    EXPECT_EQ(dynamic_cast<TRVLabelItemInfo&>(*read.Data.GetItem(0)).ProtectTextStyleNo, flag) << word;
  }
}

// Items whose numbers lie outside every range are numbered and written by every writer.
TEST_F(ComputedItems, OutOfRangeValuesFromAFileAreWritten)
{
  std::ifstream file(qvx::testing::FixturePath("regress/rvf/computed-items-with-out-of-range-values.rvf"),
                     std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  TTestDocument doc;
  ASSERT_TRUE(LoadRVF(doc, bytes));
  ASSERT_EQ(doc.Data.ItemCount(), 4);
  TRVSeqList list;
  list.Collect(doc.Data);
  list.RecalcCounters(0, &doc.Style, true);
  auto& seq = dynamic_cast<TRVSeqItemInfo&>(*doc.Data.GetItem(1));
  // The format in the file holds no placeholder that can be filled, so it appears unchanged as the
  // text. The number type and the label's alignment fall back to decimal and left.
  EXPECT_EQ(seq.Text, u"%n2147483647%2000000000s");
  EXPECT_EQ(seq.GetNumberType(), rvseqDecimal);
  EXPECT_EQ(dynamic_cast<TRVLabelItemInfo&>(*doc.Data.GetItem(0)).Alignment, rvlaLeft);
  const std::string rtf = Rtf(doc);
  EXPECT_NE(rtf.find("\\{x\\}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\fldrslt {%n2147483647%2000000000s}}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{PAGE  \\\\* MERGEFORMAT }"), std::string::npos) << rtf;
  // The smallest 32-bit integer as a level is written as it stands; its minus sign follows the
  // dash of the range, hence the two in a row.
  EXPECT_NE(DocxBody(doc).find("&quot;1--2147483648&quot;"), std::string::npos);
  for (int i = 0; i < doc.Data.ItemCount(); ++i) EXPECT_FALSE(ItemHtml(doc, i).empty());
}

TEST(ComputedItemsRegistry, KindsLeaveTheRegistryAtTheEnd)
{
  // This test does not use the fixture, so it registers the kinds itself.
  InitRichTextUnits();
  for (int kind : {rvsLabel, rvsSequence, rvsPageNumber, rvsPageCount, rvsTOC}) {
    std::unique_ptr<TCustomRVItemInfo> item(CreateItemByStyleNo(kind, nullptr));
    ASSERT_TRUE(item) << kind;
    EXPECT_EQ(item->StyleNo, kind);
  }
  DoneRichTextUnits();
  EXPECT_EQ(CreateItemByStyleNo(rvsSequence, nullptr), nullptr);
  // Registers the kinds again, because tests that run later in the same process may create items
  // by style number.
  InitRichTextUnits();
}

// ---------------------------------------------------------------- linearity

TEST(ComputedItemsLinearity, RenumberingOneLongSequenceIsLinear)
{
  TSeqs seqs;
  // The first callback builds a fresh list of n items and the second holds only the renumbering,
  // so the two steps stay apart. With a single name, each item's predecessor is its direct
  // neighbour.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int n) {
        seqs = TSeqs();
        for (int i = 0; i < n; ++i) seqs.Add(u"Figure");
      },
      [&](int) { seqs.List.RecalcCounters(0, nullptr, false); }, 100000, 4));
}

TEST(ComputedItemsLinearity, RenumberingManyNamesIsLinear)
{
  TSeqs seqs;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int n) {
        seqs = TSeqs();
        // Distinct names mean that no item has an earlier one to continue from. Searching
        // backwards, or through all names seen so far, for each item would make the work grow with
        // the square of n.
        for (int i = 0; i < n; ++i) seqs.Add(qvx::Utf8ToString("name" + std::to_string(i)));
      },
      [&](int n) { seqs.List.RecalcCounters(n / 2, nullptr, true); }, 50000, 4));
}

}  // namespace
