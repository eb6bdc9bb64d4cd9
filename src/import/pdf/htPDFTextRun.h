#pragma once
// The pending text run of a page: the characters shown on one baseline in one
// style with the shifts PDF spacing puts between them, and the rules that join
// shown strings to it and write it, as a text element or as plain text.
#include <cstdint>
#include <vector>

#include "html/base/htFastString.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htMatrix.h"
#include "import/pdf/htPDFFont.h"
#include "import/pdf/htPDFState.h"

namespace html {

class TPDFOutput;  // import/pdf/htPDFOutput.h

// A string being shown: its characters, codes and the TJ numbers, in
// thousandths of text space, before each character (Adjust[i] before
// character i, Adjust[Text.size()] after the last).
struct TPDFShownString {
  String Text;
  std::vector<std::uint32_t> Codes;
  std::vector<float> Adjust;
  const TPDFFont* Font = nullptr;
};

class TPDFTextRun {
public:
  // Advance slots of one run: the run's width, one shift per character and
  // the shift after the last. A string that would not fit starts a new run.
  static constexpr int kMaxAdvances = 8194;
  static constexpr int kMaxRunChars = kMaxAdvances - 2;

  explicit TPDFTextRun(TPDFOutput& Output) : FOutput(Output) {}
  TPDFTextRun(const TPDFTextRun&) = delete;
  TPDFTextRun& operator=(const TPDFTextRun&) = delete;

  // Joins Shown to the run or starts a new one; the text matrix of State
  // advances by its width (a vertical font's: down by its glyphs' vertical
  // advances, each glyph a run of its own). StyleChanged (the state's style may differ from
  // the run's) is answered and cleared.
  void Show(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged);
  // The same for plain text: no styles, no glued blanks, no word-break marks.
  void ShowPlain(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged);
  // Writes the run as one text record (nothing when it is empty).
  void Flush();
  // Plain text: appends the run to the output's PlainText; wide shifts
  // become blanks.
  void FlushPlain();
  // Plain text: a line break (CR LF). A hyphen after a letter ending the text
  // so far, before a new baseline, joins the next text instead.
  void PlainLineBreak(bool NewBaseline);
  // Plain text, after Td, TD or Tm: the run ends with a line break unless the
  // text goes on along the last run's line.
  void BreakIfNewLine(const TPDFState& State);

private:
  // Where a string goes relative to the run.
  struct TPlacement {
    THtMatrixData M;
    double K = 1;
    double Gap = 0;
    bool Transformed = false;
    bool Continues = false;
    bool Dropped = false;
  };
  TPlacement Place(const TPDFState& State) const;
  // Show and ShowPlain along the baseline.
  void ShowAlong(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged);
  void ShowPlainAlong(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged);
  // A vertical font's glyphs one below the other, each a run of its own
  // (Plain: each appended to the plain text without a blank).
  void ShowDown(const TPDFShownString& Shown, TPDFState& State, bool& StyleChanged, bool Plain);
  // The style class of the font, size and fill at scale k.
  String StyleClass(const TPDFFont& Font, const TPDFState& State, double k) const;
  // Starts a new run placed at P.
  void Start(const TPlacement& P, const TPDFState& State);
  // Appends the string's characters and shifts and advances the text matrix.
  void Append(const TPlacement& P, const TPDFShownString& Shown, TPDFState& State, bool Plain);
  void Advance(const TPlacement& P, double Pen, TPDFState& State);
  void AppendCharacter(char16_t Character, double Shift);
  // A gap along the run in the same style that does not step back before the
  // run's start becomes the shift pending after its last character; true
  // when taken.
  bool TakeGap(const TPlacement& P, bool StyleChanged);
  bool Room(int Characters) const { return FCount + Characters <= kMaxRunChars; }
  bool EndsWithWordHyphen() const;

  TPDFOutput& FOutput;
  // The characters; the first FCount are the run's.
  String FText;
  // FAdvances[0]: the run's width in text-space units; FAdvances[k], k >= 1:
  // extra shift in output units before character k; FAdvances[FCount]: the
  // shift pending after the last character.
  std::vector<float> FAdvances;
  float FStartOffset = 0;
  float FFontSize = 0;
  String FClass;
  bool FUseTransform = false;
  THtMatrixData FMatrix;
  const TPDFFont* FFont = nullptr;
  int FCount = 0;
  float FEndX = 0;
  float FEndY = 0;
  float FLineX = 0;
  float FLineY = 0;
  bool FCull = false;
  TRectF FCullRect{};
  // Plain text: a blank goes before the next flushed run; the hyphen ending
  // the text goes, joining the next flushed run.
  bool FSpacePending = false;
  bool FJoinHyphen = false;
  TFastString FScratch{256};
};

}  // namespace html
