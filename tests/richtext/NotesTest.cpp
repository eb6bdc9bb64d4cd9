// Footnotes, endnotes and note references: numbering, finding, copying, RVF,
// and what RTF, DOCX, HTML and plain text make of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "DocXSave.h"
#include "TestDocument.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXWriter.h"
#include "richtext/RVFieldItems.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVNote.h"
#include "richtext/RVNoteFind.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVSidenote.h"
#include "richtext/RVRVF.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVTextFile.h"
#include "richtext/RVUni.h"
#include "richtext/RichTextUnits.h"

using namespace richtext;
using richtext::testing::AddNote;
using richtext::testing::Count;
using richtext::testing::TDocXSave;
using richtext::testing::TTestDocument;

namespace {

// The tests below build a small document in memory, mostly with AddNote, call Renumber where the
// marks matter, and then pass the document to one writer or reader. What a writer produced is
// checked by searching its output for exact fragments, so a change in spacing or attribute order
// breaks a test even when the meaning stays the same. The later tests go the other way and read
// RTF through TReadDocument, then inspect the items that came out.
class Notes : public ::testing::Test {
protected:
  // gtest calls this once before the suite's first test, not before each one, so what it sets up
  // is shared by the whole suite.
  static void SetUpTestSuite() { InitRichTextUnits(); }
};


void Renumber(TTestDocument& Doc)
{
  // The list is local and gone on return. The numbers outlast it because they are stored in the
  // note items, where the tests read them as Text and Counter. A note added after this call needs
  // another call.
  TRVSeqList list;
  list.Collect(Doc.Data);
  list.RecalcCounters(0, &Doc.Style, true);
}

std::string Rtf(TTestDocument& Doc, TRVRTFDocType DocType = rvrtfdtMain)
{
  // The two calls that matter differ in DocType: with rvrtfdtMain the flag after it is true, while
  // a header or footer is written with that flag false. Searches in the result therefore see the
  // document's header as well as its items.
  qvx::TMemoryStream out;
  TRVRTFSavingData saving;
  SaveRTFToStream(Doc.Data, out, 0, clWindow, saving, DocType, DocType == rvrtfdtMain, false);
  return out.Data();
}

// Footnotes and Endnotes stay empty when the save wrote no note of that kind, which is how a test
// tells a dropped note from a written one.
struct TDocx {
  std::string Body, Footnotes, Endnotes;
};

// The body and the notes streams of a DOCX save of the document as Part.
TDocx Docx(TTestDocument& Doc, TRVDocXPart Part = rvdocxpMain, bool InTextBox = false)
{
  // Part and the text box flag have to be set before the save, because they decide which notes are
  // written. The two notes streams are filled during the save, so they are read after it.
  TDocXSave save;
  save.Saving.CurPart = Part;
  save.Saving.CurInTextBox = InTextBox;
  qvx::TMemoryStream out;
  SaveOOXMLDocumentToStream(Doc.Data, out, u"", false, false, false, clNone, save.Saving);
  return {out.Data(), save.Saving.FootnotesStream.Data(), save.Saving.EndnotesStream.Data()};
}

// A plain substring search, so a fragment that is the start of a longer one also matches; the
// callers include the closing quote, brace or space where that matters.
bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }



TEST_F(Notes, NumbersFollowTheStyleSheetAndACustomMarkReplacesThem)
{
  // Footnotes and endnotes count separately: the endnote is the third note here and still gets i,
  // the Roman one. The override replaces the 2 that the second footnote would have had, and a
  // FormatString without a number shows as it stands.
  TTestDocument doc;
  auto* first = AddNote<TRVFootnoteItemInfo>(doc, u"a");
  auto* second = AddNote<TRVFootnoteItemInfo>(doc, u"b");
  auto* endnote = AddNote<TRVEndnoteItemInfo>(doc, u"c");
  auto* marked = AddNote<TRVFootnoteItemInfo>(doc, u"d");
  marked->FormatString = u"*";
  second->CounterOverride = 7;
  Renumber(doc);
  EXPECT_EQ(first->Text, u"1");
  EXPECT_EQ(second->Text, u"7");
  EXPECT_EQ(endnote->Text, u"i");  // endnotes count in lower-case Roman by default
  EXPECT_EQ(marked->Text, u"*");
  // The document inside a note can also report its note's mark, which is what a reference placed
  // in the note text needs.
  EXPECT_EQ(first->Document().GetNoteText(), u"1");
}

TEST_F(Notes, CustomMarkIsWrittenAsTextInRtfAndFollowsTheReferenceInDocx)
{
  // A custom mark has to be written by the file itself, because neither format would count it. RTF
  // gets the literal character before the footnote group, and DOCX gets it in the same run, after
  // a reference flagged customMarkFollows.
  TTestDocument doc;
  AddNote<TRVFootnoteItemInfo>(doc, u"note text")->FormatString = u"*";
  Renumber(doc);
  const std::string rtf = Rtf(doc);
  // the header's separators name \chftnsep; the note itself has no automatic number
  EXPECT_FALSE(Has(rtf, "\\chftn ")) << rtf;
  // Together with the check above this covers both ways the automatic number is written: followed
  // by a space, or directly by the group of the note.
  EXPECT_FALSE(Has(rtf, "\\chftn{")) << rtf;
  EXPECT_TRUE(Has(rtf, "*{\\footnote{}")) << rtf;
  EXPECT_TRUE(Has(rtf, "note text")) << rtf;
  const TDocx docx = Docx(doc);
  EXPECT_TRUE(Has(docx.Body, "<w:footnoteReference w:customMarkFollows=\"1\" w:id=\"1\"/><w:t>*</w:t>")) << docx.Body;
  EXPECT_TRUE(Has(docx.Footnotes, "<w:footnote w:id=\"1\">")) << docx.Footnotes;
  EXPECT_TRUE(Has(docx.Footnotes, "note text")) << docx.Footnotes;
}

TEST_F(Notes, AutomaticNumberWritesChftnAndEndnotesTheirAlternateGroup)
{
  // RTF uses the keyword \footnote for both kinds, so \ftnalt straight after it is the one thing
  // that marks the second note as an endnote.
  TTestDocument doc;
  AddNote<TRVFootnoteItemInfo>(doc, u"f");
  AddNote<TRVEndnoteItemInfo>(doc, u"e");
  Renumber(doc);
  const std::string rtf = Rtf(doc);
  EXPECT_TRUE(Has(rtf, "\\chftn{\\footnote{}")) << rtf;
  EXPECT_TRUE(Has(rtf, "\\chftn{\\footnote\\ftnalt ")) << rtf;
}

TEST_F(Notes, DocxIdsCountInDocumentOrderWhateverTheNumbers)
{
  TTestDocument doc;
  AddNote<TRVFootnoteItemInfo>(doc, u"a");
  auto* second = AddNote<TRVFootnoteItemInfo>(doc, u"b");
  // The second footnote restarts its sequence at 5 and so shows 5, yet its DOCX id must be 2: the
  // id links the reference to its text in the notes part and is not the number shown.
  second->Reset = true;
  second->StartFrom = 5;
  Renumber(doc);
  ASSERT_EQ(second->Text, u"5");
  const TDocx docx = Docx(doc);
  EXPECT_TRUE(Has(docx.Body, "<w:footnoteReference w:id=\"1\"/>")) << docx.Body;
  EXPECT_TRUE(Has(docx.Body, "<w:footnoteReference w:id=\"2\"/>")) << docx.Body;
  EXPECT_FALSE(Has(docx.Body, "w:id=\"5\""));
}

TEST_F(Notes, InsideATextBoxOnlyEndnotesAreWrittenToDocx)
{
  TTestDocument doc;
  AddNote<TRVFootnoteItemInfo>(doc, u"foot");
  AddNote<TRVEndnoteItemInfo>(doc, u"end");
  Renumber(doc);
  // The last argument makes the writer act as if it were inside a text box. The footnote leaves
  // neither a reference nor a stream, and the endnote still gets id 1, so the skipped footnote
  // uses up no endnote id.
  const TDocx docx = Docx(doc, rvdocxpMain, true);
  EXPECT_FALSE(Has(docx.Body, "footnoteReference"));
  EXPECT_TRUE(docx.Footnotes.empty());
  EXPECT_TRUE(Has(docx.Body, "<w:endnoteReference w:id=\"1\"/>")) << docx.Body;
  EXPECT_TRUE(Has(docx.Endnotes, "end"));
}

TEST_F(Notes, FootnoteInAHeaderIsDroppedFromRtfButWrittenInDocx)
{
  TTestDocument doc;
  AddNote<TRVFootnoteItemInfo>(doc, u"in header");
  Renumber(doc);
  // The search is for the bare word, so a \footnote group or any other trace of one in the
  // header's RTF fails the test.
  EXPECT_FALSE(Has(Rtf(doc, rvrtfdtHeaderFooter), "footnote"));
  EXPECT_TRUE(Has(Docx(doc, rvdocxpHeader).Body, "<w:footnoteReference w:id=\"1\"/>"));
  // While the footnotes part itself is being written, a footnote found there is left out, so notes
  // do not nest in DOCX.
  EXPECT_FALSE(Has(Docx(doc, rvdocxpFootnotes).Body, "footnoteReference"));
}

TEST_F(Notes, FindFirstNoteSkipsHiddenNotesAndOtherKinds)
{
  // The second argument says whether hidden notes count. With false the search passes over the
  // hidden footnote and finds the shown one; with true it stops at the hidden one, which comes
  // first.
  TTestDocument empty;
  EXPECT_EQ(FindFirstFootnote(empty.Data, true), nullptr);
  TTestDocument doc;
  AddNote<TRVEndnoteItemInfo>(doc, u"e");
  EXPECT_EQ(FindFirstFootnote(doc.Data, true), nullptr);
  auto* hidden = AddNote<TRVFootnoteItemInfo>(doc, u"h");
  hidden->Hidden = true;
  auto* shown = AddNote<TRVFootnoteItemInfo>(doc, u"s");
  EXPECT_EQ(FindFirstFootnote(doc.Data, false), shown);
  EXPECT_EQ(FindFirstFootnote(doc.Data, true), hidden);
  // The search goes forward from the given note. The hidden footnote lies before the shown one, so
  // nothing is left to find even though hidden notes are included.
  EXPECT_EQ(FindNextNoteOfClass<TRVFootnoteItemInfo>(doc.Data, shown, true), nullptr);
  EXPECT_NE(FindFirstEndnote(doc.Data, false), nullptr);
}

TEST_F(Notes, CopyingANoteCopiesItsWholeText)
{
  TTestDocument doc;
  auto* source = AddNote<TRVFootnoteItemInfo>(doc, u"first");
  source->Document().AddNL(u"second", 0, 0);
  source->FormatString = u"+";
  // The copy is never added to the document; it only names it as its owner. It is declared after
  // doc and so is destroyed before it.
  TRVFootnoteItemInfo copy(&doc.Data);
  copy.Assign(*source);
  ASSERT_EQ(copy.Document().ItemCount(), 2);
  EXPECT_EQ(copy.Document().GetItemTextW(1), u"second");
  EXPECT_EQ(copy.FormatString, u"+");
  // Emptying the source shows that the copy has items of its own: a shared document would leave it
  // with none.
  source->Document().Clear();
  EXPECT_EQ(copy.Document().ItemCount(), 2);
}

TEST_F(Notes, NoteMovedIntoAnotherDocumentAnswersToThatDocument)
{
  TTestDocument target;
  TRVFootnoteItemInfo* note = nullptr;
  {
    // The source document dies at the end of this block. The note was never added to it, so the
    // note outlives it, and whatever the note or its inner box still remembered of that owner
    // would now dangle.
    TTestDocument source;
    note = new TRVFootnoteItemInfo(&source.Data);
    note->Document().AddNL(u"moved", 0, 0);
    auto* inner = new TRVTextBoxItemInfo(&source.Data);
    note->Document().AddItem(u"", inner);
  }
  target.Data.AddItem(u"", note);
  // Adding the note has to redirect the note's own document and also the box nested in it, hence
  // the same check one level deeper below.
  EXPECT_EQ(note->Document().GetAbsoluteRootData(), &target.Data);
  auto* inner = dynamic_cast<TRVTextBoxItemInfo*>(note->Document().GetItem(1));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Document().GetAbsoluteRootData(), &target.Data);
  // A note puts a space before its bracket and a text box does not. The empty box is the second
  // paragraph of the note, so it appears as [] after the line break and inside the note's
  // brackets.
  EXPECT_EQ(note->AsText(target.Data, 0, {}), u" [moved\r\n[]]");
}

TEST_F(Notes, HtmlLinksTheMarkToTheNoteAnchor)
{
  TTestDocument doc;
  AddNote<TRVFootnoteItemInfo>(doc, u"a");
  AddNote<TRVEndnoteItemInfo>(doc, u"b");
  Renumber(doc);
  // The number in an anchor is the note's place among all counted items, not within its kind: the
  // endnote is the first of its kind but the second note, so its link ends in 1.
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(rvsoUTF8 | rvsoInlineCSS);
  std::string first, second;
  doc.Data.GetItem(0)->SaveToHTML(first, doc.Data, saving, 0);
  doc.Data.GetItem(1)->SaveToHTML(second, doc.Data, saving, 1);
  // rfind with position 0 can match only at the very start, so this asks whether the output begins
  // with the link, with nothing written before it.
  EXPECT_EQ(first.rfind("<a href=\"#_footnote0\">", 0), 0u) << first;
  EXPECT_TRUE(Has(first, "1</a>")) << first;
  EXPECT_EQ(second.rfind("<a href=\"#_endnote1\">", 0), 0u) << second;
}

TEST_F(Notes, PlainTextPutsFootnotesInBracketsAndLeavesThemOutWhenTextOnly)
{
  TTestDocument doc;
  doc.Data.AddNL(u"Body", 0, 0);
  auto* note = AddNote<TRVFootnoteItemInfo>(doc, u"the note");
  Renumber(doc);
  // The note is item 1, after the body text, and that index is what AsText receives. The same
  // saving data is used twice, so the change from bracketed text to nothing comes from TextOnly
  // alone.
  TRVTextSavingData data;
  EXPECT_EQ(note->AsText(doc.Data, 1, data), u" [the note]");
  data.TextOnly = true;
  EXPECT_EQ(note->AsText(doc.Data, 1, data), u"");
}

TEST_F(Notes, RvfKeepsTheNoteTextMarkAndReferenceInBothModes)
{
  for (const bool binary : {false, true}) {
    TTestDocument doc;
    // Clearing the option gives the text form of RVF; the other pass leaves the document's options
    // as they are. Each pass builds new documents, so neither affects the other.
    if (!binary) doc.Props().RVFOptions &= ~rvfoSaveBinary;
    auto* note = AddNote<TRVFootnoteItemInfo>(doc, u"kept");
    note->FormatString = u"#";
    // The reference goes in after the text, so after loading the note must hold two items in this
    // order: the text at 0 and the reference at 1.
    note->Document().AddItem(u"", new TRVNoteReferenceItemInfo(&note->Document(), 0));
    AddNote<TRVEndnoteItemInfo>(doc, u"end text");
    std::string rvf;
    ASSERT_TRUE(SaveRVFToString(doc.Data, rvf, clNone, nullptr, true));
    TTestDocument back;
    qvx::TMemoryStream stream{rvf};
    TColor color = clNone;
    ASSERT_TRUE(LoadRVFFromStream(back.Data, stream, color, nullptr)) << binary;
    ASSERT_EQ(back.Data.ItemCount(), 2);
    auto* read = dynamic_cast<TRVFootnoteItemInfo*>(back.Data.GetItem(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->FormatString, u"#");
    ASSERT_EQ(read->Document().ItemCount(), 2);
    EXPECT_EQ(read->Document().GetItemTextW(0), u"kept");
    EXPECT_NE(dynamic_cast<TRVNoteReferenceItemInfo*>(read->Document().GetItem(1)), nullptr);
    auto* end = dynamic_cast<TRVEndnoteItemInfo*>(back.Data.GetItem(1));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->Document().GetItemTextW(0), u"end text");
  }
}

TEST_F(Notes, RvfWithUndecodableNoteTextFailsTheLoad)
{
  TTestDocument doc;
  // The test depends on the text form, where a note's content is stored as hexadecimal digits that
  // can be found and damaged.
  doc.Props().RVFOptions &= ~rvfoSaveBinary;
  auto* note = AddNote<TRVFootnoteItemInfo>(doc, u"x");
  std::string rvf, text;
  ASSERT_TRUE(SaveRVFToString(doc.Data, rvf, clNone, nullptr, true));
  // Saving the note's document by itself gives the same bytes that the outer save wrote as hex.
  // Their hex form is then searched for in the outer file to find where the note's text begins.
  ASSERT_TRUE(SaveRVFToString(note->Document(), text, clNone, nullptr, false));
  const std::size_t hex = rvf.find(BytesToHex(text));
  ASSERT_NE(hex, std::string::npos);
  // Z is not a hexadecimal digit, so the first byte of the note can't be decoded. The load has to
  // report failure instead of returning a note with missing or altered text.
  rvf[hex] = 'Z';
  TTestDocument back;
  qvx::TMemoryStream stream{rvf};
  TColor color = clNone;
  EXPECT_FALSE(LoadRVFFromStream(back.Data, stream, color, nullptr));
}

TEST_F(Notes, RvfNotesNestedTooDeepFailTheLoad)
{
  // Saving works at both depths; the limit belongs to the loader and lies somewhere between 10 and
  // 100 levels. It keeps a file from driving nested loading as deep as it likes.
  for (const int depth : {10, 100}) {
    TTestDocument doc;
    TCustomRVData* holder = &doc.Data;
    // Each pass puts a note into the document of the one before and moves holder inside it, so the
    // text added after the loop lands in the innermost note.
    for (int i = 0; i < depth; ++i) {
      auto* note = new TRVFootnoteItemInfo(holder);
      holder->AddItem(u"", note);
      holder = &note->Document();
    }
    holder->AddNL(u"deepest", 0, 0);
    std::string rvf;
    ASSERT_TRUE(SaveRVFToString(doc.Data, rvf, clNone, nullptr, true));
    TTestDocument back;
    qvx::TMemoryStream stream{rvf};
    TColor color = clNone;
    EXPECT_EQ(LoadRVFFromStream(back.Data, stream, color, nullptr), depth == 10) << depth;
  }
}

TEST_F(Notes, ReferenceShowsItsNotesNumberOnlyInsideTheNote)
{
  TTestDocument doc;
  auto* note = AddNote<TRVFootnoteItemInfo>(doc, u"");
  // The reference is given the note's own document as its owner, and through it finds the note
  // whose number it shows.
  auto* ref = new TRVNoteReferenceItemInfo(&note->Document(), 0);
  note->Document().AddItem(u"", ref);
  // Paragraph -1 continues the current line, so the text follows the reference instead of starting
  // a paragraph of its own.
  note->Document().AddNL(u" text", 0, -1);
  Renumber(doc);
  EXPECT_EQ(ref->AsText(note->Document(), 0, {}), u"1");
  const std::string rtf = Rtf(doc);
  EXPECT_TRUE(Has(rtf, "{\\footnote{}")) << rtf;
  // There are two spaces here on purpose: the first ends the control word and is swallowed by RTF
  // readers, the second is the space that begins the note's text.
  EXPECT_TRUE(Has(rtf, "\\chftn  text")) << rtf;
  EXPECT_TRUE(Has(Docx(doc).Footnotes, "<w:footnoteRef/>"));
}

TEST_F(Notes, HtmlPageWritesTheNoteTextsAfterTheDocumentUnderTheirAnchors)
{
  TTestDocument doc;
  // The body text is not counted, so the anchors run footnote 0, endnote 1, side note 2. The text
  // box would be 3, which is why _sidenote3 must be absent further down.
  doc.Data.AddNL(u"Body", 0, 0);
  AddNote<TRVFootnoteItemInfo>(doc, u"foot text");
  AddNote<TRVEndnoteItemInfo>(doc, u"end text");
  AddNote<TRVSidenoteItemInfo>(doc, u"side text");
  AddNote<TRVTextBoxItemInfo>(doc, u"box text");
  Renumber(doc);
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(rvsoUTF8 | rvsoInlineCSS);
  qvx::TMemoryStream out;
  ASSERT_TRUE(SaveHTMLToStreamEx(doc.Data, out, clWindow, saving, rvhtmlspComplete));
  const std::string& html = out.Data();
  EXPECT_TRUE(Has(html, "<a href=\"#_footnote0\">")) << html;
  EXPECT_EQ(Count(html, "<hr noshade"), 3u) << html;
  // One section per kind, in the order footnotes, endnotes, side notes, after the body.
  const std::size_t body = html.find("Body"), foot = html.find("<a name=\"_footnote0\"></a>"),
                    end = html.find("<a name=\"_endnote1\"></a>"), side = html.find("<a name=\"_sidenote2\"></a>");
  // A failed find returns npos, the largest value of its type, which would satisfy a less-than
  // check when it stands on the right. These checks rule that out for the three anchors before
  // their order is compared.
  ASSERT_NE(foot, std::string::npos) << html;
  ASSERT_NE(end, std::string::npos) << html;
  ASSERT_NE(side, std::string::npos) << html;
  EXPECT_LT(body, foot);
  EXPECT_LT(foot, html.find("foot text"));
  EXPECT_LT(foot, end);
  EXPECT_LT(end, html.find("end text"));
  EXPECT_LT(end, side);
  EXPECT_LT(side, html.find("side text"));
  // A text box's words stand where it stands, with no anchor of their own.
  EXPECT_LT(html.find("[box text]"), foot) << html;
  EXPECT_FALSE(Has(html, "_sidenote3")) << html;
  // Being less than npos simply means that the closing tag was found, which gives the next
  // comparison its meaning.
  EXPECT_LT(html.find("</body>"), std::string::npos);
  EXPECT_LT(html.find("side text"), html.find("</body>"));
}

TEST_F(Notes, HtmlWithoutNotesHasNoSeparator)
{
  TTestDocument doc;
  doc.Data.AddNL(u"Body", 0, 0);
  TRVHTMLSavingData saving;
  // The saving options are left at their defaults. A rule in the page would have to come from a
  // notes section, and this document has no notes.
  qvx::TMemoryStream out;
  ASSERT_TRUE(SaveHTMLToStreamEx(doc.Data, out, clWindow, saving, rvhtmlspComplete));
  EXPECT_FALSE(Has(out.Data(), "<hr"));
}

String PlainText(TTestDocument& Doc, int LineWidth)
{
  qvx::TMemoryStream out;
  // A helper that returns a value can't use the ASSERT macros, since they return without one;
  // EXPECT records the failure and lets the function go on.
  EXPECT_TRUE(SaveTextToStreamW(Doc.Data, u"", out, LineWidth, false, false, false));
  return RawToUnicode(out.Data());
}

TEST_F(Notes, PlainTextAppendsTheEndnoteTextsAfterARuleAThirdOfTheLine)
{
  TTestDocument doc;
  doc.Data.AddNL(u"Body", 0, 0);
  AddNote<TRVEndnoteItemInfo>(doc, u"end one");
  AddNote<TRVFootnoteItemInfo>(doc, u"foot");
  AddNote<TRVEndnoteItemInfo>(doc, u"end two");
  Renumber(doc);
  // The rule is a third of the line width in whole characters: 80 / 3 gives 26 dashes, and 2 / 3
  // gives none, leaving an empty line where the rule would be. In both cases the endnotes follow
  // in document order.
  struct {
    int LineWidth;
    String Tail;
  } const cases[] = {{80, u"\r\n" + String(26, u'-') + u"\r\nend one\r\nend two"}, {2, u"\r\n\r\nend one\r\nend two"}};
  for (const auto& c : cases) {
    const String text = PlainText(doc, c.LineWidth);
    ASSERT_GE(text.size(), c.Tail.size());
    EXPECT_EQ(text.substr(text.size() - c.Tail.size()), c.Tail) << c.LineWidth;
    EXPECT_NE(text.find(u" [foot]"), String::npos);
    // The first and the last occurrence are the same place, so the endnote's text is written once,
    // at the end, and not also in brackets where its mark stands.
    EXPECT_EQ(text.find(u"end one"), text.rfind(u"end one"));
  }
  TTestDocument plain;
  plain.Data.AddNL(u"Body", 0, 0);
  // With no endnotes there is neither a rule nor a trailing line break, so the output is exactly
  // the body.
  EXPECT_EQ(PlainText(plain, 80), u"Body");
}

String Markdown(TTestDocument& Doc, TRVMarkdownExtensions Extensions)
{
  TRVMarkdownSavingData data;
  // With no extensions, notes are written inline in brackets; with rvmdeFootnotes they become
  // references whose texts follow at the end.
  data.Extensions = Extensions;
  qvx::TMemoryStream out;
  EXPECT_TRUE(DoSaveMarkdownToStream(Doc.Data, out, data));
  return RawToUnicode(out.Data());
}

TEST_F(Notes, MarkdownWritesNotesInlineOrAsFootnoteReferences)
{
  TTestDocument doc;
  doc.Data.AddNL(u"Body", 0, 0);
  auto* first = AddNote<TRVFootnoteItemInfo>(doc, u"");
  first->Document().AddItem(u"", new TRVNoteReferenceItemInfo(&first->Document(), 0));
  first->Document().AddNL(u" first", 0, -1);
  // This footnote lies inside another note's text. Neither form can show a note within a note, so
  // its word must be missing from the inline output and from the list at the end.
  auto* inner = new TRVFootnoteItemInfo(&first->Document());
  inner->Document().AddNL(u"lost", 0, 0);
  first->Document().AddItem(u"", inner);
  AddNote<TRVTextBoxItemInfo>(doc, u"boxed");
  AddNote<TRVEndnoteItemInfo>(doc, u"second");
  Renumber(doc);
  // The brackets are escaped so that Markdown does not take the note text for a link.
  const String inlined = Markdown(doc, 0);
  EXPECT_NE(inlined.find(u"\\[1 first\\]"), String::npos) << qvx::StringToUtf8(inlined);
  EXPECT_NE(inlined.find(u"\\[boxed\\]"), String::npos);
  EXPECT_NE(inlined.find(u"\\[second\\]"), String::npos);
  EXPECT_EQ(inlined.find(u"lost"), String::npos);
  EXPECT_EQ(inlined.find(u"[^"), String::npos);
  // Text boxes are not references and take no number.
  const String referenced = Markdown(doc, rvmdeFootnotes);
  EXPECT_NE(referenced.find(u"[^1]"), String::npos) << qvx::StringToUtf8(referenced);
  EXPECT_NE(referenced.find(u"\\[boxed\\]"), String::npos);
  EXPECT_NE(referenced.find(u"[^2]"), String::npos);
  // In the first line the 1 in brackets is the label and the 1 after the colon comes from the
  // reference item in the note's text. The box and the nested footnote take no label, so the
  // endnote is 2. The comparison covers the very end of the output, so nothing may follow.
  const String tail = u"\r\n\r\n[^1]: 1 first\r\n[^2]: second\r\n";
  ASSERT_GE(referenced.size(), tail.size());
  EXPECT_EQ(referenced.substr(referenced.size() - tail.size()), tail) << qvx::StringToUtf8(referenced);
}

TEST_F(Notes, ReferenceInsideASideNoteIsAFieldPointingAtItsBookmark)
{
  TTestDocument doc;
  // This footnote takes index 0, so the side note's bookmark is _sidenote1. It shows that the
  // bookmark number counts the kinds together.
  AddNote<TRVFootnoteItemInfo>(doc, u"foot");
  auto* side = AddNote<TRVSidenoteItemInfo>(doc, u"");
  side->Document().AddItem(u"", new TRVNoteReferenceItemInfo(&side->Document(), 0));
  side->Document().AddNL(u" side", 0, -1);
  // A text box has no number, so a reference inside it has nothing to point at and adds no field.
  // The counts of REF fields below therefore belong to the side note.
  auto* box = AddNote<TRVTextBoxItemInfo>(doc, u"");
  box->Document().AddItem(u"", new TRVNoteReferenceItemInfo(&box->Document(), 0));
  Renumber(doc);
  const std::string rtf = Rtf(doc);
  EXPECT_TRUE(Has(rtf, "{\\*\\bkmkstart _sidenote1}")) << rtf;
  // The side note's number is built into the expected fragments below; an empty one would let a
  // field with no result pass.
  ASSERT_FALSE(side->Text.empty());
  EXPECT_TRUE(Has(rtf, "{\\field{\\*\\fldinst REF _sidenote1}{\\fldrslt " + qvx::StringToUtf8(side->Text) + "}} side"))
      << rtf;
  EXPECT_EQ(Count(rtf, "REF _sidenote"), 1u) << rtf;
  // DOCX writes the box's text twice (drawing and its VML fallback), the field each time.
  const std::string docx = Docx(doc).Body;
  EXPECT_TRUE(Has(docx, "<w:fldSimple w:instr=\" REF _sidenote1\"><w:r><w:t>" + qvx::StringToUtf8(side->Text) +
                            "</w:t></w:r></w:fldSimple>"))
      << docx;
  EXPECT_EQ(Count(docx, "REF _sidenote"), 2u) << docx;
}

// ---------------------------------------------------------------- boxes

TEST_F(Notes, TextBoxGeometryIsWrittenInTwipsWithAutomaticHeightAsOneHundredPixels)
{
  TTestDocument doc;
  auto* box = AddNote<TRVTextBoxItemInfo>(doc, u"boxed words");
  box->BoxPosition.HorizontalOffset = doc.Style.TwipsToUnits(1440);
  box->BoxPosition.VerticalOffset = doc.Style.TwipsToUnits(720);
  box->BoxProperties.Width = doc.Style.TwipsToUnits(2880);
  Renumber(doc);
  const std::string rtf = Rtf(doc);
  // Right is left plus width, 1440 + 2880 = 4320. The automatic height is written as 100 pixels of
  // 15 twips each, so bottom is 720 + 1500 = 2220.
  EXPECT_TRUE(Has(rtf, "{\\shp{\\*\\shpinst\\shpleft1440\\shpright4320\\shptop720\\shpbottom2220\\shpfhdr0")) << rtf;
  EXPECT_TRUE(Has(rtf, "{\\sp{\\sn fFitShapeToText}{\\sv 1}}"));
  EXPECT_TRUE(Has(rtf, "boxed words\\par}}{\\shprslt}}")) << rtf;
  // A text box is not numbered and gets no bookmark, unlike a side note.
  EXPECT_FALSE(Has(rtf, "bkmkstart"));
}

TEST_F(Notes, BoxBehindTheTextSaysSoOnce)
{
  for (const bool behind : {false, true}) {
    TTestDocument doc;
    auto* box = AddNote<TRVTextBoxItemInfo>(doc, u"x");
    if (behind) box->BoxPosition.PositionInText = rvpitBelowText;
    const std::string rtf = Rtf(doc);
    // The keyword is counted without its digit, so a second one with the opposite value would be
    // caught too. The same fact is also written as the shape property fBehindDocument, and the two
    // have to agree.
    EXPECT_EQ(Count(rtf, "\\shpfblwtxt"), 1u) << rtf;
    EXPECT_TRUE(Has(rtf, behind ? "\\shpfblwtxt1" : "\\shpfblwtxt0")) << rtf;
    EXPECT_TRUE(Has(rtf, std::string("{\\sp{\\sn fBehindDocument}{\\sv ") + (behind ? "1" : "0") + "}}"));
  }
}

TEST_F(Notes, PercentPositionIsWrittenOnlyAgainstAnchorsThatHaveAnExtent)
{
  struct TCase {
    TRVHorizontalAnchor Anchor;
    bool WritesPercent;
  };
  for (const TCase c : {TCase{rvhanCharacter, false}, TCase{rvhanPage, true}}) {
    TTestDocument doc;
    auto* box = AddNote<TRVTextBoxItemInfo>(doc, u"x");
    box->BoxPosition.HorizontalAnchor = c.Anchor;
    box->BoxPosition.HorizontalPositionKind = rvfpkPercentPosition;
    // The offset is a percentage here, not a length, and RTF takes it in coarser steps: 50000 is
    // written as 500. A character has no width to take a percentage of, so for that anchor the
    // property is left out.
    box->BoxPosition.HorizontalOffset = 50000;
    const std::string rtf = Rtf(doc);
    EXPECT_FALSE(Has(rtf, "{\\sn posh}"));
    EXPECT_EQ(Has(rtf, "{\\sp{\\sn pctHorizPos}{\\sv 500}}"), c.WritesPercent) << rtf;
  }
}

TEST_F(Notes, SideNotesAreAnchoredByTheirIndexInTheSequenceList)
{
  TTestDocument doc;
  AddNote<TRVSidenoteItemInfo>(doc, u"first");
  AddNote<TRVSidenoteItemInfo>(doc, u"second");
  Renumber(doc);
  const std::string rtf = Rtf(doc);
  // Both ends of the bookmark are looked for, since a REF field or link needs a complete one. The
  // indexes start at 0, while item 1 in the HTML part below links to _sidenote1.
  for (const char* name : {"_sidenote0", "_sidenote1"}) {
    EXPECT_TRUE(Has(rtf, std::string("{\\*\\bkmkstart ") + name + "}")) << rtf;
    EXPECT_TRUE(Has(rtf, std::string("{\\*\\bkmkend ") + name + "}"));
  }
  EXPECT_TRUE(Has(rtf, "SEQ @Sidenote@")) << rtf;
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(rvsoUTF8 | rvsoInlineCSS);
  std::string html;
  doc.Data.GetItem(1)->SaveToHTML(html, doc.Data, saving, 1);
  EXPECT_EQ(html.rfind("<a href=\"#_sidenote1\">", 0), 0u) << html;
  TRVTextSavingData text;
  EXPECT_EQ(doc.Data.GetItem(1)->AsText(doc.Data, 1, text), u" [second]");
}

TEST_F(Notes, BoxesInsideNotesAndBoxesWriteNoRtf)
{
  for (const TRVRTFDocType type : {rvrtfdtNote, rvrtfdtSidenote, rvrtfdtTextBox}) {
    TTestDocument doc;
    AddNote<TRVTextBoxItemInfo>(doc, u"inner");
    AddNote<TRVSidenoteItemInfo>(doc, u"inner");
    TRVRTFSavingData saving;
    for (int i = 0; i < 2; ++i) {
      qvx::TMemoryStream out;
      // The items are saved directly with the type of the surrounding text, so an empty stream
      // shows that the item itself refuses, whatever the document writer does.
      doc.Data.GetItem(i)->SaveRTF(out, doc.Data, false, type, saving, 0, i);
      EXPECT_TRUE(out.Data().empty()) << type;
    }
  }
  TTestDocument doc;
  auto* outer = AddNote<TRVTextBoxItemInfo>(doc, u"outer");
  outer->Document().AddItem(u"", new TRVTextBoxItemInfo(&outer->Document()));
  // The same rule through a full save: the outer box opens one shape and the box inside it none.
  EXPECT_EQ(Count(Rtf(doc), "{\\shp{"), 1u);
}

TEST_F(Notes, BoxPositionAndPropertiesSurviveRvf)
{
  TTestDocument doc;
  auto* note = AddNote<TRVSidenoteItemInfo>(doc, u"side");
  TRVBoxPosition& pos = note->BoxPosition;
  // Each of the ten position properties gets a value other than its default. That makes the count
  // of changed properties 10 and means that one lost in the file would come back visibly
  // different.
  pos.HorizontalAnchor = rvhanOuterMargin;
  pos.HorizontalPositionKind = rvfpkAlignment;
  pos.HorizontalOffset = -7;
  pos.HorizontalAlignment = rvfphalRight;
  pos.VerticalAnchor = rvvanBottomMargin;
  pos.VerticalPositionKind = rvfpkPercentPosition;
  pos.VerticalOffset = 12345;
  pos.VerticalAlignment = rvfpvalCenter;
  pos.RelativeToCell = false;
  pos.PositionInText = rvpitBelowText;
  note->BoxProperties.Width = 321;
  EXPECT_EQ(pos.GetChangedPropertyCount(), 10);
  std::string rvf;
  ASSERT_TRUE(SaveRVFToString(doc.Data, rvf, clNone, nullptr, true));
  EXPECT_TRUE(Has(rvf, "boxposintext=1"));
  TTestDocument back;
  qvx::TMemoryStream stream{rvf};
  TColor color = clNone;
  ASSERT_TRUE(LoadRVFFromStream(back.Data, stream, color, nullptr));
  auto* read = dynamic_cast<TRVSidenoteItemInfo*>(back.Data.GetItem(0));
  ASSERT_NE(read, nullptr);
  // The position's ten properties are numbered 500 to 509, so comparing by number covers them
  // without naming each field. A new property needs both this range and the count above to grow.
  for (int prop = 500; prop <= 509; ++prop) {
    int expected = 0, actual = 0;
    ASSERT_TRUE(note->GetExtraIntPropertyEx(prop, expected));
    ASSERT_TRUE(read->GetExtraIntPropertyEx(prop, actual));
    EXPECT_EQ(actual, expected) << prop;
  }
  EXPECT_EQ(read->BoxProperties.Width, 321);
  EXPECT_EQ(read->Document().GetItemTextW(0), u"side");
  EXPECT_FALSE(read->SetExtraIntPropertyEx(500, 99));  // out of range: refused
}

TEST_F(Notes, BoxPositionFromRtfConvertsOnlyAbsoluteOffsets)
{
  TTestDocument doc;
  TRVRTFBoxPosition source;
  // An offset from RTF is in EMU, 635 to a twip, so 914400 becomes 1440 twips. The vertical offset
  // is a percentage and has to pass through unchanged; converting it would shrink it to a
  // meaningless length.
  source.HorizontalOffset = 914400;  // one inch in EMU
  source.VerticalPositionKind = rvfpkPercentPosition;
  source.VerticalOffset = 25000;
  TRVBoxPosition pos;
  pos.AssignFromRTF(source, doc.Style);
  EXPECT_EQ(doc.Style.GetAsTwips(pos.HorizontalOffset), 1440);
  EXPECT_EQ(pos.VerticalOffset, 25000);
}

}  // namespace

// ---------------------------------------------------------------- reading RTF

namespace {

// Reads an RTF body through the real reader. Doc must stay declared before Builder, which is
// constructed with a pointer to its data. Ok gets its false before the constructor body runs, so
// the result of the read is what remains in it.
struct TReadDocument {
  TTestDocument Doc;
  TRVRTFReaderProperties Builder{&Doc.Data};
  explicit TReadDocument(const std::string& Body)
  {
    // The body is wrapped in a minimal header with one font, so the tests write just the part they
    // are about.
    qvx::TMemoryStream stream{"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + Body + "}"};
    Ok = Builder.ReadFromStream(stream, &Doc.Data, false, rvlfRTF);
  }
  // The Nth item of kind T in the main text (0: the first).
  template <class T>
  T* Find(int Nth = 0)
  {
    // Nth goes down only for items of the wanted kind, because the item test comes first in the
    // &&. With Nth 1 the first match lowers it to 0 and the second is returned; with too few
    // matches the result is null. Notes inside other notes are not searched.
    for (int i = 0; i < Doc.Data.ItemCount(); ++i)
      if (auto* item = dynamic_cast<T*>(Doc.Data.GetItem(i)); item && Nth-- == 0) return item;
    return nullptr;
  }
  bool Ok = false;
};

TEST_F(Notes, RtfFootnoteWithALiteralMarkTakesItAsItsFormat)
{
  // There is no \chftn, so the character just before the group is the mark. It moves into the
  // note's format and has to disappear from the text, or it would show twice.
  TReadDocument read("Text*{\\footnote inside}");
  ASSERT_TRUE(read.Ok);
  auto* note = read.Find<TRVFootnoteItemInfo>();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->FormatString, u"*");
  EXPECT_EQ(read.Doc.Data.GetItemTextW(0), u"Text");
  ASSERT_GE(note->Document().ItemCount(), 1);
  EXPECT_EQ(note->Document().GetItemTextW(0), u"inside");
}

TEST_F(Notes, RtfChftnFootnoteAndEndnote)
{
  // The letters between the notes show that the main text goes on after each group. The \chftn
  // inside the first note stands for its own number and becomes a reference item, not text.
  TReadDocument read("A\\chftn{\\footnote \\chftn  foot}B\\chftn{\\footnote\\ftnalt end}C\\chftn{\\footnote two}D");
  ASSERT_TRUE(read.Ok);
  auto* foot = read.Find<TRVFootnoteItemInfo>();
  auto* second = read.Find<TRVFootnoteItemInfo>(1);
  auto* end = read.Find<TRVEndnoteItemInfo>();
  ASSERT_NE(foot, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(end, nullptr);
  // Read notes are numbered: each kind counts on its own.
  EXPECT_EQ(foot->Text, u"1");
  EXPECT_EQ(second->Text, u"2");
  EXPECT_EQ(end->Counter, 1);
  EXPECT_FALSE(end->Text.empty());
  EXPECT_TRUE(foot->FormatString.empty());
  EXPECT_EQ(end->SeqName, u"@endnote@");
  EXPECT_NE(dynamic_cast<TRVNoteReferenceItemInfo*>(foot->Document().GetItem(0)), nullptr);
  ASSERT_GE(end->Document().ItemCount(), 1);
  EXPECT_EQ(end->Document().GetItemTextW(end->Document().ItemCount() - 1), u"end");
  EXPECT_EQ(read.Doc.Data.GetItemTextW(read.Doc.Data.ItemCount() - 1), u"D");
}

TEST_F(Notes, RtfNoteTurnedEndnoteKeepsItsReferencesTag)
{
  // A reference inside a link takes the link as its tag; the endnote replacing it keeps it.
  TReadDocument read("{\\field{\\*\\fldinst HYPERLINK \"http://example.com/\"}{\\fldrslt A\\chftn{\\footnote\\ftnalt "
                     "end}}} B");
  // \ftnalt comes after \footnote, so the item has been made as a footnote by the time the reader
  // learns that it is an endnote. Whatever the first item carried must be handed over to its
  // replacement.
  ASSERT_TRUE(read.Ok);
  auto* end = read.Find<TRVEndnoteItemInfo>();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->Tag, u"http://example.com/");
  EXPECT_EQ(end->SeqName, u"@endnote@");
}

TEST_F(Notes, RtfTextBoxComesBackAsABoxWithItsGeometryAndText)
{
  TTestDocument doc;
  doc.Data.AddNL(u"Before", 0, 0);
  auto* box = AddNote<TRVTextBoxItemInfo>(doc, u"boxed words");
  box->BoxPosition.HorizontalOffset = doc.Style.TwipsToUnits(1440);
  box->BoxPosition.VerticalOffset = doc.Style.TwipsToUnits(720);
  box->BoxPosition.PositionInText = rvpitBelowText;
  box->BoxProperties.Width = doc.Style.TwipsToUnits(2880);
  doc.Data.AddNL(u"After", 0, 0);
  Renumber(doc);
  const std::string rtf = Rtf(doc);
  // The written header is cut off, as TReadDocument puts its own in front.
  TReadDocument read(rtf.substr(rtf.find("\\pard")));
  ASSERT_TRUE(read.Ok);
  auto* back = read.Find<TRVTextBoxItemInfo>();
  ASSERT_NE(back, nullptr) << rtf;
  // Lengths are converted with the style of the document that was read, since it owns the box and
  // its units.
  EXPECT_EQ(back->BoxPosition.HorizontalOffset, read.Doc.Style.TwipsToUnits(1440));
  EXPECT_EQ(back->BoxPosition.VerticalOffset, read.Doc.Style.TwipsToUnits(720));
  EXPECT_EQ(back->BoxPosition.PositionInText, rvpitBelowText);
  EXPECT_EQ(back->BoxProperties.WidthType, rvbwtAbsolute);
  EXPECT_EQ(back->BoxProperties.Width, read.Doc.Style.TwipsToUnits(2880));
  // The file states a bottom edge, but it also says that the shape fits its text, so the height
  // comes back as automatic and not as the 100 pixels written.
  EXPECT_EQ(back->BoxProperties.HeightType, rvbhtAuto);
  ASSERT_GE(back->Document().ItemCount(), 1);
  EXPECT_EQ(back->Document().GetItemTextW(0), u"boxed words");
  EXPECT_EQ(read.Doc.Data.GetItemTextW(0), u"Before");
  EXPECT_EQ(read.Doc.Data.GetItemTextW(read.Doc.Data.ItemCount() - 1), u"After");
}

TEST_F(Notes, RtfShapesOtherThanTextBoxesKeepTheirResult)
{
  // Box tells whether the shape should become a text box, and a null MainText means that the main
  // text stays empty. The first case also carries a property value too large for 32 bits, which
  // must not stop the reading.
  struct {
    const char* Body;
    bool Box;
    const char16_t* MainText;
  } const cases[] = {
      // A box's result repeats its text and is left out.
      {"{\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv 99999999999}}{\\shptxt in box\\par}}{\\shprslt result}}", true, nullptr},
      // A shape without text is what its result shows.
      {"{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip 00}}}}{\\shprslt shown}}", false,
       u"shown"},
      // A shape inside a box's text is not a box of its own.
      {"{\\shp{\\*\\shpinst{\\shptxt outer{\\shp{\\*\\shpinst{\\shptxt inner}}}}}}", true, nullptr},
  };
  for (const auto& c : cases) {
    TReadDocument read(c.Body);
    ASSERT_TRUE(read.Ok) << c.Body;
    int boxes = 0;
    for (int i = 0; i < read.Doc.Data.ItemCount(); ++i)
      if (auto* box = dynamic_cast<TRVTextBoxItemInfo*>(read.Doc.Data.GetItem(i))) {
        ++boxes;
        for (int j = 0; j < box->Document().ItemCount(); ++j)
          EXPECT_EQ(dynamic_cast<TRVTextBoxItemInfo*>(box->Document().GetItem(j)), nullptr) << c.Body;
      }
    EXPECT_EQ(boxes, c.Box ? 1 : 0) << c.Body;
    String text;
    // Boxes add nothing to this text, so it is what the shape left in the main document: the
    // result of a shape without text, or nothing.
    for (int i = 0; i < read.Doc.Data.ItemCount(); ++i) text += read.Doc.Data.GetItemTextW(i);
    EXPECT_EQ(text, c.MainText ? String(c.MainText) : String()) << c.Body;
  }
}

TEST_F(Notes, RtfNoteInsideATextBoxIsTheBoxsNote)
{
  // The note closes before the box does, so the reader has to return first to the box and then to
  // the main text; the final check on B covers the second step.
  TReadDocument read("A{\\shp{\\*\\shpinst{\\shptxt in box\\chftn{\\footnote note text}\\par}}}B");
  ASSERT_TRUE(read.Ok);
  auto* box = read.Find<TRVTextBoxItemInfo>();
  ASSERT_NE(box, nullptr);
  TRVFootnoteItemInfo* note = nullptr;
  for (int i = 0; i < box->Document().ItemCount(); ++i)
    if (auto* found = dynamic_cast<TRVFootnoteItemInfo*>(box->Document().GetItem(i))) note = found;
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Document().GetItemTextW(note->Document().ItemCount() - 1), u"note text");
  EXPECT_EQ(read.Doc.Data.GetItemTextW(read.Doc.Data.ItemCount() - 1), u"B");
}

// How deep boxes and notes sit inside each other.
int SubDocumentDepth(TCustomRVData& Doc)
{
  // A document without notes or boxes gives 0, and each level adds 1, so a note holding a box
  // gives 2.
  int depth = 0;
  for (int i = 0; i < Doc.ItemCount(); ++i)
    if (auto* note = dynamic_cast<TCustomRVNoteItemInfo*>(Doc.GetItem(i)))
      depth = std::max(depth, 1 + SubDocumentDepth(note->Document()));
  return depth;
}

TEST_F(Notes, RtfNotesInBoxesInNotesNestOnlyAsFarAsTheyMay)
{
  std::string body;
  // Each pass opens four groups: the footnote, \shp, \shpinst and \shptxt. A thousand passes
  // therefore need the 4000 closing braces added below.
  for (int i = 0; i < 1000; ++i) body += "a\\chftn{\\footnote {\\shp{\\*\\shpinst{\\shptxt b";
  body += std::string(4000, '}');
  TReadDocument read(body);
  // A note holds a box; the box's note would be a note in a note, and is text.
  EXPECT_EQ(SubDocumentDepth(read.Doc.Data), 2);
}

TEST_F(Notes, RtfSequenceNamedLikeANoteSequenceIsRenamed)
{
  // The names between @ signs belong to the notes' own sequences. An ordinary field with such a
  // name would be counted along with the footnotes, so it gets an underscore in front, while
  // Figure is kept.
  TReadDocument read("{\\field{\\*\\fldinst SEQ @footnote@}{\\fldrslt 1}} {\\field{\\*\\fldinst SEQ Figure}{\\fldrslt 1}}");
  ASSERT_TRUE(read.Ok);
  std::vector<String> names;
  for (int i = 0; i < read.Doc.Data.ItemCount(); ++i)
    if (auto* seq = dynamic_cast<TRVSeqItemInfo*>(read.Doc.Data.GetItem(i))) names.push_back(seq->SeqName);
  EXPECT_EQ(names, (std::vector<String>{u"_@footnote@", u"Figure"}));
}

TEST_F(Notes, RtfPageFieldKeepsItsRomanNumberingAndRunStyle)
{
  // The four backslashes become two in the RTF, which is one escaped backslash in the field code:
  // \* ROMAN. The bold is set outside the field's group, so the field has to inherit it from
  // there.
  TReadDocument read("x {\\b\\field{\\*\\fldinst PAGE \\\\* ROMAN}{\\fldrslt IV}}");
  ASSERT_TRUE(read.Ok);
  auto* page = read.Find<TRVPageNumberItemInfo>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->NumberType, rvpntUpperRoman);
  EXPECT_TRUE(read.Doc.Style.TextStyles().Items(page->TextStyleNo).Style & fsBold);
}

}  // namespace
