/*
 * Compares state numbers with a tolerance and pops saved states, whose ownership passes to the
 * caller.
 */
#include "import/pdf/htPDFState.h"

#include <algorithm>
#include <cmath>

namespace html {

bool SameStateValue(double a, double b)
{
  // The absolute floor lets values around zero match.
  const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
  return std::fabs(a - b) <= tolerance;
}

std::unique_ptr<TPDFState> TPDFStateStack::Pop()
{
  if (FStates.empty()) return std::make_unique<TPDFState>();
  std::unique_ptr<TPDFState> state = std::move(FStates.back());
  FStates.pop_back();
  return state;
}

}  // namespace html
