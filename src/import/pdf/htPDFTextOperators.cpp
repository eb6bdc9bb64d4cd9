// Text state, positioning and showing operators; the text-only helpers.
#include "import/pdf/htPDFProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "import/pdf/htPDFOperands.h"

namespace html {

// ---------------------------------------------------------------- text state

void TPDFProcessor::BeginText()
{
  // Both matrices restart as the identity, so positions of an earlier text object do not carry
  // over.
  FState->TextMatrix.Reset();
  FState->LineMatrix.Reset();
}

void TPDFProcessor::SetCharSpacing() { FState->CharSpacing = Number(-1); }
void TPDFProcessor::SetWordSpacing() { FState->WordSpacing = Number(-1); }
// The operand is a percentage and its sign is dropped: 150 gives 1.5, and so does -150.
void TPDFProcessor::SetHorizontalScale() { FState->HorizontalScale = std::fabs(Number(-1) / 100); }
// Stored negated, ready to be the vertical move of NextLine: a leading of 12 is kept as -12.
void TPDFProcessor::SetLeading() { FState->LeadingOffset = -Number(-1); }
void TPDFProcessor::SetRise() { FState->TextRise = Number(-1); }

void TPDFProcessor::SetRenderMode()
{
  // Clamping before the cast keeps a huge operand from wrapping round into a valid mode. The mode
  // counts as style because mode 3 makes the text transparent.
  const int mode = static_cast<int>(std::clamp<std::int64_t>(Operand(-1).IntValue, -1, 8));
  if (mode != FState->RenderMode) StyleChanged = true;
  FState->RenderMode = mode;
}

void TPDFProcessor::SetFont()
{
  if (!FFonts) return;
  TPDFState& state = *FState;
  // The dictionary is looked up just when the name differs from the last one. The name is
  // remembered even if no font is found, and then the previous font stays in use.
  if (const String& name = Operand(-2).Name; name != LastFontName) {
    LastFontName = name;
    // The font layer turns this dictionary into the font the text is drawn with.
    if (auto* font = dynamic_cast<TPDFDictionary*>(FFonts->ValueOf(name)); font && font != state.Font) {
      StyleChanged = true;
      state.Font = font;
    }
  }
  const double size = Number(-1);
  if (!SameStateValue(size, state.FontSize)) StyleChanged = true;
  state.FontSize = size;
}

void TPDFProcessor::MoveLineBy(double tx, double ty)
{
  THtMatrixData& line = FState->LineMatrix;
  // The move is given in the line's own space. With scale 2 at (10, 20), a move of (5, -3) leads
  // to (20, 14).
  line.a31() = ToFloat(line.a31() + tx * line.a11() + ty * line.a21());
  line.a32() = ToFloat(line.a32() + tx * line.a12() + ty * line.a22());
  // The matrix now holds an offset, so it may no longer be flagged as an identity.
  if (line.Flags == mfIdentity) line.Flags = mfTranslation;
  // Lines move from the start of the line and not from the end of the text shown, so the text
  // matrix is taken afresh from the line matrix.
  FState->TextMatrix = line;
}

void TPDFProcessor::MoveText()
{
  MoveLineBy(Number(-2), Number(-1));
}

void TPDFProcessor::MoveTextSetLeading()
{
  const double ty = Number(-1);
  MoveLineBy(Number(-2), ty);
  // The move already has the direction NextLine needs, so it is stored without the negation
  // SetLeading applies.
  FState->LeadingOffset = ty;
}

void TPDFProcessor::NextLine()
{
  MoveLineBy(0, FState->LeadingOffset);
}

void TPDFProcessor::SetTextMatrix()
{
  THtMatrixData m;
  m.Init(ToFloat(Number(-6)), ToFloat(Number(-5)), ToFloat(Number(-4)), ToFloat(Number(-3)), ToFloat(Number(-2)),
         ToFloat(Number(-1)));
  m.UpdateFlags();
  const THtMatrixData& old = FState->TextMatrix;
  // The first four entries, scale and rotation, are compared, since a mere change of position
  // keeps the style. The tolerance is relative with a floor of 0.0001: 12 and 12.001 count as
  // equal.
  for (int i = 0; i < 4; ++i) {
    const double a = m.Data[i], b = old.Data[i];
    if (std::fabs(a - b) > std::max(0.0001, 0.0001 * std::min(std::fabs(a), std::fabs(b)))) StyleChanged = true;
  }
  FState->TextMatrix = m;
  FState->LineMatrix = m;
}

void TPDFProcessor::ShowText()
{
  if (FState->Font) ShowOperands();
}

void TPDFProcessor::ShowRunByFont()
{
  if (FShowRun.Font->Type3)
    ShowType3Glyphs();
  else if (TextOnly)
    FOutput.Text.ShowPlain(FShowRun, *FState, StyleChanged);
  else
    FOutput.Text.Show(FShowRun, *FState, StyleChanged);
}

void TPDFProcessor::ShowType3Glyphs()
{
  // These glyphs are drawings and carry no text to collect.
  if (TextOnly) return;
  const TPDFFont& font = *FShowRun.Font;
  const THtMatrixData& fontMatrix = font.FontMatrix;
  for (const std::uint32_t code : FShowRun.Codes) {
    TPDFStreamObject* procedure = font.GlyphProcedure(code);
    if (!procedure) continue;
    // The glyph runs under a saved state; with no room to save one it is left out.
    if (FStack.Count() >= kMaxSaveDepth) return;
    Save();
    TPDFState& state = *FState;
    THtMatrixData size;
    size.Init(ToFloat(state.FontSize), 0, 0, ToFloat(state.FontSize), 0, 0);
    size.UpdateFlags();
    // The factors go from the outside in: a glyph's coordinates pass through the font matrix, then
    // the size, the text matrix and the CTM.
    state.CTM.Multiply(state.TextMatrix);
    state.CTM.Multiply(size);
    state.CTM.Multiply(fontMatrix);
    const float width = RunNested(*procedure, state.CTM, FResources);
    Restore();
    // The text matrix is fetched again, because Restore has replaced the state that the reference
    // above pointed to. The advance must also come after Restore, or it would be lost with that
    // state.
    THtMatrixData& tm = FState->TextMatrix;
    // A width of 500 with a font matrix scale of 0.001 and size 12 moves the pen by 6.
    tm.a31() = ToFloat(tm.a31() + static_cast<double>(width) * fontMatrix.a11() * FState->FontSize);
    if (tm.Flags == mfIdentity) tm.Flags = mfTranslation;
  }
}

void TPDFProcessor::AppendShown(const TPDFFont& Font, const RawByteString& Bytes)
{
  Font.DecodeString(Bytes, FPieceText, FPieceCodes);
  constexpr auto kLimit = static_cast<std::size_t>(TPDFTextRun::kMaxRunChars);
  // What one run cannot hold is shown first, and the rest starts afresh.
  if (FShowRun.Text.size() + FPieceText.size() > kLimit && !FShowRun.Text.empty()) {
    const float pending = FShowRun.Adjust.back();
    ShowRunByFont();
    FShowRun.Text.clear();
    FShowRun.Codes.clear();
    FShowRun.Adjust.assign(1, pending);
  }
  // A single string longer than a run shows its first characters; its
  // widths still advance.
  if (FPieceText.size() > kLimit) FPieceText.resize(kLimit);
  FShowRun.Text += FPieceText;
  FShowRun.Codes.insert(FShowRun.Codes.end(), FPieceCodes.begin(), FPieceCodes.end());
  // Adjust holds one entry more than Text: entry 0 lies before the first character and entry i
  // after character i. An A, the number -200 and a B give 0, -200, 0. The entry at the join is
  // kept, as it holds the numbers read before this string.
  FShowRun.Adjust.resize(FShowRun.Text.size() + 1, 0);
}

void TPDFProcessor::ShowOperands()
{
  TPDFShownString& run = FShowRun;
  run.Font = &FOutput.Fonts->Get(*FState->Font);
  run.Text.clear();
  run.Codes.clear();
  // One entry must exist from the start, since a number may come before the first string and is
  // added to the last entry.
  run.Adjust.assign(1, 0);
  const TPDFToken& last = Operand(-1);
  if (IsString(last)) {
    AppendShown(*run.Font, last.Bytes);
  } else if (last.Kind == pkArrayClose) {
    // TJ: the array's strings and numbers follow its "[" in the history.
    const int first = 1 - FTokenizer.TokenCount();
    // The search starts before the closing bracket, which is at -1.
    int open = -2;
    while (open >= first && Operand(open).Kind != pkArrayOpen) --open;
    // The opening bracket is no longer in the history, so the extent of the array is unknown and
    // nothing is shown.
    if (open < first) return;
    for (int i = open + 1; i < -1; ++i) {
      const TPDFToken& token = Operand(i);
      if (IsString(token))
        AppendShown(*run.Font, token.Bytes);
      else if (token.Kind == pkNumber)
        run.Adjust.back() += ToFloat(token.RealValue);
    }
  } else {
    return;
  }
  ShowRunByFont();
}

// ---------------------------------------------------------------- text only

void TPDFProcessor::LightSave()
{
  // Counts saves beyond the limit as Save does, so the same Restore serves both.
  if (FStack.Count() >= kMaxSaveDepth) {
    ++FSkippedSaves;
    return;
  }
  auto light = std::make_unique<TPDFState>();
  light->Font = FState->Font;
  light->FontSize = FState->FontSize;
  light->CharSpacing = FState->CharSpacing;
  light->WordSpacing = FState->WordSpacing;
  light->TextMatrix = FState->TextMatrix;
  // The state is moved and not copied: the old object goes onto the stack and the new one takes
  // over the text values alone, with defaults elsewhere. References to the former state now refer
  // to the saved one.
  FStack.Push(std::move(FState));
  FState = std::move(light);
}

void TPDFProcessor::PlainMoveText()
{
  MoveText();
  // The test follows the move because it compares the new position with the end of the text last
  // shown.
  FOutput.Text.BreakIfNewLine(*FState);
}

void TPDFProcessor::PlainMoveTextSetLeading()
{
  MoveTextSetLeading();
  FOutput.Text.BreakIfNewLine(*FState);
}

void TPDFProcessor::PlainSetTextMatrix()
{
  SetTextMatrix();
  FOutput.Text.BreakIfNewLine(*FState);
}

void TPDFProcessor::PlainNextLine()
{
  // The pending run is written first, so that the break lands behind it.
  FOutput.Text.FlushPlain();
  // With a leading of 0 the text stays on its line and gets no break.
  if (FState->LeadingOffset != 0) FOutput.Text.PlainLineBreak(true);
  NextLine();
}

void TPDFProcessor::PlainNextLineShowText()
{
  FOutput.Text.FlushPlain();
  FOutput.Text.PlainLineBreak(true);
  NextLineShowText();
}

void TPDFProcessor::NextLineShowText()
{
  NextLine();
  ShowText();
}

void TPDFProcessor::SpacingShowText()
{
  // The two spacings are the oldest tokens: with four tokens they are at -3 and -2, and the string
  // is at -1.
  FState->WordSpacing = NumberOf(FTokenizer.GetToken(1 - FTokenizer.TokenCount()));
  FState->CharSpacing = NumberOf(FTokenizer.GetToken(2 - FTokenizer.TokenCount()));
  if (IsString(Operand(-1))) ShowText();
}

void TPDFProcessor::GlyphWidthOnly()
{
  // The width includes the text matrix's horizontal scale: 500 at a scale of 2 gives 1000.
  GlyphWidth = ToFloat(Number(-2) * FState->TextMatrix.a11());
}

void TPDFProcessor::GlyphWidthAndBox()
{
  // The width is the first of six operands, and a negative one counts as 0.
  GlyphWidth = ToFloat(std::max(Number(-6), 0.0) * FState->TextMatrix.a11());
}

}  // namespace html
