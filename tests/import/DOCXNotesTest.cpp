// DOCX footnotes and endnotes: both parts found through the relationships,
// separators left out, footnotes as floats at their references, endnotes
// after the body in reference order with linked marks in the document's
// number format, custom marks kept, each note written once, and the notes
// on the text-only road.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "import/htDOCXDocument.h"
#include "support/DOCXPackage.h"

namespace {

using namespace html;
using qvx::testing::DOCXBodyHTML;
using qvx::testing::kDOCXNamespaces;
using qvx::testing::TDOCXParts;

const std::string kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string RunOf(const std::string& Content)
{
  return "<w:r>" + Content + "</w:r>";
}

std::string ParagraphOf(const std::string& Runs)
{
  return "<w:p>" + Runs + "</w:p>";
}

std::string TextRun(const std::string& Text)
{
  return RunOf("<w:t xml:space=\"preserve\">" + Text + "</w:t>");
}

// A notes part (footnotes or endnotes) of Word's separators, whose text the
// reader must not show, and Notes.
std::string NotesPart(const std::string& Kind, const std::string& Notes)
{
  std::string part = "<w:" + Kind + "s" + kDOCXNamespaces + ">";
  const std::pair<const char*, const char*> furniture[] = {
      {"separator", "-1"}, {"continuationSeparator", "0"}, {"continuationNotice", "-2"}};
  for (const auto& [type, id] : furniture)
    part += "<w:" + Kind + " w:type=\"" + type + "\" w:id=\"" + id + "\">" +
            ParagraphOf(TextRun(std::string("Furniture ") + type)) + "</w:" + Kind + ">";
  return part + Notes + "</w:" + Kind + "s>";
}

std::string Note(const std::string& Kind, const std::string& Id, const std::string& Paragraphs)
{
  return "<w:" + Kind + " w:id=\"" + Id + "\">" + Paragraphs + "</w:" + Kind + ">";
}

// The package's notes parts under their own names, found only through the
// document's relationships; Extra parts beside them.
TDOCXParts NotesParts(const std::string& Footnotes, const std::string& Endnotes, TDOCXParts Extra = {})
{
  TDOCXParts parts = {
      {"word/_rels/document.xml.rels", "<Relationships><Relationship Id=\"rF\" Type=\"" + kRels +
                                           "footnotes\" Target=\"notes/foot.xml\"/>"
                                           "<Relationship Id=\"rE\" Type=\"" +
                                           kRels + "endnotes\" Target=\"/word/notes/end.xml\"/></Relationships>"},
      {"word/notes/foot.xml", NotesPart("footnote", Footnotes)},
      {"word/notes/end.xml", NotesPart("endnote", Endnotes)}};
  parts.insert(parts.end(), Extra.begin(), Extra.end());
  return parts;
}

// A body with a footnote, a custom-mark footnote, two endnotes named in the
// opposite order of their part and a custom-mark endnote between them, and a
// reference to a separator.
const std::string kBody = ParagraphOf(
    TextRun("Body") + RunOf("<w:footnoteReference w:id=\"1\"/>") + TextRun(" custom") +
    RunOf("<w:footnoteReference w:customMarkFollows=\"1\" w:id=\"2\"/><w:t>*</w:t>") + TextRun(" end") +
    RunOf("<w:endnoteReference w:id=\"7\"/>") + TextRun(" dagger") +
    RunOf("<w:endnoteReference w:customMarkFollows=\"true\" w:id=\"8\"/><w:t>&#8224;</w:t>") + TextRun(" later") +
    RunOf("<w:endnoteReference w:id=\"6\"/>") + RunOf("<w:footnoteReference w:id=\"0\"/>"));

const TDOCXParts kNotes =
    NotesParts(Note("footnote", "1", ParagraphOf(RunOf("<w:footnoteRef/>") + TextRun(" Plain footnote."))) +
                   Note("footnote", "2", ParagraphOf(TextRun("* Starred footnote."))),
               Note("endnote", "6", ParagraphOf(RunOf("<w:endnoteRef/>") + TextRun(" Named last."))) +
                   Note("endnote", "7",
                        ParagraphOf(RunOf("<w:endnoteRef/>") + TextRun(" Named first.")) +
                            ParagraphOf(TextRun("Second paragraph."))) +
                   Note("endnote", "8", ParagraphOf(TextRun("Dagger note."))));

std::size_t Find(const String& Html, StringView Part)
{
  return Html.find(Part);
}

TEST(DOCXNotes, FootnotesFloatAtTheirReferencesAndEndnotesFollowTheBody)
{
  TDOCXDocument doc;
  qvx::testing::LoadDOCXBody(doc, kBody, kNotes);
  const String html = doc.GetHTML();
  const std::string utf8 = qvx::StringToUtf8(html);
  EXPECT_NE(Find(html,
                 u"Body<span style=\"float:footnote\"><div class=\"docpara \">&#8203; Plain footnote.</div>"
                 u"</span>&#8203; custom"),
            String::npos)
      << utf8;
  // The custom mark is the float's mark, and is not written again beside it.
  EXPECT_NE(Find(html,
                 u" custom<span class=\"custommark\" data-mark=\"*\" style=\"float:footnote\">"
                 u"<div class=\"docpara \">* Starred footnote.</div></span> end"),
            String::npos)
      << utf8;
  EXPECT_NE(Find(doc.GetStyle(), u".custommark:after{content:attr(data-mark)}"), String::npos);
  // Numbered endnotes count in reference order; a custom mark takes no number.
  EXPECT_NE(Find(html,
                 u" end<sup><a href=\"#endnote1\">i</a></sup>&#8203; dagger<sup><a href=\"#endnote2\">"
                 u"\u2020</a></sup> later<sup><a href=\"#endnote3\">ii</a></sup>"),
            String::npos)
      << utf8;
  EXPECT_NE(Find(html,
                 u"<div class=\"endnotes\"><div id=\"endnote1\"><div class=\"docpara \"><sup>i</sup>&#8203; Named "
                 u"first.</div><div class=\"docpara \">Second paragraph.</div></div><div id=\"endnote2\">"
                 u"<div class=\"docpara \">Dagger note."),
            String::npos)
      << utf8;
  EXPECT_NE(Find(html,
                 u"<div id=\"endnote3\"><div class=\"docpara \"><sup>ii</sup>&#8203; Named last.</div></div>"
                 u"</div></div>"),
            String::npos)
      << utf8;
  EXPECT_EQ(Find(html, u"Furniture"), String::npos) << utf8;
}

TEST(DOCXNotes, EndnotesAreNumberedInTheDocumentsFormat)
{
  const std::string reference =
      ParagraphOf(RunOf("<w:endnoteReference w:id=\"1\"/>") + RunOf("<w:endnoteReference w:id=\"2\"/>"));
  const TDOCXParts notes = NotesParts("", Note("endnote", "1", ParagraphOf(RunOf("<w:endnoteRef/>"))) +
                                              Note("endnote", "2", ParagraphOf(RunOf("<w:endnoteRef/>"))));
  const auto settings = [](const std::string& Format) {
    return TDOCXParts{{"word/settings.xml", "<w:settings" + kDOCXNamespaces + "><w:endnotePr><w:numFmt w:val=\"" +
                                                Format + "\"/></w:endnotePr></w:settings>"}};
  };
  const struct {
    const char* Name;
    std::string Section;
    TDOCXParts Settings;
    const char16_t* Second;
  } cases[] = {
      {"lower-case roman by default", "", {}, u"ii"},
      {"the settings' format", "", settings("decimal"), u"2"},
      {"letters", "", settings("upperLetter"), u"B"},
      {"the section's before the settings'",
       "<w:sectPr><w:endnotePr><w:numFmt w:val=\"upperRoman\"/></w:endnotePr>"
       "</w:sectPr>",
       settings("decimal"), u"II"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDOCXParts parts = notes;
    parts.insert(parts.end(), c.Settings.begin(), c.Settings.end());
    const String html = DOCXBodyHTML(reference + c.Section, parts);
    EXPECT_NE(Find(html, u"<a href=\"#endnote2\">" + String(c.Second) + u"</a>"), String::npos)
        << qvx::StringToUtf8(html);
    EXPECT_NE(Find(html, u"<sup>" + String(c.Second) + u"</sup>"), String::npos) << qvx::StringToUtf8(html);
  }
}

// A raised run is raise enough: the mark is not raised twice.
TEST(DOCXNotes, AMarkInARaisedRunIsNotRaisedAgain)
{
  const std::string styles = "<w:styles" + kDOCXNamespaces +
                             "><w:style w:type=\"character\" w:styleId=\"EndnoteReference\"><w:rPr>"
                             "<w:vertAlign w:val=\"superscript\"/></w:rPr></w:style></w:styles>";
  const String html = DOCXBodyHTML(
      ParagraphOf("<w:r><w:rPr><w:rStyle w:val=\"EndnoteReference\"/></w:rPr><w:endnoteReference w:id=\"1\"/></w:r>") +
          ParagraphOf("<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:endnoteReference w:id=\"2\"/></w:r>"),
      NotesParts("",
                 Note("endnote", "1", ParagraphOf(TextRun("One"))) + Note("endnote", "2", ParagraphOf(TextRun("Two"))),
                 {{"word/styles.xml", styles}}));
  EXPECT_NE(Find(html, u"<a href=\"#endnote1\">i</a>"), String::npos) << qvx::StringToUtf8(html);
  EXPECT_NE(Find(html, u"<a href=\"#endnote2\">ii</a>"), String::npos);
  EXPECT_EQ(Find(html, u"<sup>"), String::npos) << qvx::StringToUtf8(html);
}

// A note is written once however often it is named, references inside notes
// are not followed (a note naming itself), and the lists around a footnote
// stay open across its own paragraphs.
TEST(DOCXNotes, EachNoteIsWrittenOnceAndNotesDoNotNest)
{
  std::string body;
  for (int i = 0; i < 200; ++i)
    body += ParagraphOf(RunOf("<w:footnoteReference w:id=\"1\"/><w:endnoteReference w:id=\"1\"/>"));
  const String html = DOCXBodyHTML(
      body,
      NotesParts(Note("footnote", "1",
                      ParagraphOf(TextRun("Loop") + RunOf("<w:footnoteReference w:id=\"1\"/>") +
                                  RunOf("<w:endnoteReference w:id=\"1\"/>"))),
                 Note("endnote", "1", ParagraphOf(TextRun("Round") + RunOf("<w:endnoteReference w:id=\"1\"/>")))));
  const std::string utf8 = qvx::StringToUtf8(html);
  EXPECT_EQ(Find(html, u"Loop"), html.rfind(u"Loop")) << utf8;
  EXPECT_NE(Find(html, u"Loop"), String::npos) << utf8;
  EXPECT_EQ(Find(html, u"Round"), html.rfind(u"Round")) << utf8;
  EXPECT_EQ(Find(html, u"endnote2"), String::npos) << utf8;
}

TEST(DOCXNotes, ANotesPartThatDoesNotParseIsLeftOut)
{
  TDOCXParts parts = NotesParts("", "");
  parts[1].second = "<w:footnotes><w:footnote w:id=\"1\"></w:endnote>";
  const String html = DOCXBodyHTML(ParagraphOf(TextRun("Kept") + RunOf("<w:footnoteReference w:id=\"1\"/>")), parts);
  EXPECT_NE(Find(html, u"Kept&#8203;</div>"), String::npos) << qvx::StringToUtf8(html);
}

TEST(DOCXNotes, AListAroundAFootnoteStaysOpenAcrossIt)
{
  const std::string numbering =
      "<w:numbering" + kDOCXNamespaces +
      "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText "
      "w:val=\"%1.\"/>"
      "</w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
  const std::string item = "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>";
  const String html = DOCXBodyHTML(
      "<w:p>" + item + TextRun("One") + RunOf("<w:footnoteReference w:id=\"1\"/>") + "</w:p><w:p>" + item +
          TextRun("Two") + "</w:p>",
      NotesParts(Note("footnote", "1", ParagraphOf(TextRun("Aside"))), "", {{"word/numbering.xml", numbering}}));
  const std::string utf8 = qvx::StringToUtf8(html);
  EXPECT_NE(Find(html, u"One<span style=\"float:footnote\"><div class=\"docpara \">Aside</div></span>"), String::npos)
      << utf8;
  EXPECT_EQ(Find(html, u"<ol"), html.rfind(u"<ol")) << utf8;
  EXPECT_GT(Find(html, u"</ol>"), Find(html, u"Two")) << utf8;
}

TEST(DOCXNotes, TheTextOnlyRoadReadsBothNotesPartsWithoutSeparators)
{
  TDOCXParts parts = kNotes;
  parts.insert(parts.begin(),
               {"word/document.xml", "<w:document" + kDOCXNamespaces + "><w:body>" + kBody + "</w:body></w:document>"});
  qvx::TMemoryStream stream(qvx::testing::StoredZip(parts));
  EXPECT_EQ(OfficeDocumentClass<TDOCXDocument>().StreamtoText(stream, {}),
            u"Body custom* end dagger\u2020 later\r\n"
            u" Plain footnote.\r\n* Starred footnote.\r\n"
            u" Named last.\r\n Named first.\r\nSecond paragraph.\r\nDagger note.\r\n");
}

// A thousand endnote references in one paragraph with a footnote reference:
// the endnotes long and the footnote short, or the other way round.
struct TManyNotes {
  std::string Body;
  TDOCXParts Parts;
};

TManyNotes ManyNotes(bool LongEndnotes)
{
  const std::string filler(4000, 'x');
  std::string references, notes;
  for (int i = 1; i <= 1000; ++i) {
    const std::string id = std::to_string(i);
    references += RunOf("<w:endnoteReference w:id=\"" + id + "\"/>");
    notes += Note("endnote", id, ParagraphOf(TextRun("note" + id + "." + (LongEndnotes ? filler : ""))));
  }
  const std::string footnote =
      Note("footnote", "1", ParagraphOf(TextRun(std::string(LongEndnotes ? 1 : 4000000, 'y'))));
  return {ParagraphOf(references + RunOf("<w:footnoteReference w:id=\"1\"/>")), NotesParts(footnote, notes)};
}

// The HTML under a budget of 14 Mi units: reading the notes parts takes
// about 8 of them, so the notes are read but the long ones are not written.
String WithinBudget(const TManyNotes& Many, bool& Shortened)
{
  qvx::TWorkBudget budget(0);
  budget.Charge(budget.Limit() - (std::uint64_t{14} << 20));
  const qvx::TWorkBudgetScope scope(budget);
  const String html = DOCXBodyHTML(Many.Body, Many.Parts);
  Shortened = budget.Shortened();
  EXPECT_LE(budget.Used(), budget.Limit());
  return html;
}

// Endnotes past the work budget end where it runs out; the notes before stay.
TEST(DOCXNotes, EndnotesPastTheBudgetKeepTheFirstOnes)
{
  bool shortened = false;
  const String html = WithinBudget(ManyNotes(true), shortened);
  EXPECT_TRUE(shortened);
  EXPECT_NE(Find(html, u"<a href=\"#endnote1000\">"), String::npos);
  EXPECT_NE(Find(html, u">note1.x"), String::npos);
  EXPECT_EQ(Find(html, u">note1000.x"), String::npos);
  EXPECT_TRUE(html.ends_with(u"</div></div></div>")) << qvx::StringToUtf8(html.substr(html.size() - 200));
}

// A paragraph the budget refuses takes the endnotes it names along.
TEST(DOCXNotes, AParagraphPastTheBudgetTakesItsEndnotesAlong)
{
  bool shortened = false;
  const String html = WithinBudget(ManyNotes(false), shortened);
  EXPECT_TRUE(shortened);
  EXPECT_EQ(Find(html, u"endnote"), String::npos) << qvx::StringToUtf8(html.substr(0, 300));
  EXPECT_TRUE(html.ends_with(u"</div>"));
}

}  // namespace
