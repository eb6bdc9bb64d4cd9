/*
 * Gathers shown strings into runs and writes a run as an SVG text element or as plain text. A
 * string is first placed against the end of the open run; it then extends that run or causes it to
 * be flushed and a new one started. Appending stores characters and the shifts between them, and
 * moves the state's text matrix past the string. FText, FCount and FAdvances describe the open
 * run, so text still waiting there must be flushed before output that has to follow it.
 */
#include "import/pdf/htPDFTextRun.h"

#include <cmath>
#include <cwctype>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "html/base/htNumUtils.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "import/pdf/htPDFOperands.h"
#include "import/pdf/htPDFOutput.h"

namespace html {

namespace {

bool NearZero(double Value)
{
  return std::fabs(Value) <= 0.0001;
}

}  // namespace

String TPDFTextRun::StyleClass(const TPDFFont& Font, const TPDFState& State, double k) const
{
  // The scale is part of the size, so size 12 at k 1.5 gives 18px. Mode 3 paints nothing in PDF;
  // transparent keeps such text in the output without showing it.
  String style = u"font-size:" + FloatToStrDecimals(std::fabs(State.FontSize * k), 2) + u"px;font-family:'" +
                 Font.FontName + u"';fill:" + (State.RenderMode == 3 ? String(u"transparent") : ColorToCSSHex(State.FillColor));
  if (Font.Bold) style += u";font-weight:bold";
  if (Font.Italic) style += u";font-style:italic";
  return FOutput.Styles.IndexStyle(style, u"");
}

TPDFTextRun::TPlacement TPDFTextRun::Place(const TPDFState& State) const
{
  TPlacement p;
  THtMatrixData& m = p.M;
  m = State.CTM;
  m.Multiply(State.TextMatrix);
  if (State.HorizontalScale != 0 && State.HorizontalScale != 1) {
    THtMatrixData scale;
    scale.Init(ToFloat(State.HorizontalScale), 0, 0, 1, 0, 0);
    scale.UpdateFlags();
    m.Multiply(scale);
  }
  // Rotated, skewed, mirrored or unevenly scaled text needs the full matrix as a transform
  // attribute. Other text gets by with a position and a font size in pixels.
  p.Transformed = !NearZero(m.a12()) || !NearZero(m.a21()) || m.a11() < 0 ||
                  std::fabs(std::fabs(m.a11()) - std::fabs(m.a22())) > 0.1;
  p.K = std::fabs(m.a11()) + std::fabs(m.a12());
  if (p.Transformed) {
    // The transform carries the scale, so shifts and font size stay in text space units.
    p.K = 1;
    THtMatrixData flip;
    // Text space points up and SVG points down, so the glyphs are turned over to stand upright
    // under the transform.
    flip.Init(1, 0, 0, -1, 0, 0);
    flip.UpdateFlags();
    m.Multiply(flip);
  }
  // Continuation along the run's baseline, within 64 pixels.
  if (FCount > 0 && m.SameScaleRotate(FMatrix)) {
    // The baseline direction has shrunk to nothing, and the gap below would divide by zero.
    if (NearZero(m.a11()) && NearZero(m.a12())) {
      p.Dropped = true;
      return p;
    }
    // The distance runs from the end of the open run to the new origin, in page pixels.
    const double dx = m.a31() - FEndX, dy = m.a32() - FEndY;
    if (std::hypot(dx, dy) <= 64) {
      if (NearZero(m.a12())) {
        // On a level baseline up to half a pixel of vertical drift is accepted. The gap is in text
        // space: 6 pixels at scale 2 are 3.
        p.Continues = std::fabs(dy) <= 0.5;
        p.Gap = dx / m.a11();
      } else if (NearZero(m.a11())) {
        p.Continues = std::fabs(dx) <= 0.5;
        p.Gap = dy / m.a12();
      } else {
        // On a slanted baseline the gap is worked out from both axes, and the two results must
        // agree within 0.5 for the point to lie on the line.
        p.Gap = dx / m.a11();
        p.Continues = std::fabs(p.Gap - dy / m.a12()) <= 0.5;
      }
    }
    // A gap has a meaning just for a string that continues the run; the callers compare it with
    // word gaps.
    if (!p.Continues) p.Gap = 0;
  }
  return p;
}

void TPDFTextRun::Advance(const TPlacement& P, double Pen, TPDFState& State)
{
  // Entry 0 is the length of the whole run in text space, which TakeGap checks; the shifts after
  // the characters start at entry 1.
  FAdvances[0] += ToFloat(Pen);
  // The placement matrix already contains the horizontal scale, so Pen goes in unscaled. The text
  // matrix below does not contain it and needs the factor.
  const TPointF end = P.M.TransformPoint(TPointF{ToFloat(Pen), 0});
  FEndX = end.X;
  FEndY = end.Y;
  THtMatrixData& tm = State.TextMatrix;
  tm.a31() = ToFloat(tm.a31() + Pen * State.HorizontalScale * tm.a11());
  tm.a32() = ToFloat(tm.a32() + Pen * State.HorizontalScale * tm.a12());
  if (tm.Flags == mfIdentity) tm.Flags = mfTranslation;
  // The end in text space, which BreakIfNewLine compares with the next position.
  FLineX = tm.a31();
  FLineY = tm.a32();
}

// Overwrites the matrix, start offset and size that flushing still reads, so the previous run has
// to be flushed before this is called.
void TPDFTextRun::Start(const TPlacement& P, const TPDFState& State)
{
  FStartOffset = 0;
  FFontSize = ToFloat(std::fabs(State.FontSize * (std::fabs(P.M.a21()) + std::fabs(P.M.a22()))));
  FAdvances[0] = 0;
  FMatrix = P.M;
}

void TPDFTextRun::AppendCharacter(char16_t Character, double Shift)
{
  FText += Character;
  ++FCount;
  // The entry belongs to the space after this character, so entry FCount can still be changed when
  // the next string arrives.
  FAdvances[static_cast<std::size_t>(FCount)] = ToFloat(Shift);
}

void TPDFTextRun::Append(const TPlacement& P, const TPDFShownString& Shown, TPDFState& State, bool Plain)
{
  // The factor s turns thousandths into text space units, and k turns those into the units of the
  // shifts.
  const double k = P.K, s = State.FontSize / 1000;
  const int n = static_cast<int>(Shown.Text.size());
  const TPDFFont& font = *Shown.Font;
  // A wide rightward shift between two characters other than blanks is a
  // word gap: a blank goes into it and the glyph after it stays in place.
  const bool gapBlanks = !Plain && font.UnicodeText;
  // A sixth of the font size counts as a word gap: 2 pixels for size 12 at k 1.
  const double wordGap = std::fabs(State.FontSize) * k / 6;
  const double blankAdvance = font.SpaceWidth() * std::fabs(State.FontSize) / 1000 * k;
  // Positive numbers move back: 200 at size 10 starts the pen at -2.
  double pen = -Shown.Adjust[0] * s;
  // Before the first character there is no shift to change, so the number moves the start of the
  // run. Later it joins the shift after the last character.
  if (FCount == 0)
    FStartOffset -= ToFloat(Shown.Adjust[0] * s);
  else
    FAdvances[static_cast<std::size_t>(FCount)] -= ToFloat(Shown.Adjust[0] * s * k);
  for (int i = 1; i <= n; ++i) {
    char16_t c = Shown.Text[static_cast<std::size_t>(i - 1)];
    const double ws = c == u' ' ? State.WordSpacing : 0;
    // A tab becomes a four-per-em space and a soft hyphen a visible one; plain text keeps both as
    // they are.
    if (!Plain && c == u'\t') c = 0x2005;
    if (!Plain && c == 0x00AD) c = u'-';
    float& before = FAdvances[static_cast<std::size_t>(FCount)];
    // The room asked for is the n - i + 1 characters still to come and the blank.
    if (gapBlanks && FCount > 0 && before > 0 && before >= wordGap && c != u' ' && FText.back() != u' ' && Room(n - i + 2)) {
      const double gap = before;
      before = 0;
      // The blank brings its own width, so just the rest of the gap follows it: a gap of 5 and a
      // blank of 3 leave 2.
      AppendCharacter(u' ', gap - blankAdvance);
    }
    const double shift = ws - Shown.Adjust[static_cast<std::size_t>(i)] * s + State.CharSpacing;
    AppendCharacter(c, shift * k);
    pen += shift;
  }
  // Glyph widths go into the pen and not into the shifts, because the viewer advances by them
  // itself.
  pen += font.CodesWidth(Shown.Codes) * std::fabs(State.FontSize) / 1000;
  Advance(P, pen, State);
}

bool TPDFTextRun::TakeGap(const TPlacement& P, bool StyleChanged)
{
  // A gap is not absorbed when the style changes or when it reaches back to the start of the run
  // or beyond.
  if (!P.Continues || NearZero(P.Gap) || StyleChanged || -P.Gap >= FAdvances[0]) return false;
  // The shift takes the gap in scaled units, while the length in entry 0 stays in text space.
  FAdvances[static_cast<std::size_t>(FCount)] += ToFloat(P.Gap * P.K);
  FAdvances[0] += ToFloat(P.Gap);
  return true;
}

void TPDFTextRun::Show(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged)
{
  if (Shown.Font->Vertical)
    ShowDown(Shown, State, StyleChanged, false);
  else
    ShowAlong(Shown, State, StyleChanged);
}

namespace {

// Moves the text matrix by (tx, ty) in text space.
void MovePen(THtMatrixData& Tm, double tx, double ty)
{
  Tm.a31() = ToFloat(Tm.a31() + tx * Tm.a11() + ty * Tm.a21());
  Tm.a32() = ToFloat(Tm.a32() + tx * Tm.a12() + ty * Tm.a22());
  if (Tm.Flags == mfIdentity) Tm.Flags = mfTranslation;
}

}  // namespace

void TPDFTextRun::ShowDown(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged, bool Plain)
{
  const TPDFFont& font = *Shown.Font;
  const double s = State.FontSize / 1000;
  TPDFShownString glyph;
  glyph.Font = &font;
  THtMatrixData& tm = State.TextMatrix;
  const std::size_t n = Shown.Text.size();
  // Each code's glyph shows its character (a surrogate pair as one); the
  // characters left over when a code shows several stay with the last glyph.
  for (std::size_t i = 0, code = 0; i < n && code < Shown.Codes.size(); ++code) {
    // Both halves of a surrogate pair stay together, as they form one character.
    std::size_t end = i + (U16_IS_LEAD(Shown.Text[i]) && i + 1 < n && U16_IS_TRAIL(Shown.Text[i + 1]) ? 2 : 1);
    if (code + 1 == Shown.Codes.size()) end = n;
    // A TJ number moves the pen down by its thousandths.
    MovePen(tm, 0, -Shown.Adjust[i] * s);
    // Showing the glyph moves the text matrix along the horizontal. The pen is kept here and put
    // back afterwards, so that just the vertical advance counts.
    const THtMatrixData pen = tm;
    glyph.Text.assign(Shown.Text, i, end - i);
    glyph.Codes.assign(1, Shown.Codes[code]);
    glyph.Adjust.assign(glyph.Text.size() + 1, 0);
    // The glyph's vertical origin stands at the pen.
    const TPDFFont::TVerticalMetrics metrics = font.VerticalMetrics(Shown.Codes[code]);
    MovePen(tm, -metrics.OriginX * s, -metrics.OriginY * s);
    if (Plain)
      ShowPlainAlong(glyph, State, StyleChanged);
    else
      ShowAlong(glyph, State, StyleChanged);
    tm = pen;
    MovePen(tm, 0, metrics.Advance * s + State.CharSpacing);
    i = end;
  }
  // The loop applies the number before each glyph, which leaves the one after the last character.
  MovePen(tm, 0, -Shown.Adjust.back() * s);
}

void TPDFTextRun::ShowAlong(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged)
{
  const TPDFFont& font = *Shown.Font;
  // Allocated once at full size, so references into it stay valid while characters are appended.
  if (FAdvances.empty()) FAdvances.assign(kMaxAdvances, 0);
  TPlacement p = Place(State);
  if (p.Dropped) return;
  const double k = p.K;

  String style;
  // The style text is built just when it may differ. Comparing it with the current class then
  // clears false alarms, such as a colour that was changed and set back, and the run can go on.
  if (StyleChanged || p.Transformed != FUseTransform || FClass.empty()) {
    style = StyleClass(font, State, k);
    StyleChanged = style != FClass;
  }
  const double s = State.FontSize / 1000;

  // A blank in another font of the same space width joins the run.
  const double spaceWidth = font.SpaceWidth();
  if (p.Continues && StyleChanged && Shown.Text == u" " && FFont && spaceWidth != 0 &&
      spaceWidth == FFont->SpaceWidth() && Room(1)) {
    FAdvances[static_cast<std::size_t>(FCount)] += ToFloat(p.Gap * k);
    const double w = State.WordSpacing + State.CharSpacing - Shown.Adjust[1] * s;
    AppendCharacter(u' ', w * k);
    Advance(p, spaceWidth * s + w, State);
    StyleChanged = false;
    return;
  }
  // An absorbed gap is set to 0, so that the test below does not start a new run for it.
  if (TakeGap(p, StyleChanged)) p.Gap = 0;
  const int n = static_cast<int>(Shown.Text.size());
  if (!p.Continues || StyleChanged || !NearZero(p.Gap) || !Room(n)) {
    // A word gap before a run of another style ends this run with a blank.
    if (font.UnicodeText && FCount > 0 && p.Gap * k >= FFontSize / 6 && Room(1) &&
        std::iswalnum(static_cast<wint_t>(FText.back())) && !Shown.Text.starts_with(u' '))
      AppendCharacter(u' ', 0);
    // Flushing uses the old class, matrix and clip and resets FUseTransform, so the new values
    // have to be set after it.
    Flush();
    Start(p, State);
    FUseTransform = p.Transformed;
    // The clip is noted when the run starts, for the test at its flush. Text is left out just for
    // a rectangular clip.
    FCull = FOutput.ClipDepth >= 1 && FOutput.PendingClipIsRect;
    FCullRect = FOutput.PendingClipBounds;
  }
  if (StyleChanged || FClass.empty()) {
    FClass = style;
    FFont = &font;
  }
  StyleChanged = false;
  Append(p, Shown, State, false);
}

void TPDFTextRun::ShowPlain(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged)
{
  if (Shown.Font->Vertical)
    ShowDown(Shown, State, StyleChanged, true);
  else
    ShowPlainAlong(Shown, State, StyleChanged);
}

void TPDFTextRun::ShowPlainAlong(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged)
{
  const TPDFFont& font = *Shown.Font;
  if (FAdvances.empty()) FAdvances.assign(kMaxAdvances, 0);
  TPlacement p = Place(State);
  if (p.Dropped) return;
  // Plain text has no styles, so a change of font is what counts here, whatever the caller passed.
  StyleChanged = &font != FFont;
  if (TakeGap(p, StyleChanged)) p.Gap = 0;
  const int n = static_cast<int>(Shown.Text.size());
  if (!(p.Continues && FCount > 0 && NearZero(p.Gap)) || !Room(n)) {
    // Read before Start replaces it, because the gap is judged by the size of the text before it.
    const float oldSize = FFontSize;
    FlushPlain();
    // Set after FlushPlain, which sets the flag to true itself. A gap under a sixth of the old
    // size joins the two runs without a blank.
    FSpacePending = oldSize > 0 && std::fabs(p.Gap * p.K) >= oldSize / 6;
    Start(p, State);
  }
  if (StyleChanged) FFont = &font;
  StyleChanged = false;
  Append(p, Shown, State, true);
}

namespace {

bool IsZero(float Value)
{
  return std::fabs(Value) <= 0.0001f;
}

}  // namespace

void TPDFTextRun::Flush()
{
  if (FCount == 0) return;
  TFastString& out = FScratch;
  out.ClearandLeaveSpace();
  out.Add(u"<text class=\"").Add(FClass).Add(u"\"");
  // Shifts below what the page's scale can show are left out.
  double r = std::round(std::max(std::fabs(FMatrix.a11()), std::fabs(FMatrix.a12())));
  if (r < 2) r = 1;
  double threshold = 0.001;
  int decimals = 3;
  if (r < 3) {
    threshold = 0.2;
    decimals = 1;
  } else if (r <= 10) {
    threshold = 0.3 / r;
    decimals = 2;
  }
  int last = 0;
  // The loop stops before FCount, since the shift after the last character moves nothing. Shifts
  // after the last visible one are not written.
  for (int k = 1; k < FCount; ++k)
    if (std::fabs(FAdvances[static_cast<std::size_t>(k)]) > threshold) last = k;
  THtMatrixData matrix = FMatrix;
  if (!IsZero(FStartOffset)) {
    // The offset is in text space and moves the origin along the baseline, through the matrix's
    // first row.
    matrix.a31() += FStartOffset * matrix.a11();
    matrix.a32() += FStartOffset * matrix.a12();
  }
  matrix.UpdateFlags();
  const float x = matrix.a31(), y = matrix.a32();
  float firstShift = 0;
  if (FUseTransform) {
    out.Add(u" transform=\"").Add(matrix.AsString(false)).Add(u"\"");
  } else {
    out.Add(u" y=\"").Add(y, 1, false).Add(u"\"");
    // With shifts to write, x is left out and becomes the first dx value: a start at 100 and a
    // shift of 0.5 give dx 100 0.5. A transformed run starts its list with 0, as the matrix holds
    // the position.
    if (last == 0)
      out.Add(u" x=\"").Add(x, 1, false).Add(u"\"");
    else
      firstShift = x;
  }
  if (last > 0) {
    out.Add(u" dx=\"").Add(firstShift, 1, false);
    for (int k = 1; k <= last; ++k) out.Add(u" ").Add(FAdvances[static_cast<std::size_t>(k)], decimals, false);
    out.Add(u"\"");
  }
  out.Add(u">");
  const StringView text = StringView(FText).substr(0, static_cast<std::size_t>(FCount));
  if (text.find_first_of(u"&<>") != StringView::npos)
    out.Add(EncodeHTMLEntities(text));
  else
    out.Add(text);
  out.Add(u"</text>");
  FOutput.Made(out.TotalLength());
  // The box takes 0.8 of the size above the baseline and 0.2 below: size 10 on a level baseline at
  // 100 reaches from 92 to 102.
  const TRectF box{x, y - FFontSize * 0.8f, FEndX, FEndY + FFontSize * 0.2f};
  if (!FCull || RectFIntersectsRectF(box, FCullRect)) {
    TPDFRec& rec = FOutput.AddRecord(rkText);
    rec.Bounds = box;
    rec.Body = out.ToString();
  }
  // The run is emptied even when the clip left it out, so its text cannot turn up in the next one.
  FText.clear();
  FCount = 0;
  FUseTransform = false;
}

bool TPDFTextRun::EndsWithWordHyphen() const
{
  const String& plain = FOutput.PlainText;
  // A letter must stand before the hyphen: "exam-" counts, "10-" and a lone hyphen do not.
  return plain.size() >= 2 && (plain.back() == u'-' || plain.back() == 0x00AD) && u_isalpha(plain[plain.size() - 2]);
}

void TPDFTextRun::PlainLineBreak(bool NewBaseline)
{
  if (FOutput.PlainText.empty()) return;
  // A word hyphenated at a line's end joins the first word of the next line.
  if (NewBaseline && EndsWithWordHyphen()) {
    // The hyphen stays until more text arrives, and FlushPlain then removes it: "exam-" and "ple"
    // become "example". Nothing else may be appended to the plain text in between, or the wrong
    // character would go.
    FJoinHyphen = true;
    return;
  }
  FJoinHyphen = false;
  FOutput.PlainText += u"\r\n";
}

void TPDFTextRun::FlushPlain()
{
  if (FCount == 0) return;
  String& plain = FOutput.PlainText;
  if (FJoinHyphen)
    plain.pop_back();
  else if (FSpacePending && !plain.empty() && plain.back() != u'\n')
    plain += u' ';
  FJoinHyphen = false;
  const StringView text(FText);
  std::size_t written = 0;
  for (int k = 2; k <= FCount; ++k) {
    // Entry k is the shift after character k. One wider than a sixth of the font size becomes a
    // blank, for size 12 at scale 1 a shift of more than 2.
    if (std::fabs(FAdvances[static_cast<std::size_t>(k)]) <= FFontSize / 6) continue;
    plain.append(text.substr(written, static_cast<std::size_t>(k) - written));
    plain += u' ';
    written = static_cast<std::size_t>(k);
  }
  plain.append(text.substr(std::min(written, text.size())));
  FText.clear();
  FCount = 0;
  // The next run is set off by a blank unless ShowPlainAlong decides otherwise from the gap.
  FSpacePending = true;
}

void TPDFTextRun::BreakIfNewLine(const TPDFState& State)
{
  const THtMatrixData& tm = State.TextMatrix;
  const double f = std::fabs(tm.a11()) + std::fabs(tm.a12());
  const bool newBaseline = std::fabs(tm.a32() - FLineY) > 1.0;
  // On the same baseline the line goes on until the new start lies more than a quarter of the font
  // size, plus the character spacing, beyond the old end. With size 12, scale 1 and no spacing,
  // text ending at 100 goes on at 103 but breaks at 110.
  if (!newBaseline && FLineX >= tm.a31() - f * State.FontSize / 4 - f * State.CharSpacing) return;
  FlushPlain();
  PlainLineBreak(newBaseline);
}

}  // namespace html
