/*
 * Checks style templates: named sets of text, paragraph and list properties that inherit from a
 * parent and are linked by id. A template contributes only the properties listed in its valid
 * sets, so the tests fill a value and its valid flag together, then apply the template to a style
 * and look at what came from the chain, what was reset and what was kept as modified. Further
 * tests cover naming, ids, deletion, merging two collections, the template file and the way
 * documents and dependent style sheets use the collection.
 */
#include <gtest/gtest.h>

#include "Common/xTextUtil.h"
#include "TestDocument.h"
#include "richtext/RVIniFile.h"
#include "richtext/RVRandom.h"
#include "richtext/RVStyleTemplate.h"

using namespace richtext;

namespace {

// Makes a property set from a list, so that the tests can write the valid and modified sets in one
// expression.
TRVFontInfoProperties TextProps(std::initializer_list<TRVFontInfoProperty> L)
{
  TRVFontInfoProperties r;
  for (auto p : L) r.set(p);
  return r;
}

TRVParaInfoProperties ParaProps(std::initializer_list<TRVParaInfoProperty> L)
{
  TRVParaInfoProperties r;
  for (auto p : L) r.set(p);
  return r;
}

}  // namespace

TEST(StyleTemplates, NamesWithAMeaningFixTheKind)
{
  TRVStyle st;
  TRVStyleTemplateCollection& c = st.StyleTemplates();
  // The reference is used after later calls to Add, here and in the other tests, so a template
  // must keep its address while the collection grows.
  TRVStyleTemplate& parent = c.Add();
  TRVStyleTemplate& t = c.Add();
  t.SetParentId(parent.Id());
  struct Case {
    const char16_t* Name;
    // The match is exact: "heading 3" turns a paragraph template into a combined one, but a
    // capital H or the number 10 has no effect. "caption" needs a paragraph part, so it changes a
    // text template and leaves a combined one alone.
    TRVStyleTemplateKind Before, After;
  } cases[] = {
    {u"heading 3", rvstkPara, rvstkParaText}, {u"Heading 3", rvstkPara, rvstkPara},
    {u"heading 10", rvstkPara, rvstkPara},    {u"Hyperlink", rvstkParaText, rvstkText},
    {u"caption", rvstkText, rvstkPara},       {u"caption", rvstkParaText, rvstkParaText},
  };
  for (const Case& k : cases) {
    // The neutral name comes first so that the kind is not set under the name from the previous
    // case.
    t.SetName(u"x");
    t.SetKind(k.Before);
    t.SetName(k.Name);
    EXPECT_EQ(t.Kind(), k.After) << qvx::TextToUTF8Bytes(k.Name);
  }
  t.SetName(u"x");
  t.SetKind(rvstkParaText);
  t.SetParentId(parent.Id());
  // "Normal" is the root of inheritance: taking the name makes the template a paragraph one and
  // cuts its parent link on both sides, in the child and in the parent's list of children.
  t.SetName(u"Normal");
  EXPECT_EQ(t.Kind(), rvstkPara);
  EXPECT_EQ(t.ParentId(), -1);
  EXPECT_EQ(t.Parent(), nullptr);
  EXPECT_TRUE(parent.Children().empty());
  EXPECT_EQ(c.NormalStyleTemplate(), &t);
  // While the template is called "Normal" a new parent is ignored without an exception.
  t.SetParentId(parent.Id());
  EXPECT_EQ(t.ParentId(), -1);
  t.SetName(u"Body");
  EXPECT_EQ(c.NormalStyleTemplate(), nullptr);
}

// The template's own styles answer its style sheet; its list style stays
// its own when another template is copied over it.
TEST(StyleTemplates, OwnStylesAnswerTheStyleSheetAndTheListStyleIsNotCopied)
{
  TRVStyle st;
  TRVStyleTemplate& t = st.StyleTemplates().Add();
  EXPECT_EQ(t.ListStyle().GetOwner(), &t);
  EXPECT_EQ(t.ListStyle().GetRVStyle(), &st);
  EXPECT_EQ(t.TextStyle().GetRVStyle(), &st);
  EXPECT_EQ(t.ParaStyle().GetRVStyle(), &st);
  EXPECT_EQ(t.ListStyle().Levels().Count(), 0);
  // A collection made without a style sheet still works; its templates just have none to answer.
  TRVStyleTemplateCollection scratch(nullptr);
  EXPECT_EQ(scratch.Add().ListStyle().GetRVStyle(), nullptr);

  TRVStyleTemplate& source = st.StyleTemplates().Add();
  source.SetName(u"List Paragraph");
  // The source gets a list level so that the count of 0 after Assign shows it was left out, while
  // the name was copied.
  source.ListStyle().Levels().Add().ListType = rvlstDecimal;
  t.Assign(source);
  EXPECT_EQ(t.Name(), u"List Paragraph");
  EXPECT_EQ(t.ListStyle().Levels().Count(), 0);
}

TEST(StyleTemplates, WrongKindAndCircularParentsRaiseAndLeaveNoParent)
{
  TRVStyle st;
  TRVStyleTemplateCollection& c = st.StyleTemplates();
  TRVStyleTemplate& para = c.Add();
  TRVStyleTemplate& text = c.Add();
  text.SetKind(rvstkText);
  // A paragraph template cannot inherit from a text-only one. The setter throws, and the id is
  // back at -1, not left pointing at the refused parent.
  EXPECT_THROW(para.SetParentId(text.Id()), EVuzuDedeError);
  EXPECT_EQ(para.ParentId(), -1);
  EXPECT_EQ(para.Parent(), nullptr);

  TRVStyleTemplate& a = c.Add();
  TRVStyleTemplate& b = c.Add();
  a.SetParentId(b.Id());
  EXPECT_EQ(a.Parent(), &b);
  // a already inherits from b, so this would close a loop, and any walk up the parents would not
  // end. The existing link from a to b must survive the refusal.
  EXPECT_THROW(b.SetParentId(a.Id()), EVuzuDedeError);
  EXPECT_EQ(b.ParentId(), -1);
  EXPECT_TRUE(b.IsAncestorFor(&a));
  EXPECT_FALSE(a.IsAncestorFor(&b));
  EXPECT_THROW(a.SetParentId(a.Id()), EVuzuDedeError);
}

TEST(StyleTemplates, GeneratedNamesIdsAndDeletion)
{
  // Ids are drawn at random; the fixed seed makes the draw repeatable, which the forbidden id
  // check further down needs.
  RVSetRandomSeed(7);
  TRVStyle st;
  TRVStyleTemplateCollection& c = st.StyleTemplates();
  for (int i = 0; i < 3; ++i) c.Add();
  EXPECT_EQ(c.Items(0).Name(), u"Style 1");
  EXPECT_EQ(c.Items(2).Name(), u"Style 3");
  EXPECT_EQ(c.MakeNameUnique(u"Style 1"), u"Style 1_");
  EXPECT_EQ(c.MakeNameUnique(u"Other"), u"Other");
  c.DefStyleName = u"Plain";  // no number in it: the number is appended
  EXPECT_EQ(c.Add().Name(), u"Plain 4");

  const int id0 = c.Items(0).Id();
  EXPECT_GT(id0, 0);
  // Asking twice gives the same id: it does not change once it has been drawn.
  EXPECT_EQ(c.Items(0).Id(), id0);
  EXPECT_NE(c.Items(1).Id(), id0);
  // FindById returns a position in the collection, not the template, and -1 when the id is
  // unknown.
  EXPECT_EQ(c.FindById(c.Items(1).Id()), 1);
  EXPECT_EQ(c.FindById(0), -1);
  // The same seed makes the first draw id0 again, which the list of forbidden ids then rules out.
  RVSetRandomSeed(7);
  TRVStyleTemplateCollection scratch(nullptr);
  scratch.ForbiddenIds().push_back(id0);
  EXPECT_NE(scratch.Add().Id(), id0);  // the same draw, refused

  // Deleting a template unlinks its children and the templates naming it next.
  c.Items(1).SetParentId(c.Items(0).Id());
  c.Items(2).SetNextId(c.Items(0).Id());
  EXPECT_EQ(c.Items(2).Next(), &c.Items(0));
  // Deleting the first template moves the others down, so the former items 1 and 2 are checked as
  // 0 and 1.
  c.Delete(0);
  EXPECT_EQ(c.Items(0).ParentId(), -1);
  EXPECT_EQ(c.Items(0).Parent(), nullptr);
  EXPECT_EQ(c.Items(1).NextId(), -1);
  EXPECT_EQ(c.Items(1).Next(), nullptr);
}

TEST(StyleTemplates, ApplyingATemplateTakesTheChainAndResetsTheRest)
{
  TRVStyle st;
  TRVStyleTemplateCollection& c = st.StyleTemplates();
  TRVStyleTemplate& parent = c.Add();
  parent.TextStyle().SizeDouble = 28;
  parent.TextStyle().Color = 0x0000FF;  // hidden by the child's own colour
  // Only properties named here count; a value set in TextStyle without its flag would not be
  // applied.
  parent.ValidTextProperties = TextProps({rvfiSize, rvfiColor});
  TRVStyleTemplate& child = c.Add();
  child.SetParentId(parent.Id());
  child.TextStyle().Color = 0x00FF00;
  child.ValidTextProperties = TextProps({rvfiColor});

  TFontInfo f;
  f.FontName = u"Courier New";
  f.Style = fsBold;
  f.BackColor = 0x123456;
  f.ModifiedProperties = TextProps({rvfiBackColor});
  // The size comes from the parent and the colour from the child, which is nearer. Font name and
  // bold are in neither valid set and not marked as modified, so they return to their defaults.
  TRVStyleTemplate::ApplyToTextStyle(&child, f, nullptr);
  EXPECT_EQ(f.SizeDouble, 28);
  EXPECT_EQ(f.Color, 0x00FF00u);
  EXPECT_EQ(f.FontName, u"Arial");
  EXPECT_EQ(f.Style, 0);
  EXPECT_EQ(f.BackColor, 0x123456u);  // changed by hand: kept
  EXPECT_EQ(f.StyleTemplateId, child.Id());

  // A paragraph-only template links no text style but still gives its properties.
  TRVStyleTemplate& para = c.Add();
  para.SetKind(rvstkPara);
  para.TextStyle().SizeDouble = 40;
  para.ValidTextProperties = TextProps({rvfiSize});
  TFontInfo g;
  TRVStyleTemplate::ApplyToTextStyle(&para, g, nullptr);
  EXPECT_EQ(g.StyleTemplateId, -1);
  EXPECT_EQ(g.SizeDouble, 40);

  // The paragraph's template fills what the text template leaves.
  TRVStyleTemplate& hyper = c.Add();
  hyper.SetName(u"Hyperlink");
  hyper.TextStyle().Color = 0xFF0000;
  hyper.ValidTextProperties = TextProps({rvfiColor});
  TFontInfo h;
  TRVStyleTemplate::ApplyToTextStyle(&hyper, h, &para);
  EXPECT_EQ(h.Color, 0xFF0000u);
  EXPECT_EQ(h.SizeDouble, 40);

  TFontInfo none;
  none.StyleTemplateId = 5;
  none.SizeDouble = 30;
  // A null template removes the link and resets the style, so the size goes from 30 back to the
  // default 20.
  TRVStyleTemplate::ApplyToTextStyle(nullptr, none, nullptr);
  EXPECT_EQ(none.StyleTemplateId, -1);
  EXPECT_EQ(none.SizeDouble, 20);
}

TEST(StyleTemplates, ParagraphTemplatesAndModifiedProperties)
{
  TRVStyle st;
  TRVStyleTemplateCollection& c = st.StyleTemplates();
  TRVStyleTemplate& normal = c.Add();
  normal.SetName(u"Normal");
  normal.ParaStyle().LeftIndent = 30;
  normal.ParaStyle().Tabs.Add().SetPosition(100);
  normal.ValidParaProperties = ParaProps({rvpiLeftIndent, rvpiTabs});
  TRVStyleTemplate& heading = c.Add();
  heading.SetName(u"heading 1");
  heading.SetParentId(normal.Id());
  heading.ParaStyle().Alignment = rvaCenter;
  heading.ValidParaProperties = ParaProps({rvpiAlignment});
  // The heading has no valid tabs of its own, so the search goes up to Normal and returns that
  // template's object, not a copy.
  EXPECT_EQ(heading.GetTabs(), &normal.ParaStyle().Tabs);
  EXPECT_TRUE(heading.IsInheritedFrom(u"Normal"));

  TParaInfo p;
  p.RightIndent = 9;
  TRVStyleTemplate::ApplyToParaStyle(&heading, p);
  EXPECT_EQ(p.Alignment, rvaCenter);
  EXPECT_EQ(p.LeftIndent, 30);
  // The 9 set by hand was not recorded in ModifiedProperties, so applying the template resets it.
  EXPECT_EQ(p.RightIndent, 0);
  EXPECT_EQ(p.StyleTemplateId, heading.Id());

  p.LeftIndent = 50;
  // Compares the style with what the template chain gives and marks the differences: 50 against
  // the inherited 30. Without this call the next apply would put 30 back.
  TRVStyleTemplate::UpdateModifiedParaStyleProperties(&heading, p);
  EXPECT_EQ(p.ModifiedProperties, ParaProps({rvpiLeftIndent}));
  TRVStyleTemplate::ApplyToParaStyle(&heading, p);
  EXPECT_EQ(p.LeftIndent, 50);  // kept as changed by hand

  TFontInfo f;
  f.Color = 0x00FF00;
  f.SizeDouble = 24;
  TRVStyleTemplate& green = c.Add();
  green.SetKind(rvstkText);
  green.TextStyle().Color = 0x00FF00;
  green.ValidTextProperties = TextProps({rvfiColor});
  TRVStyleTemplate::UpdateModifiedTextStyleProperties(&green, f, nullptr);
  // The colour equals the template's and is not marked; the size 24 differs from the default 20
  // and is.
  EXPECT_EQ(f.ModifiedProperties, TextProps({rvfiSize}));

  // Clearing falls back to the Normal template, not to bare defaults: the indent is Normal's 30,
  // and the modified marks are gone.
  c.ClearParaFormat(p);
  EXPECT_EQ(p.LeftIndent, 30);
  EXPECT_EQ(p.StyleTemplateId, normal.Id());
  EXPECT_TRUE(p.ModifiedProperties.none());
}

TEST(StyleTemplates, MergeMapsByNameAndAppendsTheRestWithTheirLinks)
{
  TRVStyle st;
  TRVStyleTemplateCollection& here = st.StyleTemplates();
  here.Add().SetName(u"Normal");
  TRVStyle other;
  TRVStyleTemplateCollection& there = other.StyleTemplates();
  TRVStyleTemplate& n = there.Add();
  n.SetName(u"Normal");
  TRVStyleTemplate& q = there.Add();
  q.SetName(u"Quote");
  q.SetParentId(n.Id());
  q.SetNextId(n.Id());

  std::vector<int> map;
  here.MergeWith(there, &map);
  // Entry i is the position here of the other collection's template i. Normal was matched by name
  // and Quote was appended as 1.
  EXPECT_EQ(map, (std::vector<int>{0, 1}));
  ASSERT_EQ(here.Count(), 2);
  // The links of the appended template must lead to this collection's Normal, not to the one it
  // was copied from.
  EXPECT_EQ(here.Items(1).Parent(), &here.Items(0));
  EXPECT_EQ(here.Items(1).Next(), &here.Items(0));
  // A second merge finds both names and adds nothing, with the same map.
  here.MergeWith(there, &map);
  EXPECT_EQ(here.Count(), 2);
  EXPECT_EQ(map, (std::vector<int>{0, 1}));
}

TEST(StyleTemplates, TemplateFilesRoundTripAndResolveLinks)
{
  TRVStyle st;
  TRVStyleTemplateCollection& c = st.StyleTemplates();
  TRVStyleTemplate& normal = c.Add();
  normal.SetName(u"Normal");
  normal.ParaStyle().SetSpaceAfter(12);
  // Alignment is marked valid though its value is left at the default: the file has to keep the
  // valid set itself, not just the values that differ.
  normal.ValidParaProperties = ParaProps({rvpiSpaceAfter, rvpiAlignment});
  TRVStyleTemplate& link = c.Add();
  link.SetName(u"Überschrift");
  link.SetParentId(normal.Id());
  link.QuickAccess = false;
  link.TextStyle().Style = fsItalic;
  link.ValidTextProperties = TextProps({rvfiItalic, rvfiFontName});

  std::string text;
  ASSERT_TRUE(c.SaveToStreamRVST(text, rvstuTwips));
  EXPECT_NE(text.find("STValidTextProperties1=FontName Italic"), std::string::npos);
  EXPECT_NE(text.find("Units=1"), std::string::npos);

  TRVStyle target;
  target.SetUnits(rvstuTwips);
  TRVStyleTemplateCollection& back = target.StyleTemplates();
  // The unit passed in equals the file's, so lengths come back unchanged; ids are kept too, and
  // the parent links are found again from them.
  ASSERT_TRUE(back.LoadFromStreamRVST(text, rvstuTwips, &target));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Items(1).Name(), u"Überschrift");
  EXPECT_EQ(back.Items(1).Id(), link.Id());
  EXPECT_EQ(back.Items(1).Parent(), &back.Items(0));
  EXPECT_FALSE(back.Items(1).QuickAccess);
  EXPECT_EQ(back.Items(1).ValidTextProperties, link.ValidTextProperties);
  EXPECT_EQ(back.Items(0).ValidParaProperties, normal.ValidParaProperties);
  EXPECT_EQ(back.Items(0).ParaStyle().SpaceAfter(), 12);
  EXPECT_EQ(back.NormalStyleTemplate(), &back.Items(0));

  // Units differing from the file's convert the lengths (twips to pixels).
  TRVStyleTemplateCollection pixels(&target);
  ASSERT_TRUE(pixels.LoadFromStreamRVST(text, rvstuPixels, &target));
  // At 96 pixels per inch, 12 twips are 0.8 of a pixel and round to 1.
  EXPECT_EQ(pixels.Items(0).ParaStyle().SpaceAfter(), 1);

  // Renaming a loaded template "Normal" undoes its resolved parent link.
  back.Loading = true;
  back.Items(1).SetName(u"Normal");
  back.Loading = false;
  EXPECT_TRUE(back.Items(0).Children().empty());
  back.Delete(0);

  // Hostile counts and names read as far as they are bounded.
  EXPECT_TRUE(back.LoadFromStreamRVST("[Styles]\nSTItemCount=2000000000\nSTKind0=77\nSTParentId0=5\nSTId0=5\n",
                                      rvstuPixels, &target));
  // The announced count is cut to MaxIniStyles, and entries with no keys are filled with defaults.
  // Kind 77 is out of range and becomes the combined kind.
  EXPECT_EQ(back.Count(), MaxIniStyles);
  EXPECT_EQ(back.Items(0).Kind(), rvstkParaText);
  EXPECT_EQ(back.Items(0).Parent(), nullptr);  // its own parent: the link is dropped
  EXPECT_EQ(back.Items(0).ParentId(), -1);
  // One character above the limit is enough for the text to be refused.
  EXPECT_FALSE(back.LoadFromStreamRVST(std::string(TRVIniFile::MaxTextSize + 1, 'x'), rvstuPixels, &target));
}

TEST(StyleTemplates, DocumentsAdjustTextStylesToTheParagraphTemplate)
{
  richtext::testing::TTestDocument doc;
  TRVStyleTemplateCollection& c = doc.Style.StyleTemplates();
  TRVStyleTemplate& quote = c.Add();
  quote.SetName(u"Quote");
  quote.TextStyle().Style = fsItalic;
  quote.ValidTextProperties = TextProps({rvfiItalic});
  TParaInfo& para = doc.Style.ParaStyles().Add();
  para.StyleTemplateId = quote.Id();
  const int paraNo = doc.Style.ParaStyles().Count() - 1;

  EXPECT_EQ(doc.Data.GetStyleFromStyleTemplate(0, paraNo), 0);  // templates not in use
  doc.Props().UseStyleTemplates = true;
  // Text style 0 lacks the italic of the paragraph's template, so a style that has it is found or
  // added and its number returned.
  const int adjusted = doc.Data.GetStyleFromStyleTemplate(0, paraNo);
  ASSERT_NE(adjusted, 0);
  EXPECT_EQ(doc.Style.TextStyles().Items(adjusted).Style, fsItalic);
  // The style records which paragraph template it was made for, so asking again with it returns
  // the same number.
  EXPECT_EQ(doc.Style.TextStyles().Items(adjusted).ParaStyleTemplateId, quote.Id());
  EXPECT_EQ(doc.Data.GetStyleFromStyleTemplate(adjusted, paraNo), adjusted);  // already made for it
  // Paragraph style 0 has no template, so there is nothing to adjust.
  EXPECT_EQ(doc.Data.GetStyleFromStyleTemplate(0, 0), 0);
  // This state bit turns the adjustment off even though templates are in use; it is cleared again
  // for the checks below.
  doc.Data.State |= rvstNoStyleTemplateAdjustment;
  EXPECT_EQ(doc.Data.GetStyleFromStyleTemplate(0, paraNo), 0);
  doc.Data.State &= ~rvstNoStyleTemplateAdjustment;

  // A paragraph style linked to Quote already exists, so its number is returned instead of a new
  // style.
  EXPECT_EQ(c.MakeParaStyle(0, u"Quote", -1), paraNo);
  const int made = c.MakeTextStyle(0, paraNo, u"Quote");
  EXPECT_EQ(doc.Style.TextStyles().Items(made).Style, fsItalic);
  // Without a style sheet there is nowhere to put the style, and the answer is -1.
  EXPECT_EQ(TRVStyleTemplateCollection(nullptr).MakeTextStyle(0, 0, u"Quote"), -1);

  TRVStyle dependent;
  // A dependent style sheet hands out the main one's collection itself, so replacing it through
  // the dependent is refused.
  dependent.SetMainRVStyle(&doc.Style);
  EXPECT_EQ(&dependent.StyleTemplates(), &c);
  EXPECT_THROW(dependent.SetStyleTemplates(c), EVuzuDedeError);
}
