// The composite values of the computed style: background, transform.
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSToken.h"
#include "html/css/htCSSTransform.h"

namespace html {

namespace {

// Produces the values of a computed style that are made of several parts, namely background,
// transform and shadows, and answers whether they are there at all. The background is one object
// the style creates on demand and keeps, while a transform or shadow is read afresh from the
// declared tokens into an object of the caller. Background and shadow measures are tied to this
// style before anything is decoded into them. GetTransform also lays the values of running
// transitions over the declared ones.
constexpr std::uint32_t kNoColor = 0x1FFFFFFF;

}  // namespace

// Creates the background on the first call, so code that only wants to know whether there is one
// has to test FBackground, as the background-color case of ApplyDeclaration does.
TElementBackground& TBaseElementStyle::GetBackground()
{
  if (FBackground) return *FBackground;
  FBackground = std::make_unique<TElementBackground>();
  TElementBackground& b = *FBackground;
  // Without an element there is no size to refer to and the Parent pointers below are null.
  const float* width = FElement ? FElement->InnerWidth() : nullptr;
  const float* height = FElement ? FElement->InnerHeight() : nullptr;
  for (TMeasure* m : {&b.Gradient.CenterX, &b.Gradient.CenterY}) m->Init(this);
  for (TMeasure* m : {&b.SizeX, &b.PositionX}) {
    m->Init(this);
    m->Parent = width;
  }
  for (TMeasure* m : {&b.SizeY, &b.PositionY}) {
    m->Init(this);
    m->Parent = height;
  }
  return b;
}

std::uint32_t TBaseElementStyle::BackgroundColor() const
{
  std::uint32_t color = 0;
  if (!GeneralProps.Has(cgBackground) || !GetColorProp(cspBackgroundColor, color, true, false)) return 0;
  return color;
}

// An image without a colour counts as present: BackgroundColor then returns 0, which is not
// kNoColor.
bool TBaseElementStyle::BackgroundPresent() const
{
  return GeneralProps.Has(cgBackground) && BackgroundColor() != kNoColor;
}

namespace {

template <class E>
E OwnKeyword(const TBaseElementStyle& style, TCSSProperty id)
{
  const TCSSValue* value = style.HasProp(id) ? style.GetOwnProp(id) : nullptr;
  if (!value || value->Tokens.empty()) return E{};
  const std::uint32_t ordinal = value->Tokens.front().Color;
  // The ordinal becomes a member only if the enumeration has a name for it; anything beyond gives
  // the zero member, as does a missing declaration.
  return ordinal < std::size(TCSSEnumTraits<E>::Names) ? static_cast<E>(ordinal) : E{};
}

}  // namespace

TBackgroundRepeat TBaseElementStyle::BackgroundRepeat() const
{
  return OwnKeyword<TBackgroundRepeat>(*this, cspBackgroundRepeat);
}

TBackgroundOrigin TBaseElementStyle::BackgroundOrigin() const
{
  return OwnKeyword<TBackgroundOrigin>(*this, cspBackgroundOrigin);
}

TBackgroundAttachment TBaseElementStyle::BackgroundAttachment() const
{
  return OwnKeyword<TBackgroundAttachment>(*this, cspBackgroundAttachment);
}

TMeasure TBaseElementStyle::BackgroundPositionX() const
{
  TMeasure m;
  GetMeasure(cspBackgroundPositionX, m, false, false, FElement ? FElement->InnerWidth() : nullptr);
  return m;
}

TMeasure TBaseElementStyle::BackgroundPositionY() const
{
  TMeasure m;
  GetMeasure(cspbackgroundPositionY, m, false, false, FElement ? FElement->InnerHeight() : nullptr);
  return m;
}

// Works in layers: cleared state, declared transform, declared origin, then running transitions,
// each of which replaces the part it animates.
void TBaseElementStyle::GetTransform(TTransform& t, bool useTransitions) const
{
  t.Style = this;
  t.Clear();
  // The origin is the centre of the box unless ParseOrigin reads another one, so this has to
  // precede it.
  for (TMeasure* origin : {&t.OriginX, &t.OriginY}) {
    origin->Flags.Include(mfNotAuto);
    origin->Flags.Include(mfCenter);
  }
  const bool transitions = useTransitions && Transitions;
  // An origin alone moves nothing, so without a transform or transitions it is not even parsed.
  if (!HasProp(cspTransform) && !transitions) return;
  TCSSTokenSequence cursor;
  if (HasProp(cspTransform)) {
    cursor.Init(GetOwnProp(cspTransform)->Tokens);
    t.Parse(cursor);
  }
  if (HasProp(cspTransformOrigin)) {
    cursor.Init(GetOwnProp(cspTransformOrigin)->Tokens);
    t.ParseOrigin(cursor);
  }
  if (!transitions) return;
  // The parts of a transform the layout animates one by one.
  const struct {
    StringView Name;
    TMeasure* (*Item)(TTransform&);
    // Translations are set as pixels; angles and scale factors go in as bare values.
    bool Px;
  } kParts[] = {
      {u"transform.x", [](TTransform& x) { return x.GetTranslateX(x.BoxWidth, true); }, true},
      {u"transform.y", [](TTransform& x) { return x.GetTranslateY(x.BoxHeight, true); }, true},
      {u"transform.r", [](TTransform& x) { return x.GetRotate(true); }, false},
      {u"transform.sx", [](TTransform& x) { return x.GetScaleX(true); }, false},
      {u"transform.sy", [](TTransform& x) { return x.GetScaleY(true); }, false},
      {u"transform.rx", [](TTransform& x) { return x.GetRotateX(true); }, false},
  };
  for (const auto& part : kParts) {
    const int index = Transitions->IndexOf(part.Name);
    const TCSSTransition* transition = index >= 0 ? Transitions->Objects(index) : nullptr;
    // A transition that is not running leaves the declared part in place.
    if (!transition || !transition->Running) continue;
    TMeasure& m = *part.Item(t);
    if (part.Px)
      m.SetPx(transition->CurrentValue);
    else
      m.SetValue(transition->CurrentValue);
  }
}

// A running transition on the transform property counts even when no transform is declared.
bool TBaseElementStyle::HasTransform() const
{
  if (HasProp(cspTransform)) return true;
  if (!Transitions) return false;
  for (const TCSSTransitionList::TStringItem& item : Transitions->List())
    if (item.FObject->Running && item.FObject->Prop && item.FObject->Prop->Id == cspTransform) return true;
  return false;
}

// Reads the element's own declaration only, as box-shadow does not inherit in CSS; text-shadow
// does, hence the FindProp call in TextShadow.
void TBaseElementStyle::BoxShadow(TElementShadow& shadow) const
{
  ReadShadow(HasProp(cspBoxShadow) ? GetOwnProp(cspBoxShadow) : nullptr, ParseBoxShadow, shadow);
}

void TBaseElementStyle::TextShadow(TElementShadow& shadow) const
{
  ReadShadow(FindProp(cspTextShadow, true), ParseTextShadow, shadow);
}

void TBaseElementStyle::ReadShadow(const TCSSValue* value, void (*parse)(TCSSTokenSequence&, TElementShadow&),
                                   TElementShadow& shadow) const
{
  // Resetting first means a null value yields an empty shadow whose measures are still
  // initialised.
  shadow = TElementShadow{};
  for (TMeasure* m : {&shadow.OffsetX, &shadow.OffsetY, &shadow.Blur}) m->Init(this);
  const float* width = FElement ? FElement->InnerWidth() : nullptr;
  shadow.OffsetX.Parent = shadow.OffsetY.Parent = width;
  if (!value) return;
  TCSSTokenSequence cursor;
  cursor.Init(value->Tokens);
  parse(cursor, shadow);
  if (shadow.Blur.GetAuto()) return;
  const float blur = shadow.Blur.GetPx();
  // Written as a negated range test so that NaN, which fails every comparison, is caught too. NaN
  // and negative blurs become 0, larger ones kMaxBlurPx.
  if (!(blur >= 0 && blur <= kMaxBlurPx)) shadow.Blur.SetPx(blur > 0 ? kMaxBlurPx : 0);
}

bool TBaseElementStyle::NoShadow() const
{
  // The cheap tests come first, so a fully transparent element never has its shadow parsed.
  if (!HasProp(cspBoxShadow) || Opacity() == 0) return true;
  TElementShadow shadow;
  BoxShadow(shadow);
  return ShadowIsEmpty(shadow);
}

}  // namespace html
