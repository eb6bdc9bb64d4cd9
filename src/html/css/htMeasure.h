#pragma once
// One CSS length or number as declared. Percentages, font- and viewport-relative
// units and calc() expressions stay as written and become CSS pixels (96 per
// inch) only when the layout resolves them, against the bases current then.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

struct TCSSToken;
using TCSSTokens = std::vector<TCSSToken>;
class TCSSTokenSequence;
struct TMeasure;

enum TMeasureUnit : std::uint8_t {
  muPX,
  muPercent,
  muIN,
  muMM,
  muPt,
  muCM,
  muEM,
  muEX,
  muPC,
  muMS,
  muS,
  muREM,
  muVW,
  muVH,
  muDeg,
  muNone,  // a bare number (a multiplier) or an empty length
};

enum TMeasureFlag : std::uint8_t {
  mfNotAuto,  // clear: the length is auto (or unset)
  mfInherit,
  mfInitial,  // no declared value: a getter's default, "initial", "normal"
  mfLeft,     // the position keyword that gave the value
  mfRight,
  mfCenter,
  mfTop,
  mfBottom,
  mfChanged,
  mfZero,  // set to exactly 0, which resolves at once
};

class TMeasureFlags {
public:
  constexpr TMeasureFlags() = default;
  constexpr TMeasureFlags(std::initializer_list<TMeasureFlag> flags)
  {
    for (TMeasureFlag flag : flags) Include(flag);
  }
  constexpr bool Has(TMeasureFlag flag) const { return (FBits >> flag & 1u) != 0; }
  constexpr void Include(TMeasureFlag flag) { FBits = static_cast<std::uint16_t>(FBits | 1u << flag); }
  constexpr void Include(TMeasureFlags flags) { FBits = static_cast<std::uint16_t>(FBits | flags.FBits); }
  constexpr void Exclude(TMeasureFlag flag) { FBits = static_cast<std::uint16_t>(FBits & ~(1u << flag)); }
  constexpr bool operator==(const TMeasureFlags&) const = default;

private:
  std::uint16_t FBits = 0;
};

// What a length asks of the computed style it is bound to; the computed style of
// an element implements it.
class IMeasureStyle {
public:
  // The element's font size in CSS pixels.
  virtual float FontSizePx() const = 0;
  virtual float ZoomFactor() const = 0;
  // The font-size length of the document's html element; nil when the element
  // has no parent.
  virtual const TMeasure* RootFontSize() const = 0;
  // The extent of the element's outer rectangle (for an element of a laid-out
  // document, the viewport) and the element's pixel scale, which is positive.
  virtual float ViewportWidth() const = 0;
  virtual float ViewportHeight() const = 0;
  virtual float PixelScale() const = 0;

protected:
  ~IMeasureStyle() = default;
};

// A plain record, copied by value; it owns none of the things it points to.
struct TMeasure {
  float FValue = 0;  // the number as written, after keyword mapping
  TMeasureUnit FMUnit = muNone;
  TMeasureFlags Flags;
  const IMeasureStyle* Style = nullptr;  // resolves em, rem, vw, vh; not changed by Assign
  const float* Parent = nullptr;         // the base of percentages and bare numbers
  // The tokens of a calc() value (owned by the declaration) and the position of
  // its function token; a length with Calc has mfNotAuto.
  const TCSSTokens* Calc = nullptr;
  std::uint32_t CalcIndex = 0;

  // Value 0, no unit, auto, bound to the style; no base, no calc.
  void Init(const IMeasureStyle* style);
  // Everything but Style.
  void Assign(const TMeasure& source);
  // Nothing at all when x is the current value; else a number that is not auto.
  void SetValue(float x);
  void SetAuto(bool value);
  void SetPx(float px);
  void SetPxInt(int px);
  bool GetAuto() const { return !Flags.Has(mfNotAuto); }
  // The result depends on the box being laid out: a percentage, auto or calc.
  bool Relative() const { return FMUnit == muPercent || GetAuto() || Calc; }

  // From the cursor's current token (a number, percentage, dimension, calc() or
  // keyword); the cursor does not move.
  void Decode(const TCSSTokenSequence& cursor);
  // From plain text such as "12.5pt"; text that is no number changes nothing.
  void Parse(StringView text);
  // Evaluates the calc expression into the value, in pixels.
  void DecodeCalc();

  // CSS pixels.
  float GetPx() const;
  // Device pixels after zoom, rounded.
  int GetPxInt() const;
  String AsString() const;

private:
  void DecodeKeyword(StringView keyword);
  float CalcPx() const;
};

}  // namespace html
