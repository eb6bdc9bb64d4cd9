// The file's style sheet read as style templates.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Common/xStreams.h"
#include "TestDocument.h"
#include "richtext/CRVData.h"
#include "richtext/RVNote.h"
#include "richtext/RVNoteFind.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVStyleTemplate.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// A document with style templates switched on, and its reader. Templates and insert mode are set
// in the constructor because both must be in place before Read.
struct TTemplateRead {
  TTestDocument doc;
  TRVRTFReaderProperties builder{&doc.Data};
  explicit TTemplateRead(TRVStyleTemplateInsertMode Mode = rvstimUseSourceFormatting)
  {
    builder.SetTextStyleMode(rvrsAddIfNeeded);
    builder.SetParaStyleMode(rvrsAddIfNeeded);
    doc.Props().UseStyleTemplates = true;
    doc.Props().StyleTemplateInsertMode = Mode;
  }
  // Insert false is a full load, which replaces the sheet's styles and templates; true merges the
  // file into what the document already has.
  bool Read(const std::string& rtf, bool Insert = false)
  {
    qvx::TMemoryStream stream{rtf};
    return builder.ReadFromStream(stream, &doc.Data, Insert, rvlfRTF);
  }
  TRVStyleTemplateCollection& Templates() { return doc.Style.StyleTemplates(); }
  int IdOf(const String& Name)
  {
    TRVStyleTemplate* t = Templates().FindItemByName(Name);
    // The value for a missing name is -2, not -1, because -1 is what a style without a template
    // holds. A lookup that fails can then never pass as a match.
    return t ? t->Id() : -2;
  }
  // The first item whose text is Text.
  int Item(const String& Text)
  {
    for (int i = 0; i < doc.Data.ItemCount(); ++i)
      if (doc.Data.GetItemTextW(i) == Text) return i;
    // The failure is recorded but the test goes on, so index 0 is returned to give the callers
    // something to look up.
    ADD_FAILURE() << "no item";
    return 0;
  }
  const TFontInfo& TextOf(const String& Text) { return doc.Style.TextStyles().Items(doc.Data.GetItem(Item(Text))->StyleNo); }
  const TParaInfo& ParaOf(const String& Text) { return doc.Style.ParaStyles().Items(doc.Data.GetItem(Item(Text))->ParaNo); }
};

// Five entries give three templates. \cs10, the default character style, gets none, and \cs12 is
// linked to \s1 and merges into heading 1.
const std::string kSheet =
    "{\\stylesheet{\\s0\\snext0\\fs20 Normal;}{\\s1\\sbasedon0\\snext0\\slink12\\b\\fs32 heading 1;}"
    "{\\*\\cs10\\additive Default Paragraph Font;}{\\*\\cs11\\additive\\sbasedon10\\i Emphasis;}"
    "{\\*\\cs12\\additive\\slink1\\b Heading 1 Char;}}";

}  // namespace

TEST(RTFStyleTemplates, StyleSheetBecomesTemplates)
{
  TTemplateRead r;
  // The space before the first group belongs to the run, which is why this text is looked up as
  // "Body " below.
  ASSERT_TRUE(r.Read("{\\rtf1" + kSheet +
                     "\\pard\\s1\\b\\fs32 Head\\par\\pard\\plain\\s0\\fs20 Body {\\cs11\\i em}"
                     "{\\cs10\\ul dpf}{\\cs12\\b linked}\\par}"));
  ASSERT_EQ(r.Templates().Count(), 3);
  const TRVStyleTemplate* normal = r.Templates().FindItemByName(u"Normal");
  const TRVStyleTemplate* heading = r.Templates().FindItemByName(u"heading 1");
  const TRVStyleTemplate* emphasis = r.Templates().FindItemByName(u"Emphasis");
  ASSERT_TRUE(normal && heading && emphasis);
  EXPECT_EQ(normal->Kind(), rvstkPara);
  EXPECT_EQ(heading->Kind(), rvstkParaText);
  EXPECT_EQ(emphasis->Kind(), rvstkText);
  EXPECT_EQ(heading->Parent(), normal);
  EXPECT_EQ(heading->Next(), normal);
  // Emphasis is based on \cs10, which has no template, so it ends up without a parent.
  EXPECT_EQ(emphasis->Parent(), nullptr);
  // What a template defines: against its parent, or against the defaults.
  EXPECT_TRUE(heading->ValidTextProperties.test(rvfiBold));
  EXPECT_TRUE(heading->ValidTextProperties.test(rvfiSize));
  EXPECT_TRUE(emphasis->ValidTextProperties.test(rvfiItalic));
  EXPECT_FALSE(emphasis->ValidTextProperties.test(rvfiBold));
  EXPECT_TRUE(emphasis->ValidParaProperties.none());

  EXPECT_EQ(r.ParaOf(u"Head").StyleTemplateId, r.IdOf(u"heading 1"));
  EXPECT_EQ(r.ParaOf(u"Body ").StyleTemplateId, r.IdOf(u"Normal"));
  EXPECT_EQ(r.TextOf(u"em").StyleTemplateId, r.IdOf(u"Emphasis"));
  EXPECT_LE(r.TextOf(u"dpf").StyleTemplateId, 0);
  // A linked character style reads as its paragraph style's template.
  EXPECT_EQ(r.TextOf(u"linked").StyleTemplateId, r.IdOf(u"heading 1"));
  EXPECT_EQ(r.TextOf(u"em").ParaStyleTemplateId, r.IdOf(u"Normal"));
}

TEST(RTFStyleTemplates, FullLoadStartsFromOneNormalStyleEach)
{
  for (const bool withNormal : {true, false}) {
    TTemplateRead r;
    // Extra styles are added beforehand so that the counts of 1 below prove that the load dropped
    // them.
    r.doc.Style.TextStyles().Add();
    r.doc.Style.ParaStyles().Add().Alignment = rvaRight;
    // The second sheet centres a style that is not called Normal. Its alignment must not reach the
    // remaining paragraph style, which keeps the left default and has no template.
    const std::string sheet = withNormal ? "{\\stylesheet{\\s0\\qc\\fs28 Normal;}}" : "{\\stylesheet{\\s0\\qc Body;}}";
    // No paragraph is read: the styles are the ones the style sheet left.
    ASSERT_TRUE(r.Read("{\\rtf1" + sheet + "}"));
    ASSERT_EQ(r.doc.Style.TextStyles().Count(), 1) << withNormal;
    ASSERT_EQ(r.doc.Style.ParaStyles().Count(), 1) << withNormal;
    const TParaInfo& para = r.doc.Style.ParaStyles().Items(0);
    const TFontInfo& text = r.doc.Style.TextStyles().Items(0);
    EXPECT_EQ(para.Alignment, withNormal ? rvaCenter : rvaLeft);
    EXPECT_EQ(para.StyleTemplateId, withNormal ? r.IdOf(u"Normal") : -1);
    EXPECT_EQ(text.ParaStyleTemplateId, withNormal ? r.IdOf(u"Normal") : -1);
    if (withNormal) {
      EXPECT_EQ(text.SizeDouble, 28);
    }
  }
}

TEST(RTFStyleTemplates, InsertingReadMergesAndRefusesASecondStyleSheet)
{
  TTemplateRead r;
  TRVStyleTemplate& existing = r.Templates().Add();
  existing.SetName(u"Normal");
  const int normalId = existing.Id();
  // The file's Normal meets the document's by name and keeps the document's id, so only Quote is
  // new and the count is 2. The paragraph's \s3 has to be translated from the file's number to the
  // new template's id.
  ASSERT_TRUE(r.Read("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s3\\sbasedon0 Quote;}}\\pard\\s3 q\\par}", true));
  EXPECT_EQ(r.Templates().Count(), 2);
  EXPECT_EQ(r.IdOf(u"Normal"), normalId);
  EXPECT_EQ(r.ParaOf(u"q").StyleTemplateId, r.IdOf(u"Quote"));

  TTemplateRead twice;
  // The second sheet makes the whole read fail, so the caller gets false and not a half-merged
  // result.
  EXPECT_FALSE(twice.Read("{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\stylesheet{\\s0 Normal;}}x\\par}", true));
}

TEST(RTFStyleTemplates, IgnoredWhenTheDocumentIgnoresSourceTemplates)
{
  TTemplateRead r(rvstimIgnoreSourceStyleTemplates);
  ASSERT_TRUE(r.Read("{\\rtf1" + kSheet + "\\pard\\s1 Head\\par}"));
  EXPECT_EQ(r.Templates().Count(), 0);
}

// The hostile seed: entries based on each other in a ring. The loop is cut
// (one template keeps no parent), and every chain ends.
TEST(RTFStyleTemplates, RingOfBasedOnEntriesIsCut)
{
  std::ifstream f(std::string(QVX_FIXTURES) +
                      "/regress/rtfbody/style-sheet-1000-entries-based-on-each-other-in-a-ring.rtf",
                  std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  // A fixture that could not be opened gives an empty string, and this stops the test with a clear
  // cause before the read.
  ASSERT_FALSE(s.str().empty());
  TTemplateRead r;
  ASSERT_TRUE(r.Read(s.str()));
  ASSERT_EQ(r.Templates().Count(), 1000);
  int roots = 0;
  for (int i = 0; i < r.Templates().Count(); ++i) {
    const TRVStyleTemplate* t = &r.Templates().Items(i);
    if (!t->Parent()) ++roots;
    int steps = 0;
    // A chain without a loop passes at most 1000 templates and ends with steps no higher than
    // 1000. If a loop remained, the count would reach 1001 before the guard ended it, and the
    // check below would fail.
    for (; t && steps <= 1000; t = t->Parent()) ++steps;
    EXPECT_LE(steps, 1000);
  }
  // Exactly one link was cut. More roots would mean that the reader dropped parents it could have
  // kept.
  EXPECT_EQ(roots, 1);
  EXPECT_EQ(r.ParaOf(u"b").StyleTemplateId, r.IdOf(u"style 999"));
}

// Entries past the bound get no template.
TEST(RTFStyleTemplates, TemplatesAreBounded)
{
  std::string rtf = "{\\rtf1{\\stylesheet";
  for (int i = 0; i < MaxRTFStyleTemplates + 50; ++i)
    rtf += "{\\s" + std::to_string(i) + "\\sbasedon" + std::to_string(i ? i - 1 : 0) + " s" + std::to_string(i) + ";}";
  rtf += "}x\\par}";
  TTemplateRead r;
  ASSERT_TRUE(r.Read(rtf));
  EXPECT_EQ(r.Templates().Count(), MaxRTFStyleTemplates);
}

// Inserting with the target's formatting: what a run changed against the
// file's template stays, the rest comes from the document's template.
TEST(RTFStyleTemplates, TargetFormattingKeepsOnlyTheRunsOwnChanges)
{
  TTemplateRead r(rvstimUseTargetFormatting);
  TRVStyleTemplate& quote = r.Templates().Add();
  quote.SetName(u"Quote");
  quote.SetKind(rvstkParaText);
  quote.TextStyle().Style = fsItalic;
  // A template applies only the properties marked as valid, so setting the italic style alone
  // would not be enough.
  quote.ValidTextProperties.set(rvfiItalic);
  // The file's Quote is bold and the document's is italic. The first run is bold just as the
  // file's template says, so it has changed nothing and turns italic only. The second adds an
  // underline of its own, which is kept on top of the italic.
  ASSERT_TRUE(r.Read("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s3\\b Quote;}}\\pard\\s3\\b q {\\ul u}\\par}", true));
  const TFontInfo& plain = r.TextOf(u"q ");
  // The mask limits the comparison to the three styles in question and leaves other bits out of
  // it.
  EXPECT_EQ(plain.Style & (fsBold | fsItalic | fsUnderline), fsItalic);
  const TFontInfo& underlined = r.TextOf(u"u");
  EXPECT_EQ(underlined.Style & (fsBold | fsItalic | fsUnderline), fsItalic | fsUnderline);
  EXPECT_EQ(r.ParaOf(u"q ").StyleTemplateId, quote.Id());
}

// RTF written from a templated document keeps its style sheet, its lists and
// its notes' numbering for the next reader.
TEST(RTFStyleTemplates, WrittenFileReadsBackItsTemplatesListsAndNoteNumbering)
{
  TTemplateRead first, back;
  for (TTemplateRead* read : {&first, &back})
    read->builder.SetFlag(TRVRTFReaderProperties::ReadNoteNumberingType, true);
  // The level format 4 stands for lower-case letters, and the two section words ask for lower-case
  // footnote and upper-case endnote numbers. None of these is a default, so a value lost on the
  // way shows.
  ASSERT_TRUE(first.Read(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + kSheet +
      "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'00.;}"
      "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid10}}"
      "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}}"
      "\\sectd\\sftnnalc\\saftnnauc"
      "\\pard\\plain\\s1\\ls1\\ilvl0\\b\\fs32 Title\\par"
      "\\pard\\plain\\s0\\fs20 Body{\\super\\chftn{\\footnote\\pard\\plain{\\super\\chftn} Note.}}\\par}"));
  // The note has to exist before the save, as the checks on the written text look for what is
  // written for notes.
  ASSERT_NE(FindFirstFootnote(first.doc.Data, true), nullptr);
  qvx::TMemoryStream written;
  TRVRTFSavingData saving;
  ASSERT_TRUE(SaveRTFToStream(first.doc.Data, written, 0, clWindow, saving, rvrtfdtMain, true, false));
  const std::string rtf = written.Data();
  // The text is searched before it is read back, so a failure tells whether the writer or the
  // reader lost something. The numbering is expected both for the document and for the section.
  EXPECT_NE(rtf.find("{\\*\\ftnsep"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\ftnnalc"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\sftnnalc"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\saftnnauc"), std::string::npos) << rtf;

  ASSERT_TRUE(back.Read(rtf)) << rtf;
  // This stops the test if heading 1 is missing, which the parent check further down depends on,
  // as it follows the found pointer without testing it.
  ASSERT_GE(back.IdOf(u"heading 1"), 0) << rtf;
  EXPECT_GE(back.IdOf(u"Normal"), 0);
  EXPECT_EQ(back.ParaOf(u"Title").StyleTemplateId, back.IdOf(u"heading 1")) << rtf;
  EXPECT_EQ(back.ParaOf(u"Body").StyleTemplateId, back.IdOf(u"Normal"));
  EXPECT_EQ(back.doc.Style.StyleTemplates().FindItemByName(u"heading 1")->Parent(),
            back.doc.Style.StyleTemplates().FindItemByName(u"Normal"));
  ASSERT_EQ(back.doc.Style.ListStyles().Count(), 1);
  EXPECT_EQ(back.doc.Style.ListStyles().Items(0).Levels().Items(0).ListType, rvlstLowerAlpha);
  EXPECT_EQ(back.doc.Style.GetNumbering(rvsntpFootnote), rvseqLowerAlpha);
  EXPECT_EQ(back.doc.Style.GetNumbering(rvsntpEndnote), rvseqUpperAlpha);
  ASSERT_NE(FindFirstFootnote(back.doc.Data, true), nullptr);
}
