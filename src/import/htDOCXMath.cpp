/*
 * Turns Office math nodes into MathML tags, with one tag table serving both the output and the
 * class registration. A mapped element writes its opening tag, its children in document order and
 * its closing tag, so a fraction's numerator has to precede its denominator in the source. Runs
 * become mi elements styled through the shared ParseStyle, and their m:t children supply the
 * encoded text.
 */
#include "import/htDOCXMath.h"

#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"
#include "import/htDOCXDocument.h"

namespace html {

namespace {

struct TMathElement {
  const char16_t* Tag;
  const char16_t* Element;
};

// A tag added here is both mapped and registered; m:f holding m:num and m:den gives an mfrac
// around two mrow elements.
constexpr TMathElement kMathElements[] = {
    {u"m:oMath", u"math"}, {u"m:sSub", u"msub"}, {u"m:sSup", u"msup"}, {u"m:f", u"mfrac"},
    {u"m:sub", u"mrow"},   {u"m:e", u"mrow"},    {u"m:num", u"mrow"},  {u"m:den", u"mrow"},
    // A superscript of several runs is one row too, as a subscript is.
    {u"m:sup", u"mrow"},
};

}  // namespace

StringView TDOCXMathElementNode::MathMLElement(StringView Tag)
{
  for (const TMathElement& item : kMathElements)
    if (Tag == item.Tag) return item.Element;
  return {};
}

void TDOCXMathElementNode::AsHTML(TFastString& Out)
{
  const StringView element = MathMLElement(Tag());
  if (element.empty()) {
    TDOCXNode::AsHTML(Out);
    return;
  }
  Out.Add(u"<").Add(element).Add(u">");
  TDOCXNode::AsHTML(Out);
  Out.Add(u"</").Add(element).Add(u">");
}

void TDOCXMRNode::AsHTML(TFastString& Out)
{
  Out.Add(u"<mi");
  if (const THtXMLNode* props = NodebyName(u"w:rPr")) {
    TCSSStyleSet style;
    ParseStyle(*props, style, Document(), false);
    // Cambria Math's glyph tables are not read; its letters are Cambria's.
    const String font = style.GetValue(u"font-family");
    // Both spellings are tested because the w:rFonts handler of ParseStyle puts the font name in
    // quotes.
    if (font == u"Cambria Math" || font == u"'Cambria Math'") style.SetValue(u"font-family", u"Cambria");
    Out.Add(style.AsStyleAttribute());
  }
  Out.Add(u">");
  TDOCXNode::AsHTML(Out);
  Out.Add(u"</mi>");
}

void TDOCXMTNode::AsHTML(TFastString& Out)
{
  Out.Add(EncodeHTMLEntities(Value()));
}

void RegisterDOCXMathClasses(TElementClasses& Table)
{
  for (const TMathElement& item : kMathElements)
    Table.RegisterElementClass(item.Tag, &CreateNodeOf<TDOCXMathElementNode>);
  Table.RegisterElementClass(u"m:r", &CreateNodeOf<TDOCXMRNode>);
  Table.RegisterElementClass(u"m:t", &CreateNodeOf<TDOCXMTNode>);
}

}  // namespace html
