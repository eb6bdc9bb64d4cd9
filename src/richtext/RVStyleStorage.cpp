// The style sheet's scalar settings and their sharing: a style sheet with a
// main style sheet reads and writes the storage at the end of the chain.
#include "richtext/RVStyle.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace richtext {

TRVStylePropertyStorage::TRVStylePropertyStorage()
{
  const TColor defaults[rvscpColorCount] = {clWindow,    clNone,      clNone,    clHighlight, clHighlightText,
                                            clHighlight, clHighlightText, 0x008000, 0x00FF00, clBtnShadow,
                                            clBtnFace,   0x0000FF,    0xBDA28A,  clNone,      clBtnFace,
                                            clBtnFace,   clBtnFace,   clNone};
  std::copy(std::begin(defaults), std::end(defaults), Colors);
  NumberingTypes[rvsntpFootnote] = rvseqDecimal;
  NumberingTypes[rvsntpEndnote] = rvseqLowerRoman;
  NumberingTypes[rvsntpSidenote] = rvseqLowerAlpha;
  Booleans[rvsbpDefaultUnicodeStyles] = true;
  Booleans[rvsbpFullRedraw] = false;
  Booleans[rvsbpUseSound] = true;
  Booleans[rvsbpFootnotePageReset] = true;
}

TRVStylePropertyStorage& TRVStyle::Storage()
{
  TRVStyle* s = this;
  while (s->FMainRVStyle) s = s->FMainRVStyle;
  return *s->FPropertyStorage;
}

const TRVStylePropertyStorage& TRVStyle::Storage() const { return const_cast<TRVStyle*>(this)->Storage(); }

void TRVStyle::SetMainRVStyle(TRVStyle* Value)
{
  if (Value == this) Value = nullptr;
  if (Value == FMainRVStyle) return;
  // A chain that leads back here would have no storage at its end.
  for (TRVStyle* s = Value; s; s = s->FMainRVStyle)
    if (s == this) throw EVuzuDedeError(u"A style sheet cannot share the storage of a style sheet that shares its own");
  TRVStyle* old = FMainRVStyle;
  if (old) std::erase(old->FDependents, this);
  if (!Value) {
    FPropertyStorage = std::make_unique<TRVStylePropertyStorage>(old ? old->Storage() : TRVStylePropertyStorage());
    // The templates stay with the style sheet that owns them.
    FPropertyStorage->StyleTemplates.reset();
  } else {
    FPropertyStorage.reset();
    Value->FDependents.push_back(this);
  }
  FMainRVStyle = Value;
}

}  // namespace richtext
