#include "html/css/htCSSTransform.h"

#include "Common/xUnicode.h"
#include "html/css/htCSSToken.h"

namespace html {

namespace {

bool IsLength(const TCSSToken& t)
{
  return t.CType == ctNumber || t.CType == ctDimension || t.CType == ctPercentage ||
         (t.CType == ctFunction && t.Name == u"calc");
}

void MoveToNextItem(TCSSTokenSequence& cursor)
{
  cursor.Index = CSSItemEnd(*cursor.Tokens(), cursor.Index);
}

// The transform type a function names ("translateX" is ttTranslateX).
bool TransformTypeOf(const TCSSToken& t, TTransformType& kind)
{
  int value = 0;
  if (t.CType != ctFunction || !TryCSSKeyword(TCSSEnumTraits<TTransformType>::Info, u"tt", t.Name, value) ||
      value == ttNone)
    return false;
  kind = static_cast<TTransformType>(value);
  return true;
}

// Decodes the length at the cursor into m when it is one and moves past it.
bool ReadLength(TCSSTokenSequence& cursor, TMeasure& m)
{
  if (cursor.Eof() || !IsLength(*cursor.T())) return false;
  m.Decode(cursor);
  MoveToNextItem(cursor);
  return true;
}

bool ReadColorItem(TCSSTokenSequence& cursor, std::uint32_t& color)
{
  if (cursor.Eof() || !cursor.ReadColor(color)) return false;
  MoveToNextItem(cursor);
  return true;
}

}  // namespace

void TTransform::Parse(TCSSTokenSequence& cursor)
{
  Items.clear();
  TTransformType kind{};
  while (!cursor.Eof() && TransformTypeOf(*cursor.T(), kind)) {
    const std::size_t end = CSSItemEnd(*cursor.Tokens(), cursor.Index);
    TTransformItem& item = Items.emplace_back();
    item.Kind = kind;
    cursor.Next();
    if (!cursor.Eof() && cursor.T()->CType == ctOpenPar) cursor.Next();
    while (cursor.Index < end && cursor.T()->CType != ctClosePar) {
      if (cursor.T()->CType != ctComma && cursor.T()->CType != ctSpace) {
        TMeasure& arg = item.Args.emplace_back();
        arg.Init(Style);
        arg.Decode(cursor);
      }
      MoveToNextItem(cursor);
    }
    cursor.Index = end;
    const bool translation = kind == ttTranslate || kind == ttTranslate3d;
    if (item.Args.size() == 1 && (translation || kind == ttScale)) {
      item.Args.push_back(item.Args.front());
      if (translation) item.Args.back().SetValue(0);
    }
  }
}

void TTransform::ParseOrigin(TCSSTokenSequence& cursor)
{
  if (cursor.Eof()) return;
  OriginX.Decode(cursor);
  MoveToNextItem(cursor);
  if (cursor.Eof()) return;
  if (OriginX.Flags.Has(mfTop) || OriginX.Flags.Has(mfBottom)) {
    OriginY.Assign(OriginX);
    OriginX.Decode(cursor);
  } else {
    OriginY.Decode(cursor);
  }
}

void TTransform::Clear()
{
  Items.clear();
  for (TMeasure* origin : {&OriginX, &OriginY}) {
    origin->Init(Style);
    origin->SetValue(0);
  }
}

TMeasure* TTransform::Find(std::initializer_list<TSlot> slots)
{
  for (TTransformItem& item : Items)
    for (const TSlot& slot : slots)
      if (item.Kind == slot.Kind && slot.Arg < item.Args.size()) return &item.Args[slot.Arg];
  return nullptr;
}

TMeasure& TTransform::Append(TTransformType kind)
{
  TTransformItem& item = Items.emplace_back();
  item.Kind = kind;
  TMeasure& arg = item.Args.emplace_back();
  arg.Init(Style);
  return arg;
}

TMeasure* TTransform::GetTranslateX(float boxWidth, bool create)
{
  BoxWidth = boxWidth;
  TMeasure* m = Find({{ttTranslate, 0}, {ttTranslateX, 0}, {ttTranslate3d, 0}});
  if (!m && create) {
    m = &Append(ttTranslateX);
    m->SetPx(0);
  }
  if (m) m->Parent = &BoxWidth;
  return m;
}

TMeasure* TTransform::GetTranslateY(float boxHeight, bool create)
{
  BoxHeight = boxHeight;
  TMeasure* m = Find({{ttTranslate, 1}, {ttTranslate3d, 1}, {ttTranslateY, 0}});
  if (!m && create) {
    m = &Append(ttTranslateY);
    m->SetPx(0);
  }
  if (m) m->Parent = &BoxHeight;
  return m;
}

TMeasure* TTransform::GetScaleX(bool create)
{
  TMeasure* m = Find({{ttScale, 0}, {ttScaleX, 0}});
  if (!m && create) (m = &Append(ttScaleX))->SetValue(1);
  return m;
}

TMeasure* TTransform::GetScaleY(bool create)
{
  TMeasure* m = Find({{ttScale, 1}, {ttScaleY, 0}});
  if (!m && create) (m = &Append(ttScaleY))->SetValue(1);
  return m;
}

TMeasure* TTransform::GetRotate(bool create)
{
  TMeasure* m = Find({{ttRotate, 0}});
  if (!m && create) (m = &Append(ttRotate))->SetValue(0);
  return m;
}

TMeasure* TTransform::GetRotateX(bool create)
{
  TMeasure* m = Find({{ttRotateX, 0}});
  if (!m && create) (m = &Append(ttRotateX))->SetValue(0);
  return m;
}

void ParseBoxShadow(TCSSTokenSequence& cursor, TElementShadow& shadow)
{
  if (cursor.Eof()) return;
  if (cursor.T()->CType == ctIdent) {
    if (qvx::SameTextAscii(cursor.T()->Name, u"none")) return;
    if (qvx::SameTextAscii(cursor.T()->Name, u"inset")) shadow.Inset = true;
    cursor.Next();
  }
  if (!ReadLength(cursor, shadow.OffsetX) || !ReadLength(cursor, shadow.OffsetY)) {
    shadow.Opacity = 1;
    return;
  }
  // A colour right after the offsets is the colour, not the blur.
  if (!ReadLength(cursor, shadow.Blur) && !cursor.Eof()) shadow.Blur.SetPx(0);
  if (!cursor.Eof() && IsLength(*cursor.T())) {
    // The spread is not drawn; a shadow that ends with it stays empty.
    MoveToNextItem(cursor);
    if (cursor.Eof()) return;
  }
  ReadColorItem(cursor, shadow.Color);
  shadow.Opacity = 1;
}

void ParseTextShadow(TCSSTokenSequence& cursor, TElementShadow& shadow)
{
  if (cursor.Eof()) return;
  const TCSSTokenType first = cursor.T()->CType;
  if (first == ctIdent || first == ctHash || first == ctFunction) {
    cursor.ReadColor(shadow.Color);
    MoveToNextItem(cursor);
    // Only a colour: nothing to draw.
    if (cursor.Eof()) return;
  }
  if (ReadLength(cursor, shadow.OffsetX) && ReadLength(cursor, shadow.OffsetY)) {
    if (!ReadLength(cursor, shadow.Blur) && !cursor.Eof()) shadow.Blur.SetPx(0);
    ReadColorItem(cursor, shadow.Color);
  }
  shadow.Opacity = 1;
}

bool ShadowIsEmpty(const TElementShadow& shadow)
{
  return shadow.OffsetX.GetAuto() || shadow.OffsetY.GetAuto() || shadow.Blur.GetAuto() || shadow.Opacity == 0;
}

}  // namespace html
