// Paragraph styles and their parts: rectangles of lengths and of switches,
// borders, backgrounds and tab stops, the paragraph style entries and their
// collection (comparison, similarity, unit conversion, settings keys).
#include "richtext/RVStyle.h"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <utility>

#include "richtext/RVIniFile.h"
#include "richtext/RVStyleHelpers.h"

namespace richtext {

using namespace style_detail;

// ---------------------------------------------------------------- rectangles

bool TRVRect::IsEqual(const TRVRect& V) const
{
  return Left == V.Left && Top == V.Top && Right == V.Right && Bottom == V.Bottom;
}

bool TRVRect::IsAllEqual(TRVStyleLength V) const { return Left == V && Top == V && Right == V && Bottom == V; }

bool TRVRect::IsEqualEx(const TRVRect& V, bool IgnL, bool IgnT, bool IgnR, bool IgnB) const
{
  return (IgnL || Left == V.Left) && (IgnT || Top == V.Top) && (IgnR || Right == V.Right) && (IgnB || Bottom == V.Bottom);
}

void TRVRect::AssignValidProperties(const TRVRect& S, bool ValL, bool ValT, bool ValR, bool ValB)
{
  if (ValL) Left = S.Left;
  if (ValT) Top = S.Top;
  if (ValR) Right = S.Right;
  if (ValB) Bottom = S.Bottom;
}

int TRVRect::SimilarityValue(const TRVRect& V, int Weight, int Divisor) const
{
  const int sum = NumberSimilarity(Left, V.Left, Weight) + NumberSimilarity(Top, V.Top, Weight) +
                  NumberSimilarity(Right, V.Right, Weight) + NumberSimilarity(Bottom, V.Bottom, Weight);
  return Divisor == 0 ? sum : sum / Divisor;
}

void TRVRect::ConvertToDifferentUnits(const TRVStyle& S, TRVStyleUnits O, TRVStyleUnits N)
{
  Left = S.GetAsDifferentUnitsEx(Left, O, N);
  Top = S.GetAsDifferentUnitsEx(Top, O, N);
  Right = S.GetAsDifferentUnitsEx(Right, O, N);
  Bottom = S.GetAsDifferentUnitsEx(Bottom, O, N);
}

void TRVRect::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, bool L, bool T, bool R, bool B) const
{
  if (L) RVWriteInt(Ini, Sec, RVKey(P, u"Left"), Left, 0);
  if (R) RVWriteInt(Ini, Sec, RVKey(P, u"Right"), Right, 0);
  if (T) RVWriteInt(Ini, Sec, RVKey(P, u"Top"), Top, 0);
  if (B) RVWriteInt(Ini, Sec, RVKey(P, u"Bottom"), Bottom, 0);
}

void TRVRect::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P)
{
  Left = Ini.ReadInteger(Sec, RVKey(P, u"Left"), 0);
  Right = Ini.ReadInteger(Sec, RVKey(P, u"Right"), 0);
  Top = Ini.ReadInteger(Sec, RVKey(P, u"Top"), 0);
  Bottom = Ini.ReadInteger(Sec, RVKey(P, u"Bottom"), 0);
}

bool TRVBooleanRect::IsEqual(const TRVBooleanRect& V) const
{
  return Left == V.Left && Top == V.Top && Right == V.Right && Bottom == V.Bottom;
}

void TRVBooleanRect::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, bool L, bool T, bool R, bool B) const
{
  if (L) RVWriteBool(Ini, Sec, RVKey(P, u"Left"), Left, true);
  if (R) RVWriteBool(Ini, Sec, RVKey(P, u"Right"), Right, true);
  if (T) RVWriteBool(Ini, Sec, RVKey(P, u"Top"), Top, true);
  if (B) RVWriteBool(Ini, Sec, RVKey(P, u"Bottom"), Bottom, true);
}

void TRVBooleanRect::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P)
{
  Left = Ini.ReadBool(Sec, RVKey(P, u"Left"), true);
  Right = Ini.ReadBool(Sec, RVKey(P, u"Right"), true);
  Top = Ini.ReadBool(Sec, RVKey(P, u"Top"), true);
  Bottom = Ini.ReadBool(Sec, RVKey(P, u"Bottom"), true);
}

// ---------------------------------------------------------------- border

bool TRVBorder::IsEqual(const TRVBorder& V) const
{
  return Color == V.Color && Style == V.Style && Width == V.Width && InternalWidth == V.InternalWidth &&
         VisibleBorders.IsEqual(V.VisibleBorders) && BorderOffsets.IsEqual(V.BorderOffsets);
}

bool TRVBorder::IsEqual_Para(const TRVBorder& V, const TRVParaInfoProperties& Ign) const
{
  return (Ign[rvpiBorder_Style] || Style == V.Style) && (Ign[rvpiBorder_Color] || Color == V.Color) &&
         (Ign[rvpiBorder_Width] || Width == V.Width) &&
         (Ign[rvpiBorder_InternalWidth] || InternalWidth == V.InternalWidth) &&
         BorderOffsets.IsEqualEx(V.BorderOffsets, Ign[rvpiBorder_BO_Left], Ign[rvpiBorder_BO_Top],
                                 Ign[rvpiBorder_BO_Right], Ign[rvpiBorder_BO_Bottom]) &&
         (Ign[rvpiBorder_Vis_Left] || VisibleBorders.Left == V.VisibleBorders.Left) &&
         (Ign[rvpiBorder_Vis_Top] || VisibleBorders.Top == V.VisibleBorders.Top) &&
         (Ign[rvpiBorder_Vis_Right] || VisibleBorders.Right == V.VisibleBorders.Right) &&
         (Ign[rvpiBorder_Vis_Bottom] || VisibleBorders.Bottom == V.VisibleBorders.Bottom);
}

void TRVBorder::AssignValidProperties(const TRVBorder& S, const TRVParaInfoProperties& P)
{
  if (P[rvpiBorder_Style]) Style = S.Style;
  if (P[rvpiBorder_Color]) Color = S.Color;
  if (P[rvpiBorder_Width]) Width = S.Width;
  if (P[rvpiBorder_InternalWidth]) InternalWidth = S.InternalWidth;
  BorderOffsets.AssignValidProperties(S.BorderOffsets, P[rvpiBorder_BO_Left], P[rvpiBorder_BO_Top],
                                      P[rvpiBorder_BO_Right], P[rvpiBorder_BO_Bottom]);
  if (P[rvpiBorder_Vis_Left]) VisibleBorders.Left = S.VisibleBorders.Left;
  if (P[rvpiBorder_Vis_Top]) VisibleBorders.Top = S.VisibleBorders.Top;
  if (P[rvpiBorder_Vis_Right]) VisibleBorders.Right = S.VisibleBorders.Right;
  if (P[rvpiBorder_Vis_Bottom]) VisibleBorders.Bottom = S.VisibleBorders.Bottom;
}

TRVStyleLength TRVBorder::GetTotalWidth() const
{
  const std::int64_t w = Width, iw = InternalWidth;
  switch (Style) {
    case rvbNone: return 0;
    case rvbSingle: return Width;
    case rvbDouble: return Saturate64(2 * w + iw);
    case rvbTriple: return Saturate64(3 * w + 2 * iw);
    case rvbThickInside:
    case rvbThickOutside: return Saturate64(3 * w + iw);
  }
  return 0;
}

int TRVBorder::SimilarityValue(const TRVBorder& V, int Wht) const
{
  const bool a[4] = {Style != rvbNone && VisibleBorders.Left, Style != rvbNone && VisibleBorders.Top,
                     Style != rvbNone && VisibleBorders.Right, Style != rvbNone && VisibleBorders.Bottom};
  const bool b[4] = {V.Style != rvbNone && V.VisibleBorders.Left, V.Style != rvbNone && V.VisibleBorders.Top,
                     V.Style != rvbNone && V.VisibleBorders.Right, V.Style != rvbNone && V.VisibleBorders.Bottom};
  const TRVStyleLength oa[4] = {BorderOffsets.Left, BorderOffsets.Top, BorderOffsets.Right, BorderOffsets.Bottom};
  const TRVStyleLength ob[4] = {V.BorderOffsets.Left, V.BorderOffsets.Top, V.BorderOffsets.Right, V.BorderOffsets.Bottom};
  int n = 0;
  for (int i = 0; i < 4; ++i) n += a[i] && b[i];
  int result = 0;
  if (n > 0)
    result = n * (ColorSimilarity(Color, V.Color, 3333, 3000) + NumberSimilarity(Width, V.Width, 1000 / Wht) +
                  NumberSimilarity(InternalWidth, V.InternalWidth, 1000 / Wht) + (Style == V.Style ? 1000 : 0));
  for (int i = 0; i < 4; ++i) {
    if (!a[i] && !b[i]) result += 20000;
    else if (a[i] != b[i]) result -= 20000;
    else result += NumberSimilarity(oa[i], ob[i], 100 / Wht);
  }
  return result;
}

void TRVBorder::ConvertToDifferentUnits(const TRVStyle& S, TRVStyleUnits O, TRVStyleUnits N)
{
  BorderOffsets.ConvertToDifferentUnits(S, O, N);
  Width = S.GetAsDifferentUnitsEx(Width, O, N);
  InternalWidth = S.GetAsDifferentUnitsEx(InternalWidth, O, N);
}

void TRVBorder::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, const TRVParaInfoProperties& Pr) const
{
  if (Pr[rvpiBorder_Width]) RVWriteInt(Ini, Sec, RVKey(P, u"Width"), Width, 1);
  if (Pr[rvpiBorder_Style]) RVWriteInt(Ini, Sec, RVKey(P, u"Style"), Style, 0);
  if (Pr[rvpiBorder_Color]) RVWriteInt(Ini, Sec, RVKey(P, u"Color"), static_cast<int>(Color), static_cast<int>(clWindowText));
  if (Pr[rvpiBorder_InternalWidth]) RVWriteInt(Ini, Sec, RVKey(P, u"InternalWidth"), InternalWidth, 1);
  BorderOffsets.SaveToINI(Ini, Sec, RVSubPattern(P, u"Offsets%s"), Pr[rvpiBorder_BO_Left], Pr[rvpiBorder_BO_Top],
                          Pr[rvpiBorder_BO_Right], Pr[rvpiBorder_BO_Bottom]);
  VisibleBorders.SaveToINI(Ini, Sec, RVSubPattern(P, u"Visible%s"), Pr[rvpiBorder_Vis_Left], Pr[rvpiBorder_Vis_Top],
                           Pr[rvpiBorder_Vis_Right], Pr[rvpiBorder_Vis_Bottom]);
}

void TRVBorder::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P)
{
  Width = Ini.ReadInteger(Sec, RVKey(P, u"Width"), 1);
  Style = static_cast<TRVBorderStyle>(Ini.ReadInteger(Sec, RVKey(P, u"Style"), 0));
  Color = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"Color"), static_cast<int>(clWindowText)));
  InternalWidth = Ini.ReadInteger(Sec, RVKey(P, u"InternalWidth"), 1);
  BorderOffsets.LoadFromINI(Ini, Sec, RVSubPattern(P, u"Offsets%s"));
  VisibleBorders.LoadFromINI(Ini, Sec, RVSubPattern(P, u"Visible%s"));
}

// ---------------------------------------------------------------- background

bool TRVBackgroundRect::IsEqual(const TRVBackgroundRect& V) const
{
  return Color == V.Color && Opacity == V.Opacity && BorderOffsets.IsEqual(V.BorderOffsets);
}

bool TRVBackgroundRect::IsEqual_Para(const TRVBackgroundRect& V, const TRVParaInfoProperties& Ign) const
{
  return (Ign[rvpiBackground_Color] || Color == V.Color) && (Ign[rvpiBackground_Opacity] || Opacity == V.Opacity) &&
         BorderOffsets.IsEqualEx(V.BorderOffsets, Ign[rvpiBackground_BO_Left], Ign[rvpiBackground_BO_Top],
                                 Ign[rvpiBackground_BO_Right], Ign[rvpiBackground_BO_Bottom]);
}

void TRVBackgroundRect::AssignValidProperties(const TRVBackgroundRect& S, const TRVParaInfoProperties& P)
{
  if (P[rvpiBackground_Color]) Color = S.Color;
  if (P[rvpiBackground_Opacity]) Opacity = S.Opacity;
  BorderOffsets.AssignValidProperties(S.BorderOffsets, P[rvpiBackground_BO_Left], P[rvpiBackground_BO_Top],
                                      P[rvpiBackground_BO_Right], P[rvpiBackground_BO_Bottom]);
}

int TRVBackgroundRect::SimilarityValue(const TRVBackgroundRect& V, int Wht) const
{
  return ColorSimilarity(Color, V.Color, 10000, 50000) + NumberSimilarity(Opacity, V.Opacity, 1000) +
         BorderOffsets.SimilarityValue(V.BorderOffsets, 100, Wht);
}

void TRVBackgroundRect::ConvertToDifferentUnits(const TRVStyle& S, TRVStyleUnits O, TRVStyleUnits N)
{
  BorderOffsets.ConvertToDifferentUnits(S, O, N);
}

void TRVBackgroundRect::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, const TRVParaInfoProperties& Pr) const
{
  if (Pr[rvpiBackground_Color]) RVWriteInt(Ini, Sec, RVKey(P, u"Color"), static_cast<int>(Color), static_cast<int>(clNone));
  if (Pr[rvpiBackground_Opacity]) RVWriteInt(Ini, Sec, RVKey(P, u"Opacity"), Opacity, 100000);
  BorderOffsets.SaveToINI(Ini, Sec, RVSubPattern(P, u"Offsets%s"), Pr[rvpiBackground_BO_Left],
                          Pr[rvpiBackground_BO_Top], Pr[rvpiBackground_BO_Right], Pr[rvpiBackground_BO_Bottom]);
}

void TRVBackgroundRect::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P)
{
  Color = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"Color"), static_cast<int>(clNone)));
  Opacity = Ini.ReadInteger(Sec, RVKey(P, u"Opacity"), 100000);
  BorderOffsets.LoadFromINI(Ini, Sec, RVSubPattern(P, u"Offsets%s"));
}

// ---------------------------------------------------------------- tab stops

void TRVTabInfo::SetPosition(TRVStyleLength Value)
{
  FPosition = Value;
  if (FOwner) FOwner->SortTabs();
}

void TRVTabInfo::Assign(const TRVTabInfo& S)
{
  Align = S.Align;
  Leader = S.Leader;
  SetPosition(S.FPosition);
}

bool TRVTabInfo::IsEqual(const TRVTabInfo& V) const
{
  return FPosition == V.FPosition && Align == V.Align && Leader == V.Leader;
}

int TRVTabInfo::SimilarityValue(const TRVTabInfo& V, int Wht) const
{
  return NumberSimilarity(FPosition, V.FPosition, 200 / Wht) + (Align == V.Align ? 100 : 0) + (Leader == V.Leader ? 50 : 0);
}

String TRVTabInfo::GetDisplayName() const
{
  static const char16_t* names[] = {u"left", u"right", u"center", u"decimal"};
  String s = String(names[Align]) + u" at " + Num(FPosition);
  if (!Leader.empty()) {
    s += u" (";
    for (int i = 0; i < 6; ++i) s += Leader;
    s += u")";
  }
  return s;
}

void TRVTabInfos::Assign(const TRVTabInfos& S)
{
  if (&S == this) return;
  FItems.clear();
  for (const auto& t : S.FItems) {
    auto copy = std::make_unique<TRVTabInfo>();
    copy->FPosition = t->FPosition;
    copy->Align = t->Align;
    copy->Leader = t->Leader;
    copy->FOwner = this;
    FItems.push_back(std::move(copy));
  }
}

TRVTabInfo& TRVTabInfos::Add()
{
  FItems.push_back(std::make_unique<TRVTabInfo>());
  FItems.back()->FOwner = this;
  return *FItems.back();
}

void TRVTabInfos::Delete(int Index) { FItems.erase(FItems.begin() + Index); }

void TRVTabInfos::SortTabs()
{
  // Stops are usually set in position order: then there is nothing to move.
  const auto before = [](const auto& a, const auto& b) { return a->FPosition < b->FPosition; };
  if (std::is_sorted(FItems.begin(), FItems.end(), before)) return;
  std::stable_sort(FItems.begin(), FItems.end(), before);
}

int TRVTabInfos::Find(TRVStyleLength Position) const
{
  auto it = std::lower_bound(FItems.begin(), FItems.end(), Position,
                             [](const auto& t, TRVStyleLength p) { return t->FPosition < p; });
  return it != FItems.end() && (*it)->FPosition == Position ? static_cast<int>(it - FItems.begin()) : -1;
}

bool TRVTabInfos::IsEqual(const TRVTabInfos& V) const
{
  if (Count() != V.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (!Items(i).IsEqual(V.Items(i))) return false;
  return true;
}

void TRVTabInfos::Intersect(const TRVTabInfos& V)
{
  for (int i = Count() - 1; i >= 0; --i) {
    const int j = V.Find(Items(i).Position());
    if (j < 0 || !Items(i).IsEqual(V.Items(j))) Delete(i);
  }
}

void TRVTabInfos::AddFrom(const TRVTabInfos& S)
{
  for (int i = 0; i < S.Count(); ++i) {
    const int j = Find(S.Items(i).Position());
    (j >= 0 ? Items(j) : Add()).Assign(S.Items(i));
  }
}

void TRVTabInfos::DeleteList(const std::vector<int>& Positions)
{
  for (int p : Positions) {
    const int j = Find(p);
    if (j >= 0) Delete(j);
  }
}

int TRVTabInfos::SimilarityValue(const TRVTabInfos& V, int Wht) const
{
  const int n = std::min(Count(), V.Count());
  int result = 0;
  for (int i = 0; i < n; ++i) result += Items(i).SimilarityValue(V.Items(i), Wht);
  result -= 400 * (Count() - n + V.Count() - n);
  return result;
}

void TRVTabInfos::ConvertToDifferentUnits(const TRVStyle& S, TRVStyleUnits O, TRVStyleUnits N)
{
  for (auto& t : FItems) t->FPosition = S.GetAsDifferentUnitsEx(t->FPosition, O, N);
  SortTabs();
}

void TRVTabInfos::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P) const
{
  RVWriteInt(Ini, Sec, RVKey(P, u"TabCount"), Count(), 0);
  for (int i = 0; i < Count(); ++i) {
    const String tp = RVKey(P, String()) + u"Tab%s" + Num(i);
    RVWriteInt(Ini, Sec, RVKey(tp, u"Pos"), Items(i).Position(), 0);
    RVWriteInt(Ini, Sec, RVKey(tp, u"Align"), Items(i).Align, 0);
    RVWriteString(Ini, Sec, RVKey(tp, u"Leader"), Items(i).Leader, String());
  }
}

void TRVTabInfos::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P)
{
  Clear();
  const int count = std::clamp(Ini.ReadInteger(Sec, RVKey(P, u"TabCount"), 0), 0, MaxIniTabs);
  for (int i = 0; i < count; ++i) {
    const String tp = RVKey(P, String()) + u"Tab%s" + Num(i);
    TRVTabInfo& t = Add();
    t.Align = static_cast<TRVTabAlign>(Ini.ReadInteger(Sec, RVKey(tp, u"Align"), 0));
    t.Leader = RVReadString(Ini, Sec, RVKey(tp, u"Leader"), String());
    t.FPosition = Ini.ReadInteger(Sec, RVKey(tp, u"Pos"), 0);
  }
  SortTabs();
}

// ---------------------------------------------------------------- paragraph styles

namespace {

const TRVParaOption AllParaOptions[] = {rvpaoNoWrap, rvpaoReadOnly, rvpaoStyleProtect, rvpaoDoNotWantReturns,
                                        rvpaoKeepLinesTogether, rvpaoKeepWithNext, rvpaoWidowOrphanControl};

TRVParaInfoProperty OptionProperty(TRVParaOption o) { return static_cast<TRVParaInfoProperty>(static_cast<int>(rvpiNoWrap) + static_cast<int>(o)); }

const char16_t* const ParaOptionKeys[] = {u"NoWrap", u"ReadOnly", u"StyleProtect", u"DoNotWantReturns",
                                          u"KeepLinesTogether", u"KeepWithNext", u"WidowOrphanControl"};

bool HasExtraLineSpacing(const TCustomRVParaInfo& p)
{
  return p.LineSpacingType == rvlsPercent ? p.LineSpacing != 100 : p.LineSpacing > 0;
}

}  // namespace

TCustomRVParaInfo::TCustomRVParaInfo(TCustomRVInfos* Collection) : TCustomFontOrParaRVInfo(Collection)
{
  StyleName = u"Paragraph Style";
}

void TCustomRVParaInfo::Assign(const TCustomRVInfo& Source)
{
  if (auto* s = dynamic_cast<const TCustomRVParaInfo*>(&Source)) {
    FirstIndent = s->FirstIndent;
    LeftIndent = s->LeftIndent;
    RightIndent = s->RightIndent;
    Alignment = s->Alignment;
    LastLineAlignment = s->LastLineAlignment;
    SetSpaceBefore(s->SpaceBefore());
    SetSpaceAfter(s->SpaceAfter());
    LineSpacing = s->LineSpacing;
    LineSpacingType = s->LineSpacingType;
    Background = s->Background;
    Border = s->Border;
    Tabs = s->Tabs;
    Options = s->Options;
    BiDiMode = s->BiDiMode;
    OutlineLevel = s->OutlineLevel;
  }
  TCustomFontOrParaRVInfo::Assign(Source);
}

void TCustomRVParaInfo::AssignSelectedProperties(const TCustomRVParaInfo& S, const TRVParaInfoProperties& P)
{
  if (P[rvpiFirstIndent]) FirstIndent = S.FirstIndent;
  if (P[rvpiLeftIndent]) LeftIndent = S.LeftIndent;
  if (P[rvpiRightIndent]) RightIndent = S.RightIndent;
  if (P[rvpiSpaceBefore]) SetSpaceBefore(S.SpaceBefore());
  if (P[rvpiSpaceAfter]) SetSpaceAfter(S.SpaceAfter());
  if (P[rvpiAlignment]) Alignment = S.Alignment;
  if (P[rvpiLastLineAlignment]) LastLineAlignment = S.LastLineAlignment;
  if (P[rvpiLineSpacing] || P[rvpiLineSpacingType]) {
    LineSpacing = S.LineSpacing;
    LineSpacingType = S.LineSpacingType;
  }
  Background.AssignValidProperties(S.Background, P);
  Border.AssignValidProperties(S.Border, P);
  for (TRVParaOption o : AllParaOptions)
    if (P[OptionProperty(o)]) CopyBit(Options, S.Options, RVParaOption(o));
  if (P[rvpiTabs]) Tabs = S.Tabs;
  if (P[rvpiBiDiMode]) BiDiMode = S.BiDiMode;
  if (P[rvpiOutlineLevel]) OutlineLevel = S.OutlineLevel;
}

void TCustomRVParaInfo::ResetMainProperties()
{
  FirstIndent = LeftIndent = RightIndent = 0;
  FSpaceBefore = FSpaceAfter = 0;
  LineSpacing = 100;
  LineSpacingType = rvlsPercent;
  Alignment = rvaLeft;
  LastLineAlignment = rvllaDefault;
  Options = 0;
  BiDiMode = rvbdUnspecified;
  OutlineLevel = 0;
  Tabs.Clear();
}

void TCustomRVParaInfo::Reset()
{
  TCustomRVInfo::Reset();
  ResetMainProperties();
  Border.Reset();
  Background.Reset();
}

bool TCustomRVParaInfo::IsEqual(const TCustomRVParaInfo& V, const TRVParaInfoProperties& I) const
{
  if (!((I[rvpiFirstIndent] || FirstIndent == V.FirstIndent) && (I[rvpiLeftIndent] || LeftIndent == V.LeftIndent) &&
        (I[rvpiRightIndent] || RightIndent == V.RightIndent) &&
        (I[rvpiSpaceBefore] || FSpaceBefore == V.FSpaceBefore) && (I[rvpiSpaceAfter] || FSpaceAfter == V.FSpaceAfter) &&
        (I[rvpiAlignment] || Alignment == V.Alignment) &&
        (I[rvpiLastLineAlignment] || LastLineAlignment == V.LastLineAlignment) &&
        (I[rvpiLineSpacing] || LineSpacing == V.LineSpacing) &&
        (I[rvpiLineSpacingType] || LineSpacingType == V.LineSpacingType) &&
        (I[rvpiOutlineLevel] || OutlineLevel == V.OutlineLevel) && (I[rvpiBiDiMode] || BiDiMode == V.BiDiMode)))
    return false;
  for (TRVParaOption o : AllParaOptions)
    if (!I[OptionProperty(o)] && Bit(Options, RVParaOption(o)) != Bit(V.Options, RVParaOption(o))) return false;
  if (!I[rvpiTabs] && !Tabs.IsEqual(V.Tabs)) return false;
  return Background.IsEqual_Para(V.Background, I) && Border.IsEqual_Para(V.Border, I);
}

bool TCustomRVParaInfo::IsSimpleEqual(const TCustomRVInfo& Value, bool, bool) const
{
  auto* v = dynamic_cast<const TCustomRVParaInfo*>(&Value);
  if (!v) return false;
  return Alignment == v->Alignment && LastLineAlignment == v->LastLineAlignment && FirstIndent == v->FirstIndent &&
         LeftIndent == v->LeftIndent && RightIndent == v->RightIndent && FSpaceBefore == v->FSpaceBefore &&
         FSpaceAfter == v->FSpaceAfter && LineSpacing == v->LineSpacing && LineSpacingType == v->LineSpacingType &&
         Options == v->Options && BiDiMode == v->BiDiMode && OutlineLevel == v->OutlineLevel &&
         Background.IsEqual(v->Background) && Tabs.IsEqual(v->Tabs) && Border.IsEqual(v->Border);
}

int TCustomRVParaInfo::SimilarityValue(const TCustomRVInfo& Value) const
{
  auto* v = dynamic_cast<const TCustomRVParaInfo*>(&Value);
  if (!v) return 0;
  const TRVStyle* st = GetRVStyle();
  const int k = std::max(1, UnitsPerPixel(st ? st->Units() : rvstuPixels));
  const int w = 1000 / k;
  int r = NumberSimilarity(FirstIndent, v->FirstIndent, w) + NumberSimilarity(LeftIndent, v->LeftIndent, w) +
          NumberSimilarity(RightIndent, v->RightIndent, w) + NumberSimilarity(FSpaceBefore, v->FSpaceBefore, w) +
          NumberSimilarity(FSpaceAfter, v->FSpaceAfter, w);
  r += Background.SimilarityValue(v->Background, k) + Tabs.SimilarityValue(v->Tabs, k) + Border.SimilarityValue(v->Border, k);
  if (Alignment == v->Alignment) r += LastLineAlignment == v->LastLineAlignment ? 66666 : 50000;
  if (BiDiMode == v->BiDiMode) r += 10000;
  if (OutlineLevel == v->OutlineLevel) r += 50000;
  static const int optionWeights[] = {1000, 100000, 1000, 10000, 500, 500, 500};
  for (TRVParaOption o : AllParaOptions)
    if (Bit(Options, RVParaOption(o)) == Bit(v->Options, RVParaOption(o))) r += optionWeights[o];
  if (LineSpacingType == v->LineSpacingType)
    r += NumberSimilarity(LineSpacing, v->LineSpacing, LineSpacingType == rvlsPercent ? 5000 : 5000 / k);
  else if (HasExtraLineSpacing(*this) != HasExtraLineSpacing(*v))
    r -= 20000;
  return r;
}

void TCustomRVParaInfo::ConvertToDifferentUnits(const TRVStyle& S, TRVStyleUnits O, TRVStyleUnits N)
{
  LeftIndent = S.GetAsDifferentUnitsEx(LeftIndent, O, N);
  FirstIndent = S.GetAsDifferentUnitsEx(FirstIndent, O, N);
  RightIndent = S.GetAsDifferentUnitsEx(RightIndent, O, N);
  SetSpaceBefore(S.GetAsDifferentUnitsEx(FSpaceBefore, O, N));
  SetSpaceAfter(S.GetAsDifferentUnitsEx(FSpaceAfter, O, N));
  if (LineSpacingType != rvlsPercent) LineSpacing = S.GetAsDifferentUnitsEx(LineSpacing, O, N);
  Tabs.ConvertToDifferentUnits(S, O, N);
  Border.ConvertToDifferentUnits(S, O, N);
  Background.ConvertToDifferentUnits(S, O, N);
}

TRVParaInfoProperties TCustomRVParaInfo::CalculateModifiedProperties(const TCustomRVParaInfo& Source,
                                                                     const TRVParaInfoProperties& Possible) const
{
  TRVParaInfoProperties p = Possible;
  p.reset(rvpiLineSpacing).reset(rvpiLineSpacingType);
  TRVParaInfoProperties r = DifferingProperties(p, [&](const TRVParaInfoProperties& ignore) {
    return TCustomRVParaInfo::IsEqual(Source, ignore);
  });
  // The two line-spacing identifiers go together.
  if ((Possible[rvpiLineSpacing] || Possible[rvpiLineSpacingType]) &&
      (LineSpacing != Source.LineSpacing || LineSpacingType != Source.LineSpacingType))
    r.set(rvpiLineSpacing).set(rvpiLineSpacingType);
  return r;
}

TRVParaInfoProperties TCustomRVParaInfo::CalculateModifiedProperties2(const TRVParaInfoProperties& Possible) const
{
  return CalculateModifiedProperties(TCustomRVParaInfo(), Possible);
}

namespace {

TRVStyleLength OuterSpace(TRVStyleLength Space, const TRVBorder& B, bool SideVisible, TRVStyleLength Offset)
{
  std::int64_t r = Space;
  if (B.Style != rvbNone && B.Width > 0 && SideVisible) r -= std::int64_t(B.GetTotalWidth()) + std::max(Offset, 0);
  return static_cast<TRVStyleLength>(std::max<std::int64_t>(r, 0));
}

}  // namespace

TRVStyleLength TCustomRVParaInfo::GetOuterSpaceBefore() const
{
  return OuterSpace(FSpaceBefore, Border, Border.VisibleBorders.Top, Border.BorderOffsets.Top);
}

TRVStyleLength TCustomRVParaInfo::GetOuterSpaceAfter() const
{
  return OuterSpace(FSpaceAfter, Border, Border.VisibleBorders.Bottom, Border.BorderOffsets.Bottom);
}

void TCustomRVParaInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, const TRVParaInfoProperties& Pr) const
{
  TCustomFontOrParaRVInfo::SaveToINI(Ini, Sec, P);
  if (Pr[rvpiSpaceBefore]) RVWriteInt(Ini, Sec, RVKey(P, u"SpaceBefore"), FSpaceBefore, 0);
  if (Pr[rvpiSpaceAfter]) RVWriteInt(Ini, Sec, RVKey(P, u"SpaceAfter"), FSpaceAfter, 0);
  if (Pr[rvpiLeftIndent]) RVWriteInt(Ini, Sec, RVKey(P, u"LeftIndent"), LeftIndent, 0);
  if (Pr[rvpiRightIndent]) RVWriteInt(Ini, Sec, RVKey(P, u"RightIndent"), RightIndent, 0);
  if (Pr[rvpiFirstIndent]) RVWriteInt(Ini, Sec, RVKey(P, u"FirstIndent"), FirstIndent, 0);
  if (Pr[rvpiLineSpacing] || Pr[rvpiLineSpacingType]) {
    RVWriteInt(Ini, Sec, RVKey(P, u"LineSpacing"), LineSpacing, 100);
    RVWriteInt(Ini, Sec, RVKey(P, u"LSType"), LineSpacingType, 0);
  }
  if (Pr[rvpiAlignment]) RVWriteInt(Ini, Sec, RVKey(P, u"Alignment"), Alignment, 0);
  if (Pr[rvpiLastLineAlignment]) RVWriteInt(Ini, Sec, RVKey(P, u"LastLineAlignment"), LastLineAlignment, 0);
  if (Pr[rvpiBiDiMode]) RVWriteInt(Ini, Sec, RVKey(P, u"BiDiMode"), BiDiMode, 0);
  if (Pr[rvpiOutlineLevel]) RVWriteInt(Ini, Sec, RVKey(P, u"OutlineLevel"), OutlineLevel, 0);
  for (TRVParaOption o : AllParaOptions)
    if (Pr[OptionProperty(o)]) RVWriteBool(Ini, Sec, RVKey(P, ParaOptionKeys[o]), Bit(Options, RVParaOption(o)), false);
  Border.SaveToINI(Ini, Sec, RVSubPattern(P, u"Border%s"), Pr);
  Background.SaveToINI(Ini, Sec, RVSubPattern(P, u"Background%s"), Pr);
  if (Pr[rvpiTabs]) Tabs.SaveToINI(Ini, Sec, RVSubPattern(P, u"Tab%s"));
}

void TCustomRVParaInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P)
{
  TCustomFontOrParaRVInfo::LoadFromINI(Ini, Sec, P, u"Paragraph Style");
  SetSpaceBefore(Ini.ReadInteger(Sec, RVKey(P, u"SpaceBefore"), 0));
  SetSpaceAfter(Ini.ReadInteger(Sec, RVKey(P, u"SpaceAfter"), 0));
  LeftIndent = Ini.ReadInteger(Sec, RVKey(P, u"LeftIndent"), 0);
  RightIndent = Ini.ReadInteger(Sec, RVKey(P, u"RightIndent"), 0);
  FirstIndent = Ini.ReadInteger(Sec, RVKey(P, u"FirstIndent"), 0);
  LineSpacing = Ini.ReadInteger(Sec, RVKey(P, u"LineSpacing"), 100);
  LineSpacingType = static_cast<TRVLineSpacingType>(Ini.ReadInteger(Sec, RVKey(P, u"LSType"), 0));
  Alignment = static_cast<TRVAlignment>(Ini.ReadInteger(Sec, RVKey(P, u"Alignment"), 0));
  LastLineAlignment = static_cast<TRVLastLineAlignment>(Ini.ReadInteger(Sec, RVKey(P, u"LastLineAlignment"), 0));
  BiDiMode = static_cast<TRVBiDiMode>(Ini.ReadInteger(Sec, RVKey(P, u"BiDiMode"), 0));
  OutlineLevel = Ini.ReadInteger(Sec, RVKey(P, u"OutlineLevel"), 0);
  Options = 0;
  for (TRVParaOption o : AllParaOptions)
    if (Ini.ReadBool(Sec, RVKey(P, ParaOptionKeys[o]), false)) Options |= RVParaOption(o);
  Border.LoadFromINI(Ini, Sec, RVSubPattern(P, u"Border%s"));
  Background.LoadFromINI(Ini, Sec, RVSubPattern(P, u"Background%s"));
  Tabs.LoadFromINI(Ini, Sec, RVSubPattern(P, u"Tab%s"));
}

std::size_t TCustomRVParaInfo::EqualityHash() const
{
  std::size_t h = 0;
  for (std::int64_t v : {std::int64_t(FirstIndent), std::int64_t(LeftIndent), std::int64_t(RightIndent),
                         std::int64_t(FSpaceBefore), std::int64_t(FSpaceAfter), std::int64_t(Alignment),
                         std::int64_t(LineSpacing), std::int64_t(LineSpacingType), std::int64_t(Options),
                         std::int64_t(OutlineLevel), std::int64_t(Border.Style), std::int64_t(Background.Color),
                         std::int64_t(Tabs.Count())})
    HashMix(h, std::hash<std::int64_t>()(v));
  return h;
}

void TParaInfo::Assign(const TCustomRVInfo& Source)
{
  if (auto* s = dynamic_cast<const TParaInfo*>(&Source)) {
    NextParaNo = s->NextParaNo;
    DefStyleNo = s->DefStyleNo;
    ModifiedProperties = s->ModifiedProperties;
  }
  TCustomRVParaInfo::Assign(Source);
}

void TParaInfo::Reset()
{
  TCustomRVParaInfo::Reset();
  NextParaNo = -1;
  DefStyleNo = -1;
}

bool TParaInfo::IsEqual(const TCustomRVParaInfo& Value, const TRVParaInfoProperties& I) const
{
  if (!TCustomRVParaInfo::IsEqual(Value, I)) return false;
  if (auto* v = dynamic_cast<const TParaInfo*>(&Value))
    return (I[rvpiNextParaNo] || NextParaNo == v->NextParaNo) && (I[rvpiDefStyleNo] || DefStyleNo == v->DefStyleNo) &&
           StyleTemplateId == v->StyleTemplateId;
  return true;
}

bool TParaInfo::IsSimpleEqual(const TCustomRVInfo& Value, bool IgnoreReferences, bool IgnoreID) const
{
  if (!TCustomRVParaInfo::IsSimpleEqual(Value, IgnoreReferences, IgnoreID)) return false;
  if (auto* v = dynamic_cast<const TParaInfo*>(&Value))
    return ModifiedProperties == v->ModifiedProperties && StyleTemplateId == v->StyleTemplateId &&
           (IgnoreReferences || (NextParaNo == v->NextParaNo && DefStyleNo == v->DefStyleNo));
  return true;
}

bool TParaInfo::IsSimpleEqualEx(const TCustomRVInfo& Value, const std::vector<int>& Mapping) const
{
  return IsSimpleEqual(Value, true, false) && MappedReferenceEqual(NextParaNo, Value.NextStyleReference(), Mapping);
}

void TParaInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, const TRVParaInfoProperties& Pr) const
{
  TCustomRVParaInfo::SaveToINI(Ini, Sec, P, Pr);
  if (Pr[rvpiNextParaNo]) RVWriteInt(Ini, Sec, RVKey(P, u"NextParaNo"), NextParaNo, -1);
  if (Pr[rvpiDefStyleNo]) RVWriteInt(Ini, Sec, RVKey(P, u"DefStyleNo"), DefStyleNo, -1);
}

void TParaInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P)
{
  TCustomRVParaInfo::LoadFromINI(Ini, Sec, P);
  NextParaNo = Ini.ReadInteger(Sec, RVKey(P, u"NextParaNo"), -1);
  DefStyleNo = Ini.ReadInteger(Sec, RVKey(P, u"DefStyleNo"), -1);
}

std::size_t TParaInfo::EqualityHash() const
{
  std::size_t h = TCustomRVParaInfo::EqualityHash();
  HashMix(h, std::hash<int>()(NextParaNo));
  HashMix(h, std::hash<int>()(DefStyleNo));
  HashMix(h, std::hash<int>()(StyleTemplateId));
  return h;
}

// -- paragraph style collection

const TParaInfo& TParaInfos::Items(int Index) const
{
  if (Index >= 0 && Index < Count()) return static_cast<const TParaInfo&>(*FItems[static_cast<std::size_t>(Index)]);
  if (!FInvalidItem) {
    FInvalidItem = std::make_unique<TErrParaInfo>(Owner());
    if (Count() > 0) FInvalidItem->Assign(*FItems[0]);
    const TRVStyle* st = Owner();
    const auto px = [st](int v) { return st ? st->StandardPixelsToUnits(v) : v; };
    FInvalidItem->SetSpaceBefore(px(3));
    FInvalidItem->SetSpaceAfter(px(3));
    FInvalidItem->LeftIndent = px(3);
    FInvalidItem->RightIndent = px(3);
    FInvalidItem->Border.Style = rvbSingle;
    FInvalidItem->Border.Color = 0x0000FF;
    FInvalidItem->Border.Width = px(2);
    FInvalidItem->Border.BorderOffsets.SetAll(px(1));
  }
  return *FInvalidItem;
}

TParaInfo& TParaInfos::Items(int Index)
{
  if (Index >= 0 && Index < Count()) return static_cast<TParaInfo&>(Entry(Index));
  return const_cast<TParaInfo&>(static_cast<const TParaInfos&>(*this).Items(Index));
}

std::size_t TParaInfos::HashOf(int Index) const { return Items(Index).EqualityHash(); }

int TParaInfos::FindSuchStyle(int BaseStyle, const TCustomRVParaInfo& Style, const TRVParaInfoProperties& Mask)
{
  const TRVParaInfoProperties ignore = ~Mask;
  const auto equalTo = [&](int i) { return Style.IsEqual(std::as_const(*this).Items(i), ignore); };
  return FindEqual(BaseStyle, ignore.none() && typeid(Style) == typeid(TParaInfo), Style.EqualityHash(), equalTo);
}

int TParaInfos::FindSuchStyleEx(int BaseStyle, const TCustomRVParaInfo& Style, const TRVParaInfoProperties& Mask)
{
  const int found = FindSuchStyle(BaseStyle, Style, Mask);
  if (found >= 0) return found;
  return AddNonStandardCopy(Style);
}

int TParaInfos::FindStyleWithAlignment(int BaseStyle, TRVAlignment Alignment)
{
  const TParaInfo& base = std::as_const(*this).Items(BaseStyle);
  if (base.Alignment == Alignment) return BaseStyle;
  TRVParaInfoProperties ignore;
  ignore.set(rvpiAlignment);
  for (int i = 0; i < Count(); ++i)
    if (i != BaseStyle && std::as_const(*this).Items(i).Alignment == Alignment &&
        base.IsEqual(std::as_const(*this).Items(i), ignore))
      return i;
  return -1;
}

int TParaInfos::FindDuplicate(int Index) const
{
  if (Count() == 0 || Index < 0 || Index >= Count()) return -1;
  for (int j = 0; j < Count(); ++j)
    if (j != Index && Items(j).IsEqual(Items(Index), TRVParaInfoProperties())) return j;
  return -1;
}

void TParaInfos::SaveToINI(TRVIniFile& Ini, const String& Sec) const
{
  Ini.WriteInteger(Sec, u"ParasCount", Count());
  TRVParaInfoProperties all;
  all.set();
  for (int i = 0; i < Count(); ++i) Items(i).SaveToINI(Ini, Sec, u"Para%s" + Num(i), all);
}

void TParaInfos::LoadFromINI(const TRVIniFile& Ini, const String& Sec)
{
  const int count = std::clamp(Ini.ReadInteger(Sec, u"ParasCount", 2), 0, MaxIniStyles);
  Clear();
  for (int i = 0; i < count; ++i) Add().LoadFromINI(Ini, Sec, u"Para%s" + Num(i));
}

}  // namespace richtext
