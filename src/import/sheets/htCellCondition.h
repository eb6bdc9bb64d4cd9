#pragma once
// The comparisons of cell-value conditional formats: "value", an operator
// (= <> < > <= >=) and a number or a quoted string. Anything else (cell
// references, functions, names) does not compile, and a format that does
// not compile matches no cell.
#include <optional>
#include <variant>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

class TCellCondition {
public:
  // Nothing when the text is not such a comparison.
  static std::optional<TCellCondition> Compile(StringView Text);
  // Numbers compare as numbers, texts without ASCII letter case; a number
  // and a text are only unequal.
  bool Matches(double Value) const;
  bool Matches(StringView Value) const;

private:
  enum TOperator { opEqual, opNotEqual, opLess, opGreater, opLessEqual, opGreaterEqual };
  // The comparison's answer from the sign of value − operand.
  bool Holds(int Sign) const;

  TOperator FOperator = opEqual;
  std::variant<double, String> FOperand;
};

}  // namespace html
