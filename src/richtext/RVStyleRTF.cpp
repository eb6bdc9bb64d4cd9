// The RTF forms of text and paragraph styles: the control words the RTF
// writer puts before runs and paragraphs and into its style sheet.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "richtext/RVRTFSave.h"
#include "richtext/RVStyle.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Writes no space after the number, so the backslash of the next control word is what ends it.
void Word(std::string& Out, std::string_view Keyword, std::int64_t Value)
{
  Out += Keyword;
  Out += std::to_string(Value);
}

// N / D to the nearest integer, ties to the even neighbour (D > 0).
std::int64_t DivRoundHalfEven(std::int64_t N, std::int64_t D)
{
  // C++ division truncates toward zero, so a negative remainder is moved into 0..D-1 first: -150 /
  // 100 gives q = -1 and r = -50, which become -2 and 50.
  std::int64_t q = N / D, r = N % D;
  if (r < 0) {
    --q;
    r += D;
  }
  // At an exact half only an odd q moves up: 250 / 100 stays 2, 350 / 100 becomes 4, and -150 /
  // 100 stays -2.
  if (2 * r > D || (2 * r == D && (q & 1))) ++q;
  return q;
}

// UnderlineType indexes this table directly, so the order must follow the values of that type. The
// words carry no backslash; the caller adds it.
const char* const kUnderlineKeywords[] = {"ul",     "ulth",      "uldb",      "uld",       "ulthd",
                                          "uldash", "ulthdash",  "ulldash",   "ulthldash", "uldashd",
                                          "ulthdashd", "uldashdd", "ulthdashdd"};

}  // namespace

// Appends a word only where the style departs from a default, so a plain style adds little.
// InheritedStyle matters for the font size alone.
void TCustomRVFontInfo::SaveRTFToStream(std::string& Out, const TCustomRVRTFTables& Tables,
                                        const TRVStyle& ARVStyle, bool InheritedStyle) const
{
  if (Style & fsBold) Out += "\\b";
  if (Style & fsItalic) Out += "\\i";
  if (Style & fsUnderline) {
    Out += '\\';
    Out += kUnderlineKeywords[UnderlineType];
    if (UnderlineColor != clNone) Word(Out, "\\ulc", Tables.GetColorIndex(UnderlineColor));
  }
  if (Style & fsStrikeOut) Out += "\\strike";
  if (SubSuperScriptType == rvsssSubscript) Out += "\\sub";
  if (SubSuperScriptType == rvsssSuperScript) Out += "\\super";
  if (VShift != 0) {
    const std::int64_t shift = DivRoundHalfEven(static_cast<std::int64_t>(VShift) * std::llabs(SizeDouble), 100);
    if (VShift > 0)
      Word(Out, "\\up", shift);
    else
      Word(Out, "\\dn", -shift);
  }
  if (CharScale != 100) Word(Out, "\\charscalex", CharScale);
  if (CharSpacing != 0) Word(Out, "\\expndtw", ARVStyle.GetAsTwips(CharSpacing));
  if (StyleEx & rvfsAllCaps) Out += "\\caps";
  if (BiDiMode == rvbdLeftToRight) Out += "\\ltrch";
  if (BiDiMode == rvbdRightToLeft) Out += "\\rtlch";
  if (Charset != DEFAULT_CHARSET) {
    const int language = FontCharsetToLanguage(Charset);
    if (language != 0) Word(Out, "\\lang", language);
  }
  if (Options & rvteoHidden) Out += "\\v";
  // RTF has one protection word, so it is written when both modifying and deleting are locked;
  // either lock alone writes nothing.
  const TRVProtectOptions locked = RVProtect(rvprModifyProtect) | RVProtect(rvprDeleteProtect);
  if ((Protection & locked) == locked) Out += "\\protect";
  // The size is left out only for an inherited style of 20 half-points, which is 10 points.
  if (!InheritedStyle || SizeDouble != 20) Word(Out, "\\fs", SizeDouble);
  if (BackColor != clNone) Word(Out, "\\chcbpat", Tables.GetColorIndex(BackColor));
  if (Color != clWindowText) Word(Out, "\\cf", Tables.GetColorIndex(Color));
}

namespace {

// In RTF the alignment and leader words describe the \tx that follows them, so they must come
// first. Tabs at or before MinAllowedTabPos are dropped.
void WriteRTFTabs(std::string& Out, const TRVTabInfos& Tabs, TRVStyleLength MinAllowedTabPos, const TRVStyle& Style)
{
  for (int i = 0; i < Tabs.Count(); ++i) {
    const TRVTabInfo& tab = Tabs.Items(i);
    if (tab.Position() <= MinAllowedTabPos) continue;
    static const char* const kAlign[] = {"", "\\tqr", "\\tqc", "\\tqdec"};
    Out += kAlign[tab.Align];
    if (!tab.Leader.empty()) {
      // Only the first character of the leader counts, and one without a word of its own becomes
      // dots.
      switch (tab.Leader[0]) {
        case u'-': Out += "\\tlhyph"; break;
        case u'=': Out += "\\tleq"; break;
        case u'_': Out += "\\tlul"; break;
        case u'\u00B7': Out += "\\tlmdot"; break;
        default: Out += "\\tldot"; break;
      }
    }
    Word(Out, "\\tx", Style.GetAsTwips(tab.Position()));
  }
}

void WriteRTFBorderSide(std::string& Out, std::string_view Side, TRVStyleLength Offset, bool FirstHalf,
                        const TRVBorder& Border, int ColorIndex, const TRVStyle& Style)
{
  Out += Side;
  const int offset = Style.GetAsTwips(Offset);
  // RTF gets no negative spacing here: offsets below one twip are written as 0.
  Word(Out, "\\brsp", offset < 1 ? 0 : offset);
  TRVStyleLength width = Border.Width;
  switch (Border.Style) {
    case rvbDouble: Out += "\\brdrdb"; break;
    case rvbTriple: Out += "\\brdrtriple"; break;
    case rvbThickInside:
      // The two uneven words trade places between left/top and right/bottom, so that opposite
      // sides mirror each other.
      Out += FirstHalf ? "\\brdrthtnmg" : "\\brdrtnthmg";
      // Changes the local copy, so the doubled width reaches \brdrw below and the border itself
      // stays as it is.
      width *= 2;
      break;
    case rvbThickOutside:
      Out += FirstHalf ? "\\brdrtnthmg" : "\\brdrthtnmg";
      width *= 2;
      break;
    default: Out += "\\brdrs"; break;
  }
  Word(Out, "\\brdrcf", ColorIndex);
  Word(Out, "\\brdrw", Style.GetAsTwips(width));
}

}  // namespace

// FILIText, when not empty, takes the place of the style's own first-line and left indents.
void TCustomRVParaInfo::SaveRTFToStream(std::string& Out, const TCustomRVRTFTables& Tables,
                                        TRVStyleLength MinAllowedTabPos, std::string_view FILIText,
                                        const TRVStyle& ARVStyle) const
{
  if (BiDiMode == rvbdLeftToRight) Out += "\\ltrpar";
  if (BiDiMode == rvbdRightToLeft) Out += "\\rtlpar";
  switch (LineSpacingType) {
    case rvlsPercent:
      if (LineSpacing != 100) {
        // RTF counts 240 as single spacing when \slmult1 follows: 150 percent gives \sl360. The
        // division drops fractions, so 133 gives 319.
        Word(Out, "\\sl", static_cast<std::int64_t>(LineSpacing) * 240 / 100);
        Out += "\\slmult1";
      }
      break;
    case rvlsLineHeightAtLeast:
      Word(Out, "\\sl", ARVStyle.GetAsTwips(LineSpacing));
      Out += "\\slmult0";
      break;
    case rvlsLineHeightExact:
      // A negative \sl means an exact height in RTF, a positive one a minimum: 400 twips become
      // \sl-400.
      Word(Out, "\\sl", -static_cast<std::int64_t>(ARVStyle.GetAsTwips(LineSpacing)));
      Out += "\\slmult0";
      break;
    case rvlsSpaceBetween: break;
  }
  if (Options & RVParaOption(rvpaoKeepLinesTogether)) Out += "\\keep";
  if (Options & RVParaOption(rvpaoKeepWithNext)) Out += "\\keepn";
  if (Options & RVParaOption(rvpaoWidowOrphanControl)) Out += "\\widctlpar";
  if (!FILIText.empty()) {
    Out += FILIText;
  } else {
    Word(Out, "\\fi", ARVStyle.GetAsTwips(FirstIndent));
    Word(Out, "\\li", ARVStyle.GetAsTwips(LeftIndent));
  }
  WriteRTFTabs(Out, Tabs, MinAllowedTabPos, ARVStyle);
  static const char* const kAlign[] = {"l", "r", "c", "j", "d"};
  Out += "\\q";
  Out += kAlign[Alignment];
  Word(Out, "\\ri", ARVStyle.GetAsTwips(RightIndent));
  // Levels 1 to 9 are stored in RTF as 0 to 8; other levels write nothing.
  if (OutlineLevel >= 1 && OutlineLevel <= 9) Word(Out, "\\outlinelevel", OutlineLevel - 1);
  if (Background.Color != clNone) Word(Out, "\\cbpat", Tables.GetColorIndex(Background.Color));
  if (Border.Style != rvbNone && Border.Color != clNone) {
    Out += "\\brdrbtw";
    const int color = Tables.GetColorIndex(Border.Color);
    const TRVBooleanRect& visible = Border.VisibleBorders;
    const TRVRect& offsets = Border.BorderOffsets;
    // The flag is true for left and top and false for right and bottom, which is what mirrors the
    // uneven borders.
    if (visible.Left) WriteRTFBorderSide(Out, "\\brdrl", offsets.Left, true, Border, color, ARVStyle);
    if (visible.Top) WriteRTFBorderSide(Out, "\\brdrt", offsets.Top, true, Border, color, ARVStyle);
    if (visible.Right) WriteRTFBorderSide(Out, "\\brdrr", offsets.Right, false, Border, color, ARVStyle);
    if (visible.Bottom) WriteRTFBorderSide(Out, "\\brdrb", offsets.Bottom, false, Border, color, ARVStyle);
  }
  Word(Out, "\\sb", ARVStyle.GetAsTwips(GetOuterSpaceBefore()));
  Word(Out, "\\sa", ARVStyle.GetAsTwips(GetOuterSpaceAfter()));
}

}  // namespace richtext
