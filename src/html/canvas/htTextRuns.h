#pragma once
// Text split into runs before layout: words, numbers, blanks, tabs, line
// breaks, punctuation and single ideographs, each with its line-breaking
// flags and direction class. Runs refer to the text by position.
#include <deque>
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
  int Count() const { return static_cast<int>(FRuns.size()); }
  THtTextRun& GetRun(int index) const { return *FRuns[static_cast<std::size_t>(index)]; }
  // A plain run, kept with the others in blocks: a long text's words do not
  // cost an allocation each.
  THtTextRun& Add();
  THtTextRun& Add(std::unique_ptr<THtTextRun> run);
  void Clear();

  float FontScale = 1;

private:
  std::vector<THtTextRun*> FRuns;  // in text order
  std::deque<THtTextRun> FPlain;
  std::vector<std::unique_ptr<THtTextRun>> FMade;  // the runs of a caller's run class
};

// Appends runs covering s from its first to its last character, in text order.
void SplitTextRuns(StringView s, THtTextRuns& runs, const THtTextRunFactory& runClass);

}  // namespace html
