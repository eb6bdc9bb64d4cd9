/*
 * Copies group state, writes borders as CSS and looks up paragraphs, lists and list levels. The
 * lookups hand out borrowed pointers: the containers keep ownership, so a result lasts only as
 * long as its entry. A failed lookup gives null, which callers must test for.
 */
#include "import/htRTFState.h"

#include <algorithm>

#include "Common/xUnicode.h"
#include "html/dom/htColors.h"
#include "import/base/htWordHelpers.h"

namespace html {

void TRTFState::Assign(const TRTFState& Other)
{
  Destination = Other.Destination;
  ParaStyle.Assign(Other.ParaStyle);
  CharStyle.Assign(Other.CharStyle);
  CodePage = Other.CodePage;
  BorderSide = Other.BorderSide;
  InTable = Other.InTable;
  CellEnd = Other.CellEnd;
  RowEnd = Other.RowEnd;
  TableDepth = Other.TableDepth;
  ListOverride = Other.ListOverride;
  ListLevel = Other.ListLevel;
  SkipCount = Other.SkipCount;
  Border = Other.Border;
  // Copies the pointer only, so both states share one font record.
  Font = Other.Font;
  Deleted = Other.Deleted;
}

TRTFPara* ParaAt(const TRTFParaList& List, std::ptrdiff_t Index)
{
  if (Index < 0 || static_cast<std::size_t>(Index) >= List.size()) return nullptr;
  return List[static_cast<std::size_t>(Index)].get();
}

std::int32_t TableDepthOf(const TRTFPara& Para)
{
  // Without InTable a leftover TableDepth is ignored.
  if (!Para.State || !Para.State->InTable) return 0;
  return std::max<std::int32_t>(1, Para.State->TableDepth);
}

String ListStyleType(const TRTFPara& Para)
{
  return ListStyleType(std::max(Para.ListStart, Para.BulletMarker));
}

void BorderCSS(const TRTFBorder& Border, TCSSStyleSet& Style)
{
  // Same order as TRTFBorderSide, because side indexes this array as well as Widths and Colors.
  static constexpr StringView kProperties[] = {u"border-top", u"border-right", u"border-bottom", u"border-left"};
  for (std::size_t side = 0; side < 4; ++side) {
    if (Border.Widths[side] <= 0) continue;
    // Zero means unset, so a fully transparent black cannot be told from no colour and comes out
    // opaque.
    const std::uint32_t color = Border.Colors[side] == 0 ? 0xFF000000u : Border.Colors[side];
    String value = u"solid " + ColorToCSSHex(color) + u" ";
    value += qvx::IntToStr(Border.Widths[side]);
    value += u"px";
    Style.SetValue(kProperties[side], value);
  }
}

void CopyBorder(TRTFBorder& Dest, const TRTFBorder& Source)
{
  Dest = Source;
}

void ClearBorderWidths(TRTFBorder& Border)
{
  // Colours and styles stay; zero widths are enough to make BorderCSS skip the sides.
  Border.Widths.fill(0);
}

const TRTFListLevel* ListLevel(const TRTFList& List, std::int32_t Index)
{
  if (List.Levels.empty()) return nullptr;
  const std::size_t last = List.Levels.size() - 1;
  // The sign is tested before the cast, which would turn -1 into a huge value and pick the last
  // level. With three levels, 5 gives level 2 and -1 gives level 0.
  return &List.Levels[Index < 0 ? 0 : std::min(static_cast<std::size_t>(Index), last)];
}

const TRTFListOverride* FindListOverride(const TRTFListOverrideTable& Table, std::int32_t Id)
{
  const auto it = Table.find(Id);
  return it == Table.end() ? nullptr : it->second.get();
}

const TRTFList* FindList(const TRTFListTable& Table, std::int32_t Id)
{
  const auto it = Table.find(Id);
  return it == Table.end() ? nullptr : it->second.get();
}

}  // namespace html
