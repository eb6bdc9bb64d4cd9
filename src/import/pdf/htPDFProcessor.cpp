#include "import/pdf/htPDFProcessor.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>
#include <cwctype>

#include "Common/xUnicode.h"
#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htSVGWriter.h"
#include "html/base/htNumUtils.h"
#include "html/base/htEncoding.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"

namespace html {

namespace {

constexpr std::uint32_t Code(std::string_view Name)
{
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < 4 && i < Name.size(); ++i) code |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(Name[i])) << (8 * i);
  return code;
}

// A component in 0..1 as a byte: truncated, or rounded half to even.
std::uint32_t TruncatedByte(double Value)
{
  const double v = Value * 255;
  if (!(v > 0)) return 0;
  return v >= 255 ? 255u : static_cast<std::uint32_t>(v);
}

std::uint32_t RoundedByte(double Value)
{
  const double v = std::nearbyint(Value * 255);
  if (!(v > 0)) return 0;
  return v >= 255 ? 255u : static_cast<std::uint32_t>(v);
}

std::uint32_t OpaqueRGB(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
  return 0xFF000000u + r * 65536 + g * 256 + b;
}

// A colour space's input as its packed sample: component i (a byte) in byte
// i; spaces of fewer than four components are opaque, of more take Fallback.
template <typename TByteOf>
std::uint32_t PackedSample(int Components, TByteOf ByteOf, std::uint32_t Fallback)
{
  switch (Components) {
    case 1: return 0xFF000000u | ByteOf(0) * 0x010101u;
    case 2: return 0xFF000000u | ByteOf(0) | ByteOf(1) << 8;
    case 3: return 0xFF000000u | ByteOf(0) | ByteOf(1) << 8 | ByteOf(2) << 16;
    case 4: return ByteOf(0) | ByteOf(1) << 8 | ByteOf(2) << 16 | ByteOf(3) << 24;
    default: return Fallback;
  }
}

bool IsString(const TPDFToken& Token)
{
  return Token.Kind == pkString || Token.Kind == pkHexString;
}

// A float from any double: out-of-range values are clamped rather than
// converted with undefined behaviour.
float ToFloat(double Value)
{
  constexpr double kLimit = 1e30;
  if (!(Value == Value)) return 0;
  return static_cast<float>(std::clamp(Value, -kLimit, kLimit));
}

}  // namespace

const TPDFProcessor::TCommandRec* TPDFProcessor::FindOperator(std::uint32_t OpCode)
{
  static std::once_flag once;
  static std::unordered_map<std::uint32_t, TCommandRec>* table = nullptr;
  std::call_once(once, [] {
    using P = TPDFProcessor;
    static std::unordered_map<std::uint32_t, TCommandRec> operators(511);
    const std::pair<std::string_view, TCommandRec> entries[] = {
        {"q", {&P::Save, 0}},
        {"Q", {&P::Restore, 0}},
        {"cm", {&P::ConcatMatrix, 6}},
        {"m", {&P::MoveTo, 2}},
        {"l", {&P::LineTo, 2}},
        {"c", {&P::CurveTo, 6}},
        {"v", {&P::CurveToV, 4}},
        {"y", {&P::CurveToY, 4}},
        {"h", {&P::ClosePath, 0}},
        {"re", {&P::Rectangle, 4}},
        {"S", {&P::Stroke, 0}},
        {"s", {&P::CloseStroke, 0}},
        {"f", {&P::Fill, 0}},
        {"F", {&P::Fill, 0}},
        {"f*", {&P::FillEvenOdd, 0}},
        {"B", {&P::FillStroke, 0}},
        {"B*", {&P::FillStrokeEvenOdd, 0}},
        {"b", {&P::CloseFillStroke, 0}},
        {"b*", {&P::CloseFillStrokeEvenOdd, 0}},
        {"n", {&P::EndPath, 0}},
        {"W", {&P::Clip, 0}},
        {"W*", {&P::Clip, 0}},
        {"sh", {&P::PaintShading, 1}},
        {"Do", {&P::DrawXObject, 1}},
        {"BI", {&P::DrawInlineImage, 0}},
        {"gs", {&P::SetGraphicsState, 1}},
        {"w", {&P::SetLineWidth, 1}},
        {"J", {&P::SetLineCap, 1}},
        {"j", {&P::SetLineJoin, 1}},
        {"d", {&P::SetDash, 2}},
        {"M", {&P::Ignore, 0}},
        {"i", {&P::Ignore, 0}},
        {"ri", {&P::Ignore, 0}},
        {"G", {&P::StrokeGray, 1}},
        {"g", {&P::FillGray, 1}},
        {"RG", {&P::StrokeRGB, 3}},
        {"rg", {&P::FillRGB, 3}},
        {"K", {&P::StrokeCMYK, 4}},
        {"k", {&P::FillCMYK, 4}},
        {"CS", {&P::StrokeSpace, 1}},
        {"cs", {&P::FillSpace, 1}},
        {"SC", {&P::StrokeColor, 1}},
        {"SCN", {&P::StrokeColor, 1}},
        {"sc", {&P::FillColor, 1}},
        {"scn", {&P::FillColor, 1}},
        {"BT", {&P::BeginText, 0}},
        {"ET", {&P::Ignore, 0}},
        {"Tc", {&P::SetCharSpacing, 1}},
        {"Tw", {&P::SetWordSpacing, 1}},
        {"Tz", {&P::SetHorizontalScale, 1}},
        {"TL", {&P::SetLeading, 1}},
        {"Ts", {&P::SetRise, 1}},
        {"Tr", {&P::SetRenderMode, 1}},
        {"Tf", {&P::SetFont, 2}},
        {"Td", {&P::MoveText, 2}},
        {"TD", {&P::MoveTextSetLeading, 2}},
        {"Tm", {&P::SetTextMatrix, 6}},
        {"T*", {&P::NextLine, 0}},
        {"Tj", {&P::ShowText, 1}},
        {"TJ", {&P::ShowText, 1}},
        {"'", {&P::NextLineShowText, 1}},
        {"\"", {&P::SpacingShowText, 3}},
        {"d0", {&P::GlyphWidthOnly, 2}},
        {"d1", {&P::GlyphWidthAndBox, 6}},
        {"MP", {&P::Ignore, 0}},
        {"DP", {&P::Ignore, 0}},
        {"BMC", {&P::Ignore, 0}},
        {"BDC", {&P::Ignore, 0}},
        {"EMC", {&P::Ignore, 0}},
        {"BX", {&P::Ignore, 0}},
        {"EX", {&P::Ignore, 0}},
        {"Lang", {&P::Ignore, 0}},
        {"ActualText", {&P::Ignore, 0}},
    };
    for (const auto& [name, rec] : entries) operators.emplace(Code(name), rec);
    table = &operators;
  });
  const auto found = table->find(OpCode);
  return found == table->end() ? nullptr : &found->second;
}

TPDFProcessor::TPDFProcessor(const RawByteString& Content, TPDFOutput& Output, TPDFDictionary* Resources)
    : FTokenizer(Content), FState(std::make_unique<TPDFState>()), FOutput(Output), FResources(Resources)
{
}

TPDFProcessor::~TPDFProcessor() = default;

void TPDFProcessor::Run(const THtMatrixData& Initial)
{
  if (FTokenizer.Position >= FTokenizer.End) return;
  if (FResources) FFonts = FResources->DictOf(u"Font");
  FState->CTM = Initial;
  if (TextOnly) return RunTextOnly();
  while (FTokenizer.NextToken()) {
    const TPDFToken& token = FTokenizer.Current();
    if (token.Kind != pkKeyword) {
      if (FTokenizer.TokenCount() > kMaxOperands) FTokenizer.ResetTokens();
      continue;
    }
    if (!FOutput.Spend(1)) break;
    // An operator not known, or short of operands, is passed over with its
    // operands, as a reader must inside BX/EX and may elsewhere.
    if (const TCommandRec* rec = FindOperator(token.Code); rec && OperandCount() >= rec->Operands)
      (this->*rec->Handler)();
    FTokenizer.ResetTokens();
  }
}

double TPDFProcessor::NumberOf(const TPDFToken& Token)
{
  return Token.Kind == pkNumber ? Token.RealValue : 0.0;
}

TPDFDictionary* TPDFProcessor::ResourceDictionary(StringView Kind) const
{
  return FResources ? FResources->DictOf(Kind) : nullptr;
}

TPDFObject* TPDFProcessor::Resource(StringView Kind, StringView Name) const
{
  TPDFDictionary* dictionary = ResourceDictionary(Kind);
  return dictionary ? dictionary->ValueOf(Name) : nullptr;
}

// ---------------------------------------------------------------- state

void TPDFProcessor::Save()
{
  if (FStack.Count() >= kMaxSaveDepth) {
    ++FSkippedSaves;
    return;
  }
  FState->ClipDepth = FOutput.ClipDepth;
  FStack.Push(std::make_unique<TPDFState>(*FState));
}

void TPDFProcessor::Restore()
{
  if (FSkippedSaves > 0) {
    --FSkippedSaves;
    return;
  }
  std::unique_ptr<TPDFState> restored = FStack.Pop();
  const TPDFState& old = *FState;
  if (restored->Font != old.Font || !SameStateValue(restored->FontSize, old.FontSize) ||
      restored->FillColor != old.FillColor || restored->RenderMode != old.RenderMode)
    StyleChanged = true;
  if (StyleChanged) LastFontName.clear();
  FState = std::move(restored);
  FOutput.CloseClipGroups(FState->ClipDepth);
}

void TPDFProcessor::ConcatMatrix()
{
  THtMatrixData m;
  m.Init(ToFloat(Number(-6)), ToFloat(Number(-5)), ToFloat(Number(-4)), ToFloat(Number(-3)), ToFloat(Number(-2)),
         ToFloat(Number(-1)));
  m.UpdateFlags();
  if (m.Flags != mfIdentity) FState->CTM.Multiply(m);
}

void TPDFProcessor::SetLineWidth()
{
  FState->LineWidth = std::max(Number(-1), 0.1);
  if (!std::isfinite(FState->LineWidth)) FState->LineWidth = 1;
}

void TPDFProcessor::SetLineCap()
{
  // The state numbers round as 2 and square as 1.
  static constexpr std::uint8_t kMapped[] = {0, 2, 1};
  if (const std::int64_t v = Operand(-1).IntValue; v >= 0 && v <= 2) FState->LineCap = kMapped[v];
}

void TPDFProcessor::SetLineJoin()
{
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
  for (int i = 1; i <= elements && state.DashArray.size() < kMaxDashCount; ++i)
    state.DashArray.push_back(ToFloat(NumberOf(FTokenizer.GetToken(i - count + 1))));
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
  if (params->HasKey(u"OPM")) state.OverprintMode = static_cast<int>(std::clamp<std::int64_t>(params->IntOf(u"OPM", 0), -1, 2));
  if (params->HasKey(u"ca")) state.FillAlpha = params->FloatOf(u"ca", 1.0);
  if (params->HasKey(u"SMask")) {
    TPDFObject* mask = params->ValueOf(u"SMask");
    const bool none = dynamic_cast<TPDFNameObject*>(mask) && qvx::SameTextAscii(mask->GetText(), u"none");
    state.SoftMask = none ? nullptr : mask;
  }
}

// ---------------------------------------------------------------- colours

void TPDFProcessor::StrokeGray()
{
  const std::uint32_t v = TruncatedByte(Number(-1));
  FState->StrokeColor = OpaqueRGB(v, v, v);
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
  ConvertOperands(nullptr, skDeviceCMYK, false, FState->StrokeColor);
}

void TPDFProcessor::FillCMYK()
{
  FState->FillSpaceKind = skDeviceCMYK;
  FState->FillSpace = nullptr;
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
  Space = Resource(u"ColorSpace", token.Name);
  String name = token.Name;
  if (auto* array = dynamic_cast<TPDFArray*>(Space)) {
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
  if (Kind == skNamed && !Space) Kind = operands == 3 ? skDeviceRGB : operands == 4 ? skDeviceCMYK : skDeviceGray;
  const std::unique_ptr<TPDFColorSpace> space = CreatePDFColorSpace(Space, Kind);
  // The space takes the last of the operands only.
  std::vector<double> numbers;
  for (int i = -std::min(operands, std::max(space->InComponentCount(), 0)); i < 0; ++i) numbers.push_back(Number(i));
  const std::optional<std::uint32_t> color = space->ColorFromArray(numbers, ForFill ? 0xFFFFFFFFu : 0);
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
    state.Pattern = Operand(-1).Kind == pkName ? Resource(u"Pattern", Operand(-1).Name) : nullptr;
    if (!state.Pattern) SetFill(0xFFFFFFFFu);
    return;
  }
  std::uint32_t color = 0;
  if (ConvertOperands(state.FillSpace, state.FillSpaceKind, true, color)) SetFill(color);
}

// ---------------------------------------------------------------- path

void TPDFProcessor::MoveTo()
{
  if (PathFull()) return;
  FPath.MoveTo(Coordinate(-2), Coordinate(-1));
  const THtMatrixData& tm = FState->TextMatrix;
  FPath.Tolerance = 0.04f / std::max(0.01f, std::fabs(tm.a11()) + std::fabs(tm.a12()));
}

void TPDFProcessor::LineTo()
{
  if (!PathFull()) FPath.LineTo(Coordinate(-2), Coordinate(-1));
}

void TPDFProcessor::AddCurve(TPointF p1, TPointF p2, TPointF p3)
{
  if (!FOutput.Images || PathFull()) return;
  FPath.AddBeziers({p1, p2, p3});
}

void TPDFProcessor::CurveTo()
{
  AddCurve({Coordinate(-6), Coordinate(-5)}, {Coordinate(-4), Coordinate(-3)}, {Coordinate(-2), Coordinate(-1)});
}

void TPDFProcessor::CurveToV()
{
  AddCurve(FPath.LastPoint(), {Coordinate(-4), Coordinate(-3)}, {Coordinate(-2), Coordinate(-1)});
}

void TPDFProcessor::CurveToY()
{
  const TPointF end{Coordinate(-2), Coordinate(-1)};
  AddCurve({Coordinate(-4), Coordinate(-3)}, end, end);
}

void TPDFProcessor::ClosePath()
{
  FPath.CloseFigure();
}

void TPDFProcessor::Rectangle()
{
  if (!FOutput.Images || PathFull()) return;
  FPath.AddRectangle(Coordinate(-4), Coordinate(-3), Coordinate(-2), Coordinate(-1));
}

// ---------------------------------------------------------------- painting

bool TPDFProcessor::Visible() const
{
  if (!FState->HasClipRect()) return true;
  return RectFIntersectsRectF(FPath.GetBounds(&FState->CTM), FState->ClipRect);
}

bool TPDFProcessor::MayPaint() const
{
  return FOutput.Images && Visible();
}

bool TPDFProcessor::FillPasses() const
{
  const TPDFState& state = *FState;
  const std::uint32_t color = state.FillColor;
  if (color == 0) return false;
  if (color == 0xFFFFFFFFu && (state.BlendMode == u"Multiply" || state.BlendMode == u"Overlay")) return false;
  return !(state.Overprint && state.OverprintMode == 1 && state.FillSpaceKind == skDeviceCMYK && color == 0xFF000000u);
}

String TPDFProcessor::BlendAttribute() const
{
  const String& mode = FState->BlendMode;
  if (mode.empty() || mode == u"Normal") return {};
  return u" style=\"mix-blend-mode:" + qvx::AsciiLower(mode) + u"\"";
}

bool TPDFProcessor::CrispEdges() const
{
  return FState->DashStyle == dsSolid && !FPath.HasCurves();
}

float TPDFProcessor::StrokeWidth() const
{
  const THtMatrixData& ctm = FState->CTM;
  return ToFloat(std::hypot(ctm.a11(), ctm.a12()) * FState->LineWidth / 1.3333);
}

namespace {

THtPenStyle PenStyleOf(TPDFDashStyle Style)
{
  switch (Style) {
    case dsSolid: return hpsSolid;
    case dsEqual: return hpsDash;
    default: return hpsDashDot;
  }
}

}  // namespace

String TPDFProcessor::StrokeAttributes() const
{
  return THtSVGWriter::StrokeStyle(FState->StrokeColor, StrokeWidth(), PenStyleOf(FState->DashStyle), FState->DashArray);
}

void TPDFProcessor::Stroke()
{
  if (!MayPaint()) return;
  const TPDFState& state = *FState;
  const String css = THtSVGWriter::StrokeStyleCSS(state.StrokeColor, StrokeWidth(), PenStyleOf(state.DashStyle), state.DashArray);
  const String style = FOutput.Styles.IndexStyle(css, u"");
  FOutput.AddPath(u" <path class=\"" + style + (CrispEdges() ? u" ce" : u"") + u"\" d=\"", FPath, &state.CTM);
  FPath.Clear();
}

void TPDFProcessor::CloseStroke()
{
  if (!FOutput.Images) {
    FPath.Clear();
    return;
  }
  FPath.CloseFigure();
  Stroke();
}

void TPDFProcessor::DoFill(bool EvenOdd)
{
  if (!MayPaint() || FState->SoftMask) return;
  if (FState->FillSpaceKind == skPattern) return PatternFill();
  if (FillPasses()) {
    const String prefix = (EvenOdd ? u" <path fill-rule=\"evenodd\" " : u" <path ") + BlendAttribute() + u" fill=\"" +
                          ColorToCSSHex(FState->FillColor) + u"\" d=\"";
    FOutput.AddPath(prefix, FPath, &FState->CTM);
  }
  FPath.Clear();
}

void TPDFProcessor::DoFillStroke(bool EvenOdd)
{
  if (!MayPaint() || FState->SoftMask) return;
  if (FState->FillSpaceKind == skPattern) return PatternFill();
  String prefix = u" <path ";
  if (CrispEdges()) prefix += u" class=\"ce\" ";
  prefix += BlendAttribute();
  if (FillPasses()) prefix += u" fill=\"" + ColorToCSSHex(FState->FillColor) + u"\" ";
  if (EvenOdd) prefix += u"fill-rule=\"evenodd\" ";
  prefix += u' ' + StrokeAttributes() + u" d=\"";
  FOutput.AddPath(prefix, FPath, &FState->CTM);
  FPath.Clear();
}

void TPDFProcessor::DoCloseFillStroke(bool EvenOdd)
{
  FPath.CloseFigure();
  if (!MayPaint() || FState->SoftMask) return;
  if (FState->FillSpaceKind == skPattern) return PatternFill();
  const TPDFState& state = *FState;
  const bool fills = FillPasses();
  String prefix = u"<path";
  if (CrispEdges()) prefix += u" class=\"ce\"";
  prefix += BlendAttribute();
  if (fills) prefix += u" fill=\"" + ColorToCSSHex(state.FillColor) + u"\"";
  if (EvenOdd) prefix += u" fill-rule=\"evenodd\"";
  // A fill and stroke of one colour is the fill alone.
  if (fills && state.FillColor == state.StrokeColor && state.DashStyle == dsSolid && state.DashArray.empty())
    prefix += u" d=\"";
  else
    prefix += u' ' + StrokeAttributes() + u" d=\"";
  FOutput.AddPath(prefix, FPath, &state.CTM);
  FPath.Clear();
}

void TPDFProcessor::Fill() { DoFill(false); }
void TPDFProcessor::FillEvenOdd() { DoFill(true); }
void TPDFProcessor::FillStroke() { DoFillStroke(false); }
void TPDFProcessor::FillStrokeEvenOdd() { DoFillStroke(true); }
void TPDFProcessor::CloseFillStroke() { DoCloseFillStroke(false); }
void TPDFProcessor::CloseFillStrokeEvenOdd() { DoCloseFillStroke(true); }

void TPDFProcessor::Clip()
{
  TPDFState& state = *FState;
  FClipPath.Assign(FPath);
  state.ClipMatrix = state.CTM;
  state.ClipPath = &FClipPath;
  const TRectF box = state.CTM.TransformRect(FPath.GetBounds(nullptr));
  state.ClipRect = {std::trunc(box.Left), std::trunc(box.Top), std::ceil(box.Right), std::ceil(box.Bottom)};
  FClipPath.Transform(state.CTM);
  FOutput.SetClip(FClipPath);
}

// ---------------------------------------------------------------- XObjects

void TPDFProcessor::DrawXObject()
{
  const TPDFToken& name = Operand(-1);
  if (name.Kind != pkName) return;
  auto* stream = dynamic_cast<TPDFStreamObject*>(Resource(u"XObject", name.Name));
  if (!stream || !stream->Dictionary) return;
  const String subtype = stream->Dictionary->TextOf(u"Subtype");
  if (subtype == u"Form")
    RunForm(*stream);
  else if (subtype == u"Image")
    DrawImage(*stream);
}

void TPDFProcessor::DrawImage(TPDFStreamObject& Stream)
{
  if (!FOutput.Images || TextOnly) return;
  TPDFImage& image = FOutput.ImageCacheInUse().Get(Stream, FResources);
  if (FOutput.EmbedImages || Stream.Number == 0) return WriteEmbedded(image);
  const String address = EscapeXMLChars(FOutput.ImagePrefix + qvx::IntToStr(static_cast<std::int64_t>(Stream.Number)) +
                                        u"." + ColorToHex6(FState->FillColor));
  image.WriteImage(FOutput, *FState, InPattern, address);
}

void TPDFProcessor::WriteEmbedded(TPDFImage& Image)
{
  Image.Prepare(FState->FillColor);
  // Each drawing writes the picture's bytes again: paid from the page's operators.
  if (!FOutput.Spend(static_cast<std::int64_t>(Image.Data().size()) / TPDFCost::kImageBytesPerOperator)) return;
  String address = u"data:image/bitmap;base64," + BytesToBase64(Image.Data());
  FOutput.Made(address.size());
  Image.WriteImage(FOutput, *FState, InPattern, address);
}

void TPDFProcessor::RunForm(TPDFStreamObject& Form)
{
  if (FState->BlendMode == u"Darken") return;
  THtMatrixData matrix = FState->CTM;
  if (TPDFArray* m = Form.Dictionary->ArrayOf(u"Matrix")) {
    THtMatrixData own = m->ToMatrix();
    own.UpdateFlags();
    matrix.Multiply(own);
  }
  TPDFDictionary* resources = Form.Dictionary->DictOf(u"Resources");
  RunNested(Form, matrix, resources ? resources : FResources);
}

float TPDFProcessor::RunNested(TPDFStreamObject& Content, const THtMatrixData& Matrix, TPDFDictionary* Resources)
{
  if (FRunning.size() >= static_cast<std::size_t>(kMaxFormDepth)) return 0;
  if (std::find(FRunning.begin(), FRunning.end(), &Content) != FRunning.end()) return 0;  // content drawing itself
  const RawByteString& bytes = Content.GetDecodedBytes();
  if (!FOutput.Spend(TPDFCost::kFormRunCost + static_cast<std::int64_t>(bytes.size()))) return 0;
  TPDFProcessor nested(bytes, FOutput, Resources);
  nested.FState->Assign(*FState);
  nested.InPattern = InPattern;
  nested.TextOnly = TextOnly;
  nested.FRunning = FRunning;
  nested.FRunning.push_back(&Content);
  nested.Run(Matrix);
  return nested.GlyphWidth;
}

// ---------------------------------------------------------------- inline images

namespace {

// The full forms of an inline image's abbreviated keys and names.
StringView ExpandedKey(StringView Key)
{
  static const std::pair<StringView, StringView> kKeys[] = {
      {u"BPC", u"BitsPerComponent"}, {u"CS", u"ColorSpace"}, {u"D", u"Decode"}, {u"DP", u"DecodeParms"},
      {u"F", u"Filter"},             {u"H", u"Height"},      {u"IM", u"ImageMask"}, {u"I", u"Interpolate"},
      {u"W", u"Width"}};
  for (const auto& [abbreviated, full] : kKeys)
    if (Key == abbreviated) return full;
  return Key;
}

StringView ExpandedName(StringView Name)
{
  static const std::pair<StringView, StringView> kNames[] = {
      {u"G", u"DeviceGray"},     {u"RGB", u"DeviceRGB"},     {u"CMYK", u"DeviceCMYK"}, {u"I", u"Indexed"},
      {u"AHx", u"ASCIIHexDecode"}, {u"A85", u"ASCII85Decode"}, {u"LZW", u"LZWDecode"},   {u"Fl", u"FlateDecode"},
      {u"RL", u"RunLengthDecode"}, {u"CCF", u"CCITTFaxDecode"}, {u"DCT", u"DCTDecode"}};
  for (const auto& [abbreviated, full] : kNames)
    if (Name == abbreviated) return full;
  return Name;
}

// A value's names, and the names of an array's elements, in their full forms.
void ExpandNames(TPDFObject* Value)
{
  auto expand = [](TPDFObject* item) {
    auto* name = dynamic_cast<TPDFNameObject*>(item);
    if (name && !dynamic_cast<TPDFBooleanObject*>(name)) name->Text = String(ExpandedName(name->Text));
  };
  expand(Value);
  if (auto* array = dynamic_cast<TPDFArray*>(Value))
    for (int i = 0; i < array->Count(); ++i) expand(array->Item(i));
}

// A name as PDF syntax: letters and digits as they are, other bytes as "#xx".
std::string NameSyntax(StringView Name)
{
  std::string out = "/";
  for (const char16_t c : Name) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "#%02X", static_cast<unsigned>(c & 0xFF));
      out += hex;
    }
  }
  return out;
}

// An object as PDF syntax, for the stream filters of the file layer: names,
// numbers, booleans, arrays and dictionaries; anything else is null.
std::string PDFSyntax(TPDFObject* Object, int Depth = 0)
{
  if (!Object || Depth > 8) return "null";
  if (auto* boolean = dynamic_cast<TPDFBooleanObject*>(Object)) return qvx::StringToUtf8(boolean->Text);
  if (auto* name = dynamic_cast<TPDFNameObject*>(Object)) return NameSyntax(name->Text);
  if (auto* number = dynamic_cast<TPDFNumberObject*>(Object)) {
    const double v = std::isfinite(number->Value) ? std::clamp(number->Value, -1e15, 1e15) : 0;
    char text[40];
    std::snprintf(text, sizeof text, v == std::trunc(v) ? "%.0f" : "%.6f", v);
    return text;
  }
  if (auto* array = dynamic_cast<TPDFArray*>(Object)) {
    std::string out = "[";
    for (int i = 0; i < array->Count(); ++i) out += PDFSyntax(array->Item(i), Depth + 1) + " ";
    return out + "]";
  }
  if (auto* dictionary = dynamic_cast<TPDFDictionary*>(Object)) {
    std::string out = "<<";
    for (const TPDFDictionaryRec& item : dictionary->Items)
      out += " " + NameSyntax(item.Key) + " " + PDFSyntax(ResolvePDFObject(item.Value.get()), Depth + 1);
    return out + " >>";
  }
  return "null";
}

// What makes an inline image's picture: its dictionary, the resources that
// name its colour space, the fill colour of a stencil, and its data.
std::string InlineImageKey(const TPDFStreamObject& Image, const TPDFDictionary* Resources, std::uint32_t Color)
{
  const bool stencil = Image.Dictionary->BoolOf(u"ImageMask", false);
  char context[48];
  std::snprintf(context, sizeof context, "\n%p %08x\n", static_cast<const void*>(Resources), stencil ? Color : 0u);
  return PDFSyntax(Image.Dictionary.get()) + context + Image.Data;
}

bool IsInlineImageEnd(const RawByteString& Data, std::size_t At, std::size_t End)
{
  auto lineBreak = [](char c) { return c == '\r' || c == '\n'; };
  auto white = [&](char c) { return lineBreak(c) || c == ' ' || c == '\t'; };
  return At > 0 && At + 2 <= End && Data[At] == 'E' && Data[At + 1] == 'I' && lineBreak(Data[At - 1]) &&
         (At + 2 == End || white(Data[At + 2]));
}

}  // namespace

std::unique_ptr<TPDFStreamObject> TPDFProcessor::ReadInlineImage()
{
  auto dictionary = std::make_unique<TPDFDictionary>(nullptr);
  bool id = false;
  bool more = FTokenizer.NextToken();
  while (more) {
    const TPDFToken& token = FTokenizer.Current();
    if (token.Kind == pkKeyword && token.Code == Code("ID") && token.End - token.Start == 1) {
      id = true;
      break;
    }
    FTokenizer.ResetTokens();
    const String key(ExpandedKey(token.Kind == pkName ? token.Name : FTokenizer.PDFTokenText(token)));
    if (!FTokenizer.NextToken()) break;
    const std::size_t before = FTokenizer.Position;
    TPDFObjectPtr value = TPDFObject::ReadObject(FTokenizer, nullptr);
    if (FTokenizer.EndOfData) break;  // the image is abandoned
    // A closing bracket starts no value and is not consumed by reading one.
    more = FTokenizer.Position != before || FTokenizer.NextToken();
    if (dictionary->Count() >= kMaxInlineImageKeys) continue;
    ExpandNames(value.get());
    dictionary->Add(key, std::move(value));
  }
  if (!id) return nullptr;
  // One blank after ID, or a line break; then the data up to a line break
  // before EI followed by white space (or the end), else to the end.
  const RawByteString& data = FTokenizer.Data();
  const std::size_t end = FTokenizer.End;
  std::size_t start = FTokenizer.Position;
  if (start < end && (data[start] == ' ' || data[start] == '\t')) ++start;
  if (start < end && data[start] == '\r') ++start;
  if (start < end && data[start] == '\n') ++start;
  std::size_t at = start;
  while (at < end && !IsInlineImageEnd(data, at, end)) ++at;
  std::size_t stop = at;
  if (at < end) {
    --stop;  // the line break before EI
    if (data[stop] == '\n' && stop > start && data[stop - 1] == '\r') --stop;
  }
  stop = std::max(stop, start);
  FTokenizer.Position = std::min(at, end);
  FTokenizer.NextToken();  // EI
  FTokenizer.ResetTokens();
  auto stream = std::make_unique<TPDFStreamObject>(nullptr, std::move(dictionary));
  stream->Data = data.substr(start, stop - start);
  return stream;
}

void TPDFProcessor::DrawInlineImage()
{
  std::unique_ptr<TPDFStreamObject> stream = ReadInlineImage();
  if (!stream || !FOutput.Images || TextOnly) return;
  const std::uint32_t color = FState->FillColor;
  const bool runsAgain = !FRunning.empty();
  TPDFImageCache& cache = FOutput.ImageCacheInUse();
  std::string key = runsAgain ? InlineImageKey(*stream, FResources, color) : std::string();
  TPDFImage* image = runsAgain ? cache.FindInline(key) : nullptr;
  std::unique_ptr<TPDFImage> single;
  if (!image) {
    if (!FOutput.Spend(TPDFCost::kInlineImageCost + static_cast<std::int64_t>(stream->Data.size()))) return;
    // The filters decode through the file layer, which reads them as PDF syntax.
    stream->DictionaryText = "<< /Filter " + PDFSyntax(stream->Dictionary->ValueOf(u"Filter")) + " /DecodeParms " +
                             PDFSyntax(stream->Dictionary->ValueOf(u"DecodeParms")) + " >>";
    if (runsAgain) {
      image = &cache.KeepInline(std::move(key), std::move(stream), FResources);
    } else {
      single = std::make_unique<TPDFImage>(*stream, FResources);
      image = single.get();
    }
    image->Prepare(color);
  }
  // A picture that failed to decode, or is wholly transparent, is left out.
  if (!image->Data().empty()) WriteEmbedded(*image);
}

// ---------------------------------------------------------------- shadings and patterns

namespace {

// The two end colours of a shading's function through its colour space: a
// sampled function's first and last samples (three or four components of one
// byte each), an exponential function's C0 and C1; 0 for any other.
void ShadingEndColours(TPDFObject* Function, const TPDFColorSpace& Space, std::uint32_t& Start, std::uint32_t& End)
{
  Start = End = 0;
  const int components = Space.InComponentCount();
  if (auto* stream = dynamic_cast<TPDFStreamObject*>(Function)) {
    if (!stream->Dictionary || stream->Dictionary->IntOf(u"FunctionType", -1) != 0) return;
    const RawByteString& samples = stream->GetDecodedBytes();
    if (samples.size() <= 5 || (components != 3 && components != 4)) return;
    auto sampleAt = [&](std::size_t First) {
      return PackedSample(components, [&](int i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(samples[First + static_cast<std::size_t>(i)])); }, 0);
    };
    const std::size_t last = samples.size() - static_cast<std::size_t>(components);
    Start = Space.ConvertColor(sampleAt(0));
    End = Space.ConvertColor(sampleAt(last));
    return;
  }
  auto* dictionary = dynamic_cast<TPDFDictionary*>(Function);
  if (!dictionary || dictionary->IntOf(u"FunctionType", -1) != 2) return;
  auto colourOf = [&](StringView Key) -> std::uint32_t {
    TPDFArray* values = dictionary->ArrayOf(Key);
    if (!values) return 0;
    auto byteOf = [&](int i) { return RoundedByte(values->Item(i) ? values->Item(i)->GetNumber() : 0.0); };
    return Space.ConvertColor(PackedSample(components, byteOf, 0));
  };
  Start = colourOf(u"C0");
  End = colourOf(u"C1");
}

}  // namespace

void TPDFProcessor::ShadingFill(TPDFDictionary& Shading, const THtCustomPath& Path, const THtMatrixData* Matrix)
{
  TPDFArray* coords = Shading.ArrayOf(u"Coords");
  TPDFObject* function = Shading.ValueOf(u"Function");
  if (!coords || coords->Count() < 4 || !function) return;
  const std::unique_ptr<TPDFColorSpace> space = CreatePDFColorSpace(Shading.ValueOf(u"ColorSpace"), skDeviceRGB);
  std::uint32_t start = 0, end = 0, unused = 0;
  auto* stitching = dynamic_cast<TPDFDictionary*>(function);
  TPDFArray* parts = stitching ? stitching->ArrayOf(u"Functions") : nullptr;
  if (parts && parts->Count() > 0) {
    ShadingEndColours(parts->Item(0), *space, start, unused);
    ShadingEndColours(parts->Item(parts->Count() - 1), *space, unused, end);
  } else {
    ShadingEndColours(function, *space, start, end);
  }
  if (FState->Overprint) {
    // Overprinted white leaves what lies below.
    if (start == 0xFFFFFFFFu) start = 0x00FFFFFFu;
    if (end == 0xFFFFFFFFu) end = 0x00FFFFFFu;
  }
  auto positive = [coords](int i) { return coords->Item(i) && coords->Item(i)->GetNumber() > 0 ? u"1" : u"0"; };
  const String id = qvx::IntToStr(FOutput.NextGradientId());
  FOutput.ExtraDefs += u"<linearGradient id=\"grad" + id + u"\" x1=\"0\" y1=\"0\" x2=\"" + positive(2) + u"\" y2=\"" +
                       positive(3) + u"\"> <stop offset=\"0%\" stop-color=\"" + ColorToCSSHex(start) +
                       u"\"/><stop offset=\"100%\" stop-color=\"" + ColorToCSSHex(end) + u"\"/></linearGradient>\r\n";
  FOutput.AddPath(u"<path" + BlendAttribute() + u" fill=\"url(#grad" + id + u")\" d=\"", Path, Matrix);
}

void TPDFProcessor::PaintShading()
{
  if (!FOutput.Images || TextOnly || !FResources || !FState->ClipPath) return;
  auto* shading = dynamic_cast<TPDFDictionary*>(Resource(u"Shading", Operand(-1).Name));
  if (shading) ShadingFill(*shading, *FState->ClipPath, nullptr);
}

void TPDFProcessor::PatternFill()
{
  TPDFObject* pattern = FState->Pattern;
  auto* stream = dynamic_cast<TPDFStreamObject*>(pattern);
  TPDFDictionary* dictionary = stream ? stream->Dictionary.get() : dynamic_cast<TPDFDictionary*>(pattern);
  if (stream && dictionary && dictionary->IntOf(u"PatternType", 0) == 1)
    RunTilingPattern(*stream);
  else if (TPDFDictionary* shading = dictionary ? dictionary->DictOf(u"Shading") : nullptr)
    ShadingFill(*shading, FPath, &FState->CTM);
  FPath.Clear();
}

// Once like a form, at the pattern's matrix: neither tiled nor clipped to the path.
void TPDFProcessor::RunTilingPattern(TPDFStreamObject& Pattern)
{
  // With no room to save the state the pattern is left out.
  if (FStack.Count() >= kMaxSaveDepth) return;
  const bool outer = InPattern;
  InPattern = true;
  Save();
  FState->Pattern = nullptr;
  FState->FillSpaceKind = skNamed;
  RunForm(Pattern);
  Restore();
  InPattern = outer;
}

// ---------------------------------------------------------------- text state

void TPDFProcessor::BeginText()
{
  FState->TextMatrix.Reset();
  FState->LineMatrix.Reset();
}

void TPDFProcessor::SetCharSpacing() { FState->CharSpacing = Number(-1); }
void TPDFProcessor::SetWordSpacing() { FState->WordSpacing = Number(-1); }
void TPDFProcessor::SetHorizontalScale() { FState->HorizontalScale = std::fabs(Number(-1) / 100); }
void TPDFProcessor::SetLeading() { FState->LeadingOffset = -Number(-1); }
void TPDFProcessor::SetRise() { FState->TextRise = Number(-1); }

void TPDFProcessor::SetRenderMode()
{
  const int mode = static_cast<int>(std::clamp<std::int64_t>(Operand(-1).IntValue, -1, 8));
  if (mode != FState->RenderMode) StyleChanged = true;
  FState->RenderMode = mode;
}

void TPDFProcessor::SetFont()
{
  if (!FFonts) return;
  TPDFState& state = *FState;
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
  line.a31() = ToFloat(line.a31() + tx * line.a11() + ty * line.a21());
  line.a32() = ToFloat(line.a32() + tx * line.a12() + ty * line.a22());
  if (line.Flags == mfIdentity) line.Flags = mfTranslation;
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
    ShowStringTextOnly();
  else
    ShowString();
}

void TPDFProcessor::ShowType3Glyphs()
{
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
    state.CTM.Multiply(state.TextMatrix);
    state.CTM.Multiply(size);
    state.CTM.Multiply(fontMatrix);
    const float width = RunNested(*procedure, state.CTM, FResources);
    Restore();
    THtMatrixData& tm = FState->TextMatrix;
    tm.a31() = ToFloat(tm.a31() + static_cast<double>(width) * fontMatrix.a11() * FState->FontSize);
    if (tm.Flags == mfIdentity) tm.Flags = mfTranslation;
  }
}

// ---------------------------------------------------------------- text runs

namespace {

constexpr char16_t kZeroWidthSpace = 0x200B;

bool NearZero(double Value)
{
  return std::fabs(Value) <= 0.0001;
}

}  // namespace

void TPDFProcessor::AppendShown(const TPDFFont& Font, const RawByteString& Bytes)
{
  Font.DecodeString(Bytes, FPieceText, FPieceCodes);
  constexpr auto kLimit = static_cast<std::size_t>(TPDFOutput::kMaxRunChars);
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
  FShowRun.Adjust.resize(FShowRun.Text.size() + 1, 0);
}

void TPDFProcessor::ShowOperands()
{
  TShowRun& run = FShowRun;
  run.Font = &FOutput.Fonts->Get(*FState->Font);
  run.Text.clear();
  run.Codes.clear();
  run.Adjust.assign(1, 0);
  const TPDFToken& last = Operand(-1);
  if (IsString(last)) {
    AppendShown(*run.Font, last.Bytes);
  } else if (last.Kind == pkArrayClose) {
    // TJ: the array's strings and numbers follow its "[" in the history.
    const int first = 1 - FTokenizer.TokenCount();
    int open = -2;
    while (open >= first && Operand(open).Kind != pkArrayOpen) --open;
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

String TPDFProcessor::TextStyleClass(const TPDFFont& Font, double k)
{
  const TPDFState& state = *FState;
  String style = u"font-size:" + FloatToStrDecimals(std::fabs(state.FontSize * k), 2) + u"px;font-family:'" +
                 Font.FontName + u"';fill:" + (state.RenderMode == 3 ? String(u"transparent") : ColorToCSSHex(state.FillColor));
  if (Font.Bold) style += u";font-weight:bold";
  if (Font.Italic) style += u";font-style:italic";
  return FOutput.Styles.IndexStyle(style, u"");
}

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
  p.Transformed = !NearZero(m.a12()) || !NearZero(m.a21()) || m.a11() < 0 ||
                  std::fabs(std::fabs(m.a11()) - std::fabs(m.a22())) > 0.1;
  p.K = std::fabs(m.a11()) + std::fabs(m.a12());
  if (p.Transformed) {
    p.K = 1;
    THtMatrixData flip;
    flip.Init(1, 0, 0, -1, 0, 0);
    flip.UpdateFlags();
    m.Multiply(flip);
  }
  // Continuation along the run's baseline, within 64 pixels.
  if (out.RunCount > 0 && m.SameScaleRotate(out.RunMatrix)) {
    if (NearZero(m.a11()) && NearZero(m.a12())) {
      p.Dropped = true;
      return p;
    }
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

void TPDFProcessor::StartRun(const TPlacement& P)
{
  TPDFOutput& out = FOutput;
  out.StartOffset = 0;
  out.RunFontSize = ToFloat(std::fabs(FState->FontSize * (std::fabs(P.M.a21()) + std::fabs(P.M.a22()))));
  out.Advances[0] = 0;
  out.RunMatrix = P.M;
}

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
    adv[static_cast<std::size_t>(c0 + i)] = ToFloat(shift * k);
    pen += shift;
  }
  out.RunCount += n;
  pen += shown.Font->CodesWidth(shown.Codes) * std::fabs(state.FontSize) / 1000;
  AdvanceRun(P, pen);
}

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
    const float oldSize = out.RunFontSize;
    out.FlushPlainText();
    out.SpacePending = oldSize > 0 && std::fabs(p.Gap * p.K) >= oldSize / 6;
    StartRun(p);
  }
  if (StyleChanged) out.RunFont = &font;
  StyleChanged = false;
  AppendToRun(p, true);
}

// ---------------------------------------------------------------- text only

void TPDFProcessor::LightSave()
{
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
  FStack.Push(std::move(FState));
  FState = std::move(light);
}

// After Td, TD or Tm: a new line unless the text goes on along the last run's line.
void TPDFProcessor::BreakIfNewLine()
{
  TPDFOutput& out = FOutput;
  const THtMatrixData& tm = FState->TextMatrix;
  const double f = std::fabs(tm.a11()) + std::fabs(tm.a12());
  bool brk = true;
  if (std::fabs(tm.a32() - out.LineY) <= 1.0)
    brk = out.LineX < tm.a31() - f * FState->FontSize / 4 - f * FState->CharSpacing;
  if (!brk) return;
  out.FlushPlainText();
  out.PlainLineBreak();
}

void TPDFProcessor::RunTextOnly()
{
  while (FTokenizer.NextToken()) {
    const TPDFToken& token = FTokenizer.Current();
    if (token.Kind != pkKeyword) {
      if (FTokenizer.TokenCount() > kMaxOperands) FTokenizer.ResetTokens();
      continue;
    }
    if (!FOutput.Spend(1)) break;
    const std::uint32_t code = token.Code;
    const int operands = OperandCount();
    if (code == Code("T*")) {
      FOutput.FlushPlainText();
      if (FState->LeadingOffset != 0) FOutput.PlainLineBreak();
      NextLine();
    } else if (code == Code("'") && operands >= 1) {
      FOutput.FlushPlainText();
      FOutput.PlainLineBreak();
      NextLineShowText();
    } else if ((code == Code("Td") || code == Code("TD")) && operands >= 2) {
      code == Code("Td") ? MoveText() : MoveTextSetLeading();
      BreakIfNewLine();
    } else if (code == Code("Tm") && operands >= 6) {
      SetTextMatrix();
      BreakIfNewLine();
    } else if (code == Code("q")) {
      LightSave();
    } else if (code == Code("BI")) {
      ReadInlineImage();
    } else if (code == Code("BT")) {
      BeginText();  // the line matrix is zero until the first BT
    } else if (code == Code("Tj") || code == Code("TJ") || code == Code("\"") || code == Code("Q") ||
               code == Code("TL") || code == Code("Tc") || code == Code("Tf") || code == Code("Tw") || code == Code("Do")) {
      if (const TCommandRec* rec = FindOperator(code); rec && operands >= rec->Operands) (this->*rec->Handler)();
    }
    FTokenizer.ResetTokens();
  }
  FOutput.FlushPlainText();
}

void TPDFProcessor::NextLineShowText()
{
  NextLine();
  ShowText();
}

void TPDFProcessor::SpacingShowText()
{
  FState->WordSpacing = NumberOf(FTokenizer.GetToken(1 - FTokenizer.TokenCount()));
  FState->CharSpacing = NumberOf(FTokenizer.GetToken(2 - FTokenizer.TokenCount()));
  if (IsString(Operand(-1))) ShowText();
}

void TPDFProcessor::GlyphWidthOnly()
{
  GlyphWidth = ToFloat(Number(-2) * FState->TextMatrix.a11());
}

void TPDFProcessor::GlyphWidthAndBox()
{
  GlyphWidth = ToFloat(std::max(Number(-6), 0.0) * FState->TextMatrix.a11());
}

}  // namespace html
