// Operators of the graphics state and of colours.
#include "import/pdf/htPDFProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "Common/xUnicode.h"
#include "import/pdf/htPDFOperands.h"

namespace html {

// ---------------------------------------------------------------- state

void TPDFProcessor::Save()
{
  // A save beyond the limit is just counted. Restore uses up that count first, which keeps the
  // pairs matched: the skipped saves are the innermost ones.
  if (FStack.Count() >= kMaxSaveDepth) {
    ++FSkippedSaves;
    return;
  }
  // The depth is noted before the state is copied, so the saved copy tells Restore which clip
  // groups were opened after it.
  FState->ClipDepth = FOutput.ClipDepth;
  FStack.Push(std::make_unique<TPDFState>(*FState));
}

void TPDFProcessor::Restore()
{
  if (FSkippedSaves > 0) {
    --FSkippedSaves;
    return;
  }
  // Pop gives a default state when the stack is empty, so the pointer can be used below without a
  // check.
  std::unique_ptr<TPDFState> restored = FStack.Pop();
  const TPDFState& old = *FState;
  // These four values feed the style class of the text, so a difference in one of them makes the
  // next string check its class again.
  if (restored->Font != old.Font || !SameStateValue(restored->FontSize, old.FontSize) ||
      restored->FillColor != old.FillColor || restored->RenderMode != old.RenderMode)
    StyleChanged = true;
  // SetFont skips the lookup when the name repeats. After a restore the remembered name may belong
  // to another font than the state's, so it is forgotten.
  if (StyleChanged) LastFontName.clear();
  // The reference old points into the state replaced here, so the comparison has to come first.
  FState = std::move(restored);
  FOutput.CloseClipGroups(FState->ClipDepth);
}

void TPDFProcessor::ConcatMatrix()
{
  THtMatrixData m;
  // Operands are counted back from the operator, so -6 is the first of the six numbers and -1 the
  // last.
  m.Init(ToFloat(Number(-6)), ToFloat(Number(-5)), ToFloat(Number(-4)), ToFloat(Number(-3)), ToFloat(Number(-2)),
         ToFloat(Number(-1)));
  // The flags have to be computed before the test below, which leaves the CTM alone for an
  // identity.
  m.UpdateFlags();
  if (m.Flags != mfIdentity) FState->CTM.Multiply(m);
}

void TPDFProcessor::SetLineWidth()
{
  // A width of 0 becomes 0.1. A NaN passes through std::max as its first argument, so the next
  // line catches it and, like positive infinity, turns it into 1.
  FState->LineWidth = std::max(Number(-1), 0.1);
  if (!std::isfinite(FState->LineWidth)) FState->LineWidth = 1;
}

void TPDFProcessor::SetLineCap()
{
  // The state numbers round as 2 and square as 1.
  static constexpr std::uint8_t kMapped[] = {0, 2, 1};
  // An operand outside 0 to 2 leaves the cap as it was.
  if (const std::int64_t v = Operand(-1).IntValue; v >= 0 && v <= 2) FState->LineCap = kMapped[v];
}

void TPDFProcessor::SetLineJoin()
{
  // PDF's round join 1 is stored as 2 and its bevel join 2 as 1.
  static constexpr std::uint8_t kMapped[] = {0, 2, 1};
  if (const std::int64_t v = Operand(-1).IntValue; v >= 0 && v <= 2) FState->LineJoin = kMapped[v];
}

// "[ e1 … en ] phase d": the history holds n + 4 tokens with the operator.
void TPDFProcessor::SetDash()
{
  const int count = FTokenizer.TokenCount();
  TPDFState& state = *FState;
  state.DashArray.clear();
  const int elements = std::max(count - 4, 0);
  // For "[ 3 2 ] 0 d" there are 6 tokens and 2 elements, read at -4 and -3. Elements beyond
  // kMaxDashCount are dropped.
  for (int i = 1; i <= elements && state.DashArray.size() < kMaxDashCount; ++i)
    state.DashArray.push_back(ToFloat(NumberOf(FTokenizer.GetToken(i - count + 1))));
  // Four tokens mean an empty array and five a single element. From six on there are at least two
  // elements, so the first two can be compared: 3 3 is dsEqual and 3 2 is dsPattern. This needs a
  // kMaxDashCount of 2 or more.
  if (count < 5)
    state.DashStyle = dsSolid;
  else if (count == 5)
    state.DashStyle = dsEqual;
  else
    state.DashStyle = state.DashArray[0] == state.DashArray[1] ? dsEqual : dsPattern;
}

void TPDFProcessor::SetGraphicsState()
{
  auto* params = dynamic_cast<TPDFDictionary*>(Resource(u"ExtGState", Operand(-1).Name));
  // An unknown name changes nothing, and below, a key that is absent keeps the state's present
  // value.
  if (!params) return;
  TPDFState& state = *FState;
  if (TPDFObject* blend = params->ValueOf(u"BM")) {
    if (auto* names = dynamic_cast<TPDFArray*>(blend)) {
      String joined;
      for (int i = 0; i < names->Count(); ++i) {
        if (i > 0) joined += u',';
        if (TPDFObject* item = names->Item(i)) joined += item->GetText();
      }
      state.BlendMode = std::move(joined);
    } else {
      state.BlendMode = blend->GetText();
    }
  }
  if (params->HasKey(u"op")) state.Overprint = params->TextOf(u"op") == u"true";
  // The value is clamped while still 64 bits wide, so the cast to int cannot lose bits.
  if (params->HasKey(u"OPM")) state.OverprintMode = static_cast<int>(std::clamp<std::int64_t>(params->IntOf(u"OPM", 0), -1, 2));
  if (params->HasKey(u"ca")) state.FillAlpha = params->FloatOf(u"ca", 1.0);
  if (params->HasKey(u"SMask")) {
    TPDFObject* mask = params->ValueOf(u"SMask");
    // Just a name object can switch the mask off; another kind of value is stored as the mask.
    const bool none = dynamic_cast<TPDFNameObject*>(mask) && qvx::SameTextAscii(mask->GetText(), u"none");
    state.SoftMask = none ? nullptr : mask;
  }
}

// ---------------------------------------------------------------- colours

void TPDFProcessor::StrokeGray()
{
  const std::uint32_t v = TruncatedByte(Number(-1));
  FState->StrokeColor = OpaqueRGB(v, v, v);
  // The kind is set along with a null space, so that a later StrokeColor converts its operands as
  // device gray and not through a space chosen earlier.
  FState->StrokeSpaceKind = skDeviceGray;
  FState->StrokeSpace = nullptr;
}

void TPDFProcessor::StrokeRGB()
{
  FState->StrokeColor = OpaqueRGB(TruncatedByte(Number(-3)), TruncatedByte(Number(-2)), TruncatedByte(Number(-1)));
  FState->StrokeSpaceKind = skDeviceRGB;
  FState->StrokeSpace = nullptr;
}

void TPDFProcessor::FillGray()
{
  const std::uint32_t v = RoundedByte(Number(-1));
  FState->FillSpaceKind = skDeviceGray;
  FState->FillSpace = nullptr;
  // Fill colours go through SetFill because the text style contains the fill colour; a direct
  // assignment would leave StyleChanged unset.
  SetFill(OpaqueRGB(v, v, v));
}

void TPDFProcessor::FillRGB()
{
  FState->FillSpaceKind = skDeviceRGB;
  FState->FillSpace = nullptr;
  SetFill(OpaqueRGB(RoundedByte(Number(-3)), RoundedByte(Number(-2)), RoundedByte(Number(-1))));
}

void TPDFProcessor::StrokeCMYK()
{
  FState->StrokeSpaceKind = skDeviceCMYK;
  FState->StrokeSpace = nullptr;
  // The stroke colour can be passed directly, since no text style depends on it and a failed
  // conversion leaves it untouched.
  ConvertOperands(nullptr, skDeviceCMYK, false, FState->StrokeColor);
}

void TPDFProcessor::FillCMYK()
{
  FState->FillSpaceKind = skDeviceCMYK;
  FState->FillSpace = nullptr;
  // The result goes into a local first: written straight into FillColor, it would hide the change
  // from SetFill's comparison.
  std::uint32_t color = 0;
  if (ConvertOperands(nullptr, skDeviceCMYK, true, color)) SetFill(color);
}

void TPDFProcessor::SetFill(std::uint32_t Color)
{
  if (Color != FState->FillColor) StyleChanged = true;
  FState->FillColor = Color;
}

void TPDFProcessor::ChooseSpace(TPDFObject*& Space, TPDFSpaceKind& Kind)
{
  const TPDFToken& token = Operand(-1);
  // A name that is no resource, as is usual for the device spaces, leaves Space null and is then
  // matched by its own text.
  Space = Resource(u"ColorSpace", token.Name);
  String name = token.Name;
  if (auto* array = dynamic_cast<TPDFArray*>(Space)) {
    // An array is classified by its first item: one starting with Pattern gives skPattern, while
    // one starting with ICCBased gives skNamed and is converted later through Space.
    TPDFObject* first = array->Count() > 0 ? array->Item(0) : nullptr;
    name = first ? first->GetText() : String();
  } else if (auto* named = dynamic_cast<TPDFNameObject*>(Space)) {
    name = named->Text;
  }
  if (name == u"DeviceRGB")
    Kind = skDeviceRGB;
  else if (name == u"DeviceGray")
    Kind = skDeviceGray;
  else if (name == u"DeviceCMYK")
    Kind = skDeviceCMYK;
  else if (name == u"Pattern")
    Kind = skPattern;
  else
    Kind = skNamed;
}

void TPDFProcessor::StrokeSpace()
{
  ChooseSpace(FState->StrokeSpace, FState->StrokeSpaceKind);
}

void TPDFProcessor::FillSpace()
{
  ChooseSpace(FState->FillSpace, FState->FillSpaceKind);
}

bool TPDFProcessor::ConvertOperands(TPDFObject* Space, TPDFSpaceKind Kind, bool ForFill, std::uint32_t& Color)
{
  const int operands = OperandCount();
  // Without a chosen space the number of operands decides: 3 is RGB, 4 is CMYK and another count
  // is gray.
  if (Kind == skNamed && !Space) Kind = operands == 3 ? skDeviceRGB : operands == 4 ? skDeviceCMYK : skDeviceGray;
  const std::unique_ptr<TPDFColorSpace> space = CreatePDFColorSpace(Space, Kind);
  // The space takes the last of the operands only.
  std::vector<double> numbers;
  // With 4 operands and a space of 3 components the loop runs from -3 to -1. With fewer operands
  // than components it passes on those there are.
  for (int i = -std::min(operands, std::max(space->InComponentCount(), 0)); i < 0; ++i) numbers.push_back(Number(i));
  const std::optional<std::uint32_t> color = space->ColorFromArray(numbers, ForFill ? 0xFFFFFFFFu : 0);
  // The caller's colour is written on success alone, so a failed conversion keeps the old one.
  if (color) Color = *color;
  return color.has_value();
}

void TPDFProcessor::StrokeColor()
{
  ConvertOperands(FState->StrokeSpace, FState->StrokeSpaceKind, false, FState->StrokeColor);
}

void TPDFProcessor::FillColor()
{
  TPDFState& state = *FState;
  if (state.FillSpaceKind == skPattern) {
    // In a pattern space the operand is a name. A pattern that cannot be found is replaced by an
    // opaque white fill, and one that is found leaves FillColor as it was.
    state.Pattern = Operand(-1).Kind == pkName ? Resource(u"Pattern", Operand(-1).Name) : nullptr;
    if (!state.Pattern) SetFill(0xFFFFFFFFu);
    return;
  }
  std::uint32_t color = 0;
  if (ConvertOperands(state.FillSpace, state.FillSpaceKind, true, color)) SetFill(color);
}

// The state's blend mode as the style attribute of what is painted.
String TPDFProcessor::BlendAttribute() const
{
  const String& mode = FState->BlendMode;
  // Normal is the default in CSS too, so it needs no attribute.
  if (mode.empty() || mode == u"Normal") return {};
  // Multiply becomes mix-blend-mode:multiply. The leading blank lets the attribute follow the
  // element's name directly.
  return u" style=\"mix-blend-mode:" + qvx::AsciiLower(mode) + u"\"";
}

}  // namespace html
