// The DOCX node tree: property nodes mapped to CSS pairs, borders, and the
// node's place in its tree.
#include <gtest/gtest.h>

#include <memory>

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "import/htDOCXNode.h"

namespace {

using namespace html;

TEST(DOCXParseStyle, PropertiesBecomeCSSPairs)
{
  // Expected texts list the properties alphabetically, whatever the order in the XML: bold is read
  // before italic, yet font-style comes first. Lengths are twentieths of a point (720 gives 36pt),
  // font sizes half points (21 gives 10.5pt), border widths eighths of a point (4 gives 0.5pt) and
  // percent widths fiftieths (2500 gives 50%).
  const struct {
    const char16_t* Before;  // the set's text before
    const char16_t* XML;
    // True leaves out run properties nested in the paragraph properties, and also a highlight.
    // With false, the same nested bold is written as font-weight.
    bool IsPara;
    // Some results depend on Before. White shading is dropped on an empty set but replaces an
    // existing red background, and an automatic line height of 360 is written only when a font
    // size is already there: 11pt gives 13.2pt. A negative w:left is cut to 0pt while a negative
    // w:start stays, and when both are given w:left wins. A hanging indent likewise wins over a
    // first-line one.
    const char16_t* After;
  } cases[] = {
      {u"font-weight:bold;", u"<w:rPr><w:b w:val=\"0\"/></w:rPr>", false, u"font-weight:normal;"},
      {u"", u"<w:rPr><w:b/><w:i w:val=\"false\"/><w:u w:val=\"single\"/></w:rPr>", false,
       u"font-style:normal;font-weight:bold;text-decoration:underline;"},
      {u"text-transform:uppercase;", u"<w:rPr><w:caps w:val=\"off\"/></w:rPr>", false, u""},
      {u"", u"<w:pPr><w:ind w:left=\"-360\"/></w:pPr>", false, u"margin-left:0pt;"},
      {u"", u"<w:pPr><w:ind w:start=\"-360\"/></w:pPr>", false, u"margin-left:-18pt;"},
      {u"", u"<w:pPr><w:ind w:start=\"-360\" w:left=\"720\" w:right=\"-5\" w:hanging=\"360\" w:firstLine=\"9\"/></w:pPr>",
       false, u"margin-left:36pt;padding-right:0pt;text-indent:-18pt;"},
      {u"font-size:11pt;", u"<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>", false,
       u"font-size:11pt;line-height:13.2pt;"},
      {u"", u"<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>", false, u""},
      {u"", u"<w:pPr><w:spacing w:line=\"240\" w:before=\"120\" w:after=\"x\"/></w:pPr>", false,
       u"line-height:1.2;margin-bottom:0pt;margin-top:6pt;"},
      {u"", u"<w:pPr><w:spacing w:line=\"300\" w:lineRule=\"exact\"/></w:pPr>", false, u"line-height:15pt;"},
      {u"", u"<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"atLeast\"/></w:pPr>", false, u"line-height:1.7;"},
      {u"", u"<w:rPr><w:spacing w:line=\"360\" w:lineRule=\"exact\"/></w:rPr>", false, u""},
      {u"", u"<w:pPr><w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:color=\"auto\"/><w:left w:val=\"single\" w:sz=\"4\" "
            u"w:color=\"auto\"/><w:bottom w:val=\"single\" w:sz=\"4\" w:color=\"auto\"/><w:right w:val=\"single\" "
            u"w:sz=\"4\" w:color=\"auto\"/></w:pBdr></w:pPr>",
       false, u"border:solid black 0.5pt;"},
      {u"", u"<w:pPr><w:pBdr><w:top w:val=\"double\" w:sz=\"8\"/><w:end w:val=\"nil\"/></w:pBdr></w:pPr>", false,
       u"border-right:none;border-top:double #000000 1pt;"},
      {u"", u"<w:pPr><w:rPr><w:b/></w:rPr><w:jc w:val=\"both\"/></w:pPr>", true, u"text-align:justify;"},
      {u"", u"<w:pPr><w:rPr><w:b/></w:rPr></w:pPr>", false, u"font-weight:bold;"},
      {u"", u"<w:rPr><w:shd w:fill=\"FFFFFF\"/></w:rPr>", false, u""},
      {u"background-color:#ff0000;", u"<w:rPr><w:shd w:fill=\"FFFFFF\"/></w:rPr>", false, u"background-color:#ffffff;"},
      {u"", u"<w:rPr><w:shd w:fill=\"auto\"/><w:highlight w:val=\"yellow\"/></w:rPr>", false,
       u"background-color:#ffff00;"},
      {u"", u"<w:rPr><w:highlight w:val=\"yellow\"/></w:rPr>", true, u""},
      {u"", u"<w:tcPr><w:textDirection w:val=\"btLr\"/></w:tcPr>", false, u"writing-mode:sideways-lr;"},
      {u"writing-mode:vertical-lr;", u"<w:tcPr><w:textDirection w:val=\"lrTb\"/><w:noWrap/></w:tcPr>", false,
       u"white-space:nowrap;"},
      {u"", u"<w:tcPr><w:textDirection w:val=\"tbRl\"/><w:noWrap/><w:vAlign w:val=\"center\"/></w:tcPr>", false,
       u"vertical-align:middle;writing-mode:vertical-lr;"},
      {u"", u"<w:rPr><w:sz w:val=\"21\"/><w:vertAlign w:val=\"superscript\"/><w:vanish w:val=\"0\"/></w:rPr>", false,
       u"font-size:10.5pt;vertical-align:super;"},
      {u"", u"<w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"x\"/><w:color w:val=\"1F497D\"/></w:rPr>",
       false, u"color:#1f497d;font-family:'minorHAnsi';"},
      {u"", u"<w:rPr><w:color w:val=\"zz;x\"/><w:strike/><w:smallCaps/></w:rPr>", false,
       u"font-variant:small-caps;text-decoration:line-through;"},
      {u"", u"<w:tcPr><w:tcW w:w=\"2500\" w:type=\"pct\"/><w:tcBorders><w:top w:val=\"dashed\" w:sz=\"16\" "
            u"w:color=\"FF0000\"/></w:tcBorders></w:tcPr>",
       false, u"border-top:dashed #ff0000 2pt;width:50%;"},
      {u"", u"<w:pPr><w:keepLines/><w:pageBreakBefore w:val=\"0\"/><w:bidi/><w:rtl/></w:pPr>", false,
       u"direction:rtl;page-break-before:auto;page-break-inside:avoid;"},
      {u"", u"<w:rPr>text<w:webHidden/><x:emboss/></w:rPr>", false, u"display:none;text-shadow:1px 1px 2px white;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.XML));
    TCSSStyleSet style;
    // Must come before ParseStyle, which edits this set in place: switching caps off, for
    // instance, removes the uppercase pair seeded here.
    style.SetText(c.Before);
    const auto node = THtXMLNode::Create(c.XML);
    TDOCXNode::ParseStyle(*node, style, nullptr, c.IsPara);
    EXPECT_EQ(style.AsString(), c.After);
  }
}

TEST(DOCXParseStyle, BorderSidesKnowMoreStylesThanTheDocumentBorders)
{
  // The automatic colour becomes black, and size 4 becomes 0.5pt. A wave falls back to a solid
  // line, while none drops both width and colour.
  const struct {
    const char16_t* Val;
    const char16_t* CSS;
  } cases[] = {
      {u"double", u"double black 0.5pt"},  {u"threeDEmboss", u"groove black 0.5pt"},
      {u"threeDEngrave", u"ridge black 0.5pt"}, {u"inset", u"inset black 0.5pt"},
      {u"wave", u"solid black 0.5pt"},     {u"none", u"none"},
  };
  for (const auto& c : cases) {
    const auto node = THtXMLNode::Create(u"<w:top w:val=\"" + String(c.Val) + u"\" w:sz=\"4\" w:color=\"auto\"/>");
    EXPECT_EQ(TDOCXNode::BorderCSS(*node), c.CSS);
  }
}

TEST(DOCXNode, TreesAreMadeOfDOCXNodesThatKnowTheirPlace)
{
  TDOCXNode root;
  root.SetXML(u"<w:document><w:hdr><w:p><w:r><w:t>x</w:t></w:r></w:p></w:hdr><w:ftr><W:P/></w:ftr></w:document>");
  // The cast succeeds only if the parser built the descendants as TDOCXNode too, not just the
  // root.
  auto* run = dynamic_cast<TDOCXNode*>(root.FindNode(u"w:r"));
  // Fatal, since the next lines dereference the pointer.
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->InHeader());
  EXPECT_FALSE(run->InFooter());
  // The name is matched by case here: the header's lower-case paragraph comes first in the tree,
  // yet the node found lies in the footer.
  auto* upper = dynamic_cast<TDOCXNode*>(root.FindNode(u"W:P"));
  ASSERT_NE(upper, nullptr);
  EXPECT_TRUE(upper->InFooter());
  // The tree was built from bare XML with no TDOCXDocument around it, so there is neither a
  // document nor a style to find.
  EXPECT_EQ(run->Document(), nullptr);
  EXPECT_EQ(run->StyleNode(), nullptr);
  // Nodes without a class of their own write only their children; the
  // paragraph class is found in any case.
  TFastString html(64), text(64);
  root.AsHTML(html);
  root.AsText(text);
  // The footer's empty paragraph gets a non-breaking space in HTML, but in plain text below only
  // its line break.
  EXPECT_EQ(html.AsString(), u"<div class=\"docpara \">x</div><div class=\"docpara \">&nbsp;</div>");
  EXPECT_EQ(text.AsString(), u"x\r\n\r\n");
}

}  // namespace
