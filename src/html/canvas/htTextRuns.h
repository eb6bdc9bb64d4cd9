#pragma once
// Text split into runs before layout: words, numbers, blanks, tabs, line
// breaks, punctuation and single ideographs, each with its line-breaking
// flags and direction class. Runs refer to the text by position.
#include <functional>
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htStringParser.h"
#include "html/base/htEnumSet.h"

namespace html {

using qvx::StringView;

enum THtTextRunFlag {
  trfSpace,
  trfBlank,
  trfRTL,
  trfBreakBefore,
  trfBreakAfter,
  trfLineBreak,
  trfProhibitRightBreak,
  trfProhibitLeftBreak,
  trfHidden,
  trfProcessed,
  trfBlock,
  trfOutofFlow,
  trfInlineStart,
  trfInlineEnd,
  trfCollapsible,
  trfText,
  trfSpellIncorrect,
  trfHyphen,
  trfTab
};
using THtTextRunFlags = TEnumSet<THtTextRunFlag>;

class THtTextRun {
public:
  virtual ~THtTextRun() = default;

  int Start = 0;  // 1-based index of the first character
  int Count = 0;
  int Line = 0;
  float LogicalWidth = 0;
  THtTextRunFlags Flags;
  THtTextRunBidi Bidi = bdLTR;
};

// Makes the runs, so that the layout can use a subclass; empty makes THtTextRun.
using THtTextRunFactory = std::function<std::unique_ptr<THtTextRun>()>;

class THtTextRuns {
public:
  int Count() const { return static_cast<int>(FMade.empty() ? FPlain.size() : FMade.size()); }
  THtTextRun& GetRun(int index) { return FMade.empty() ? FPlain[Slot(index)] : *FMade[Slot(index)]; }
  const THtTextRun& GetRun(int index) const { return FMade.empty() ? FPlain[Slot(index)] : *FMade[Slot(index)]; }
  // A plain run, kept by value with the others: a long body makes two text
  // elements a line, and their runs cost one block each, not one per run.
  // A reference stays valid until the next Add.
  THtTextRun& Add();
  // A run of a caller's run class. The runs of one split are of one kind.
  THtTextRun& Add(std::unique_ptr<THtTextRun> run);
  void Clear();

  float FontScale = 1;

private:
  static std::size_t Slot(int index) { return static_cast<std::size_t>(index); }

  std::vector<THtTextRun> FPlain;                  // in text order, without a run class
  std::vector<std::unique_ptr<THtTextRun>> FMade;  // in text order, with one
};

// Appends runs covering s from its first to its last character, in text order.
void SplitTextRuns(StringView s, THtTextRuns& runs, const THtTextRunFactory& runClass);

}  // namespace html
