#include "richtext/RVStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <typeinfo>
#include <utility>

#include <unicode/uchar.h>

#include "Common/xResources.h"
#include "richtext/RVIniFile.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVUni.h"

namespace richtext {

// ---------------------------------------------------------------- helpers

namespace {

int Saturate(double v)
{
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int Saturate64(std::int64_t v)
{
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A rounded result of a non-zero input is at least MinValue away from zero.
int AtLeast(int Result, double Input, int MinValue)
{
  if (Input != 0 && std::abs(static_cast<std::int64_t>(Result)) < MinValue) return Input < 0 ? -MinValue : MinValue;
  return Result;
}

// The platform's default system colours (0x00BBGGRR), by system colour index.
TColor SystemColor(unsigned Index)
{
  static const TColor table[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800,
    0xF0F0F0,
  };
  return Index < std::size(table) ? table[Index] : 0;
}

String Num(int v)
{
  const std::string s = std::to_string(v);
  return String(s.begin(), s.end());
}

}  // namespace

TColor ColorToRGB(TColor C) { return (C & 0xFF000000) == 0xFF000000 ? SystemColor(C & 0xFF) : (C & 0xFFFFFF); }

int RVRoundNearest(double v) { return Saturate(std::nearbyint(v)); }

int RVRoundNearest32(double v)
{
  const float f = static_cast<float>(v);
  return Saturate(std::nearbyint(static_cast<double>(f)));
}

int RVMulDiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
  if (c == 0) return -1;
  // a × b fits in 64 bits for 32-bit inputs; round half away from zero.
  const std::int64_t n = a * b;
  std::int64_t q = n / c;
  const std::int64_t r = n % c;
  if (std::llabs(r) * 2 >= std::llabs(c)) q += ((n < 0) != (c < 0)) ? -1 : 1;
  return Saturate64(q);
}

int NumberSimilarity(std::int64_t A, std::int64_t B, int Weight)
{
  if (A + B == 0) return A == B ? Weight : 0;
  const double v = (1.0 - 2.0 * static_cast<double>(std::llabs(A - B)) / static_cast<double>(std::llabs(A + B))) * Weight;
  return Saturate(std::nearbyint(v));
}

int ColorSimilarity(TColor Color1, TColor Color2, int Weight, int BrightnessWeight)
{
  if (Color1 == clNone || Color2 == clNone) {
    if (Color1 == Color2) return BrightnessWeight + 3 * Weight;
    return 0;
  }
  const TColor c1 = ColorToRGB(Color1), c2 = ColorToRGB(Color2);
  int result = 0;
  bool bright1 = false, bright2 = false;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int b1 = static_cast<int>((c1 >> shift) & 0xFF), b2 = static_cast<int>((c2 >> shift) & 0xFF);
    result -= std::abs(b1 - b2) * Weight / 255;
    bright1 = bright1 || b1 > 64;
    bright2 = bright2 || b2 > 64;
  }
  if (bright1 == bright2) result += BrightnessWeight;
  return result;
}

int UnitsPerPixel(TRVStyleUnits Units)
{
  switch (Units) {
    case rvstuPixels: return 1;
    case rvstuTwips: return 15;
    case rvstuEMU: return 9525;
  }
  return 0;
}

// ---------------------------------------------------------------- rectangles

long double GetUnitsPerInch(TRVUnits U, int PixelsPerInch)
{
  switch (U) {
    case rvuInches: return 1;
    case rvuCentimeters: return 2.54L;
    case rvuMillimeters: return 25.4L;
    case rvuPicas: return 6;
    case rvuPixels: return PixelsPerInch;
    case rvuPoints: return 72;
  }
  return 1;
}

namespace {

// The identifiers of Possible under which A and B differ: each one alone is
// compared by the style's equality under an ignore list of all the others.
template <class Props, class Equal>
Props DifferingProperties(const Props& Possible, Equal&& EqualIgnoring)
{
  Props result;
  for (std::size_t id = 0; id < Possible.size(); ++id) {
    if (!Possible[id]) continue;
    Props ignore;
    ignore.set();
    ignore.reset(id);
    if (!EqualIgnoring(ignore)) result.set(id);
  }
  return result;
}

}  // namespace

void TRVUnitsRect::ConvertToUnits(TRVUnits OldUnits, TRVUnits NewUnits, int PixelsPerInch)
{
  const long double f = GetUnitsPerInch(NewUnits, PixelsPerInch) / GetUnitsPerInch(OldUnits, PixelsPerInch);
  Left *= f;
  Right *= f;
  Top *= f;
  Bottom *= f;
}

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

// ---------------------------------------------------------------- style entries

int TCustomRVInfo::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

TRVStyle* TCustomRVInfo::GetRVStyle() const { return FCollection ? FCollection->Owner() : nullptr; }

void TCustomRVInfo::Assign(const TCustomRVInfo& S)
{
  StyleName = S.StyleName;
  BaseStyleNo = S.BaseStyleNo;
  Standard = S.Standard;
}

bool TCustomRVInfo::IsSimpleEqual(const TCustomRVInfo&, bool, bool) const { return false; }
bool TCustomRVInfo::IsSimpleEqualEx(const TCustomRVInfo&, const std::vector<int>&) const { return false; }
int TCustomRVInfo::SimilarityValue(const TCustomRVInfo&) const { return 0; }

void TCustomRVInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P) const
{
  RVWriteString(Ini, Sec, RVKey(P, u"StyleName"), StyleName, GetDefaultStyleName());
  RVWriteInt(Ini, Sec, RVKey(P, u"BaseStyleNo"), BaseStyleNo, -1);
  RVWriteInt(Ini, Sec, RVKey(P, u"Standard"), Standard ? 1 : 0, 1);
}

void TCustomRVInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P, const String& DefName)
{
  StyleName = RVReadString(Ini, Sec, RVKey(P, u"StyleName"), DefName);
  BaseStyleNo = Ini.ReadInteger(Sec, RVKey(P, u"BaseStyleNo"), -1);
  Standard = Ini.ReadInteger(Sec, RVKey(P, u"Standard"), 1) != 0;
}

void TCustomFontOrParaRVInfo::Assign(const TCustomRVInfo& S)
{
  if (auto* f = dynamic_cast<const TCustomFontOrParaRVInfo*>(&S)) StyleTemplateId = f->StyleTemplateId;
  TCustomRVInfo::Assign(S);
}

void TCustomFontOrParaRVInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P) const
{
  TCustomRVInfo::SaveToINI(Ini, Sec, P);
  RVWriteInt(Ini, Sec, RVKey(P, u"StyleTemplateId"), StyleTemplateId, -1);
}

void TCustomFontOrParaRVInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P, const String& DefName)
{
  TCustomRVInfo::LoadFromINI(Ini, Sec, P, DefName);
  StyleTemplateId = Ini.ReadInteger(Sec, RVKey(P, u"StyleTemplateId"), -1);
}

// ---------------------------------------------------------------- text styles

namespace {

void HashMix(std::size_t& h, std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

bool Bit(unsigned Set, unsigned Mask) { return (Set & Mask) != 0; }

template <class T>
void CopyBit(T& Dest, T Source, unsigned Mask)
{
  Dest = static_cast<T>((Dest & ~Mask) | (Source & Mask));
}

}  // namespace

TCustomRVFontInfo::TCustomRVFontInfo(TCustomRVInfos* Collection) : TCustomFontOrParaRVInfo(Collection)
{
  StyleName = u"Font Style";
}

void TCustomRVFontInfo::Assign(const TCustomRVInfo& Source)
{
  if (auto* s = dynamic_cast<const TCustomRVFontInfo*>(&Source)) {
    FontName = s->FontName;
    SizeDouble = s->SizeDouble;
    Color = s->Color;
    BackColor = s->BackColor;
    HoverBackColor = s->HoverBackColor;
    HoverColor = s->HoverColor;
    HoverEffects = s->HoverEffects;
    Style = s->Style;
    StyleEx = s->StyleEx;
    Charset = s->Charset;
    JumpCursor = s->JumpCursor;
    Protection = s->Protection;
    Options = s->Options;
    VShift = s->VShift;
    EmptyWidth = s->EmptyWidth;
    CharScale = s->CharScale;
    CharSpacing = s->CharSpacing;
    BiDiMode = s->BiDiMode;
    SubSuperScriptType = s->SubSuperScriptType;
    UnderlineType = s->UnderlineType;
    UnderlineColor = s->UnderlineColor;
    HoverUnderlineColor = s->HoverUnderlineColor;
    ParaStyleTemplateId = s->ParaStyleTemplateId;
  }
  TCustomFontOrParaRVInfo::Assign(Source);
}

void TCustomRVFontInfo::AssignSelectedProperties(const TCustomRVFontInfo& S, const TRVFontInfoProperties& P)
{
  if (P[rvfiFontName]) FontName = S.FontName;
  if (P[rvfiSize]) SizeDouble = S.SizeDouble;
  if (P[rvfiCharset]) Charset = S.Charset;
  if (P[rvfiBold]) CopyBit(Style, S.Style, fsBold);
  if (P[rvfiItalic]) CopyBit(Style, S.Style, fsItalic);
  if (P[rvfiUnderline]) CopyBit(Style, S.Style, fsUnderline);
  if (P[rvfiStrikeout]) CopyBit(Style, S.Style, fsStrikeOut);
  if (P[rvfiOverline]) CopyBit(StyleEx, S.StyleEx, rvfsOverline);
  if (P[rvfiAllCaps]) CopyBit(StyleEx, S.StyleEx, rvfsAllCaps);
  if (P[rvfiVShift]) VShift = S.VShift;
  if (P[rvfiEmptyWidth]) EmptyWidth = S.EmptyWidth;
  if (P[rvfiColor]) Color = S.Color;
  if (P[rvfiBackColor]) BackColor = S.BackColor;
  if (P[rvfiHoverBackColor]) HoverBackColor = S.HoverBackColor;
  if (P[rvfiHoverColor]) HoverColor = S.HoverColor;
  if (P[rvfiHoverUnderline]) CopyBit(HoverEffects, S.HoverEffects, rvheUnderline);
  if (P[rvfiJumpCursor]) JumpCursor = S.JumpCursor;
  if (P[rvfiProtection]) Protection = S.Protection;
  if (P[rvfiCharScale]) CharScale = S.CharScale;
  if (P[rvfiBiDiMode]) BiDiMode = S.BiDiMode;
  if (P[rvfiCharSpacing]) CharSpacing = S.CharSpacing;
  if (P[rvfiSubSuperScriptType]) SubSuperScriptType = S.SubSuperScriptType;
  if (P[rvfiUnderlineType]) UnderlineType = S.UnderlineType;
  if (P[rvfiUnderlineColor]) UnderlineColor = S.UnderlineColor;
  if (P[rvfiHoverUnderlineColor]) HoverUnderlineColor = S.HoverUnderlineColor;
  if (P[rvfiHTMLCode]) CopyBit(Options, S.Options, rvteoHTMLCode);
  if (P[rvfiRTFCode]) CopyBit(Options, S.Options, rvteoRTFCode);
  if (P[rvfiDocXCode]) CopyBit(Options, S.Options, rvteoDocXCode | rvteoDocXInRunCode);
  if (P[rvfiHidden]) CopyBit(Options, S.Options, rvteoHidden);
}

void TCustomRVFontInfo::ResetMainProperties()
{
  const TCustomRVFontInfo d;
  FontName = d.FontName;
  SizeDouble = d.SizeDouble;
  Color = d.Color;
  BackColor = d.BackColor;
  Style = d.Style;
  StyleEx = d.StyleEx;
  Charset = d.Charset;
  JumpCursor = d.JumpCursor;
  Protection = d.Protection;
  Options = d.Options;
  VShift = d.VShift;
  EmptyWidth = d.EmptyWidth;
  CharScale = d.CharScale;
  CharSpacing = d.CharSpacing;
  BiDiMode = d.BiDiMode;
  SubSuperScriptType = d.SubSuperScriptType;
  UnderlineType = d.UnderlineType;
  UnderlineColor = d.UnderlineColor;
}

void TCustomRVFontInfo::ResetHoverProperties()
{
  HoverBackColor = clNone;
  HoverColor = clNone;
  HoverEffects = 0;
  HoverUnderlineColor = clNone;
}

void TCustomRVFontInfo::Reset()
{
  TCustomRVInfo::Reset();
  ResetMainProperties();
  ResetHoverProperties();
}

bool TCustomRVFontInfo::IsEqual(const TCustomRVFontInfo& V, const TRVFontInfoProperties& I) const
{
  return (I[rvfiFontName] || SameTextW(FontName, V.FontName)) && (I[rvfiSize] || SizeDouble == V.SizeDouble) &&
         (I[rvfiCharset] || Charset == V.Charset) && (I[rvfiVShift] || VShift == V.VShift) &&
         (I[rvfiEmptyWidth] || EmptyWidth == V.EmptyWidth) && (I[rvfiColor] || Color == V.Color) &&
         (I[rvfiBackColor] || BackColor == V.BackColor) && (I[rvfiHoverColor] || HoverColor == V.HoverColor) &&
         (I[rvfiHoverBackColor] || HoverBackColor == V.HoverBackColor) &&
         (I[rvfiJumpCursor] || JumpCursor == V.JumpCursor) && (I[rvfiCharScale] || CharScale == V.CharScale) &&
         (I[rvfiCharSpacing] || CharSpacing == V.CharSpacing) && (I[rvfiBiDiMode] || BiDiMode == V.BiDiMode) &&
         (I[rvfiSubSuperScriptType] || SubSuperScriptType == V.SubSuperScriptType) &&
         (I[rvfiUnderlineType] || UnderlineType == V.UnderlineType) &&
         (I[rvfiUnderlineColor] || UnderlineColor == V.UnderlineColor) &&
         (I[rvfiHoverUnderlineColor] || HoverUnderlineColor == V.HoverUnderlineColor) &&
         (I[rvfiBaseStyleNo] || BaseStyleNo == V.BaseStyleNo) &&
         (I[rvfiBold] || Bit(Style, fsBold) == Bit(V.Style, fsBold)) &&
         (I[rvfiItalic] || Bit(Style, fsItalic) == Bit(V.Style, fsItalic)) &&
         (I[rvfiUnderline] || Bit(Style, fsUnderline) == Bit(V.Style, fsUnderline)) &&
         (I[rvfiStrikeout] || Bit(Style, fsStrikeOut) == Bit(V.Style, fsStrikeOut)) &&
         (I[rvfiOverline] || Bit(StyleEx, rvfsOverline) == Bit(V.StyleEx, rvfsOverline)) &&
         (I[rvfiAllCaps] || Bit(StyleEx, rvfsAllCaps) == Bit(V.StyleEx, rvfsAllCaps)) &&
         (I[rvfiHoverUnderline] || Bit(HoverEffects, rvheUnderline) == Bit(V.HoverEffects, rvheUnderline)) &&
         (I[rvfiProtection] || Protection == V.Protection) &&
         (I[rvfiHTMLCode] || Bit(Options, rvteoHTMLCode) == Bit(V.Options, rvteoHTMLCode)) &&
         (I[rvfiRTFCode] || Bit(Options, rvteoRTFCode) == Bit(V.Options, rvteoRTFCode)) &&
         (I[rvfiHidden] || Bit(Options, rvteoHidden) == Bit(V.Options, rvteoHidden)) &&
         (I[rvfiDocXCode] || (Options & (rvteoDocXCode | rvteoDocXInRunCode)) ==
                                 (V.Options & (rvteoDocXCode | rvteoDocXInRunCode)));
}

bool TCustomRVFontInfo::IsSimpleEqual(const TCustomRVInfo& Value, bool, bool) const
{
  auto* v = dynamic_cast<const TCustomRVFontInfo*>(&Value);
  if (!v) return false;
  return SizeDouble == v->SizeDouble && Charset == v->Charset && Style == v->Style && StyleEx == v->StyleEx &&
         SameTextW(FontName, v->FontName) && VShift == v->VShift && EmptyWidth == v->EmptyWidth &&
         Color == v->Color && BackColor == v->BackColor && HoverColor == v->HoverColor &&
         HoverEffects == v->HoverEffects && HoverBackColor == v->HoverBackColor &&
         HoverUnderlineColor == v->HoverUnderlineColor && JumpCursor == v->JumpCursor &&
         Protection == v->Protection && Options == v->Options && CharScale == v->CharScale &&
         CharSpacing == v->CharSpacing && BiDiMode == v->BiDiMode && SubSuperScriptType == v->SubSuperScriptType &&
         UnderlineType == v->UnderlineType && UnderlineColor == v->UnderlineColor;
}

int TCustomRVFontInfo::SimilarityValue(const TCustomRVInfo& Value) const
{
  auto* v = dynamic_cast<const TCustomRVFontInfo*>(&Value);
  if (!v) return 0;
  const TRVStyle* st = GetRVStyle();
  const int k = std::max(1, UnitsPerPixel(st ? st->Units() : rvstuPixels));
  int r = NumberSimilarity(SizeDouble, v->SizeDouble, 5000) + NumberSimilarity(VShift, v->VShift, 1000) +
          NumberSimilarity(EmptyWidth, v->EmptyWidth, 50000) + NumberSimilarity(CharScale, v->CharScale, 300) +
          NumberSimilarity(CharSpacing, v->CharSpacing, 1000 / k);
  r += ColorSimilarity(Color, v->Color, 3333, 3000) + ColorSimilarity(BackColor, v->BackColor, 10000, 50000);
  if (BiDiMode == v->BiDiMode) r += 1000;
  if (SubSuperScriptType == v->SubSuperScriptType) r += 50000;
  if (SameTextW(FontName, v->FontName)) r += 10000;
  for (unsigned m : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
    if (Bit(Style, m) == Bit(v->Style, m)) r += 50000;
  if (Bit(StyleEx, rvfsOverline) == Bit(v->StyleEx, rvfsOverline)) r += 50000;
  if (Bit(StyleEx, rvfsAllCaps) == Bit(v->StyleEx, rvfsAllCaps)) r += 50000;
  if ((Style == 0 && StyleEx == 0) == (v->Style == 0 && v->StyleEx == 0)) r += 50000;
  if (Protection != v->Protection) r -= 100000;
  if (Bit(Options, rvteoHTMLCode) == Bit(v->Options, rvteoHTMLCode)) r += 50000;
  if (Bit(Options, rvteoRTFCode) == Bit(v->Options, rvteoRTFCode)) r += 50000;
  if ((Options & (rvteoDocXCode | rvteoDocXInRunCode)) == (v->Options & (rvteoDocXCode | rvteoDocXInRunCode))) r += 50000;
  if (Bit(Options, rvteoHidden) == Bit(v->Options, rvteoHidden)) r += 5000;
  if (Charset == v->Charset) r += 50000;
  else if (Charset == DEFAULT_CHARSET || v->Charset == DEFAULT_CHARSET) r += 12500;
  return r;
}

void TCustomRVFontInfo::ConvertToDifferentUnits(const TRVStyle& S, TRVStyleUnits O, TRVStyleUnits N)
{
  CharSpacing = S.GetAsDifferentUnitsEx(CharSpacing, O, N);
  EmptyWidth = S.GetAsDifferentUnitsEx(EmptyWidth, O, N);
}

bool TCustomRVFontInfo::IsSymbolCharset() const
{
  if (Charset == SYMBOL_CHARSET) return true;
  String n = FontName;
  for (auto& c : n)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return n == u"SYMBOL" || n == u"WINGDINGS" || n == u"WINGDINGS 2" || n == u"WINGDINGS 3" || n == u"WEBDINGS";
}

TRVFontInfoProperties TCustomRVFontInfo::CalculateModifiedProperties(const TCustomRVFontInfo& Source,
                                                                     const TRVFontInfoProperties& Possible) const
{
  return DifferingProperties(Possible, [&](const TRVFontInfoProperties& ignore) {
    return TCustomRVFontInfo::IsEqual(Source, ignore);
  });
}

TRVFontInfoProperties TCustomRVFontInfo::CalculateModifiedProperties2(const TRVFontInfoProperties& Possible) const
{
  TRVFontInfoProperties p = Possible;
  p.reset(rvfiBaseStyleNo);  // a reference, not a property with a default
  return CalculateModifiedProperties(TCustomRVFontInfo(), p);
}

TRVFontInfoProperties TFontInfo::CalculateModifiedProperties(const TCustomRVFontInfo& Source,
                                                             const TRVFontInfoProperties& Possible) const
{
  TRVFontInfoProperties r = TCustomRVFontInfo::CalculateModifiedProperties(Source, Possible);
  auto* s = dynamic_cast<const TFontInfo*>(&Source);
  if (Possible[rvfiJump] && s && Jump != s->Jump) r.set(rvfiJump);
  return r;
}

TRVFontInfoProperties TFontInfo::CalculateModifiedProperties2(const TRVFontInfoProperties& Possible) const
{
  TRVFontInfoProperties r = TCustomRVFontInfo::CalculateModifiedProperties2(Possible);
  if (Possible[rvfiJump] && Jump) r.set(rvfiJump);
  return r;
}

std::size_t TCustomRVFontInfo::EqualityHash() const
{
  std::size_t h = std::hash<String>()(FoldCaseW(FontName));
  for (std::int64_t v : {std::int64_t(SizeDouble), std::int64_t(Charset), std::int64_t(Color), std::int64_t(BackColor),
                         std::int64_t(Style), std::int64_t(StyleEx), std::int64_t(VShift), std::int64_t(Options),
                         std::int64_t(Protection), std::int64_t(BaseStyleNo), std::int64_t(SubSuperScriptType)})
    HashMix(h, std::hash<std::int64_t>()(v));
  return h;
}

namespace {

bool IniSwitch(const TRVFontInfoProperties& P, TRVFontInfoProperty Id) { return P[Id]; }

}  // namespace

void TCustomRVFontInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, const TRVFontInfoProperties& Pr) const
{
  TCustomFontOrParaRVInfo::SaveToINI(Ini, Sec, P);
  if (Pr[rvfiFontName]) RVWriteString(Ini, Sec, RVKey(P, u"Name"), FontName, u"Arial");
  if (Pr[rvfiSize]) {
    if (SizeDouble % 2 != 0) RVWriteInt(Ini, Sec, RVKey(P, u"SizeDouble"), SizeDouble, 20);
    else RVWriteInt(Ini, Sec, RVKey(P, u"Size"), SizeDouble / 2, 10);
  }
  const int none = static_cast<int>(clNone);
  if (Pr[rvfiColor]) RVWriteInt(Ini, Sec, RVKey(P, u"Color"), static_cast<int>(Color), static_cast<int>(clWindowText));
  if (Pr[rvfiBackColor]) RVWriteInt(Ini, Sec, RVKey(P, u"BackColor"), static_cast<int>(BackColor), none);
  if (Pr[rvfiHoverBackColor]) RVWriteInt(Ini, Sec, RVKey(P, u"HoverBackColor"), static_cast<int>(HoverBackColor), none);
  if (Pr[rvfiHoverColor]) RVWriteInt(Ini, Sec, RVKey(P, u"HoverColor"), static_cast<int>(HoverColor), none);
  if (Pr[rvfiHoverUnderline]) RVWriteBool(Ini, Sec, RVKey(P, u"HoverUnderline"), Bit(HoverEffects, rvheUnderline), false);
  if (Pr[rvfiJumpCursor]) RVWriteInt(Ini, Sec, RVKey(P, u"JumpCursor"), JumpCursor, 101);
  if (Pr[rvfiCharset]) RVWriteInt(Ini, Sec, RVKey(P, u"Charset"), Charset, 1);
  if (Pr[rvfiCharScale]) RVWriteInt(Ini, Sec, RVKey(P, u"CharScale"), CharScale, 100);
  if (Pr[rvfiCharSpacing]) RVWriteInt(Ini, Sec, RVKey(P, u"CharSpacing"), CharSpacing, 0);
  if (Pr[rvfiBiDiMode]) RVWriteInt(Ini, Sec, RVKey(P, u"BiDiMode"), BiDiMode, 0);
  if (IniSwitch(Pr, rvfiBold)) RVWriteBool(Ini, Sec, RVKey(P, u"Bold"), Bit(Style, fsBold), false);
  if (IniSwitch(Pr, rvfiUnderline)) RVWriteBool(Ini, Sec, RVKey(P, u"Underline"), Bit(Style, fsUnderline), false);
  if (IniSwitch(Pr, rvfiStrikeout)) RVWriteBool(Ini, Sec, RVKey(P, u"StrikeOut"), Bit(Style, fsStrikeOut), false);
  if (IniSwitch(Pr, rvfiItalic)) RVWriteBool(Ini, Sec, RVKey(P, u"Italic"), Bit(Style, fsItalic), false);
  if (Pr[rvfiOverline]) RVWriteBool(Ini, Sec, RVKey(P, u"Overline"), Bit(StyleEx, rvfsOverline), false);
  if (Pr[rvfiAllCaps]) RVWriteBool(Ini, Sec, RVKey(P, u"Caps"), Bit(StyleEx, rvfsAllCaps), false);
  // Only the first ten protection options belong to the settings file.
  if (Pr[rvfiProtection]) RVWriteInt(Ini, Sec, RVKey(P, u"Protection"), Protection & 1023, 0);
  if (Pr[rvfiHidden]) RVWriteBool(Ini, Sec, RVKey(P, u"Hidden"), Bit(Options, rvteoHidden), false);
  if (Pr[rvfiRTFCode]) RVWriteBool(Ini, Sec, RVKey(P, u"RTFCode"), Bit(Options, rvteoRTFCode), false);
  if (Pr[rvfiHTMLCode]) RVWriteBool(Ini, Sec, RVKey(P, u"HTMLCode"), Bit(Options, rvteoHTMLCode), false);
  if (Pr[rvfiDocXCode]) {
    RVWriteBool(Ini, Sec, RVKey(P, u"DocXCode"), Bit(Options, rvteoDocXCode), false);
    RVWriteBool(Ini, Sec, RVKey(P, u"DocXInRunCode"), Bit(Options, rvteoDocXInRunCode), false);
  }
  if (Pr[rvfiVShift]) RVWriteInt(Ini, Sec, RVKey(P, u"VShift"), VShift, 0);
  if (Pr[rvfiEmptyWidth]) RVWriteInt(Ini, Sec, RVKey(P, u"EmptyWidth"), EmptyWidth, 0);
  if (Pr[rvfiSubSuperScriptType]) RVWriteInt(Ini, Sec, RVKey(P, u"Script"), SubSuperScriptType, 0);
  if (Pr[rvfiUnderlineType]) RVWriteInt(Ini, Sec, RVKey(P, u"UnderlineType"), UnderlineType, 0);
  if (Pr[rvfiUnderlineColor]) RVWriteInt(Ini, Sec, RVKey(P, u"UnderlineColor"), static_cast<int>(UnderlineColor), none);
  if (Pr[rvfiHoverUnderlineColor])
    RVWriteInt(Ini, Sec, RVKey(P, u"HoverUnderlineColor"), static_cast<int>(HoverUnderlineColor), none);
  RVWriteInt(Ini, Sec, RVKey(P, u"ParaStyleTemplateId"), ParaStyleTemplateId, -1);
}

void TCustomRVFontInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P, bool, int)
{
  TCustomFontOrParaRVInfo::LoadFromINI(Ini, Sec, P, u"Font Style");
  FontName = RVReadString(Ini, Sec, RVKey(P, u"Name"), u"Arial");
  const int sd = Ini.ReadInteger(Sec, RVKey(P, u"SizeDouble"), 0);
  SizeDouble = sd >= 1 ? sd : 2 * Ini.ReadInteger(Sec, RVKey(P, u"Size"), 10);
  const int none = static_cast<int>(clNone);
  Color = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"Color"), static_cast<int>(clWindowText)));
  BackColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"BackColor"), none));
  HoverBackColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"HoverBackColor"), none));
  HoverColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"HoverColor"), none));
  HoverEffects = Ini.ReadBool(Sec, RVKey(P, u"HoverUnderline"), false) ? rvheUnderline : 0;
  Charset = Ini.ReadInteger(Sec, RVKey(P, u"Charset"), 1);
  CharScale = Ini.ReadInteger(Sec, RVKey(P, u"CharScale"), 100);
  CharSpacing = Ini.ReadInteger(Sec, RVKey(P, u"CharSpacing"), 0);
  BiDiMode = static_cast<TRVBiDiMode>(Ini.ReadInteger(Sec, RVKey(P, u"BiDiMode"), 0));
  Style = 0;
  if (Ini.ReadBool(Sec, RVKey(P, u"Bold"), false)) Style |= fsBold;
  if (Ini.ReadBool(Sec, RVKey(P, u"Underline"), false)) Style |= fsUnderline;
  if (Ini.ReadBool(Sec, RVKey(P, u"StrikeOut"), false)) Style |= fsStrikeOut;
  if (Ini.ReadBool(Sec, RVKey(P, u"Italic"), false)) Style |= fsItalic;
  StyleEx = 0;
  if (Ini.ReadBool(Sec, RVKey(P, u"Overline"), false)) StyleEx |= rvfsOverline;
  if (Ini.ReadBool(Sec, RVKey(P, u"Caps"), false)) StyleEx |= rvfsAllCaps;
  Protection = static_cast<TRVProtectOptions>(Ini.ReadInteger(Sec, RVKey(P, u"Protection"), 0) & 1023);
  if (Ini.ReadBool(Sec, RVKey(P, u"SingleSymbols"), false))
    Protection |= RVProtect(rvprStyleProtect) | RVProtect(rvprDoNotAutoSwitch);
  Options = 0;
  if (Ini.ReadBool(Sec, RVKey(P, u"Hidden"), false)) Options |= rvteoHidden;
  if (Ini.ReadBool(Sec, RVKey(P, u"RTFCode"), false)) Options |= rvteoRTFCode;
  if (Ini.ReadBool(Sec, RVKey(P, u"HTMLCode"), false)) Options |= rvteoHTMLCode;
  if (Ini.ReadBool(Sec, RVKey(P, u"DocXCode"), false)) Options |= rvteoDocXCode;
  if (Ini.ReadBool(Sec, RVKey(P, u"DocXInRunCode"), false)) Options |= rvteoDocXInRunCode;
  VShift = Ini.ReadInteger(Sec, RVKey(P, u"VShift"), 0);
  EmptyWidth = Ini.ReadInteger(Sec, RVKey(P, u"EmptyWidth"), 0);
  SubSuperScriptType = static_cast<TRVSubSuperScriptType>(Ini.ReadInteger(Sec, RVKey(P, u"Script"), 0));
  UnderlineType = static_cast<TRVUnderlineType>(Ini.ReadInteger(Sec, RVKey(P, u"UnderlineType"), 0));
  UnderlineColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"UnderlineColor"), none));
  HoverUnderlineColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"HoverUnderlineColor"), none));
  ParaStyleTemplateId = Ini.ReadInteger(Sec, RVKey(P, u"ParaStyleTemplateId"), -1);
}

void TFontInfo::Assign(const TCustomRVInfo& Source)
{
  if (auto* s = dynamic_cast<const TFontInfo*>(&Source)) {
    NextStyleNo = s->NextStyleNo;
    Jump = s->Jump;
    ModifiedProperties = s->ModifiedProperties;
  }
  TCustomRVFontInfo::Assign(Source);
}

void TFontInfo::Reset()
{
  TCustomRVFontInfo::Reset();
  NextStyleNo = -1;
  Jump = false;
}

bool TFontInfo::IsEqual(const TCustomRVFontInfo& Value, const TRVFontInfoProperties& I) const
{
  if (!TCustomRVFontInfo::IsEqual(Value, I)) return false;
  if (auto* v = dynamic_cast<const TFontInfo*>(&Value))
    return (I[rvfiJump] || Jump == v->Jump) && (I[rvfiNextStyleNo] || NextStyleNo == v->NextStyleNo) &&
           StyleTemplateId == v->StyleTemplateId && ParaStyleTemplateId == v->ParaStyleTemplateId;
  return true;
}

bool TFontInfo::IsSimpleEqual(const TCustomRVInfo& Value, bool IgnoreReferences, bool IgnoreID) const
{
  if (!TCustomRVFontInfo::IsSimpleEqual(Value, IgnoreReferences, IgnoreID)) return false;
  if (auto* v = dynamic_cast<const TFontInfo*>(&Value))
    return Jump == v->Jump && StyleTemplateId == v->StyleTemplateId && ParaStyleTemplateId == v->ParaStyleTemplateId &&
           (IgnoreReferences || NextStyleNo == v->NextStyleNo);
  return true;
}

namespace {

// The mapped comparison of the next-style reference while merging.
bool MappedReferenceEqual(int Reference, int ValueReference, const std::vector<int>& Mapping)
{
  if (Reference < 0) return true;
  if (static_cast<std::size_t>(Reference) < Mapping.size()) return Mapping[static_cast<std::size_t>(Reference)] == ValueReference;
  return true;
}

}  // namespace

bool TFontInfo::IsSimpleEqualEx(const TCustomRVInfo& Value, const std::vector<int>& Mapping) const
{
  return IsSimpleEqual(Value, true, false) && MappedReferenceEqual(NextStyleNo, Value.NextStyleReference(), Mapping);
}

int TFontInfo::SimilarityValue(const TCustomRVInfo& Value) const
{
  int r = TCustomRVFontInfo::SimilarityValue(Value);
  auto* v = dynamic_cast<const TFontInfo*>(&Value);
  if (v && Jump && v->Jump) {
    if (Bit(HoverEffects, rvheUnderline) == Bit(v->HoverEffects, rvheUnderline)) r += 10000;
    if (JumpCursor == v->JumpCursor) r += 5000;
    r += ColorSimilarity(HoverColor, v->HoverColor, 3333, 3000) / 2;
    r += ColorSimilarity(HoverBackColor, v->HoverBackColor, 10000, 50000) / 2;
  }
  return r;
}

void TFontInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, const TRVFontInfoProperties& Pr) const
{
  TCustomRVFontInfo::SaveToINI(Ini, Sec, P, Pr);
  if (Pr[rvfiJump]) Ini.WriteBool(Sec, RVKey(P, u"Jump"), Jump);
  if (Pr[rvfiNextStyleNo]) RVWriteInt(Ini, Sec, RVKey(P, u"NextStyleNo"), NextStyleNo, -1);
  if (Pr[rvfiUnicode]) RVWriteBool(Ini, Sec, RVKey(P, u"Unicode"), Unicode, false);
}

void TFontInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P, bool JumpByDefault, int DefJumpCursor)
{
  TCustomRVFontInfo::LoadFromINI(Ini, Sec, P, JumpByDefault, DefJumpCursor);
  NextStyleNo = Ini.ReadInteger(Sec, RVKey(P, u"NextStyleNo"), -1);
  if (Ini.ValueExists(Sec, RVKey(P, u"Jump"))) {
    Jump = Ini.ReadBool(Sec, RVKey(P, u"Jump"), false);
    JumpCursor = Ini.ReadInteger(Sec, RVKey(P, u"JumpCursor"), 101);
  } else {
    Jump = JumpByDefault;
    JumpCursor = DefJumpCursor;
  }
}

std::size_t TFontInfo::EqualityHash() const
{
  std::size_t h = TCustomRVFontInfo::EqualityHash();
  HashMix(h, Jump ? 1 : 0);
  HashMix(h, std::hash<int>()(NextStyleNo));
  HashMix(h, std::hash<int>()(StyleTemplateId));
  return h;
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

// ---------------------------------------------------------------- collections

TCustomRVInfo& TCustomRVInfos::AddEntry()
{
  FItems.push_back(NewEntry());
  Touch(Count() - 1);
  return *FItems.back();
}

void TCustomRVInfos::Delete(int Index)
{
  FItems.erase(FItems.begin() + Index);
  FIndexStale = true;
}

void TCustomRVInfos::Clear()
{
  FItems.clear();
  FIndexStale = true;
}

void TCustomRVInfos::Assign(const TCustomRVInfos& Source)
{
  if (&Source == this) return;
  Clear();
  for (const auto& e : Source.FItems) AddEntry().Assign(*e);
  FIndexStale = true;
}

TCustomRVInfo& TCustomRVInfos::Entry(int Index)
{
  TCustomRVInfo& e = *FItems.at(static_cast<std::size_t>(Index));
  Touch(Index);
  return e;
}

int TCustomRVInfos::IndexOf(const TCustomRVInfo* Item) const
{
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<int>(i);
  return -1;
}

std::vector<String> TCustomRVInfos::StyleNames() const
{
  std::vector<String> names;
  for (const auto& e : FItems) names.push_back(e->StyleName);
  return names;
}

void TCustomRVInfos::Touch(int Index)
{
  if (FIndexStale) return;
  FDirty.push_back(Index);
  // Many changes between two finds: one rebuild costs less than the list.
  if (FDirty.size() > FItems.size()) {
    FDirty.clear();
    FIndexStale = true;
  }
}

void TCustomRVInfos::TouchAll() { FIndexStale = true; }

void TCustomRVInfos::RebuildIndexIfNeeded()
{
  if (FIndexStale) {
    FIndex.clear();
    FDirty.clear();
    FHashes.resize(FItems.size());
    for (int i = 0; i < Count(); ++i) {
      FHashes[static_cast<std::size_t>(i)] = HashOf(i);
      FIndex[FHashes[static_cast<std::size_t>(i)]].push_back(i);
    }
    FIndexStale = false;
    return;
  }
  for (int i : FDirty) {
    if (i < 0 || i >= Count()) continue;
    const auto ui = static_cast<std::size_t>(i);
    if (ui < FHashes.size()) {
      auto& bucket = FIndex[FHashes[ui]];
      auto it = std::lower_bound(bucket.begin(), bucket.end(), i);
      if (it != bucket.end() && *it == i) bucket.erase(it);
    } else {
      FHashes.resize(ui + 1);
    }
    FHashes[ui] = HashOf(i);
    auto& bucket = FIndex[FHashes[ui]];
    bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), i), i);
  }
  FDirty.clear();
}

template <class Equal>
int TCustomRVInfos::FindEqual(int BaseStyle, bool Indexed, std::size_t Hash, Equal&& IsEqualTo)
{
  if (IsEqualTo(BaseStyle)) return BaseStyle;
  if (Indexed) {
    RebuildIndexIfNeeded();
    auto it = FIndex.find(Hash);
    if (it == FIndex.end()) return -1;
    for (int i : it->second)
      if (i != BaseStyle && IsEqualTo(i)) return i;
    return -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (i != BaseStyle && IsEqualTo(i)) return i;
  return -1;
}

int TCustomRVInfos::AddNonStandardCopy(const TCustomRVInfo& Style)
{
  TCustomRVInfo& added = AddEntry();
  added.Assign(Style);
  added.Standard = false;
  return Count() - 1;
}

void TCustomRVInfos::ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits)
{
  for (auto& e : FItems) e->ConvertToDifferentUnits(Style, OldUnits, NewUnits);
  TouchAll();
}

void TCustomRVInfos::MergeWith(const TCustomRVInfos& Styles, TRVStyleMergeMode Mode, std::vector<int>& Mapping,
                               const std::vector<int>* TextStyleMapping, TCustomRVData* RVData)
{
  (void)RVData;  // the document's AfterAddStyle hook does nothing on the conversion roads
  Mapping.clear();
  Mapping.reserve(Styles.FItems.size());
  const int oldCount = Count();
  const auto appendCopy = [this](const TCustomRVInfo& S) {
    AddEntry().Assign(S);
    return Count() - 1;
  };
  for (int i = 0; i < Styles.Count(); ++i) {
    const TCustomRVInfo& s = Styles.Entry(i);
    int j = -1;
    switch (Mode) {
      case rvs_merge_SmartMerge:
        if (i < Count() && s.IsSimpleEqualEx(Entry(i), Mapping)) j = i;
        for (int k = 0; j < 0 && k < Count(); ++k)
          if (s.IsSimpleEqualEx(*FItems[static_cast<std::size_t>(k)], Mapping)) j = k;
        if (j < 0) j = appendCopy(s);
        break;
      case rvs_merge_Map: {
        int best = std::numeric_limits<int>::min();
        const auto pick = [&](bool grouped) {
          for (int k = 0; k < Count(); ++k) {
            const TCustomRVInfo& d = *FItems[static_cast<std::size_t>(k)];
            if (grouped && !SameMapGroup(d, s)) continue;
            const int v = d.SimilarityValue(s);
            if (j < 0 || v > best) { best = v; j = k; }
          }
        };
        if (HasMapGroups()) pick(true);
        if (j < 0) pick(false);
        break;
      }
      case rvs_merge_Append:
        j = appendCopy(s);
        break;
    }
    Mapping.push_back(j);
  }
  const auto mapped = [](int r, const std::vector<int>& m) {
    return r >= 0 && static_cast<std::size_t>(r) < m.size() ? m[static_cast<std::size_t>(r)] : r;
  };
  for (int i = oldCount; i < Count(); ++i) {
    TCustomRVInfo& e = Entry(i);
    e.Standard = false;
    e.BaseStyleNo = mapped(e.BaseStyleNo, Mapping);
    if (e.NextStyleReference() >= 0) e.SetNextStyleReference(mapped(e.NextStyleReference(), Mapping));
    if (auto* p = dynamic_cast<TParaInfo*>(&e); p && TextStyleMapping) p->DefStyleNo = mapped(p->DefStyleNo, *TextStyleMapping);
  }
}

// -- text style collection

TFontInfo& TFontInfos::AddFont(const String& Name, int Size, TColor Color, TColor BackColor, TFontStyles Style)
{
  TFontInfo& f = Add();
  f.FontName = Name;
  f.SetSize(Size);
  f.Color = Color;
  f.BackColor = BackColor;
  f.Style = Style;
  return f;
}

namespace {

constexpr char16_t SoftHyphen = u'\u00AD';

// Capitals unit for unit: the display positions must stay those of the item's
// text, so a letter whose capital is longer (sharp s) keeps its simple mapping.
void UpperCaseInPlace(String& Text)
{
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char16_t& c = Text[i];
    if (IsHighSurrogate(c) && i + 1 < Text.size() && IsLowSurrogate(Text[i + 1])) {
      const String pair = CodePointToUTF16(static_cast<char32_t>(u_toupper(static_cast<UChar32>(SurrogatesToCodePoint(c, Text[i + 1])))));
      if (pair.size() == 2) Text.replace(i, 2, pair);
      ++i;
      continue;
    }
    const UChar32 upper = u_toupper(c);
    if (upper <= 0xFFFF) c = static_cast<char16_t>(upper);
  }
}

}  // namespace

String PrepareTextForDisplay(StringView Text, const TCustomRVFontInfo& TextStyle, bool IsLastInLine, int& Pos1,
                             int& Pos2, bool NoChange, bool RemoveInvisible, bool ShowSpecial)
{
  String r(Text);
  if (NoChange) return r;
  if (TextStyle.StyleEx & rvfsAllCaps) UpperCaseInPlace(r);
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == SoftHyphen) {
      if (IsLastInLine && i + 1 == r.size())
        r[i] = u'-';
      else if (ShowSpecial)
        r[i] = u'\u00AC';
    } else if (r[i] == u'\u2011') {
      r[i] = u'-';
    }
  }
  if (!RemoveInvisible) return r;
  // One pass keeping what stays; a removed character at position p (from 1)
  // shifts every position after p.
  std::size_t kept = 0;
  int removedBefore1 = 0, removedBefore2 = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == SoftHyphen) {
      const auto p = static_cast<long long>(i) + 1;
      if (p < Pos1) ++removedBefore1;
      if (p < Pos2) ++removedBefore2;
      continue;
    }
    r[kept++] = r[i];
  }
  r.resize(kept);
  Pos1 -= removedBefore1;
  Pos2 -= removedBefore2;
  return r;
}

String PrepareTextForDisplay(StringView Text, const TCustomRVFontInfo& TextStyle, bool IsLastInLine, bool NoChange,
                             bool RemoveInvisible, bool ShowSpecial)
{
  int pos1 = 0, pos2 = 0;
  return PrepareTextForDisplay(Text, TextStyle, IsLastInLine, pos1, pos2, NoChange, RemoveInvisible, ShowSpecial);
}

TFontInfo& TFontInfos::AddFontEx(const String& Name, int Size, TColor Color, TColor BackColor, TFontStyles Style,
                                 int Charset)
{
  TFontInfo& f = AddFont(Name, Size, Color, BackColor, Style);
  f.Charset = Charset;
  return f;
}

const TFontInfo& TFontInfos::Items(int Index) const
{
  if (Index >= 0 && Index < Count()) return static_cast<const TFontInfo&>(*FItems[static_cast<std::size_t>(Index)]);
  if (!FInvalidItem) {
    FInvalidItem = std::make_unique<TErrFontInfo>(Owner());
    if (Count() > 0) FInvalidItem->Assign(*FItems[0]);
    FInvalidItem->Color = 0xFFFFFF;
    FInvalidItem->BackColor = 0x0000FF;
  }
  return *FInvalidItem;
}

TFontInfo& TFontInfos::Items(int Index)
{
  if (Index >= 0 && Index < Count()) return static_cast<TFontInfo&>(Entry(Index));
  return const_cast<TFontInfo&>(static_cast<const TFontInfos&>(*this).Items(Index));
}

std::size_t TFontInfos::HashOf(int Index) const { return Items(Index).EqualityHash(); }

bool TFontInfos::SameMapGroup(const TCustomRVInfo& A, const TCustomRVInfo& B) const
{
  auto* a = dynamic_cast<const TFontInfo*>(&A);
  auto* b = dynamic_cast<const TFontInfo*>(&B);
  return a && b && a->Jump == b->Jump;
}

int TFontInfos::FindSuchStyle(int BaseStyle, const TCustomRVFontInfo& Style, const TRVFontInfoProperties& Mask)
{
  const TRVFontInfoProperties ignore = ~Mask;
  const auto equalTo = [&](int i) { return Style.IsEqual(std::as_const(*this).Items(i), ignore); };
  return FindEqual(BaseStyle, ignore.none() && typeid(Style) == typeid(TFontInfo), Style.EqualityHash(), equalTo);
}

int TFontInfos::FindSuchStyleEx(int BaseStyle, const TCustomRVFontInfo& Style, const TRVFontInfoProperties& Mask)
{
  const int found = FindSuchStyle(BaseStyle, Style, Mask);
  if (found >= 0) return found;
  return AddNonStandardCopy(Style);
}

template <class Wanted>
int TFontInfos::FindStyleWith(int BaseStyle, const TRVFontInfoProperties& Ignore, Wanted&& HasWanted)
{
  const TFontInfo& base = std::as_const(*this).Items(BaseStyle);
  if (HasWanted(base)) return BaseStyle;
  for (int i = 0; i < Count(); ++i) {
    if (i == BaseStyle) continue;
    const TFontInfo& f = std::as_const(*this).Items(i);
    if (HasWanted(f) && base.IsEqual(f, Ignore)) return i;
  }
  return -1;
}

int TFontInfos::FindStyleWithFont(int BaseStyle, const TRVFontRecord& Font)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiFontName).set(rvfiSize).set(rvfiCharset).set(rvfiColor);
  ignore.set(rvfiBold).set(rvfiItalic).set(rvfiUnderline).set(rvfiStrikeout);
  return FindStyleWith(BaseStyle, ignore, [&](const TFontInfo& f) {
    return f.SizeDouble % 2 == 0 && f.Size() == Font.Size && f.Style == Font.Style && f.FontName == Font.Name &&
           f.Charset == Font.Charset && f.Color == Font.Color;
  });
}

int TFontInfos::FindStyleWithFontSize(int BaseStyle, int Size)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiSize);
  return FindStyleWith(BaseStyle, ignore, [Size](const TFontInfo& f) { return f.SizeDouble % 2 == 0 && f.Size() == Size; });
}

int TFontInfos::FindStyleWithColor(int BaseStyle, TColor Color, TColor BackColor)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiColor).set(rvfiBackColor);
  return FindStyleWith(BaseStyle, ignore, [=](const TFontInfo& f) { return f.Color == Color && f.BackColor == BackColor; });
}

int TFontInfos::FindStyleWithFontName(int BaseStyle, const String& FontName)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiFontName);
  return FindStyleWith(BaseStyle, ignore, [&](const TFontInfo& f) { return f.FontName == FontName; });
}

int TFontInfos::FindStyleWithCharset(int BaseStyle, int Charset)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiCharset);
  return FindStyleWith(BaseStyle, ignore, [=](const TFontInfo& f) { return f.Charset == Charset; });
}

int TFontInfos::FindStyleWithFontStyle(int BaseStyle, TFontStyles Value, TFontStyles Mask)
{
  TRVFontInfoProperties ignore;
  if (Mask & fsBold) ignore.set(rvfiBold);
  if (Mask & fsItalic) ignore.set(rvfiItalic);
  if (Mask & fsUnderline) ignore.set(rvfiUnderline);
  if (Mask & fsStrikeOut) ignore.set(rvfiStrikeout);
  return FindStyleWith(BaseStyle, ignore, [=](const TFontInfo& f) { return (f.Style & Mask) == (Value & Mask); });
}

int TFontInfos::FindDuplicate(int Index) const
{
  if (Count() == 0 || Index < 0 || Index >= Count()) return -1;
  for (int j = 0; j < Count(); ++j)
    if (j != Index && Items(j).IsEqual(Items(Index), TRVFontInfoProperties())) return j;
  return -1;
}

void TFontInfos::SaveToINI(TRVIniFile& Ini, const String& Sec) const
{
  Ini.WriteInteger(Sec, u"FontsCount", Count());
  TRVFontInfoProperties all;
  all.set();
  for (int i = 0; i < Count(); ++i) Items(i).SaveToINI(Ini, Sec, u"Font%s" + Num(i), all);
}

void TFontInfos::LoadFromINI(const TRVIniFile& Ini, const String& Sec, int DefJumpCursor)
{
  const int count = std::clamp(Ini.ReadInteger(Sec, u"FontsCount", 6), 0, MaxIniStyles);
  Clear();
  for (int i = 0; i < count; ++i) Add().LoadFromINI(Ini, Sec, u"Font%s" + Num(i), i == 4 || i == 5, DefJumpCursor);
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

// ---------------------------------------------------------------- style sheet

TRVStylePropertyStorage::TRVStylePropertyStorage()
{
  const TColor defaults[rvscpColorCount] = {clWindow,    clNone,      clNone,    clHighlight, clHighlightText,
                                            clHighlight, clHighlightText, 0x008000, 0x00FF00, clBtnShadow,
                                            clBtnFace,   0x0000FF,    0xBDA28A,  clNone,      clBtnFace,
                                            clBtnFace,   clBtnFace,   clNone};
  std::copy(std::begin(defaults), std::end(defaults), Colors);
  NumberingTypes[rvsntpFootnote] = rvseqDecimal;
  NumberingTypes[rvsntpEndnote] = rvseqLowerRoman;
  NumberingTypes[rvsntpSidenote] = rvseqLowerAlpha;
  Booleans[rvsbpDefaultUnicodeStyles] = true;
  Booleans[rvsbpFullRedraw] = false;
  Booleans[rvsbpUseSound] = true;
  Booleans[rvsbpFootnotePageReset] = true;
}

TRVStyle::TRVStyle()
  : FPropertyStorage(std::make_unique<TRVStylePropertyStorage>()), FListStyles(std::make_unique<TRVListInfos>(this))
{
  ResetParaStyles();
  ResetTextStyles();
}

TRVStyle::~TRVStyle()
{
  // Style sheets sharing this one's storage keep a copy of it.
  for (TRVStyle* d : std::vector<TRVStyle*>(FDependents)) d->SetMainRVStyle(nullptr);
  if (FMainRVStyle) std::erase(FMainRVStyle->FDependents, this);
}

TRVStylePropertyStorage& TRVStyle::Storage()
{
  TRVStyle* s = this;
  while (s->FMainRVStyle) s = s->FMainRVStyle;
  return *s->FPropertyStorage;
}

const TRVStylePropertyStorage& TRVStyle::Storage() const { return const_cast<TRVStyle*>(this)->Storage(); }

void TRVStyle::SetMainRVStyle(TRVStyle* Value)
{
  if (Value == this) Value = nullptr;
  if (Value == FMainRVStyle) return;
  // A chain that leads back here would have no storage at its end.
  for (TRVStyle* s = Value; s; s = s->FMainRVStyle)
    if (s == this) throw EVuzuDedeError(u"A style sheet cannot share the storage of a style sheet that shares its own");
  TRVStyle* old = FMainRVStyle;
  if (old) std::erase(old->FDependents, this);
  if (!Value) {
    FPropertyStorage = std::make_unique<TRVStylePropertyStorage>(old ? old->Storage() : TRVStylePropertyStorage());
    // The templates stay with the style sheet that owns them.
    FPropertyStorage->StyleTemplates.reset();
  } else {
    FPropertyStorage.reset();
    Value->FDependents.push_back(this);
  }
  FMainRVStyle = Value;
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
  return c != clNone ? c : GetColor(rvscpHoverColor);
}

std::string_view TRVStyle::InvalidPicture() const
{
  return qvx::FindResource(u"RV_BAD_PICTUREPNG").value_or(std::string_view());
}

// -- conversions. Every product is formed in 64 bits or doubles and saturated.

int TRVStyle::GetAsPixels(TRVStyleLength v, int PixelsPerInch, int MinNonZeroValue) const
{
  switch (Units()) {
    case rvstuPixels: return RVMulDiv(v, PixelsPerInch, UnitsPixelsPerInch());
    case rvstuTwips: return AtLeast(RVRoundNearest32(double(PixelsPerInch) * v / 1440), v, MinNonZeroValue);
    case rvstuEMU: return AtLeast(RVRoundNearest32(double(v) / 914400 * PixelsPerInch), v, MinNonZeroValue);
  }
  return 0;
}

int TRVStyle::GetAsHTMLPixels(TRVStyleLength v) const
{
  switch (Units()) {
    case rvstuPixels: return RVMulDiv(v, 96, UnitsPixelsPerInch());
    case rvstuTwips: return AtLeast(RVRoundNearest32(double(v) / 1440 * 96), v, 1);
    case rvstuEMU: return AtLeast(RVRoundNearest32(double(v) / 914400 * 96), v, 1);
  }
  return 0;
}

int TRVStyle::GetAsStandardPixels(TRVStyleLength v) const
{
  const double uppi = UnitsPixelsPerInch();
  switch (Units()) {
    case rvstuPixels: return v;
    case rvstuTwips: return AtLeast(RVRoundNearest32(uppi * v / 1440), v, 1);
    case rvstuEMU: return AtLeast(RVRoundNearest32(double(v) / 914400 * uppi), v, 1);
  }
  return 0;
}

int TRVStyle::GetAsTwipsEx(TRVStyleLength v, TRVStyleUnits AUnits) const
{
  switch (AUnits) {
    case rvstuPixels: return RVRoundNearest(double(v) / UnitsPixelsPerInch() * 1440);
    case rvstuTwips: return v;
    case rvstuEMU: return RVRoundNearest(double(v) / 635);
  }
  return 0;
}

int TRVStyle::GetAsEMUEx(TRVStyleLength v, TRVStyleUnits AUnits) const
{
  switch (AUnits) {
    case rvstuPixels: return RVRoundNearest(double(v) / UnitsPixelsPerInch() * 914400);
    case rvstuTwips: return Saturate64(std::int64_t(v) * 635);
    case rvstuEMU: return v;
  }
  return 0;
}

int TRVStyle::GetAsStandardPixelsEx(TRVStyleLength v, TRVStyleUnits AUnits, int MinNonZeroValue) const
{
  const double uppi = UnitsPixelsPerInch();
  switch (AUnits) {
    case rvstuPixels: return v;
    case rvstuTwips: return AtLeast(RVRoundNearest(uppi * v / 1440), v, MinNonZeroValue);
    case rvstuEMU: return AtLeast(RVRoundNearest(uppi * v / 914400), v, MinNonZeroValue);
  }
  return 0;
}

double TRVStyle::GetAsPoints(TRVStyleLength v) const
{
  switch (Units()) {
    case rvstuPixels: return double(v) / UnitsPixelsPerInch() * 72;
    case rvstuTwips: return double(v) / 20;
    case rvstuEMU: return double(v) / 12700;
  }
  return 0;
}

int TRVStyle::GetAsDifferentUnits(TRVStyleLength v, TRVStyleUnits AUnits) const
{
  switch (AUnits) {
    case rvstuPixels: return GetAsStandardPixels(v);
    case rvstuTwips: return GetAsTwips(v);
    case rvstuEMU: return GetAsEMU(v);
  }
  return 0;
}

int TRVStyle::GetAsDifferentUnitsEx(TRVStyleLength v, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits) const
{
  if (OldUnits == NewUnits) return v;
  if (OldUnits == rvstuPixels && NewUnits == rvstuTwips) return StandardPixelsToTwips(v);
  if (OldUnits == rvstuPixels && NewUnits == rvstuEMU) return Saturate64(std::int64_t(StandardPixelsToTwips(v)) * 635);
  if (OldUnits == rvstuTwips && NewUnits == rvstuPixels) return TwipsToStandardPixels(v);
  if (OldUnits == rvstuTwips && NewUnits == rvstuEMU) return Saturate64(std::int64_t(v) * 635);
  if (OldUnits == rvstuEMU && NewUnits == rvstuTwips) return RVRoundNearest(double(v) / 635);
  if (OldUnits == rvstuEMU && NewUnits == rvstuPixels) return TwipsToStandardPixels(RVRoundNearest(double(v) / 635));
  return 0;
}

namespace {

double UnitsPerInch(TRVUnits U, double PixelsPerInch)
{
  return static_cast<double>(GetUnitsPerInch(U, static_cast<int>(PixelsPerInch)));
}

}  // namespace

double TRVStyle::GetAsRVUnits(TRVStyleLength v, TRVUnits RVUnits) const
{
  if (Units() == rvstuPixels && RVUnits == rvuPixels) return v;
  const double upi = UnitsPerInch(RVUnits, UnitsPixelsPerInch());
  if (Units() == rvstuEMU) return upi * v / 914400;
  return upi * GetAsTwips(v) / 1440;
}

TRVStyleLength TRVStyle::StandardPixelsToUnits(int v) const
{
  switch (Units()) {
    case rvstuPixels: return v;
    case rvstuTwips: return StandardPixelsToTwips(v);
    case rvstuEMU: return StandardPixelsToEMU(v);
  }
  return 0;
}

TRVStyleLength TRVStyle::TwipsToUnitsExEx(int v, TRVStyleUnits AUnits, int AUnitsPixelsPerInch)
{
  switch (AUnits) {
    case rvstuPixels: return AtLeast(RVRoundNearest(double(v) / 1440 * AUnitsPixelsPerInch), v, 1);
    case rvstuTwips: return v;
    case rvstuEMU: return Saturate64(std::int64_t(v) * 635);
  }
  return 0;
}

TRVStyleLength TRVStyle::EMUToUnitsExEx(int v, TRVStyleUnits AUnits, int AUnitsPixelsPerInch)
{
  switch (AUnits) {
    case rvstuPixels: return AtLeast(RVRoundNearest(double(v) / 914400 * AUnitsPixelsPerInch), v, 1);
    case rvstuTwips: return RVRoundNearest(double(v) / 635);
    case rvstuEMU: return v;
  }
  return 0;
}

TRVStyleLength TRVStyle::TwipsToUnitsEx(int v, TRVStyleUnits AUnits) const
{
  return TwipsToUnitsExEx(v, AUnits, UnitsPixelsPerInch());
}

TRVStyleLength TRVStyle::EMUToUnitsEx(int v, TRVStyleUnits AUnits) const
{
  return EMUToUnitsExEx(v, AUnits, UnitsPixelsPerInch());
}

TRVStyleLength TRVStyle::PixelsToUnitsEx(int v, int PixelsPerInch, TRVStyleUnits AUnits) const
{
  if (PixelsPerInch == 0) return 0;
  switch (AUnits) {
    case rvstuPixels: return RVRoundNearest(double(v) / PixelsPerInch * UnitsPixelsPerInch());
    case rvstuTwips: return RVRoundNearest(double(v) / PixelsPerInch * 1440);
    case rvstuEMU: return RVRoundNearest(double(v) / PixelsPerInch * 914400);
  }
  return 0;
}

TRVStyleLength TRVStyle::DifferentUnitsToUnits(int v, TRVStyleUnits AUnits) const
{
  switch (AUnits) {
    case rvstuPixels: return StandardPixelsToUnits(v);
    case rvstuTwips: return TwipsToUnits(v);
    case rvstuEMU: return EMUToUnits(v);
  }
  return 0;
}

TRVStyleLength TRVStyle::RVUnitsToUnits(TRVUnits RVUnits, int ARVUnitsPixelsPerInch, double Value) const
{
  const int ppi = ARVUnitsPixelsPerInch < 1 ? UnitsPixelsPerInch() : ARVUnitsPixelsPerInch;
  if (Units() == rvstuPixels && RVUnits == rvuPixels) return RVRoundNearest(double(UnitsPixelsPerInch()) * Value / ppi);
  const double upi = UnitsPerInch(RVUnits, ppi);
  if (Units() == rvstuEMU) return RVRoundNearest(Value * 914400 / upi);
  return TwipsToUnitsEx(RVRoundNearest(Value * 1440 / upi), Units());
}

int TRVStyle::StandardPixelsToPixels(int v, int PixelsPerInch) const
{
  return RVRoundNearest32(double(v) / UnitsPixelsPerInch() * PixelsPerInch);
}

int TRVStyle::PixelsToStandardPixels(int v, int PixelsPerInch) const
{
  if (PixelsPerInch == 0) return 0;
  return RVRoundNearest(double(UnitsPixelsPerInch()) * v / PixelsPerInch);
}

int TRVStyle::StandardPixelsToTwips(int v) const { return RVRoundNearest(double(v) / UnitsPixelsPerInch() * 1440); }
int TRVStyle::StandardPixelsToEMU(int v) const { return RVRoundNearest(double(v) / UnitsPixelsPerInch() * 914400); }

int TRVStyle::TwipsToStandardPixels(int v) const
{
  return AtLeast(RVRoundNearest(double(UnitsPixelsPerInch()) * v / 1440), v, 1);
}

int TRVStyle::EMUToStandardPixels(int v) const
{
  return AtLeast(RVRoundNearest(double(UnitsPixelsPerInch()) * v / 914400), v, 1);
}

void TRVStyle::ConvertToDifferentUnits(TRVStyleUnits NewUnits)
{
  const TRVStyleUnits old = Units();
  if (NewUnits == old) return;
  Storage().DefTabWidth = GetAsDifferentUnits(DefTabWidth(), NewUnits);
  FTextStyles.ConvertToDifferentUnits(*this, old, NewUnits);
  FParaStyles.ConvertToDifferentUnits(*this, old, NewUnits);
  FListStyles->ConvertToDifferentUnits(*this, old, NewUnits);
  SetUnits(NewUnits);
}

std::string TRVStyle::GetCSSSizeInPoints(TRVStyleLength v) const
{
  const double p = GetAsPoints(v);
  const double a = std::fabs(p);
  double whole = std::floor(a);
  long long hundredths = std::llround((a - whole) * 100);
  if (hundredths >= 100) {
    whole += 1;
    hundredths -= 100;
  }
  std::string s = p < 0 ? "-" : "";
  s += std::to_string(static_cast<long long>(whole));
  if (hundredths != 0) {
    s += '.';
    s += static_cast<char>('0' + hundredths / 10);
    if (hundredths % 10 != 0) s += static_cast<char>('0' + hundredths % 10);
  }
  return s + "pt";
}

std::string TRVStyle::GetCSSSize(TRVStyleLength v) const
{
  if (Units() == rvstuPixels) return std::to_string(GetAsHTMLPixels(v)) + "px";
  return GetCSSSizeInPoints(v);
}

String TRVStyle::GetCSSSizeW(TRVStyleLength v) const
{
  const std::string s = GetCSSSize(v);
  return String(s.begin(), s.end());
}

}  // namespace richtext
