/*
 * Turns the annotation dictionaries of a page into links and HTML records. WritePDFAnnotations
 * maps each rectangle to page pixels and chooses a path by subtype: links are resolved and
 * filtered before they are assigned, free text is parsed as HTML and repositioned, and widgets
 * become form markup. The text strings on these paths go through DecodePDFTextString first. A
 * field's look comes from running its appearance text through the page content processor, which
 * draws on the same operator budget as Output.
 */
#include "import/pdf/htPDFAnnotations.h"

#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/dom/htColors.h"
#include "html/dom/htNode.h"
#include "html/dom/htSerialize.h"
#include "html/fonts/htPDFEncodings.h"
#include "import/pdf/htPDFProcessor.h"

namespace html {

namespace {

// A NaN fails the comparison with itself and gives 0. The clamp keeps the result within int, and
// within a 32-bit long, which lround returns on some platforms.
int RoundedPixels(double Value)
{
  constexpr double kLimit = 1e9;
  if (!(Value == Value)) return 0;
  return static_cast<int>(std::lround(std::clamp(Value, -kLimit, kLimit)));
}

String Decimals(double Value)
{
  constexpr double kLimit = 1e9;
  return FloatToStrDecimals(Value == Value ? std::clamp(Value, -kLimit, kLimit) : 0.0, 2);
}

// Bytes are taken in pairs and an odd last byte is dropped. Surrogates pass through as they are,
// since the result is UTF-16 too.
String DecodeUTF16(std::string_view Bytes, bool BigEndian)
{
  String text;
  text.reserve(Bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < Bytes.size(); i += 2) {
    const auto hi = static_cast<std::uint8_t>(Bytes[BigEndian ? i : i + 1]);
    const auto lo = static_cast<std::uint8_t>(Bytes[BigEndian ? i + 1 : i]);
    text += static_cast<char16_t>(hi << 8 | lo);
  }
  return text;
}

// substr shortens itself when Bytes is shorter than Mark, so a short string just compares unequal.
bool StartsWith(std::string_view Bytes, std::string_view Mark)
{
  return Bytes.substr(0, Mark.size()) == Mark;
}

// The page the destination array names, as a page anchor; empty for none.
String PageTarget(TPDFObject* Destination)
{
  auto* array = dynamic_cast<TPDFArray*>(Destination);
  // A destination that is not an array, or whose first item is not a dictionary, gives no target.
  auto* page = array && array->Count() > 0 ? dynamic_cast<TPDFDictionary*>(array->Item(0)) : nullptr;
  if (!page || page->PageNumber < 0) return {};
  return u"#pdfpage" + qvx::IntToStr(page->PageNumber);
}

// Dest wins over the action, and in the action URI wins over D. The address comes back unfiltered
// and unescaped, so the caller must pass it through SafeLinkTarget.
String LinkTarget(TPDFDictionary& Annotation)
{
  if (String target = PageTarget(Annotation.ValueOf(u"Dest")); !target.empty()) return target;
  TPDFDictionary* action = Annotation.DictOf(u"A");
  if (!action) return {};
  if (action->HasKey(u"URI")) return DecodePDFTextString(action->BytesOf(u"URI"));
  return PageTarget(action->ValueOf(u"D"));
}

void WriteFreeText(TPDFOutput& Output, TPDFDictionary& Annotation, const TRectF& Rect)
{
  const String rich = DecodePDFTextString(Annotation.BytesOf(u"RC"));
  if (rich.empty()) return;
  THtmlNode root;
  root.Parse(rich);
  auto* body = dynamic_cast<THtmlNode*>(root.FindNode(u"body"));
  if (!body) return;
  body->SetTag(u"div");
  body->SetAttribute(u"class", body->GetAttribute(u"class") + u" ann xfreetext");
  // The text starts 30% of the box height above the box: with Top 100 and Bottom 120 it is placed
  // at 94. The body's own style is appended last, so in CSS its declarations win over the position
  // set here.
  const double top = Rect.Top - 0.3 * (Rect.Bottom - Rect.Top);
  body->SetAttribute(u"style", u"position:absolute;left:" + qvx::IntToStr(RoundedPixels(Rect.Left)) + u"px;top:" +
                                   qvx::IntToStr(RoundedPixels(top)) + u"px;" + body->GetAttribute(u"style"));
  Output.AddRecord(rkText).Body = body->GetOuterHTML();
}

// The field flag of a push button: a button without it is a check box or a radio button.
constexpr std::int64_t kPushButtonFlag = 1 << 16;

// A check box's or radio button's mark: its caption, drawn in ZapfDingbats; a check without one.
String CheckMark(TPDFDictionary* Look)
{
  // Codes the table does not map are skipped, and so are values above 0xFFFF, which one UTF-16
  // unit cannot hold.
  String mark;
  if (Look)
    for (const char c : Look->BytesOf(u"CA"))
      if (const std::uint32_t value = ZapfDingbatsTable().Decode(static_cast<std::uint8_t>(c)); value != 0 && value <= 0xFFFF)
        mark += static_cast<char16_t>(value);
  return mark.empty() ? String(u"\u2714") : mark;
}

// A field's value: its text string, or the strings a list field has chosen, joined.
String FieldValue(TPDFDictionary& Widget)
{
  // Null items are skipped. The comma is added only once something has been joined, so empty
  // strings at the front leave no separator.
  TPDFArray* chosen = Widget.ArrayOf(u"V");
  if (!chosen) return DecodePDFTextString(Widget.BytesOf(u"V"));
  String joined;
  for (int i = 0; i < chosen->Count(); ++i)
    if (TPDFObject* item = chosen->Item(i)) {
      if (!joined.empty()) joined += u", ";
      joined += DecodePDFTextString(item->GetBytes());
    }
  return joined;
}

void WriteWidget(TPDFOutput& Output, TPDFDictionary& Widget, const TRectF& Rect, const TPDFAnnotationOptions& Options)
{
  const String type = Widget.TextOf(u"FT");
  const bool button = type == u"Btn";
  // A widget without a type goes on and is treated as a text field; any other type, such as a
  // signature, writes nothing.
  if (!type.empty() && type != u"Tx" && type != u"Ch" && !button) return;
  const String name = EscapeXMLChars(DecodePDFTextString(Widget.BytesOf(u"T")));
  const String style = Widget.HasKey(u"DA") ? PDFFieldStyle(Widget.BytesOf(u"DA"), Output, Options.Resources) : String();
  // The position keeps two decimals while the width is rounded to whole pixels. No height is set,
  // so the control takes its own.
  const String box = u"margin:0;position:absolute;left:" + Decimals(Rect.Left) + u"px;top:" + Decimals(Rect.Top) +
                     u"px;width:" + qvx::IntToStr(RoundedPixels(Rect.Right - Rect.Left)) + u"px;" + style;
  const String attributes = u"class=\"pdfformfield\" name=\"" + name + u"\" style=\"" + box + u"\"";
  String html;
  // The flag is bit value 65536, so Ff 65536 makes a push button and Ff 0 a check box or radio
  // button.
  if (button && (Widget.IntOf(u"Ff", 0) & kPushButtonFlag) != 0) {
    TPDFDictionary* look = Widget.DictOf(u"MK");
    const String caption = look ? DecodePDFTextString(look->BytesOf(u"CA")) : String();
    html = u"<button " + attributes + u">" + EncodeHTMLEntities(caption) + u"</button>";
  } else if (button) {
    // Any state but Off counts as checked, because the name of the checked state is chosen by the
    // document.
    const bool on = Widget.TextOf(u"AS") != u"Off";
    if (Options.EditableFields)
      html = u"<input type=\"checkbox\" " + attributes + (on ? u" checked=\"checked\"/>" : u"/>");
    else if (on)
      html = u"<p " + attributes + u">" + EncodeHTMLEntities(CheckMark(Widget.DictOf(u"MK"))) + u"</p>";
  } else {
    // Text and choice fields show their value.
    const String value = EncodeHTMLEntities(FieldValue(Widget));
    if (Options.EditableFields)
      html = u"<input type=\"text\" " + attributes + u" value=\"" + value + u"\"/>";
    else if (!value.empty())
      html = u"<p " + attributes + u">" + value + u"</p>";
  }
  // An unchecked box or an empty value leaves html empty when the fields are not editable, and
  // then no record is added.
  if (!html.empty()) Output.AddRecord(rkText).Body = std::move(html);
}

}  // namespace

String SafeLinkTarget(StringView Target)
{
  const bool kept = Target.substr(0, 8) == u"#pdfpage" || qvx::SameTextAscii(Target.substr(0, 7), u"http://") ||
                    qvx::SameTextAscii(Target.substr(0, 8), u"https://") ||
                    qvx::SameTextAscii(Target.substr(0, 7), u"mailto:");
  return kept ? EscapeXMLChars(Target) : String();
}

String DecodePDFTextString(const RawByteString& Bytes)
{
  const std::string_view bytes(Bytes);
  String text;
  if (StartsWith(bytes, "\xEF\xBB\xBF"))
    text = qvx::Utf8ToString(bytes.substr(3));
  else if (StartsWith(bytes, "\xFF\xFE"))
    text = DecodeUTF16(bytes.substr(2), false);
  else if (StartsWith(bytes, "\xFE\xFF"))
    text = DecodeUTF16(bytes.substr(2), true);
  else {
    // A code the table does not map keeps its own value as the character.
    const THtCMap& map = PDFDocEncodingTable();
    text.reserve(bytes.size());
    for (char c : bytes) {
      const auto code = static_cast<std::uint8_t>(c);
      const std::uint32_t mapped = map.Decode(code);
      text += static_cast<char16_t>(mapped != 0 ? mapped : code);
    }
  }
  for (char16_t& c : text)
    if (c == 0) c = u' ';
  return text;
}

// The appearance text is run as page content into a scratch output, so that only the final state
// is used and no record reaches the page. The operator budget is handed over and taken back, which
// makes all fields draw on one limit.
String PDFFieldStyle(const RawByteString& DA, TPDFOutput& Output, TPDFDictionary* Resources)
{
  TPDFIdCounters counters;
  TPDFOutput scratch(counters, Output.Styles);
  scratch.OperatorBudget = Output.OperatorBudget;
  TPDFProcessor processor(DA, scratch, Resources);
  processor.Run(THtMatrixData());
  Output.OperatorBudget = scratch.OperatorBudget;
  const TPDFState& state = processor.State();
  const String color = ColorToCSSHex(state.FillColorForOutput());
  // A size of 0 leaves out font-size, so the page's style decides it. Otherwise points become
  // pixels: 12 gives 15.9996, about 16.
  if (SameStateValue(state.FontSize, 0)) return u"color:" + color + u";";
  return u"font-size:" + Decimals(state.FontSize * 1.3333) + u"px;color:" + color + u";";
}

void WritePDFAnnotations(TPDFOutput& Output, const TPDFArray& Annots, const TPDFAnnotationOptions& Options)
{
  TRectF rect{};
  for (int i = 0; i < Annots.Count(); ++i) {
    auto* annotation = dynamic_cast<TPDFDictionary*>(Annots.Item(i));
    if (!annotation) continue;
    if (TPDFArray* box = annotation->ArrayOf(u"Rect"); box && box->Count() >= 4) {
      // A missing item counts as 0. Clamping comes before the cast because a double such as 1e300
      // does not fit a float.
      auto at = [&](int k) { TPDFObject* v = box->Item(k); return v ? static_cast<float>(std::clamp(v->GetNumber(), -1e9, 1e9)) : 0.0f; };
      rect = Options.PageMatrix.TransformRect({at(0), at(1), at(2), at(3)});
    }
    const String subtype = annotation->TextOf(u"Subtype");
    if (subtype == u"Link") {
      if (const String target = SafeLinkTarget(LinkTarget(*annotation)); !target.empty()) Output.AssignLink(rect, target);
    } else if (subtype == u"FreeText") {
      WriteFreeText(Output, *annotation, rect);
    } else if (subtype == u"Widget") {
      WriteWidget(Output, *annotation, rect, Options);
    }
  }
}

}  // namespace html
