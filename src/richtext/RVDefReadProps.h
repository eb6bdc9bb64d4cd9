#pragma once
// The fonts, sizes and heading formats loaders fall back on when the source
// names none: one read-only instance for the whole program.
#include <array>
#include <vector>

#include "richtext/RVStyle.h"

namespace richtext {

enum TRVGenericFontFamily {
  rvgffRVDefault, rvgffSerif, rvgffSansSerif, rvgffMonospace, rvgffCursive, rvgffFantasy, rvgffSystemUI,
  rvgffUISerif, rvgffUISansSerif, rvgffUIMonospace, rvgffUIRrounded, rvgffEmoji, rvgffMath, rvgffFangsong,
  rvgffRVSymbols, rvgffRVBullets, rvgffCount
};
enum TRVFormattingType { rvftH1, rvftH2, rvftH3, rvftH4, rvftH5, rvftH6, rvftHyperlink, rvftCount };
enum TRVFontSizeType {
  rvfstDefault, rvfstXXSmall, rvfstXSmall, rvfstSmall, rvfstMedium, rvfstLarge, rvfstXLarge, rvfstXXLarge,
  rvfstXXXLarge, rvfstCount
};

struct TRVFormattingDefaultItem {
  int FontSizeDouble = 0;
  String FontName;
  TColor Color = clWindowText;
  TFontStyles Style = 0;
};

class TRVDefaultLoadProperties {
public:
  TRVDefaultLoadProperties();

  const TRVFormattingDefaultItem& GetDefaultProperties(TRVFormattingType Index) const { return FDefaultProperties[Index]; }
  int GetDefaultFontSizesDouble(TRVFontSizeType Index) const { return FDefaultFontSizesDouble[Index]; }
  const String& GetGenericFontNames(TRVGenericFontFamily Index) const { return FGenericFontNames[Index]; }
  static StringView GetGenericFontFamilyNames(TRVGenericFontFamily Index);
  const String& DefaultFontName() const { return FGenericFontNames[rvgffRVDefault]; }
  const String& MonospacedFontName() const { return FGenericFontNames[rvgffMonospace]; }
  const String& UnicodeSymbolFontName() const { return FGenericFontNames[rvgffRVSymbols]; }
  const String& BulletFontName() const { return FGenericFontNames[rvgffRVBullets]; }
  int DefaultFontSizeDouble() const { return FDefaultFontSizesDouble[rvfstDefault]; }
  int ListMarkerIndentPix() const { return FListMarkerIndentPix; }

  // The generic family a CSS name names (lower-cased; empty is the default).
  static bool GetGenericFontFamily(StringView S, TRVGenericFontFamily& AGenericFamily);
  // The first usable name of a comma-separated family list.
  String GetFontName(StringView ListOfFontFamilies) const;
  String GetFontName(const std::vector<String>& Families) const;

private:
  std::array<String, rvgffCount> FGenericFontNames;
  std::array<TRVFormattingDefaultItem, rvftCount> FDefaultProperties;
  std::array<int, rvfstCount> FDefaultFontSizesDouble;
  int FListMarkerIndentPix = 24;
};

// The program's one instance, made on first use and only read afterwards.
const TRVDefaultLoadProperties& RVDefaultLoadProperties();

}  // namespace richtext
