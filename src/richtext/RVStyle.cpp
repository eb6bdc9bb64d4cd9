// The style sheet: its construction with the default text and paragraph
// styles, the finds that add a style when none matches, and the conversion of
// every style to other units.
#include "richtext/RVStyle.h"

#include <algorithm>
#include <vector>

#include "Common/xResources.h"
#include "richtext/RVListStyle.h"

namespace richtext {

// ---------------------------------------------------------------- style sheet

TRVStyle::TRVStyle()
  : FPropertyStorage(std::make_unique<TRVStylePropertyStorage>()), FListStyles(std::make_unique<TRVListInfos>(this))
{
  // The text styles read the jump cursor from the property storage, so the storage must exist
  // before this body runs, as the initializer list ensures.
  ResetParaStyles();
  ResetTextStyles();
}

TRVStyle::~TRVStyle()
{
  // Style sheets sharing this one's storage keep a copy of it.
  for (TRVStyle* d : std::vector<TRVStyle*>(FDependents)) d->SetMainRVStyle(nullptr);
  // Takes this sheet off its main sheet's list, so that the main sheet does not later detach one
  // that is gone.
  if (FMainRVStyle) std::erase(FMainRVStyle->FDependents, this);
}

void TRVStyle::SetTextStyles(const TFontInfos& Value)
{
  if (&Value != &FTextStyles) FTextStyles.Assign(Value);
}

void TRVStyle::SetParaStyles(const TParaInfos& Value)
{
  if (&Value != &FParaStyles) FParaStyles.Assign(Value);
}

void TRVStyle::ResetTextStyles()
{
  FTextStyles.Clear();
  struct TDefault { const char16_t* Name; TFontStyles Style; TColor Color; bool Jump; };
  // Colours are held as 0x00BBGGRR, so 0xFF0000 is blue and 0x000080 a dark red. The order fixes
  // the style indexes, with normal text at 0.
  static const TDefault defaults[] = {
    {u"Normal text", 0, clWindowText, false}, {u"Heading", fsBold, 0xFF0000, false},
    {u"Subheading", fsBold, 0x800000, false},  {u"Keywords", fsItalic, 0x000080, false},
    {u"Jump 1", fsUnderline, 0x008000, true},  {u"Jump 2", fsUnderline, 0x008000, true},
  };
  for (const auto& d : defaults) {
    TFontInfo& f = FTextStyles.Add();
    f.StyleName = d.Name;
    f.Style = d.Style;
    f.Color = d.Color;
    f.Jump = d.Jump;
    if (d.Jump) f.JumpCursor = JumpCursor();
  }
}

// Leaves two styles: index 0 with the class defaults, aligned left, and index 1 centred.
void TRVStyle::ResetParaStyles()
{
  FParaStyles.Clear();
  FParaStyles.Add();
  TParaInfo& centered = FParaStyles.Add();
  centered.StyleName = u"Centered";
  centered.Alignment = rvaCenter;
}

int TRVStyle::AddTextStyle()
{
  FTextStyles.Add();
  return FTextStyles.Count() - 1;
}

void TRVStyle::DeleteTextStyle(int Index) { FTextStyles.Delete(Index); }

// With every property in the mask, only a full match counts. Style 0 is tried first, and a missing
// style is appended, so the call can make the collection grow.
int TRVStyle::FindTextStyle(const TCustomRVFontInfo& TextStyle)
{
  TRVFontInfoProperties all;
  all.set();
  return FTextStyles.FindSuchStyleEx(0, TextStyle, all);
}

int TRVStyle::FindParaStyle(const TCustomRVParaInfo& ParaStyle)
{
  TRVParaInfoProperties all;
  all.set();
  return FParaStyles.FindSuchStyleEx(0, ParaStyle, all);
}

TColor TRVStyle::GetHoverColor(int StyleNo) const
{
  const TColor c = FTextStyles.Items(StyleNo).HoverColor;
  // clNone on the style means that it has no hover colour of its own, so the sheet's applies.
  return c != clNone ? c : GetColor(rvscpHoverColor);
}

std::string_view TRVStyle::InvalidPicture() const
{
  return qvx::FindResource(u"RV_BAD_PICTUREPNG").value_or(std::string_view());
}

void TRVStyle::ConvertToDifferentUnits(TRVStyleUnits NewUnits)
{
  const TRVStyleUnits old = Units();
  if (NewUnits == old) return;
  // Lengths are read in the units still in effect: 48 pixels at 96 per inch become 720 twips.
  Storage().DefTabWidth = GetAsDifferentUnits(DefTabWidth(), NewUnits);
  FTextStyles.ConvertToDifferentUnits(*this, old, NewUnits);
  FParaStyles.ConvertToDifferentUnits(*this, old, NewUnits);
  FListStyles->ConvertToDifferentUnits(*this, old, NewUnits);
  // Comes last, because changing the units earlier would make the tab width conversion read old
  // values as new ones.
  SetUnits(NewUnits);
}

}  // namespace richtext
