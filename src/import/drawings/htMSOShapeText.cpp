// DrawingML text bodies as HTML: body, paragraph and run properties as CSS,
// paragraphs as divs with their bullets, runs as spans, links, sup or sub.
#include "Common/xUnicode.h"
#include "html/dom/htSerialize.h"
#include "html/fonts/htSymbolFonts.h"
#include "import/base/htOOConversions.h"
#include "import/base/htWordHelpers.h"
#include "import/drawings/htDrawingHTML.h"
#include "import/drawings/htMSOShape.h"

namespace html {

namespace {

String Px(std::int32_t Emu)
{
  return qvx::IntToStr(EMUToPixels(Emu)) + u"px";
}

// The pseudo-property that carries "sup" or "sub" from the run properties
// to the run's element name.
constexpr char16_t kTagProperty[] = u"tag";

// Takes a full code point, so characters beyond 16 bits work as well. U+2022 is written as decimal
// 8226, and a reference needs no further escaping.
String NumericReference(char32_t Code)
{
  return u"&#" + qvx::IntToStr(static_cast<std::int64_t>(Code)) + u";";
}

// A symbol font's code as documents store it: the code itself or its
// private-use form U+F000 + code.
std::uint8_t SymbolCode(char16_t Ch)
{
  // Both U+F0B7 and U+00B7 give B7. Other characters would just lose their high byte, so test with
  // IsSymbolCode first.
  return static_cast<std::uint8_t>(Ch >= 0xF000 && Ch <= 0xF0FF ? Ch - 0xF000 : Ch);
}

bool IsSymbolCode(char16_t Ch)
{
  return Ch < 0x100 || (Ch >= 0xF000 && Ch <= 0xF0FF);
}

}  // namespace

// Sets just the properties whose attributes are present. TextBoxToHTML depends on this: what a
// shape leaves out is taken from its placeholder parents or the defaults.
void TMSOShape::BodyPropertiesToCSS(TCSSStyleSet& Style, const THtXMLNode& BodyProperties) const
{
  if (BodyProperties.HasAttribute(u"anchor")) {
    const String anchor = BodyProperties.GetAttribute(u"anchor");
    // Values other than b and t, such as ctr, centre the text.
    Style.SetValue(u"justify-content", anchor == u"b" ? u"flex-end" : anchor == u"t" ? u"flex-start" : u"center");
  }
  const std::pair<const char16_t*, const char16_t*> insets[] = {
      {u"lIns", u"padding-left"}, {u"rIns", u"padding-right"}, {u"tIns", u"padding-top"}, {u"bIns", u"padding-bottom"}};
  // An inset of 0 that is written out is still set, and so keeps the default padding from
  // applying.
  for (const auto& [attribute, property] : insets)
    if (BodyProperties.HasAttribute(attribute)) Style.SetValue(property, Px(BodyProperties.GetAttrI(attribute, 0)));
  if (BodyProperties.GetAttribute(u"wrap") == u"none") Style.SetValue(u"white-space", u"pre");
}

// Adds to a style that may already hold values from a more general level; ParagraphToHTML calls it
// from the general to the specific, and what is set here replaces the earlier value.
void TMSOShape::ParagraphPropertiesToCSS(TCSSStyleSet& Style, const THtXMLNode& Properties) const
{
  const String align = Properties.GetAttribute(u"algn");
  if (align == u"ctr")
    Style.SetValue(u"text-align", u"center");
  else if (align == u"r")
    Style.SetValue(u"text-align", u"right");
  else if (align == u"l")
    Style.SetValue(u"text-align", u"left");
  else if (align == u"just" || align == u"distr")
    Style.SetValue(u"text-align", u"justify");
  // An explicit 0 blanks a word-break taken from an earlier level, while a missing attribute
  // leaves it alone.
  if (Properties.GetAttribute(u"latinLnBrk") == u"0")
    Style.SetValue(u"word-break", {});
  else if (Properties.GetAttrB(u"latinLnBrk", false))
    Style.SetValue(u"word-break", u"break-all");
  // Once an earlier level has set white-space, a level without wrap none puts it back to normal.
  // If none was set, nothing is written.
  if (Properties.GetAttribute(u"wrap") == u"none")
    Style.SetValue(u"white-space", u"pre");
  else if (!Style.GetValue(u"white-space").empty())
    Style.SetValue(u"white-space", u"normal");
  if (const THtXMLNode* tabs = Properties.NodebyName(u"a:tabLst")) {
    String stops;
    for (int i = 0; i < tabs->GetCount(); ++i) stops += Px(tabs->GetNode(i)->GetAttrI(u"pos", 0)) + u" ";
    if (!stops.empty()) Style.SetValue(u"tab-stops", stops);
  }
  // The percentage is in 1000ths, and 100% is taken as a line height of 1.2: a val of 90000 gives
  // 1.08.
  if (const THtXMLNode* spacing = Properties.NodebyName(u"a:lnSpc/a:spcPct"); spacing && spacing->HasAttribute(u"val"))
    Style.SetValue(u"line-height", Decimals2(spacing->GetAttrI(u"val", 0) * 1.2 / 100000));
  // Points are in hundredths, so 600 becomes 6pt; percentages are in 1000ths, so 50000 becomes
  // 0.5em. Points win when both are present.
  if (const THtXMLNode* before = Properties.NodebyName(u"a:spcBef")) {
    const THtXMLNode* points = before->NodebyName(u"a:spcPts");
    const THtXMLNode* percent = before->NodebyName(u"a:spcPct");
    if (points && points->HasAttribute(u"val"))
      Style.SetValue(u"padding-top", Decimals2(points->GetAttrI(u"val", 0) / 100.0) + u"pt");
    else if (percent && percent->HasAttribute(u"val"))
      Style.SetValue(u"padding-top", Decimals2(percent->GetAttrI(u"val", 0) / 100000.0) + u"em");
  }
  // The reduction belongs to the whole text body, so it is read from the shape's node. Being set
  // last, it replaces a line height from above: 20000 gives (1 - 0.2) x 1.2 = 0.96.
  const THtXMLNode* autofit = Node ? Node->NodebyName(Prefix() + u"txBody/a:bodyPr/a:normAutofit") : nullptr;
  if (autofit && autofit->HasAttribute(u"lnSpcReduction"))
    Style.SetValue(u"line-height", Decimals2((1 - autofit->GetAttrI(u"lnSpcReduction", 0) / 100000.0) * 1.2));
}

// Adds a run's properties to what Style already holds, so callers apply the defaults first and the
// run's own properties after them. Bold and italic are only switched on here: b set to 0 does not
// remove a bold that was set earlier.
void TMSOShape::RunPropertiesToCSS(TCSSStyleSet& Style, const THtXMLNode& Properties)
{
  if (Properties.HasAttribute(u"sz")) {
    double size = Properties.GetAttrI(u"sz", 0) / 100.0;
    const THtXMLNode* autofit = Node ? Node->NodebyName(Prefix() + u"txBody/a:bodyPr/a:normAutofit") : nullptr;
    // Sizes are in hundredths of a point and the body's shrink factor in 1000ths of a percent:
    // 1800 is 18pt, and with a fontScale of 62500 it becomes 11.25pt. A size that comes from
    // elsewhere is not scaled here.
    if (autofit && autofit->HasAttribute(u"fontScale")) size *= autofit->GetAttrI(u"fontScale", 100000) / 100000.0;
    Style.SetValue(u"font-size", Decimals2(size) + u"pt");
  }
  if (Properties.GetAttrB(u"b", false)) Style.SetValue(u"font-weight", u"bold");
  if (Properties.GetAttrB(u"i", false)) Style.SetValue(u"font-style", u"italic");
  const String underline = Properties.GetAttribute(u"u");
  if (Properties.GetAttrB(u"u", false) || underline == u"sng" || underline == u"dbl" || underline == u"words" ||
      underline == u"dash" || underline == u"dotted")
    Style.SetValue(u"text-decoration", u"underline");
  if (Properties.GetAttribute(u"strike") == u"sngStrike") Style.SetValue(u"text-decoration", u"line-through");
  // The sign alone chooses between sup and sub. The name is parked in the pseudo-property until
  // RunToHTML picks the element.
  if (const int baseline = Properties.GetAttrI(u"baseline", 0); baseline != 0) {
    Style.SetValue(kTagProperty, baseline > 0 ? u"sup" : u"sub");
    // Must come after the size has been set, since it shrinks the value already in the style, read
    // and written back in pixels: 24 px becomes 16.8 px. Without a known size nothing is shrunk.
    if (!Style.GetValue(u"font-size").empty())
      Style.SetValue(u"font-size", Decimals2(Style.GetPx(u"font-size") * 0.7) + u"px");
  }
  for (int i = 0; i < Properties.GetCount(); ++i) {
    const THtXMLNode& child = *Properties.GetNode(i);
    const String& tag = child.Tag();
    if (tag == u"a:solidFill") {
      Style.SetValue(u"color", GetColor(&child, {}, false));
    } else if (tag == u"a:gradFill") {
      // The CSS color property holds a single colour, so the gradient's first stop stands for the
      // whole.
      if (const THtXMLNode* stop = child.NodebyName(u"a:gsLst/a:gs"))
        Style.SetValue(u"color", GetColor(stop, {}, false));
    } else if (tag == u"a:effectLst") {
      if (const THtXMLNode* shadow = child.NodebyName(u"a:outerShdw"))
        Style.SetValue(u"text-shadow", ShadowToCSS(*shadow));
    } else if (tag == u"a:latin") {
      Style.SetValue(u"font-family",
                     QuoteTypeface(ResolveThemeFont(Document().Theme.get(), child.GetAttribute(u"typeface"))));
    }
  }
}

// Leaves the style untouched; BulletToHTML calls it before it sets the bullet's own properties.
void TMSOShape::DefaultRunStyle(TCSSStyleSet&) {}

// Writes one run as a single element. Its style is built in layers, each replacing the one before:
// BaseStyle, the body's first-level list defaults, RunDefaults, then the run's own properties. The
// resulting font size goes back through FontSize, for the bullet.
void TMSOShape::RunToHTML(const THtXMLNode& Run, const TOORelations* Relations, TFastString& Out, String& FontSize,
                          const TCSSStyleSet& RunDefaults, const TCSSStyleSet* BaseStyle)
{
  TCSSStyleSet style;
  if (BaseStyle) style.Assign(*BaseStyle);
  // The run's parent is the paragraph and the next one up is the text body, which holds the list
  // style.
  const THtXMLNode* body = Run.Parent() ? Run.Parent()->Parent() : nullptr;
  if (const THtXMLNode* defaults = body ? body->NodebyName(u"a:lstStyle/a:lvl1pPr/a:defRPr") : nullptr)
    RunPropertiesToCSS(style, *defaults);
  // ParagraphToHTML fills RunDefaults from BaseStyle, so a table's text style is applied again
  // here and wins over the list defaults.
  for (const auto& item : RunDefaults.Items()) style.SetValue(item.Name, item.Value);
  bool link = false, symbol = false;
  String target, text;
  for (int i = 0; i < Run.GetCount(); ++i) {
    const THtXMLNode& child = *Run.GetNode(i);
    if (child.Tag() == u"a:rPr") {
      RunPropertiesToCSS(style, child);
      if (const THtXMLNode* click = child.NodebyName(u"a:hlinkClick")) {
        link = true;
        // Without relations the run is still written as a link, with an empty address.
        if (Relations) target = Relations->Target(click->GetAttribute(u"r:id"));
      }
      if (const THtXMLNode* sym = child.NodebyName(u"a:sym"); sym && sym->GetAttribute(u"typeface") == u"Symbol")
        symbol = true;
    } else if (child.Tag() == u"a:t") {
      text += child.TextContent();
    }
  }
  // An end mark has no text child; the blank gives the element some content.
  if (Run.Tag() == u"a:endParaRPr") text = u" ";
  String element = u"span";
  // One element is written per run, so a link takes precedence over sup or sub.
  if (link) {
    element = u"a";
  } else if (const String tag = style.GetValue(kTagProperty); !tag.empty()) {
    element = tag;
  }
  // Has to be cleared before the style is turned into text, as tag is not a CSS property and
  // serves only to choose the element.
  style.SetValue(kTagProperty, {});
  Out.Add(u"<").Add(element);
  if (link) Out.Add(u" href=\"").Add(EscapeXMLChars(target)).Add(u"\"");
  Out.Add(u" style=\"").Add(style.AsString()).Add(u"\">");
  if (symbol && !text.empty())
    Out.Add(u"&#").Add(static_cast<std::int32_t>(SymbolCharToUnicode(text[0])));
  else
    Out.Add(EncodeHTMLEntities(text));
  Out.Add(u"</").Add(element).Add(u">");
  FontSize = style.GetValue(u"font-size");
}

// Writes the runs, fields and breaks in document order and returns the first font size that isn't
// empty, or an empty string if no run has one.
String TMSOShape::RunsToHTML(const THtXMLNode& Paragraph, const TOORelations* Relations, TFastString& Out,
                             TCSSStyleSet& RunDefaults, const TCSSStyleSet* BaseStyle, bool EndMark)
{
  String first;
  const auto remember = [&](const String& size) {
    if (first.empty()) first = size;
  };
  for (int i = 0; i < Paragraph.GetCount(); ++i) {
    const THtXMLNode& child = *Paragraph.GetNode(i);
    const String& tag = child.Tag();
    String size;
    // A field holds its properties and its last shown text in the same children as a run, so it
    // can be written the same way.
    if (tag == u"a:r" || tag == u"a:fld") {
      RunToHTML(child, Relations, Out, size, RunDefaults, BaseStyle);
      remember(size);
    } else if (tag == u"a:endParaRPr" && EndMark) {
      // For the end mark, RunDefaults is reset and then filled with the mark's properties, because
      // RunToHTML looks for an a:rPr child, which the mark doesn't have. This changes the caller's
      // set.
      if (BaseStyle) RunDefaults.Assign(*BaseStyle);
      RunPropertiesToCSS(RunDefaults, child);
      RunToHTML(child, Relations, Out, size, RunDefaults, BaseStyle);
      remember(size);
    } else if (tag == u"a:br") {
      Out.Add(u"<br>");
    }
  }
  return first;
}

// A bullet character wins over automatic numbering. Number is the paragraph's place in the body,
// counted from 1, so the third paragraph gets "3." An empty result means no bullet.
String TMSOShape::ParagraphBullet(const THtXMLNode* Properties, int Number)
{
  if (!Properties) return {};
  if (const THtXMLNode* character = Properties->NodebyName(u"a:buChar")) return character->GetAttribute(u"char");
  if (Properties->NodebyName(u"a:buAutoNum")) return qvx::IntToStr(Number) + u".";
  return {};
}

// Bullet is unescaped text. FontSize comes from the paragraph's first sized run, so that the
// bullet matches the text beside it.
String TMSOShape::BulletToHTML(const THtXMLNode* Properties, StringView Bullet, StringView FontSize, bool SymbolFonts)
{
  TCSSStyleSet style;
  DefaultRunStyle(style);
  style.SetValue(u"font-size", FontSize);
  String text = EncodeHTMLEntities(Bullet);
  if (const THtXMLNode* font = Properties ? Properties->NodebyName(u"a:buFont") : nullptr;
      font && font->HasAttribute(u"typeface")) {
    const String typeface = font->GetAttribute(u"typeface");
    style.SetValue(u"font-family", QuoteTypeface(ResolveThemeFont(Document().Theme.get(), typeface)));
    // Charset 2 marks a symbol font. The mapping runs only if the caller asks for it, and
    // ParagraphToHTML passes false.
    if (SymbolFonts && font->GetAttribute(u"charset") == u"2") {
      const TSymbolFont symbolFont = SymbolFontByName(typeface);
      const bool wingdings = symbolFont == TSymbolFont::Wingdings || symbolFont == TSymbolFont::Wingdings2 ||
                             symbolFont == TSymbolFont::Wingdings3;
      text.clear();
      // The escaped text is discarded and rebuilt from the raw bullet, one numeric reference per
      // character. In a Wingdings font U+F0A7 is looked up as code A7, while a character outside
      // the symbol range is kept as it is.
      for (const char16_t ch : Bullet) {
        if (wingdings && IsSymbolCode(ch))
          text += NumericReference(SymbolCodeToUnicode(symbolFont, SymbolCode(ch)));
        else
          text += NumericReference(wingdings ? ch : SymbolCharToUnicode(ch));
      }
      // The characters are now ordinary Unicode, so the symbol font set above has to give way, or
      // it would show other glyphs for them.
      style.SetValue(u"font-family", u"Arial");
    }
  }
  return u"<span style=\"" + style.AsString() + u"\">" + text + u"</span>";
}

// Builds the paragraph's style from the presentation's default text style, the placeholder
// parent's list style and the paragraph's own properties, in that order, so that the most specific
// one wins.
void TMSOShape::ParagraphToHTML(const THtXMLNode& Paragraph, const TOORelations* Relations, TFastString& Out,
                                const TCSSStyleSet* BaseStyle, int Number)
{
  TCSSStyleSet style;
  const THtXMLNode* main = Document().MainPart.get();
  if (const THtXMLNode* level = main ? main->NodebyName(u"p:defaultTextStyle/a:lvl1pPr") : nullptr)
    ParagraphPropertiesToCSS(style, *level);
  const THtXMLNode* inherited = PlaceholderParent && PlaceholderParent->Node
                                    ? PlaceholderParent->Node->NodebyName(u"p:txBody/a:lstStyle/a:lvl1pPr")
                                    : nullptr;
  if (inherited) ParagraphPropertiesToCSS(style, *inherited);
  const THtXMLNode* own = Paragraph.NodebyName(u"a:pPr");
  if (own) ParagraphPropertiesToCSS(style, *own);
  // Looks at the paragraph's own properties alone; without them there is no bullet.
  const String bullet = ParagraphBullet(own, Number);
  TCSSStyleSet defaults;
  if (BaseStyle) defaults.Assign(*BaseStyle);
  // The runs go into a buffer of their own first: the bullet stands before them in the output but
  // needs the font size that is known only once they are written.
  TFastString runs(256);
  const String size = RunsToHTML(Paragraph, Relations, runs, defaults, BaseStyle, false);
  Out.Add(u"<div style=\"").Add(style.AsString()).Add(u"\">");
  if (!bullet.empty()) Out.Add(BulletToHTML(own, bullet, size, false));
  Out.Grab(runs).Add(u"</div>");
}

// The counter advances for paragraphs only, so other children of the body, such as its properties,
// don't shift the numbering. It starts again at 1 for each body.
void TMSOShape::ParagraphsToHTML(const THtXMLNode& Body, const TOORelations* Relations, TFastString& Out,
                                 const TCSSStyleSet* BaseStyle)
{
  int number = 0;
  for (int i = 0; i < Body.GetCount(); ++i) {
    const THtXMLNode& paragraph = *Body.GetNode(i);
    if (paragraph.Tag() == u"a:p") ParagraphToHTML(paragraph, Relations, Out, BaseStyle, ++number);
  }
}

}  // namespace html
