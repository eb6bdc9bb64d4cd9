// Shadings and the fills of patterns.
#include "import/pdf/htPDFProcessor.h"

#include <memory>

#include "Common/xUnicode.h"
#include "html/dom/htColors.h"
#include "import/pdf/htPDFOperands.h"

namespace html {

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
    // Six bytes are the least accepted, so the first sample and the last one both lie inside the
    // data for three and for four components.
    if (samples.size() <= 5 || (components != 3 && components != 4)) return;
    auto sampleAt = [&](std::size_t First) {
      return PackedSample(components, [&](int i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(samples[First + static_cast<std::size_t>(i)])); }, 0);
    };
    // The last sample is counted back from the end: 30 bytes of three components put it at offset
    // 27.
    const std::size_t last = samples.size() - static_cast<std::size_t>(components);
    Start = Space.ConvertColor(sampleAt(0));
    End = Space.ConvertColor(sampleAt(last));
    return;
  }
  auto* dictionary = dynamic_cast<TPDFDictionary*>(Function);
  if (!dictionary || dictionary->IntOf(u"FunctionType", -1) != 2) return;
  auto colourOf = [&](StringView Key) -> std::uint32_t {
    // A missing C0 or C1 gives packed colour 0 without going through the space, while a missing
    // item inside the array counts as component 0.
    TPDFArray* values = dictionary->ArrayOf(Key);
    if (!values) return 0;
    auto byteOf = [&](int i) { return RoundedByte(values->Item(i) ? values->Item(i)->GetNumber() : 0.0); };
    return Space.ConvertColor(PackedSample(components, byteOf, 0));
  };
  Start = colourOf(u"C0");
  End = colourOf(u"C1");
}

}  // namespace

// Writes a linear gradient into the output's extra definitions and then a path whose fill refers
// to it by a fresh id. The gradient runs between two colours, whatever the function does in
// between.
void TPDFProcessor::ShadingFill(TPDFDictionary& Shading, const THtCustomPath& Path, const THtMatrixData* Matrix)
{
  TPDFArray* coords = Shading.ArrayOf(u"Coords");
  TPDFObject* function = Shading.ValueOf(u"Function");
  // Items 2 and 3 are read below, so fewer than four coordinates paint nothing.
  if (!coords || coords->Count() < 4 || !function) return;
  const std::unique_ptr<TPDFColorSpace> space = CreatePDFColorSpace(Shading.ValueOf(u"ColorSpace"), skDeviceRGB);
  std::uint32_t start = 0, end = 0, unused = 0;
  auto* stitching = dynamic_cast<TPDFDictionary*>(function);
  TPDFArray* parts = stitching ? stitching->ArrayOf(u"Functions") : nullptr;
  // A function with parts takes its start from the first part and its end from the last; the parts
  // between them have no effect. The variable unused receives the colour that is not wanted.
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
  // The end point keeps just the sign of the coordinates, as SVG measures it in fractions of the
  // painted shape's box by default. Coords 0 0 200 0 give x2 1 and y2 0, a gradient from left to
  // right.
  auto positive = [coords](int i) { return coords->Item(i) && coords->Item(i)->GetNumber() > 0 ? u"1" : u"0"; };
  const String id = qvx::IntToStr(FOutput.NextGradientId());
  FOutput.ExtraDefs += u"<linearGradient id=\"grad" + id + u"\" x1=\"0\" y1=\"0\" x2=\"" + positive(2) + u"\" y2=\"" +
                       positive(3) + u"\"> <stop offset=\"0%\" stop-color=\"" + ColorToCSSHex(start) +
                       u"\"/><stop offset=\"100%\" stop-color=\"" + ColorToCSSHex(end) + u"\"/></linearGradient>\r\n";
  FOutput.AddPath(u"<path" + BlendAttribute() + u" fill=\"url(#grad" + id + u")\" d=\"", Path, Matrix);
}

void TPDFProcessor::PaintShading()
{
  // The area painted is the current clip path, so without a clip there is nothing to fill. It is
  // passed without a matrix, whereas PatternFill passes its path with the CTM.
  if (!FOutput.Images || TextOnly || !FResources || !FState->ClipPath) return;
  auto* shading = dynamic_cast<TPDFDictionary*>(Resource(u"Shading", Operand(-1).Name));
  if (shading) ShadingFill(*shading, *FState->ClipPath, nullptr);
}

void TPDFProcessor::PatternFill()
{
  TPDFObject* pattern = FState->Pattern;
  auto* stream = dynamic_cast<TPDFStreamObject*>(pattern);
  TPDFDictionary* dictionary = stream ? stream->Dictionary.get() : dynamic_cast<TPDFDictionary*>(pattern);
  // A stream of pattern type 1 is run as content; otherwise a Shading entry is painted, whether
  // the pattern is a stream or a plain dictionary.
  if (stream && dictionary && dictionary->IntOf(u"PatternType", 0) == 1)
    RunTilingPattern(*stream);
  else if (TPDFDictionary* shading = dictionary ? dictionary->DictOf(u"Shading") : nullptr)
    ShadingFill(*shading, FPath, &FState->CTM);
  // The path ends here even if nothing was painted, so the next one starts empty.
  FPath.Clear();
}

// Once like a form, at the pattern's matrix: neither tiled nor clipped to the path.
void TPDFProcessor::RunTilingPattern(TPDFStreamObject& Pattern)
{
  // With no room to save the state the pattern is left out.
  if (FStack.Count() >= kMaxSaveDepth) return;
  // The previous value is kept because a pattern's content may itself fill with a pattern.
  const bool outer = InPattern;
  InPattern = true;
  Save();
  // These changes are made after Save, so Restore brings the pattern and its space kind back. The
  // content itself starts without the pattern being run.
  FState->Pattern = nullptr;
  FState->FillSpaceKind = skNamed;
  RunForm(Pattern);
  Restore();
  InPattern = outer;
}

}  // namespace html
