// The operator table: each operator's handler and its text-only handler, the
// one place an operator is chosen, by its whole keyword.
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "import/pdf/htPDFProcessor.h"

namespace html {

namespace {

// A keyword's code as the tokenizer gives it: its first four bytes, little-endian.
constexpr std::uint32_t Code(std::string_view Name)
{
  // Four bytes fill the 32 bits, so keywords that start with the same four bytes share a code, and
  // a shorter one leaves the high bytes zero: "cm" is 0x63 | 0x6D << 8 = 0x6D63.
  std::uint32_t code = 0;
  // The cast through uint8_t stops a signed char of 0x80 or more from widening with its sign,
  // which would set the bits of the bytes above it.
  for (std::size_t i = 0; i < 4 && i < Name.size(); ++i) code |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(Name[i])) << (8 * i);
  return code;
}

}  // namespace

// The lookup has two steps: the code finds at most one candidate, then IsKeyword compares the
// whole text. A keyword such as "Language" has the code of "Lang" and finds that row, but its
// length of 8 against 4 turns it down. Run passes over an operator that gets null here, and checks
// the row's operand count before it calls a handler, so handlers can read operands at fixed
// negative offsets.
const TPDFProcessor::TCommandRec* TPDFProcessor::FindOperator(const TPDFToken& Keyword) const
{
  // Threads that arrive together wait in call_once until the table is complete; after that it is
  // only read, so lookups need no lock.
  static std::once_flag once;
  static std::unordered_map<std::uint32_t, TCommandRec>* table = nullptr;
  std::call_once(once, [] {
    using P = TPDFProcessor;
    // Static, so the rows outlive the lambda and the pointers handed out stay valid for later
    // calls. A row's operand count must cover the furthest offset its handlers read: CurveTo reads
    // back to Coordinate(-6), so "c" asks for 6.
    static std::unordered_map<std::uint32_t, TCommandRec> operators(511);
    // Name, handler, handler in text-only mode (none: passed over), operands.
    const TCommandRec entries[] = {
        {"q", &P::Save, &P::LightSave, 0},
        {"Q", &P::Restore, &P::Restore, 0},
        {"cm", &P::ConcatMatrix, nullptr, 6},
        {"m", &P::MoveTo, nullptr, 2},
        {"l", &P::LineTo, nullptr, 2},
        {"c", &P::CurveTo, nullptr, 6},
        {"v", &P::CurveToV, nullptr, 4},
        {"y", &P::CurveToY, nullptr, 4},
        {"h", &P::ClosePath, nullptr, 0},
        {"re", &P::Rectangle, nullptr, 4},
        {"S", &P::Stroke, nullptr, 0},
        {"s", &P::CloseStroke, nullptr, 0},
        {"f", &P::Fill, nullptr, 0},
        {"F", &P::Fill, nullptr, 0},
        {"f*", &P::FillEvenOdd, nullptr, 0},
        {"B", &P::FillStroke, nullptr, 0},
        {"B*", &P::FillStrokeEvenOdd, nullptr, 0},
        {"b", &P::CloseFillStroke, nullptr, 0},
        {"b*", &P::CloseFillStrokeEvenOdd, nullptr, 0},
        {"n", &P::EndPath, nullptr, 0},
        {"W", &P::Clip, nullptr, 0},
        {"W*", &P::Clip, nullptr, 0},
        {"sh", &P::PaintShading, nullptr, 1},
        {"Do", &P::DrawXObject, &P::DrawXObject, 1},
        {"BI", &P::DrawInlineImage, &P::DrawInlineImage, 0},
        {"gs", &P::SetGraphicsState, nullptr, 1},
        {"w", &P::SetLineWidth, nullptr, 1},
        {"J", &P::SetLineCap, nullptr, 1},
        {"j", &P::SetLineJoin, nullptr, 1},
        {"d", &P::SetDash, nullptr, 2},
        {"M", &P::Ignore, nullptr, 0},
        {"i", &P::Ignore, nullptr, 0},
        {"ri", &P::Ignore, nullptr, 0},
        {"G", &P::StrokeGray, nullptr, 1},
        {"g", &P::FillGray, nullptr, 1},
        {"RG", &P::StrokeRGB, nullptr, 3},
        {"rg", &P::FillRGB, nullptr, 3},
        {"K", &P::StrokeCMYK, nullptr, 4},
        {"k", &P::FillCMYK, nullptr, 4},
        {"CS", &P::StrokeSpace, nullptr, 1},
        {"cs", &P::FillSpace, nullptr, 1},
        {"SC", &P::StrokeColor, nullptr, 1},
        {"SCN", &P::StrokeColor, nullptr, 1},
        {"sc", &P::FillColor, nullptr, 1},
        {"scn", &P::FillColor, nullptr, 1},
        {"BT", &P::BeginText, &P::BeginText, 0},  // the line matrix is zero until the first BT
        {"ET", &P::Ignore, nullptr, 0},
        {"Tc", &P::SetCharSpacing, &P::SetCharSpacing, 1},
        {"Tw", &P::SetWordSpacing, &P::SetWordSpacing, 1},
        {"Tz", &P::SetHorizontalScale, nullptr, 1},
        {"TL", &P::SetLeading, &P::SetLeading, 1},
        {"Ts", &P::SetRise, nullptr, 1},
        {"Tr", &P::SetRenderMode, nullptr, 1},
        {"Tf", &P::SetFont, &P::SetFont, 2},
        {"Td", &P::MoveText, &P::PlainMoveText, 2},
        {"TD", &P::MoveTextSetLeading, &P::PlainMoveTextSetLeading, 2},
        {"Tm", &P::SetTextMatrix, &P::PlainSetTextMatrix, 6},
        {"T*", &P::NextLine, &P::PlainNextLine, 0},
        {"Tj", &P::ShowText, &P::ShowText, 1},
        {"TJ", &P::ShowText, &P::ShowText, 1},
        {"'", &P::NextLineShowText, &P::PlainNextLineShowText, 1},
        {"\"", &P::SpacingShowText, &P::SpacingShowText, 3},
        {"d0", &P::GlyphWidthOnly, nullptr, 2},
        {"d1", &P::GlyphWidthAndBox, nullptr, 6},
        {"MP", &P::Ignore, nullptr, 0},
        {"DP", &P::Ignore, nullptr, 0},
        {"BMC", &P::Ignore, nullptr, 0},
        {"BDC", &P::Ignore, nullptr, 0},
        {"EMC", &P::Ignore, nullptr, 0},
        {"BX", &P::Ignore, nullptr, 0},
        {"EX", &P::Ignore, nullptr, 0},
        {"Lang", &P::Ignore, nullptr, 0},
        {"ActualText", &P::Ignore, nullptr, 0},
    };
    // emplace keeps the first row for a code and drops a later one, so a new operator whose first
    // four bytes match an existing row's would not be found.
    for (const TCommandRec& rec : entries) operators.emplace(Code(rec.Name), rec);
    table = &operators;
  });
  const auto found = table->find(Keyword.Code);
  return found != table->end() && IsKeyword(Keyword, found->second.Name) ? &found->second : nullptr;
}

}  // namespace html
