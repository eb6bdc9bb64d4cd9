#pragma once
// The transform functions of an element with their origin, and box and text
// shadows. Both are parsed anew from the declaration each time the computed
// style is asked, into a record the caller provides.
#include <cstdint>
#include <vector>

#include "html/css/htCSSKeywords.h"
#include "html/css/htMeasure.h"

namespace html {

class TCSSTokenSequence;

// clang-format off
#define HT_TRANSFORM_TYPE(X)                                                                                \
  X(ttNone) X(ttTranslate) X(ttTranslateX) X(ttTranslateY) X(ttTranslateZ) X(ttTranslate3d) X(ttRotate) \
  X(ttRotateX) X(ttSkew) X(ttScale) X(ttScaleX) X(ttScaleY) X(ttMatrix)
HT_CSS_ENUMERATION(TTransformType, HT_TRANSFORM_TYPE)
// clang-format on

struct TTransformItem {
  TTransformType Kind = ttNone;
  std::vector<TMeasure> Args;
};

class TTransform {
public:
  // The percentage bases of translations: the element's border box, set by
  // the translate accessors.
  float BoxWidth = 0;
  float BoxHeight = 0;
  std::vector<TTransformItem> Items;
  const IMeasureStyle* Style = nullptr;
  TMeasure OriginX;
  TMeasure OriginY;

  // Reads transform functions from the cursor while they name a transform
  // type; a single argument of translate() or translate3d() means (x, 0), of
  // scale() (s, s).
  void Parse(TCSSTokenSequence& cursor);
  // One or two positions; a vertical keyword first ("top left") names the
  // vertical coordinate first.
  void ParseOrigin(TCSSTokenSequence& cursor);
  // No items, origins 0 and bound to the style.
  void Clear();

  // The length of the first item that has it; nil when none, unless create
  // asks for a new item of the specific kind (0 px for a translation, 1 for a
  // scale, 0 for a rotation). A returned length is valid until the next item
  // is added. The translations first set their base from the element's
  // border box (boxWidth, boxHeight).
  TMeasure* GetTranslateX(float boxWidth, bool create);
  TMeasure* GetTranslateY(float boxHeight, bool create);
  TMeasure* GetScaleX(bool create);
  TMeasure* GetScaleY(bool create);
  TMeasure* GetRotate(bool create);
  TMeasure* GetRotateX(bool create);

private:
  struct TSlot {
    TTransformType Kind;
    std::size_t Arg;
  };
  // The first item whose kind is one of the slots, with the slot's argument.
  TMeasure* Find(std::initializer_list<TSlot> slots);
  TMeasure& Append(TTransformType kind);
};

struct TElementShadow {
  TMeasure OffsetX;  // auto when not given
  TMeasure OffsetY;
  TMeasure Blur;
  std::uint32_t Color = 0;  // ARGB
  float Opacity = 0;        // 1 once parsed; the painter multiplies it with the element's opacity
  bool Inset = false;
};

// "none", or [inset] x y [blur [spread]] [colour]. A missing blur next to a
// colour is 0.
void ParseBoxShadow(TCSSTokenSequence& cursor, TElementShadow& shadow);
// [colour] x y [blur] [colour].
void ParseTextShadow(TCSSTokenSequence& cursor, TElementShadow& shadow);
// An offset or the blur not given, or an opacity of 0.
bool ShadowIsEmpty(const TElementShadow& shadow);

}  // namespace html
