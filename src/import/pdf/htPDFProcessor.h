#pragma once
// The interpreter of a PDF content stream (a page, a form, a field's default
// appearance): operators change the graphics state or paint the path into the
// page's output.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "import/pdf/htPDFImage.h"
#include "import/pdf/htPDFOutput.h"
#include "import/pdf/htPDFState.h"

namespace html {

class TPDFProcessor {
public:
  // q nests at most this deep; further saves are ignored until a restore.
  static constexpr int kMaxSaveDepth = 1000;
  // Operands kept before one operator; more are dropped.
  static constexpr int kMaxOperands = 65536;
  // Drawing records one path holds at most; more segments are left out.
  static constexpr int kMaxPathRecords = 1 << 18;
  // Forms, tiling patterns and Type 3 glyph procedures run inside each other
  // at most this deep.
  static constexpr int kMaxFormDepth = 32;
  // Keys an inline image's dictionary keeps; further ones are read and dropped.
  static constexpr int kMaxInlineImageKeys = 64;
  // Elements of a dash array kept.
  static constexpr std::size_t kMaxDashCount = 32;

  // The content bytes are the caller's and must outlive the run.
  TPDFProcessor(const RawByteString& Content, TPDFOutput& Output, TPDFDictionary* Resources);
  TPDFProcessor(const TPDFProcessor&) = delete;
  TPDFProcessor& operator=(const TPDFProcessor&) = delete;
  ~TPDFProcessor();

  // Interprets the whole stream with Initial as the CTM. An operator not known,
  // or one with too few operands, is passed over with its operands.
  void Run(const THtMatrixData& Initial);

  TPDFState& State() { return *FState; }
  const THtCustomPath& Path() const { return FPath; }
  int SavedStates() const { return FStack.Count(); }
  // The text style may differ from the pending text run's.
  bool StyleChanged = false;
  String LastFontName;
  float GlyphWidth = 0;
  bool InPattern = false;
  // Plain text only: Run reads just the text operators into the output's PlainText.
  bool TextOnly = false;

private:
  using THandler = void (TPDFProcessor::*)();
  struct TCommandRec {
    std::string_view Name;
    THandler Handler = nullptr;
    THandler PlainHandler = nullptr;  // in text-only mode; none: passed over
    int Operands = 0;                 // operands the handlers read at least
  };
  // The operator a keyword names, matched whole; nil for any other. The table
  // is keyed by the code the tokenizer gives a keyword and built once, for
  // every thread.
  const TCommandRec* FindOperator(const TPDFToken& Keyword) const;
  bool IsKeyword(const TPDFToken& Token, std::string_view Name) const
  {
    return Token.Kind == pkKeyword && Token.End + 1 - Token.Start == Name.size() &&
           FTokenizer.Data().compare(Token.Start, Name.size(), Name) == 0;
  }

  int OperandCount() const { return FTokenizer.TokenCount() - 1; }
  // Operand -1 is the one just before the operator.
  TPDFToken& Operand(int Offset) { return FTokenizer.GetToken(Offset); }
  double Number(int Offset) { return NumberOf(Operand(Offset)); }
  float Coordinate(int Offset) { return static_cast<float>(Number(Offset)); }
  static double NumberOf(const TPDFToken& Token) { return Token.Kind == pkNumber ? Token.RealValue : 0.0; }
  TPDFDictionary* ResourceDictionary(StringView Kind) const;
  TPDFObject* Resource(StringView Kind, StringView Name) const;

  // State.
  void Save();
  void Restore();
  void ConcatMatrix();
  void SetLineWidth();
  void SetLineCap();
  void SetLineJoin();
  void SetDash();
  void SetGraphicsState();
  void Ignore() {}
  // Colours.
  void StrokeGray();
  void FillGray();
  void StrokeRGB();
  void FillRGB();
  void StrokeCMYK();
  void FillCMYK();
  void StrokeSpace();
  void FillSpace();
  void StrokeColor();
  void FillColor();
  void ChooseSpace(TPDFObject*& Space, TPDFSpaceKind& Kind);
  // The colour the last operands give through the space; false when they are too few.
  bool ConvertOperands(TPDFObject* Space, TPDFSpaceKind Kind, bool ForFill, std::uint32_t& Color);
  void SetFill(std::uint32_t Color);
  // Path construction.
  bool PathFull() const { return FPath.Count() >= kMaxPathRecords; }
  void MoveTo();
  void LineTo();
  void CurveTo();
  void CurveToV();
  void CurveToY();
  void ClosePath();
  void Rectangle();
  void EndPath() { FPath.Clear(); }
  void AddCurve(TPointF p1, TPointF p2, TPointF p3);
  // Painting.
  bool MayPaint() const;
  bool Visible() const;
  bool FillPasses() const;
  String BlendAttribute() const;
  bool CrispEdges() const;
  float StrokeWidth() const;
  String StrokeAttributes() const;
  void Stroke();
  void CloseStroke();
  void Fill();
  void FillEvenOdd();
  void FillStroke();
  void FillStrokeEvenOdd();
  void CloseFillStroke();
  void CloseFillStrokeEvenOdd();
  void DoFill(bool EvenOdd);
  void DoFillStroke(bool EvenOdd);
  void DoCloseFillStroke(bool EvenOdd);
  // A fill under the Pattern space: a tiling pattern's content once at its
  // matrix, a shading pattern's gradient in the path. The path is used up.
  void PatternFill();
  void RunTilingPattern(TPDFStreamObject& Pattern);
  // sh: the clip path filled with the shading's gradient.
  void PaintShading();
  // A linear gradient from the shading's two end colours fills Path (under
  // Matrix when given); nothing without a Function or four Coords.
  void ShadingFill(TPDFDictionary& Shading, const THtCustomPath& Path, const THtMatrixData* Matrix);
  void Clip();
  // XObjects and inline images.
  void DrawXObject();
  void DrawImage(TPDFStreamObject& Stream);
  // Writes the picture's bytes into the page as a data address.
  void WriteEmbedded(TPDFImage& Image);
  void RunForm(TPDFStreamObject& Form);
  // Runs a form, tiling pattern or glyph procedure in a processor of its own
  // over a copy of this state, sharing the output. Nothing runs deeper than
  // kMaxFormDepth, inside itself, or past the page's operators. Answers the
  // glyph width the content declared.
  float RunNested(TPDFStreamObject& Content, const THtMatrixData& Matrix, TPDFDictionary* Resources);
  // BI … ID data EI: the image's stream (keys and names expanded, the data
  // raw); nil without ID. The tokenizer goes on after EI either way.
  std::unique_ptr<TPDFStreamObject> ReadInlineImage();
  // Decoding is paid by the image's data bytes. Inside content that runs
  // again (a glyph procedure, a form) the picture is kept in the output's
  // image cache, so each is decoded once per fill colour.
  void DrawInlineImage();
  // Text state and positioning.
  void BeginText();
  void SetCharSpacing();
  void SetWordSpacing();
  void SetHorizontalScale();
  void SetLeading();
  void SetRise();
  void SetRenderMode();
  void SetFont();
  void MoveText();
  void MoveTextSetLeading();
  void SetTextMatrix();
  void NextLine();
  void MoveLineBy(double tx, double ty);
  void ShowText();
  void NextLineShowText();
  void SpacingShowText();
  // The strings of Tj, TJ, ' and " as one ShowRun, shown by ShowRunByFont.
  void ShowOperands();
  // Adds the string of one operand to ShowRun, Adjust growing with it.
  void AppendShown(const TPDFFont& Font, const RawByteString& Bytes);
  // ShowRun by the font's kind: Type 3 glyph procedures, or joined to the
  // output's text run as plain or SVG text.
  void ShowRunByFont();
  // Each code's glyph procedure under the text matrix, size and FontMatrix;
  // the text matrix advances by the width each declares.
  void ShowType3Glyphs();
  // Text-only mode: a state save of the text's values only, and the
  // positioning operators, which end lines.
  void LightSave();
  void PlainMoveText();
  void PlainMoveTextSetLeading();
  void PlainSetTextMatrix();
  void PlainNextLine();
  void PlainNextLineShowText();
  void GlyphWidthOnly();
  void GlyphWidthAndBox();

  // The string being shown.
  TPDFShownString FShowRun;
  String FPieceText;
  std::vector<std::uint32_t> FPieceCodes;

  TPDFTokenizer FTokenizer;
  std::unique_ptr<TPDFState> FState;
  TPDFStateStack FStack;
  int FSkippedSaves = 0;
  TPDFOutput& FOutput;
  TPDFDictionary* FResources;
  TPDFDictionary* FFonts = nullptr;
  THtCustomPath FPath;
  THtCustomPath FClipPath;
  // The forms, patterns and glyph procedures running around this processor,
  // innermost last.
  std::vector<const TPDFObject*> FRunning;
};

}  // namespace html
