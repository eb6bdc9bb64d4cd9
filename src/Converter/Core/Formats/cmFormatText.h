#pragma once
// Number and length texts of the option classes: margins, paper sizes, image
// sizes. Texts the user types may use "," or "." as decimal point and may name
// their unit ("10mm", "2.5cm", "1in"); texts the options write use ".".
#include <array>

#include "Common/xTypes.h"
#include "Converter/Core/PropInfo.h"

namespace qvx {

// Up to 15 significant digits, "." as decimal point, no exponent for ordinary
// values and no trailing zeros ("0.3", "8.2677", "10").
String FloatToStrG(double Value);
// The shortest text that reads back as the same single-precision value ("0.2").
String FloatToStrG(float Value);
// Exactly Decimals decimals ("0.80").
String FloatToStrFixed(double Value, int Decimals);
// At most Decimals decimals, trailing zeros dropped ("0.5", "12").
String FloatToStrUpTo(double Value, int Decimals);

// An optional sign, digits and one decimal point ("," or "."), blanks anywhere;
// false when the text is no such number.
bool TryReadDecimal(StringView Text, double& Value);

enum TLengthUnit { luNone, luInches, luMM, luCM };
// The unit a length text names: "cm", else "mm" or a lone "m", else "in" or "i";
// letter case ignored.
TLengthUnit LengthUnitOfText(StringView Text);
// Inches per unit: 1 for luNone and luInches.
double InchesPerUnit(TLengthUnit Unit);
// A length in inches: a number followed by an optional unit (inches without
// one); false when the rest is no number.
bool TryReadLength(StringView Text, double& Inches);
// The same; EConvertError when the text is no length.
double StrToLength(StringView Text);

// Publishes the four text properties "Top" + Suffix, "Bottom" + Suffix, "Left" +
// Suffix and "Right" + Suffix over a margin text indexed by side.
template <class C, class Side>
void AddMarginTexts(TPropTableOf<C>& Table, const char16_t* Suffix, std::array<Side, 4> TopBottomLeftRight,
                    String (C::*Get)(Side) const, void (C::*Set)(Side, StringView))
{
  const char16_t* names[] = {u"Top", u"Bottom", u"Left", u"Right"};
  for (std::size_t i = 0; i < 4; ++i) {
    const Side side = TopBottomLeftRight[i];
    Table.Add(String(names[i]) + Suffix, [side, Get](const C& c) { return (c.*Get)(side); },
              [side, Set](C& c, const String& v) { (c.*Set)(side, v); });
  }
}

}  // namespace qvx
