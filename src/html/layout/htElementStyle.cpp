#include "html/layout/htElementStyle.h"

#include <algorithm>
#include <cmath>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/canvas/htFontCollection.h"
#include "html/layout/htDocument.h"

namespace html {

namespace {

// Whether the document declared the family as a web font and holds its face:
// such a family is given whatever the system has installed.
bool HoldsWebFont(const THtDocument& document, StringView family)
{
  const TCSSCustomFont* font = document.Styles.CustomFont(family);
  if (!font || font->FontName.empty() || !document.FontCollection) return false;
  const String lower = qvx::AsciiLower(font->FontName);
  return std::ranges::any_of(document.FontCollection->CustomFonts(),
                             [&](const THtCustomFont* held) { return held->FontNameLower == lower; });
}

}  // namespace

TElement* TElementStyle::Element() const
{
  // Only elements create this style (StyleClass), so the element is one.
  return static_cast<TElement*>(FElement);
}

String TElementStyle::FontFamily() const
{
  TElement* element = Element();
  THtCanvas* canvas = element && element->Document ? element->Document->Surface.get() : nullptr;
  const TCSSValue* value = FindProp(cspFontFamily, true);
  if (!canvas || !value) return TBaseElementStyle::FontFamily();
  TCSSTokenSequence cursor;
  cursor.Init(value->Tokens);
  ResolveVar(cursor);
  const TCSSToken* first = cursor.T();
  if (!first || (first->CType == ctIdent && qvx::SameTextAscii(first->Name, u"inherit")))
    return element->DefaultFontFamily();
  // Each entry's words are joined by single blanks, so an unquoted name of
  // several words stays one family.
  String entry;
  String tried;
  const auto tryEntry = [&]() {
    String family(qvx::Trim(entry));
    entry.clear();
    if (family.empty()) return false;
    canvas->DecodeFontFamily(family);
    tried = family;
    return HoldsWebFont(*element->Document, family) || canvas->HasFont(family);
  };
  for (; !cursor.Eof(); cursor.Next()) {
    const TCSSToken& t = *cursor.T();
    if (t.CType == ctComma) {
      if (tryEntry()) return tried;
    } else if (t.CType != ctSpace) {
      if (!entry.empty()) entry += u' ';
      entry += t.Name;
    }
  }
  tryEntry();
  return tried.empty() ? element->DefaultFontFamily() : tried;
}

THtFont* TElementStyle::GetFont() const
{
  TElement* element = Element();
  if (!element || !element->Document) return nullptr;
  THtDocument& document = *element->Document;
  const float size = IntFontSize * Zoom * document.ContentScale;
  THtFont& font = document.GetFont(document.ResolveFontFamily(FontFamily()), FontStyle(), {}, size);
  font.SetScale(element->PixelScale());
  return &font;
}

THtBrush* TElementStyle::CreateBGColorBrush(std::uint32_t BGColor, float COpacity) const
{
  TElement* element = Element();
  if (!element || !element->Document || !element->Document->Surface) return nullptr;
  if (COpacity != 1) {
    const float alpha = std::nearbyint(COpacity * static_cast<float>(BGColor >> 24));
    // Written so that a NaN opacity gives 0.
    const float clamped = alpha > 0 ? std::min(alpha, 255.0f) : 0.0f;
    BGColor = (BGColor & 0x00FFFFFF) | static_cast<std::uint32_t>(clamped) << 24;
  }
  return &element->Document->Surface->GetBrush(BGColor);
}

}  // namespace html
