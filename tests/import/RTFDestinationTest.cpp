/*
 * Feeds the RTF processor's destinations by hand, with no RTF parsed, and checks what ends up in
 * the paragraphs or the document's properties. The tests put text in with AddText and markup with
 * AddHTML, then end paragraphs with ClosePara and groups with EndGroup. Text waits in the
 * processor until a flush, markup or a paragraph end turns it into a span in the current
 * paragraph. The destinations share the processor's state, such as the character style, the
 * open-link flag and the shape style, so the order of calls matters: a style counts as it stands
 * when the text is flushed.
 */
#include <gtest/gtest.h>

#include "import/htRTFProcessor.h"

namespace {

using namespace html;

class TTestDocument : public THtOfficeDocument {
public:
  // Reports success with nothing opened, since the tests hand their content straight to the
  // processor.
  bool OpenContainer() override { return true; }
};

class RTFDestination : public ::testing::Test {
protected:
  // The processor closes a group: the destination hears its name and the
  // name of the group around it.
  void EndGroup(TRTFDestination& Destination, StringView Name, StringView Enclosing)
  {
    // EndGroup takes no arguments and finds both names on the processor, so they are set before
    // the call.
    Processor.GroupName = String(Name);
    Processor.EnclosingGroupName = String(Enclosing);
    Destination.EndGroup();
  }
  const String& MainText(std::size_t Index) { return Processor.Main.Paras.at(Index)->Text; }

  TTestDocument Document;
  // Declared after Document: members are built in order, so the processor receives a finished
  // document and is destroyed before it.
  TRTFProcessor Processor{Document};
};

TEST_F(RTFDestination, InfoStoresTitleAuthorAndKeywords)
{
  Processor.Destination = &Processor.Info;
  const std::tuple<StringView, StringView> entries[] = {{u"title", u"Minutes"}, {u"company", u"Acme"},
                                                        {u"author", u"Ada"}, {u"keywords", u"a, b"}};
  // The company entry matches none of the properties checked. Its text must still be dropped at
  // its group end, or the author would read AcmeAda.
  for (const auto& [group, text] : entries) {
    Processor.Info.AddText(text);
    EndGroup(Processor.Info, group, u"info");
  }
  EndGroup(Processor.Info, u"info", u"rtf1");
  EXPECT_EQ(Document.Title, u"Minutes");
  EXPECT_EQ(Document.Author, u"Ada");
  EXPECT_EQ(Document.Keywords, u"a, b");
  EXPECT_TRUE(Processor.Pending.empty());
  EXPECT_TRUE(Processor.Main.Paras.empty());

  // Inside a deeper group the text goes on collecting.
  Processor.Info.AddText(u"Mi");
  // The end of b inside title must neither store nor clear the text: Mi stays and joins nutes 2.
  // The result replaces the earlier title instead of extending it.
  EndGroup(Processor.Info, u"b", u"title");
  Processor.Info.AddText(u"nutes 2");
  EndGroup(Processor.Info, u"title", u"info");
  EXPECT_EQ(Document.Title, u"Minutes 2");
}

TEST_F(RTFDestination, MainTextIsFlushedAsStyledSpans)
{
  Processor.Main.AddText(u"a<b");
  // Set after the text went in, yet the span comes out bold: the style is read at the flush.
  // Whoever changes the style must therefore flush the old text first.
  Processor.State.CharStyle.SetValue(u"font-weight", u"bold");
  Processor.Flush();
  Processor.State.CharStyle.Clear();
  Processor.Main.AddText(u"c");
  // Markup flushes the waiting c before it is added, so the two keep their order within one
  // paragraph.
  Processor.Main.AddHTML(u"<br/>");
  ASSERT_EQ(Processor.Main.Paras.size(), 1u);
  EXPECT_EQ(MainText(0), u"<span style=\"font-weight:bold;\">a&lt;b</span><span>c</span><br/>");

  Processor.ClosePara();
  // With no current paragraph, the next text starts a new one, which is why the text-only part is
  // read at index 1.
  EXPECT_EQ(Processor.Para, nullptr);
  ASSERT_NE(Processor.Main.Paras[0]->State, nullptr);
  Document.SetTextOnly(true);
  Processor.Main.AddText(u"a<b");
  Processor.Main.AddHTML(u"<br/>");
  Processor.Flush();
  EXPECT_EQ(MainText(1), u"a<b");
}

TEST_F(RTFDestination, EncapsulatedHTMLIsAddedUnescaped)
{
  for (const bool textOnly : {false, true}) {
    Document.SetTextOnly(textOnly);
    // This text is still waiting when the destination changes below, and it must come out ahead of
    // the HTML.
    Processor.Main.AddText(u"x");
    Processor.Destination = &Processor.HTMLDest;
    Processor.HTMLDest.AddText(u"<b>&amp;</b>");
    Processor.ClosePara();
    Processor.Destination = &Processor.Main;
  }
  ASSERT_EQ(Processor.Main.Paras.size(), 2u);
  EXPECT_EQ(MainText(0), u"<span>x</span><b>&amp;</b>");
  EXPECT_EQ(MainText(1), u"x<b>&amp;</b>");
  for (const auto& para : Processor.Main.Paras) EXPECT_TRUE(para->Raw);
  // The HTML went into the main paragraphs, so its own destination holds none.
  EXPECT_TRUE(Processor.HTMLDest.Paras.empty());
}

TEST_F(RTFDestination, FieldEndClosesAnOpenHyperlink)
{
  Processor.Main.AddHTML(u"<a href=\"x\">");
  Processor.Main.AddText(u"link");
  EndGroup(Processor.Main, u"fldrslt", u"field");
  EXPECT_TRUE(Processor.HyperlinkOpen == false);
  // Adding the anchor's markup does not set the flag, so the test does. The end of fldrslt must
  // then leave the link open, as the field itself has not ended.
  Processor.HyperlinkOpen = true;
  EndGroup(Processor.Main, u"fldrslt", u"field");
  EXPECT_TRUE(Processor.HyperlinkOpen);
  EndGroup(Processor.Main, u"field", u"rtf1");
  EXPECT_FALSE(Processor.HyperlinkOpen);
  EXPECT_EQ(MainText(0), u"<a href=\"x\"><span>link</span></a>");
  // Without an open link a field end adds nothing.
  EndGroup(Processor.Main, u"field", u"rtf1");
  EXPECT_EQ(MainText(0), u"<a href=\"x\"><span>link</span></a>");
}

TEST_F(RTFDestination, FieldEndClosesTheLinkInAnyDestination)
{
  Processor.Main.AddHTML(u"<a href=\"x\">");
  Processor.HyperlinkOpen = true;
  // This destination discards what it is given, but the closing anchor must still reach the main
  // paragraph where the link was opened.
  Processor.Destination = &Processor.NoneDest;
  EndGroup(Processor.NoneDest, u"field", u"rtf1");
  EXPECT_FALSE(Processor.HyperlinkOpen);
  EXPECT_EQ(MainText(0), u"<a href=\"x\"></a>");
}

TEST_F(RTFDestination, FieldEndInTextOnlyModeAddsNoMarkup)
{
  Document.SetTextOnly(true);
  Processor.Main.AddText(u"link");
  Processor.HyperlinkOpen = true;
  EndGroup(Processor.Main, u"field", u"rtf1");
  // The flag drops even though no closing anchor is written.
  EXPECT_FALSE(Processor.HyperlinkOpen);
  EXPECT_EQ(MainText(0), u"link");
}

TEST_F(RTFDestination, ShapeTextBecomesOneTextBox)
{
  Processor.Main.AddText(u"before");
  Processor.ClosePara();
  Processor.Destination = &Processor.Shape;
  Processor.ShapeStyle.SetValue(u"left", u"10px");
  Processor.ShapeStyle.SetValue(u"top", u"20px");
  Processor.Shape.AddText(u"one");
  Processor.ClosePara();
  // Left unclosed on purpose: the end of shpinst has to close this paragraph itself before it
  // builds the box.
  Processor.Shape.AddText(u"two");
  // The sp group lies inside the shape, so its end must not build the box yet.
  EndGroup(Processor.Shape, u"sp", u"shpinst");
  EXPECT_EQ(Processor.Main.Paras.size(), 1u);
  EndGroup(Processor.Shape, u"shpinst", u"shp");

  ASSERT_EQ(Processor.Main.Paras.size(), 2u);
  const TRTFPara& box = *Processor.Main.Paras[1];
  EXPECT_EQ(box.Text, u"<div class=\"textbox\" style=\"position:absolute; left:10px;top:20px;\">"
                      u"<p class=\"MsoNormal\"><span>one</span></p><p class=\"MsoNormal\"><span>two</span></p></div>");
  EXPECT_TRUE(box.Raw);
  EXPECT_NE(box.State, nullptr);
  EXPECT_TRUE(Processor.Shape.Paras.empty());
  // Emptied with the box, so that the next shape does not inherit left and top.
  EXPECT_EQ(Processor.ShapeStyle.Count(), 0);
  EXPECT_EQ(Processor.Para, nullptr);
  EXPECT_TRUE(Processor.Pending.empty());
}

TEST_F(RTFDestination, ShapeTextInTextOnlyModeIsItsLines)
{
  Document.SetTextOnly(true);
  Processor.Destination = &Processor.Shape;
  Processor.ShapeStyle.SetValue(u"left", u"10px");
  Processor.Shape.AddText(u"one");
  Processor.ClosePara();
  Processor.Shape.AddText(u"two");
  EndGroup(Processor.Shape, u"shpinst", u"shp");
  ASSERT_EQ(Processor.Main.Paras.size(), 1u);
  // Each line ends in CR LF, including the last, and the position set above leaves no trace.
  EXPECT_EQ(MainText(0), u"one\r\ntwo\r\n");
}

TEST_F(RTFDestination, PlainNoneAndListDestinations)
{
  // Collects text and markup alike, unescaped, in its own Text and not in paragraphs.
  TRTFPlainDestination plain(Processor);
  plain.AddText(u"HYPERLINK ");
  plain.AddHTML(u"\"x\"");
  EXPECT_EQ(plain.Text, u"HYPERLINK \"x\"");

  Processor.NoneDest.AddText(u"gone");
  Processor.NoneDest.AddHTML(u"<b>");
  Processor.ListDest.AddText(u"1.");
  EXPECT_TRUE(Processor.Pending.empty());
  EXPECT_TRUE(Processor.Main.Paras.empty());

  Processor.Destination = &Processor.ListDest;
  // Text sent to this destination was dropped above, while markup opens a paragraph in its own
  // list.
  Processor.ListDest.AddHTML(u"<br/>");
  ASSERT_EQ(Processor.ListDest.Paras.size(), 1u);
  EXPECT_EQ(Processor.ListDest.Paras[0]->Text, u"<br/>");
}

TEST_F(RTFDestination, StyleValuesAreEscapedInAttributes)
{
  TCSSStyleSet style;
  // The double quote in the value would end the style attribute early if it were written as it is.
  style.SetValue(u"font-family", u"'a\"><script>'");
  EXPECT_EQ(RTFStyleAttribute(style).find(u"\"><"), String::npos);
  // An empty set gives no attribute at all, which is how plain spans come to have none.
  EXPECT_EQ(RTFStyleAttribute(TCSSStyleSet()), u"");
}

TEST_F(RTFDestination, ParasWriteAsMsoNormal)
{
  TRTFParaList paras;
  paras.push_back(std::make_unique<TRTFPara>());  // never closed: nothing
  paras.back()->Text = u"lost";
  paras.push_back(std::make_unique<TRTFPara>());
  // A raw paragraph is written without a surrounding p element and needs no State, unlike the
  // ordinary one below.
  paras.back()->Raw = true;
  paras.back()->Text = u"<hr>";
  paras.push_back(std::make_unique<TRTFPara>());
  paras.back()->State = std::make_unique<TRTFState>();
  paras.back()->State->ParaStyle.SetValue(u"text-align", u"center");
  paras.back()->Text = u"t";
  TFastString out(64);
  Processor.WriteParas(paras, out);
  EXPECT_EQ(out.ToString(), u"<hr><p class=\"MsoNormal\" style=\"text-align:center;\">t</p>");
}

TEST_F(RTFDestination, StateAssignCopiesAllButTheListText)
{
  TRTFState source;
  TRTFDestination* destination = &Processor.Shape;
  source.Destination = destination;
  source.ParaStyle.SetValue(u"text-align", u"center");
  source.CharStyle.SetValue(u"font-weight", u"bold");
  source.CodePage = 1251;
  source.BorderSide = rbsLeft;
  source.InTable = source.CellEnd = source.RowEnd = true;
  source.TableDepth = 2;
  source.ListOverride = 3;
  source.ListLevel = 2;
  source.ListText = u"1.";
  source.SkipCount = 0;

  TRTFState target;
  target.ListText = u"kept";
  // Must be gone afterwards: Assign replaces the style set and does not merge into it.
  target.CharStyle.SetValue(u"font-style", u"italic");
  target.Assign(source);
  EXPECT_EQ(target.Destination, destination);
  EXPECT_EQ(target.ParaStyle.AsString(), u"text-align:center;");
  EXPECT_EQ(target.CharStyle.AsString(), u"font-weight:bold;");
  EXPECT_EQ(target.CodePage, 1251);
  EXPECT_EQ(target.BorderSide, rbsLeft);
  EXPECT_TRUE(target.InTable && target.CellEnd && target.RowEnd);
  EXPECT_EQ(target.ListOverride, 3);
  EXPECT_EQ(target.ListLevel, 2);
  EXPECT_EQ(target.SkipCount, 0);
  EXPECT_EQ(target.ListText, u"kept");
  EXPECT_EQ(target.TableDepth, 2);
}

}  // namespace
