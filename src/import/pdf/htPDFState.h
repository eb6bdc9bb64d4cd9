#pragma once
// The graphics and text state of a PDF content stream, and the stack q and Q
// save it on.
#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/htGraphics.h"
#include "html/canvas/htMatrix.h"
#include "html/canvas/htPath.h"
#include "import/pdf/htPDFColorSpace.h"

namespace html {

enum TPDFDashStyle : std::uint8_t { dsSolid = 0, dsEqual = 1, dsPattern = 3 };

struct TPDFState {
  // User space to page pixels; the run's initial matrix replaces it.
  THtMatrixData CTM;
  THtMatrixData TextMatrix;
  // The CTM at the last clip.
  THtMatrixData ClipMatrix;
  // Tlm: all zero until the first BT.
  THtMatrixData LineMatrix{{0, 0, 0, 0, 0, 0}, mfScale};
  // The processor's clip path after a clip; not owned.
  const THtCustomPath* ClipPath = nullptr;
  // Bounds of the last clip in page pixels (left and top truncated, right and
  // bottom rounded up).
  TRectF ClipRect{};
  std::uint32_t StrokeColor = 0xFF000000u;
  std::uint32_t FillColor = 0xFF000000u;
  double FontSize = 0;
  double LineWidth = 1.0;  // at least 0.1
  // 0 mitre, 1 bevel, 2 round; caps 0 butt, 1 square, 2 round. Kept for the
  // state's completeness; no output reads them.
  std::uint8_t LineJoin = 0;
  std::uint8_t LineCap = 0;
  TPDFDashStyle DashStyle = dsSolid;
  double FillAlpha = 1.0;
  // The vertical move of T*: minus the leading.
  double LeadingOffset = 0;
  double CharSpacing = 0;
  double HorizontalScale = 1.0;
  double WordSpacing = 0;
  double TextRise = 0;
  TPDFSpaceKind StrokeSpaceKind = skNamed;
  TPDFSpaceKind FillSpaceKind = skNamed;
  // The resource value of the space CS / cs chose (an array or a name).
  TPDFObject* StrokeSpace = nullptr;
  TPDFObject* FillSpace = nullptr;
  String BlendMode;
  bool Overprint = false;
  int OverprintMode = 0;
  TPDFObject* Pattern = nullptr;
  TPDFObject* SoftMask = nullptr;
  // The font dictionary Tf chose; the text of the page is drawn with it.
  TPDFDictionary* Font = nullptr;
  int RenderMode = 0;
  std::vector<float> DashArray;
  // The output's clip depth when this state was saved.
  int ClipDepth = 0;

  void Assign(const TPDFState& Source) { *this = Source; }
  bool HasClipRect() const { return ClipRect.Right - ClipRect.Left > 1; }
  // The fill colour a form field's style takes: already the final ARGB colour.
  std::uint32_t FillColorForOutput() const { return FillColor; }
};

// Two state numbers are the same within max(1e-12, 1e-12 × the smaller magnitude).
bool SameStateValue(double a, double b);

class TPDFStateStack {
public:
  void Push(std::unique_ptr<TPDFState> State) { FStates.push_back(std::move(State)); }
  // The last saved state; a new default state when none is saved.
  std::unique_ptr<TPDFState> Pop();
  int Count() const { return static_cast<int>(FStates.size()); }

private:
  std::vector<std::unique_ptr<TPDFState>> FStates;
};

}  // namespace html
