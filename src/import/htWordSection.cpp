#include "import/htWordSection.h"

#include <cstdlib>

#include "import/base/htWordHelpers.h"

namespace html {

namespace {

std::int32_t Px(std::int32_t Twips)
{
  return static_cast<std::int32_t>(TwipsToPixels(Twips));
}

// An unsigned twips value when present, else the default.
std::int32_t UnsignedTwips(const TWordPropertyList& Props, std::uint16_t Code, std::uint16_t Default)
{
  return Px(PropertyWord(Props, Code, Default));
}

// A signed twips value as its distance from the page edge (Word stores a
// margin that text may not push as a negative number).
std::int32_t AbsoluteTwips(const TWordPropertyList& Props, std::uint16_t Code)
{
  const TWordProperty* prop = FindProperty(Props, Code);
  return prop ? Px(std::abs(static_cast<std::int32_t>(OperandInt16(*prop)))) : 0;
}

}  // namespace

void ReadSectionPageSetup(const TWordPropertyList& Props, TWordSection& Setup)
{
  Setup = TWordSection{};
  Setup.Left = UnsignedTwips(Props, 0xB021, 0);
  Setup.Top = AbsoluteTwips(Props, 0x9023);
  Setup.Right = UnsignedTwips(Props, 0xB022, 0);
  Setup.Bottom = AbsoluteTwips(Props, 0x9024);
  Setup.HeaderDistance = UnsignedTwips(Props, 0xB017, 720);
  Setup.FooterDistance = UnsignedTwips(Props, 0xB018, 720);
  Setup.TitlePage = PropertyFlag(Props, 0x300A);
  Setup.PageWidth = UnsignedTwips(Props, 0xB01F, 11910);
  Setup.PageHeight = UnsignedTwips(Props, 0xB020, 16845);
  const TWordProperty* kind = FindProperty(Props, 0x3009);
  Setup.BreakKind = kind ? OperandByte(*kind) : 2;
}

}  // namespace html
