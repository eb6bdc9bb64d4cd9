#include "html/css/htCSSBackground.h"

#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/css/htCSSToken.h"

namespace html {

namespace {

bool IsIdent(const TCSSToken& t, StringView name)
{
  return t.CType == ctIdent && qvx::SameTextAscii(t.Name, name);
}

template <class E>
bool ReadKeyword(const TCSSToken& t, StringView prefix, E& out)
{
  int value = 0;
  if (t.CType != ctIdent || !TryCSSKeyword(TCSSEnumTraits<E>::Info, prefix, t.Name, value)) return false;
  out = static_cast<E>(value);
  return true;
}

// Two direction keywords in a row ("top left"); two of one axis keep the
// first.
TGradientDirection Combine(TGradientDirection first, TGradientDirection second)
{
  static constexpr struct {
    TGradientDirection First, Second, Corner;
  } kCorners[] = {
      {gsTop, gsLeft, gsTopLeft},       {gsTop, gsRight, gsTopRight},       {gsLeft, gsTop, gsTopLeft},
      {gsLeft, gsBottom, gsBottomLeft}, {gsRight, gsTop, gsTopRight},       {gsRight, gsBottom, gsBottomRight},
      {gsBottom, gsLeft, gsBottomLeft}, {gsBottom, gsRight, gsBottomRight},
  };
  for (const auto& corner : kCorners)
    if (corner.First == first && corner.Second == second) return corner.Corner;
  return first;
}

// Past the function name and its parenthesis.
void EnterFunction(TCSSTokenSequence& cursor)
{
  cursor.Next();
  if (!cursor.Eof() && cursor.T()->CType == ctOpenPar) cursor.Next();
}

// The direction or angle of a linear gradient; the cursor ends on the first
// token that is neither.
void ReadLinearDirection(TCSSTokenSequence& cursor, TGradient& gradient)
{
  const bool to = !cursor.Eof() && IsIdent(*cursor.T(), u"to");
  if (to) cursor.Next();
  if (cursor.Eof()) return;
  TGradientDirection direction{};
  if (ReadKeyword(*cursor.T(), u"gs", direction)) {
    // Without "to", "top" is the old form that named where the gradient starts.
    if (!to && direction == gsTop) direction = gsBottom;
    cursor.Next();
    TGradientDirection second{};
    if (!cursor.Eof() && ReadKeyword(*cursor.T(), u"gs", second)) {
      direction = Combine(direction, second);
      cursor.Next();
    }
    gradient.Direction = direction;
    gradient.Angle = GradientDirectionAngle(direction);
  } else if (cursor.T()->CType == ctDimension && cursor.T()->MUnit == muDeg) {
    gradient.Angle = cursor.T()->AsFloat;
    cursor.Next();
  }
}

// Skips to the first comma of a radial gradient, reading "at X [Y]" on the way.
void ReadRadialShape(TCSSTokenSequence& cursor, TGradient& gradient)
{
  for (; !cursor.Eof(); cursor.Index = CSSItemEnd(*cursor.Tokens(), cursor.Index)) {
    const TCSSToken& t = *cursor.T();
    if (t.CType == ctComma || t.CType == ctClosePar) return;
    if (!IsIdent(t, u"at")) continue;
    // A value cut after "at" ends here: the loop must not step past the end.
    if (!cursor.Next()) return;
    gradient.CenterX.Decode(cursor);
    if (!cursor.Next() || cursor.T()->CType == ctComma || cursor.T()->CType == ctClosePar) return;
    gradient.CenterY.Decode(cursor);
  }
}

// The colour stops up to ")"; false when a colour does not read, which ends
// the parse with the stops read so far.
bool ReadStops(TCSSTokenSequence& cursor, std::vector<TGradientStop>& stops)
{
  for (; !cursor.Eof(); cursor.Index = CSSItemEnd(*cursor.Tokens(), cursor.Index)) {
    const TCSSToken& t = *cursor.T();
    switch (t.CType) {
      case ctClosePar:
        cursor.Next();
        return true;
      case ctIdent:
      case ctHash:
      case ctFunction: {
        TGradientStop stop;
        stop.Position.Init(nullptr);
        if (!cursor.ReadColor(stop.Color)) {
          cursor.Index = cursor.Count();
          return false;
        }
        stops.push_back(stop);
        break;
      }
      case ctPercentage:
      case ctDimension:
        if (!stops.empty()) stops.back().Position.Decode(cursor);
        break;
      default:
        break;
    }
  }
  return true;
}

// Stops without a position share the line evenly by their index.
void PlaceStops(std::vector<TGradientStop>& stops)
{
  const float last = static_cast<float>(std::max<std::size_t>(1, stops.size() - 1));
  for (std::size_t i = 0; i < stops.size(); ++i) {
    TMeasure& position = stops[i].Position;
    if (!position.GetAuto()) continue;
    position.FMUnit = muPercent;
    position.SetValue(static_cast<float>(i) * 100 / last);
    position.Flags.Include(mfNotAuto);
  }
}

void SetPercent(TMeasure& m, float value)
{
  m.FMUnit = muPercent;
  m.SetValue(value);
  m.Flags.Include(mfNotAuto);
}

// A position token of the shorthand into its length: a bare number is whole
// pixels.
void DecodePosition(const TCSSTokenSequence& at, TMeasure& m)
{
  const TCSSToken& t = *at.T();
  if (t.CType == ctNumber) {
    m.SetPxInt(static_cast<int>(std::lround(t.AsFloat)));
  } else if (IsIdent(t, u"middle")) {
    SetPercent(m, 50);
    m.Flags.Include(mfCenter);
  } else {
    m.Decode(at);
  }
}

}  // namespace

float GradientDirectionAngle(TGradientDirection direction)
{
  static constexpr float kAngles[] = {0, -90, 90, 180, -45, 45, -135, 135};
  return kAngles[direction];
}

bool ParseGradient(TCSSTokenSequence& cursor, TGradient& gradient)
{
  const bool radial = cursor.T()->Name == u"radial-gradient";
  gradient.Stops.clear();
  gradient.Kind = radial ? gkRadial : gkLinear;
  EnterFunction(cursor);
  if (radial) {
    SetPercent(gradient.CenterX, 50);
    SetPercent(gradient.CenterY, 50);
    ReadRadialShape(cursor, gradient);
  } else {
    gradient.Angle = 180;
    gradient.Direction = gsBottom;
    ReadLinearDirection(cursor, gradient);
  }
  if (!ReadStops(cursor, gradient.Stops)) return false;
  PlaceStops(gradient.Stops);
  return true;
}

void TElementBackground::Parse(TCSSTokenSequence& cursor)
{
  if (cursor.Eof() || cursor.T()->Name.starts_with(u'-')) return;
  Gradient.Stops.clear();
  TCSSTokenSequence horizontal;
  TCSSTokenSequence vertical;
  const auto fill = [&](const TCSSTokenSequence& at) { (horizontal.Eof() ? horizontal : vertical) = at; };
  while (!cursor.Eof()) {
    const TCSSToken& t = *cursor.T();
    const std::size_t next = CSSItemEnd(*cursor.Tokens(), cursor.Index);
    switch (t.CType) {
      case ctIdent:
        if (IsIdent(t, u"none")) {
          ImageURL.clear();
          return;
        }
        if (ReadKeyword(t, u"bs", SizeKind) || ReadKeyword(t, u"br", Repeat) || ReadKeyword(t, u"bo", Origin) ||
            ReadKeyword(t, u"ba", Attachment))
          break;
        if (IsIdent(t, u"left") || IsIdent(t, u"right"))
          horizontal = cursor;
        else if (IsIdent(t, u"top") || IsIdent(t, u"bottom") || IsIdent(t, u"middle"))
          vertical = cursor;
        else if (IsIdent(t, u"center"))
          fill(cursor);
        break;
      case ctNumber:
      case ctDimension:
        fill(cursor);
        break;
      case ctURI:
        ImageURL = t.Name.starts_with(u"data:") ? t.Name : URLDecode(t.Name);
        break;
      case ctFunction:
        if (t.Name == u"linear-gradient" || t.Name == u"radial-gradient") {
          if (!ParseGradient(cursor, Gradient)) return;
          continue;
        }
        break;
      default:
        break;
    }
    cursor.Index = next;
  }
  if (!horizontal.Eof()) DecodePosition(horizontal, PositionX);
  if (!vertical.Eof()) DecodePosition(vertical, PositionY);
}

void TElementBackground::Clear()
{
  ImageURL.clear();
  LoadedURL.clear();
  Gradient.Stops.clear();
}

void TElementBackground::Assign(const TElementBackground& source)
{
  // The lengths stay bound to this background's style.
  ImageURL = source.ImageURL;
  Gradient.Kind = source.Gradient.Kind;
  Gradient.CenterX.Assign(source.Gradient.CenterX);
  Gradient.CenterY.Assign(source.Gradient.CenterY);
  Gradient.Direction = source.Gradient.Direction;
  Gradient.Angle = source.Gradient.Angle;
  Gradient.Stops = source.Gradient.Stops;
  Origin = source.Origin;
  Attachment = source.Attachment;
  SizeX.Assign(source.SizeX);
  SizeY.Assign(source.SizeY);
  PositionX.Assign(source.PositionX);
  PositionY.Assign(source.PositionY);
  Repeat = source.Repeat;
  SizeKind = source.SizeKind;
  BaseURL = source.BaseURL;
}

}  // namespace html
