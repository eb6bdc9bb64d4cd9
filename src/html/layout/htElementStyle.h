#pragma once
// The computed style of laid-out elements: the CSS engine's computed style
// plus what needs the element's document: the font family its canvas can
// render, the font object, background brushes, and the transitions started
// when computed values change.
#include <cstdint>
#include <memory>

#include "html/css/htCSSElementStyle.h"

namespace html {

class TElement;
class THtBrush;
class THtFont;

class TElementStyle : public TBaseElementStyle {
public:
  // What TElement::StyleClass answers.
  static std::unique_ptr<TBaseElementStyle> Create() { return std::make_unique<TElementStyle>(); }

  // The owning element.
  TElement* Element() const;
  // The first family of the font-family list the canvas can render; the
  // last one tried when it has none of them; the element's default family
  // without a declaration.
  String FontFamily() const override;
  // The computed font from the document's collection (which keeps it),
  // scaled for the element; nil outside a document.
  THtFont* GetFont() const;
  // The surface's solid brush of the colour with the opacity folded into its
  // alpha; valid until the surface's next brush. Nil outside a document.
  THtBrush* CreateBGColorBrush(std::uint32_t BGColor, float COpacity) const;
};

}  // namespace html
