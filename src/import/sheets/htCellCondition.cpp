/*
 * Parses a comparison such as value >= 5 into an operator and an operand, and tests cell values
 * against it. Compile is the only parser and gives nothing unless the whole text fits. Both
 * Matches overloads reduce a like-typed comparison to a sign of -1, 0 or 1, which Holds turns into
 * the answer.
 */
#include "import/sheets/htCellCondition.h"

#include <array>
#include <utility>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "import/sheets/htExcelFormats.h"

namespace html {

namespace {

constexpr StringView kVariable = u"value";

// A quoted string with "" for a quote; nothing when it is not wholly one.
std::optional<String> QuotedText(StringView Text)
{
  // The length test keeps a lone quote from serving as both the opening and the closing one.
  if (Text.size() < 2 || Text.front() != u'"' || Text.back() != u'"') return std::nullopt;
  String out;
  for (std::size_t i = 1; i + 1 < Text.size(); ++i) {
    if (Text[i] == u'"') {
      // A quote inside must be doubled, and the closing quote cannot be half of a pair: "a""b"
      // gives a"b, while "a"" is refused.
      if (i + 2 >= Text.size() || Text[i + 1] != u'"') return std::nullopt;
      ++i;
    }
    out += Text[i];
  }
  return out;
}

}  // namespace

std::optional<TCellCondition> TCellCondition::Compile(StringView Text)
{
  Text = qvx::Trim(Text);
  // The match is case-sensitive. A longer word such as values>5 passes here but fails below, since
  // s is no operator.
  if (Text.substr(0, kVariable.size()) != kVariable) return std::nullopt;
  Text = qvx::TrimLeft(Text.substr(kVariable.size()));
  // Two-character operators first, so "<=" is not read as "<".
  static constexpr std::array<std::pair<StringView, TOperator>, 6> kOperators{{{u"<>", opNotEqual},
                                                                              {u"<=", opLessEqual},
                                                                              {u">=", opGreaterEqual},
                                                                              {u"=", opEqual},
                                                                              {u"<", opLess},
                                                                              {u">", opGreater}}};
  TCellCondition condition;
  bool found = false;
  for (const auto& [text, op] : kOperators) {
    if (Text.substr(0, text.size()) != text) continue;
    condition.FOperator = op;
    Text = qvx::Trim(Text.substr(text.size()));
    found = true;
    break;
  }
  if (!found) return std::nullopt;
  if (const auto number = ParseExcelNumber(Text)) {
    condition.FOperand = *number;
  } else if (auto quoted = QuotedText(Text)) {
    condition.FOperand = std::move(*quoted);
  } else {
    return std::nullopt;
  }
  return condition;
}

bool TCellCondition::Holds(int Sign) const
{
  switch (FOperator) {
    case opEqual: return Sign == 0;
    case opNotEqual: return Sign != 0;
    case opLess: return Sign < 0;
    case opGreater: return Sign > 0;
    case opLessEqual: return Sign <= 0;
    case opGreaterEqual: return Sign >= 0;
  }
  return false;
}

bool TCellCondition::Matches(double Value) const
{
  // An operand of the other kind has no order against the value, so only <> holds.
  if (const double* operand = std::get_if<double>(&FOperand))
    return Holds(Value < *operand ? -1 : Value > *operand ? 1 : 0);
  return FOperator == opNotEqual;
}

bool TCellCondition::Matches(StringView Value) const
{
  const String* operand = std::get_if<String>(&FOperand);
  if (!operand) return FOperator == opNotEqual;
  // With the operand "total", the cell text Total gives order 0, so =, <= and >= hold.
  const int order = qvx::AsciiLower(Value).compare(qvx::AsciiLower(*operand));
  return Holds(order < 0 ? -1 : order > 0 ? 1 : 0);
}

}  // namespace html
