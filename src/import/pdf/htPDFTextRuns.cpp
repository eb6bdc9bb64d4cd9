// Shown strings joined into the pending text run.
#include "import/pdf/htPDFProcessor.h"

#include <cmath>
#include <cwctype>
#include <vector>

#include "html/base/htNumUtils.h"
#include "html/dom/htColors.h"
#include "import/pdf/htPDFOperands.h"

namespace html {

// ---------------------------------------------------------------- text runs

namespace {

constexpr char16_t kZeroWidthSpace = 0x200B;

bool NearZero(double Value)
{
  return std::fabs(Value) <= 0.0001;
}

}  // namespace

// Builds the CSS for the current font, size and fill and returns the style's class, which
// ShowString compares with the run's class to see whether the look really differs. The size
// includes k, so font size 10 at scale 1.25 gives 12.5 px. Render mode 3 paints nothing in PDF, so
// its text stays in the output with a transparent fill.
String TPDFProcessor::TextStyleClass(const TPDFFont& Font, double k)
{
  const TPDFState& state = *FState;
  String style = u"font-size:" + FloatToStrDecimals(std::fabs(state.FontSize * k), 2) + u"px;font-family:'" +
                 Font.FontName + u"';fill:" + (state.RenderMode == 3 ? String(u"transparent") : ColorToCSSHex(state.FillColor));
  if (Font.Bold) style += u";font-weight:bold";
  if (Font.Italic) style += u";font-style:italic";
  return FOutput.Styles.IndexStyle(style, u"");
}

// Computes the matrix for the next string and measures how far its start lies from the end of the
// pending run. It reads the text matrix before the string advances it, so it must run before
// AdvanceRun.
TPDFProcessor::TPlacement TPDFProcessor::Place() const
{
  const TPDFState& state = *FState;
  const TPDFOutput& out = FOutput;
  TPlacement p;
  THtMatrixData& m = p.M;
  m = state.CTM;
  m.Multiply(state.TextMatrix);
  if (state.HorizontalScale != 0 && state.HorizontalScale != 1) {
    THtMatrixData scale;
    scale.Init(ToFloat(state.HorizontalScale), 0, 0, 1, 0, 0);
    scale.UpdateFlags();
    m.Multiply(scale);
  }
  // Text that is rotated, skewed, mirrored or scaled unevenly by more than 0.1 needs the full
  // matrix. Plain upright text has its scale folded into K and so into the font size.
  p.Transformed = !NearZero(m.a12()) || !NearZero(m.a21()) || m.a11() < 0 ||
                  std::fabs(std::fabs(m.a11()) - std::fabs(m.a22())) > 0.1;
  p.K = std::fabs(m.a11()) + std::fabs(m.a12());
  // With a full matrix the scale is applied there, so K must be 1 or shifts would be scaled twice.
  // The flip turns glyphs upright in the y-down output, and it precedes the comparison below
  // because RunMatrix is stored flipped too.
  if (p.Transformed) {
    p.K = 1;
    THtMatrixData flip;
    flip.Init(1, 0, 0, -1, 0, 0);
    flip.UpdateFlags();
    m.Multiply(flip);
  }
  // Continuation along the run's baseline, within 64 pixels.
  if (out.RunCount > 0 && m.SameScaleRotate(out.RunMatrix)) {
    // Without a baseline direction there is nothing to divide by below, so the string is dropped.
    if (NearZero(m.a11()) && NearZero(m.a12())) {
      p.Dropped = true;
      return p;
    }
    // Gap is the distance along the baseline in text-space units: with a11 = 2, a start 10 units
    // right of the run's end gives 5. On a slanted baseline both axes must yield the same gap
    // within 0.5, otherwise the string lies beside the line.
    const double dx = m.a31() - out.EndX, dy = m.a32() - out.EndY;
    if (std::hypot(dx, dy) <= 64) {
      if (NearZero(m.a12())) {
        p.Continues = std::fabs(dy) <= 0.5;
        p.Gap = dx / m.a11();
      } else if (NearZero(m.a11())) {
        p.Continues = std::fabs(dx) <= 0.5;
        p.Gap = dy / m.a12();
      } else {
        p.Gap = dx / m.a11();
        p.Continues = std::fabs(p.Gap - dy / m.a12()) <= 0.5;
      }
    }
    if (!p.Continues) p.Gap = 0;
  }
  return p;
}

// Moves the run's end and the text matrix on by Pen, the advance of this string alone in text
// space before horizontal scaling. P.M starts at the string's own origin and already holds that
// scaling, whereas the text matrix does not, hence the extra factor there.
void TPDFProcessor::AdvanceRun(const TPlacement& P, double Pen)
{
  TPDFState& state = *FState;
  TPDFOutput& out = FOutput;
  out.Advances[0] += ToFloat(Pen);
  const TPointF end = P.M.TransformPoint(TPointF{ToFloat(Pen), 0});
  out.EndX = end.X;
  out.EndY = end.Y;
  THtMatrixData& tm = state.TextMatrix;
  tm.a31() = ToFloat(tm.a31() + Pen * state.HorizontalScale * tm.a11());
  tm.a32() = ToFloat(tm.a32() + Pen * state.HorizontalScale * tm.a12());
  if (tm.Flags == mfIdentity) tm.Flags = mfTranslation;
  out.LineX = tm.a31();
  out.LineY = tm.a32();
}

// Resets placement and width but not RunText or RunCount, so the old run has to be flushed first.
void TPDFProcessor::StartRun(const TPlacement& P)
{
  TPDFOutput& out = FOutput;
  out.StartOffset = 0;
  out.RunFontSize = ToFloat(std::fabs(FState->FontSize * (std::fabs(P.M.a21()) + std::fabs(P.M.a22()))));
  out.Advances[0] = 0;
  out.RunMatrix = P.M;
}

// Appends the characters with the shift after each one. Shifts are stored times K, in output
// units, while pen stays in text space for AdvanceRun. At font size 10 a TJ number of -200 moves 2
// units right; with K = 1.5 the slot receives 3.
void TPDFProcessor::AppendToRun(const TPlacement& P, bool TextOnlyChars)
{
  const TPDFState& state = *FState;
  TPDFOutput& out = FOutput;
  const TShowRun& shown = FShowRun;
  std::vector<float>& adv = out.Advances;
  const double k = P.K, s = state.FontSize / 1000;
  const int c0 = out.RunCount;
  const int n = static_cast<int>(shown.Text.size());
  double pen = -shown.Adjust[0] * s;
  // The first adjustment has no preceding character in an empty run, so it moves the run's start;
  // otherwise it adds to the shift pending after the last character.
  if (c0 == 0)
    out.StartOffset -= ToFloat(shown.Adjust[0] * s);
  else
    adv[static_cast<std::size_t>(c0)] -= ToFloat(shown.Adjust[0] * s * k);
  for (int i = 1; i <= n; ++i) {
    char16_t c = shown.Text[static_cast<std::size_t>(i - 1)];
    const double ws = c == u' ' ? state.WordSpacing : 0;
    if (!TextOnlyChars && c == u'\t') c = 0x2005;
    if (!TextOnlyChars && c == 0x00AD) c = u'-';
    const double shift = ws - shown.Adjust[static_cast<std::size_t>(i)] * s + state.CharSpacing;
    out.RunText += c;
    // Assigned rather than added, because the slot may still hold a shift from an earlier run.
    adv[static_cast<std::size_t>(c0 + i)] = ToFloat(shift * k);
    pen += shift;
  }
  out.RunCount += n;
  pen += shown.Font->CodesWidth(shown.Codes) * std::fabs(state.FontSize) / 1000;
  AdvanceRun(P, pen);
}

// Joins the string in FShowRun to the pending run or flushes that run and starts another.
// FShowRun.Font must be set.
void TPDFProcessor::ShowString()
{
  TPDFState& state = *FState;
  TPDFOutput& out = FOutput;
  TShowRun& shown = FShowRun;
  const TPDFFont& font = *shown.Font;
  if (out.Advances.empty()) out.Advances.assign(TPDFOutput::kMaxAdvances, 0);
  std::vector<float>& adv = out.Advances;
  TPlacement p = Place();
  if (p.Dropped) return;
  const double k = p.K;

  String style;
  // StyleChanged arrives as a mere hint; comparing classes narrows it to a real difference, so
  // setting the same font again does not split the run.
  if (StyleChanged || p.Transformed != out.UseTransform || out.RunClass.empty()) {
    style = TextStyleClass(font, k);
    StyleChanged = style != out.RunClass;
  }
  const double s = state.FontSize / 1000;
  auto append = [&](char16_t c, double shift) {
    out.RunText += c;
    ++out.RunCount;
    adv[static_cast<std::size_t>(out.RunCount)] = ToFloat(shift);
  };
  const auto room = [&](int n) { return out.RunCount + n <= TPDFOutput::kMaxRunChars; };

  // A blank in another font of the same space width joins the run.
  const double spaceWidth = font.SpaceWidth();
  // The run keeps its own class and font here, so a lone blank does not cut a line into three
  // elements.
  if (p.Continues && StyleChanged && shown.Text == u" " && out.RunFont && spaceWidth != 0 &&
      spaceWidth == out.RunFont->SpaceWidth() && room(1)) {
    adv[static_cast<std::size_t>(out.RunCount)] += ToFloat(p.Gap * k);
    const double w = state.WordSpacing + state.CharSpacing - shown.Adjust[1] * s;
    append(u' ', w * k);
    AdvanceRun(p, spaceWidth * s + w);
    StyleChanged = false;
    return;
  }
  // A gap inside the run is a shift; a wide one in Unicode text a word break.
  if (p.Continues && !NearZero(p.Gap) && !StyleChanged && -p.Gap < adv[0]) {
    adv[static_cast<std::size_t>(out.RunCount)] += ToFloat(p.Gap * k);
    adv[0] += ToFloat(p.Gap);
    if (font.UnicodeText && p.Gap * k >= out.RunFontSize / 6 && room(1)) append(kZeroWidthSpace, 0);
    p.Gap = 0;
  }
  const int n = static_cast<int>(shown.Text.size());
  if (!p.Continues || StyleChanged || !NearZero(p.Gap) || !room(n)) {
    if (font.UnicodeText && out.RunCount > 0 && p.Gap * k >= out.RunFontSize / 6 && room(1) &&
        std::iswalnum(static_cast<wint_t>(out.RunText.back())))
      append(kZeroWidthSpace, 0);
    // The flush comes before the assignments below, which overwrite the old run's matrix,
    // transform flag and clip.
    out.FlushText();
    StartRun(p);
    out.UseTransform = p.Transformed;
    out.CullText = out.ClipDepth >= 1 && out.PendingClipIsRect;
    out.CullRect = out.PendingClipBounds;
  }
  if (StyleChanged || out.RunClass.empty()) {
    out.RunClass = style;
    out.RunFont = &font;
  }
  StyleChanged = false;
  AppendToRun(p, false);
}

// Plain-text counterpart of ShowString: a different font object counts as a style change, while
// size and colour are not compared.
void TPDFProcessor::ShowStringTextOnly()
{
  TPDFOutput& out = FOutput;
  const TPDFFont& font = *FShowRun.Font;
  if (out.Advances.empty()) out.Advances.assign(TPDFOutput::kMaxAdvances, 0);
  TPlacement p = Place();
  if (p.Dropped) return;
  StyleChanged = &font != out.RunFont;
  if (p.Continues && !NearZero(p.Gap) && !StyleChanged && -p.Gap < out.Advances[0]) {
    out.Advances[static_cast<std::size_t>(out.RunCount)] += ToFloat(p.Gap * p.K);
    out.Advances[0] += ToFloat(p.Gap);
    p.Gap = 0;
  }
  const int n = static_cast<int>(FShowRun.Text.size());
  if (!(p.Continues && out.RunCount > 0 && NearZero(p.Gap)) || out.RunCount + n > TPDFOutput::kMaxRunChars) {
    // The old size is saved before StartRun replaces it, and SpacePending is set after the flush
    // so that the blank precedes the new run, not the old one. At old size 12, a gap of 2 output
    // units is enough.
    const float oldSize = out.RunFontSize;
    out.FlushPlainText();
    out.SpacePending = oldSize > 0 && std::fabs(p.Gap * p.K) >= oldSize / 6;
    StartRun(p);
  }
  if (StyleChanged) out.RunFont = &font;
  StyleChanged = false;
  AppendToRun(p, true);
}

}  // namespace html
