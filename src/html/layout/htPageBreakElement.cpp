// Document sections of paged output ("doc-section" elements).
#include "html/layout/htPageBreakElement.h"

#include "html/layout/htDocument.h"

namespace html {

namespace {

// Deferring to earlier sections stops after this many steps.
constexpr int kMaxSectionWalk = 1000;

}  // namespace

TElement* FindRunningElement(const THtDocument& Document, StringView Ref)
{
  for (TElement* E : Document.RunningElements)
    if (E->GetAttribute(u"id") == Ref) return E;
  return nullptr;
}

void TPageBreakElement::Draw(TFlow* Flow, THtDrawInfo DI)
{
  THtDocument& D = *Document;
  if (D.Paged) {
    BecomeCurrent(D.Page + 1);
    const String Size = GetAttribute(u"size");
    if (!Size.empty()) {
      D.ApplyPageSize(Size);
      D.PageOrientation = D.Orientation();
    }
  }
  TElement::Draw(Flow, DI);
}

std::optional<TElement*> TPageBreakElement::OwnRunning(StringView Name) const
{
  const auto Find = [&](auto Matches) -> const TElement* {
    for (int i = 0; i < Count(); ++i) {
      const TElement* C = ChildAt(i);
      if (!C->IsText() && C->Tag() == Name && Matches(*C)) return C;
    }
    return nullptr;
  };
  const TElement* Child = nullptr;
  if (Document->Page == FirstPage) Child = Find([](const TElement& C) { return C.Style()->Page() == 1; });
  if (!Child) Child = Find([&](const TElement& C) { return C.MatchesPage(FirstPage); });
  if (!Child) return std::nullopt;
  return FindRunningElement(*Document, Child->GetAttribute(u"ref"));
}

TElement* TPageBreakElement::Running(StringView Name, bool IsHeader)
{
  TPageBreakElement* Section = this;
  for (int Step = 0; Section && Step < kMaxSectionWalk; ++Step) {
    if (const std::optional<TElement*> Own = Section->OwnRunning(Name)) return *Own;
    TPageBreakElement* Previous = Section->PreviousBreak;
    // The previous section's first-page header shows on this section's first page.
    if (Previous && IsHeader) Previous->FirstPage = Section->FirstPage;
    Section = Previous;
  }
  return nullptr;
}

TElement* TPageBreakElement::Header() { return Running(u"header", true); }

TElement* TPageBreakElement::Footer() { return Running(u"footer", false); }

namespace {

// The page selector's codes (TBaseElementStyle::Page).
constexpr int kPageLast = -9991, kPageOdd = -9992, kPageEven = -9993, kPageNotLast = -9994;

}  // namespace

bool TElement::MatchesPage(int PageBase) const
{
  const int Selector = Style()->Page();
  const int Page = Document->Page, Forced = Document->ForcedPage;
  // "first" comes before the forced-page number, which it would equal
  // before the first forced break.
  if (Selector == 1) return PageBase == Page;
  if (Selector == 0 || Selector == Forced + 1) return true;
  switch (Selector) {
    case kPageLast:
      return Document->Flags.Has(efCompletelyDrawn);
    case kPageOdd:
      return (Page - PageBase + 1) % 2 != 0;
    case kPageEven:
      return (Page - PageBase + 1) % 2 == 0;
    case kPageNotLast:
      return !Document->Flags.Has(efCompletelyDrawn);
    default:
      return Selector < 0 && Forced + 1 >= -Selector;
  }
}

}  // namespace html
