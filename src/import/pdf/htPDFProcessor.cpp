// The operator table and the loops that run a content stream through it.
#include "import/pdf/htPDFProcessor.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

#include "import/pdf/htPDFOperands.h"

namespace html {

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

}  // namespace html
