// The plain-text and Markdown forms of horizontal lines and tabs.
#include <string>

#include "richtext/CRVData.h"
#include "richtext/RVTextFile.h"

namespace richtext {

// Supplies the empty text and Markdown forms an item has by default, and the overrides for breaks
// and tabs. The Markdown methods give a second result through ShouldEncode: the break clears it
// because its asterisks are markup, the tab sets it because its output is plain text, and the base
// version leaves the caller's value alone.
String TCustomRVItemInfo::AsText(TCustomRVData&, int, const TRVTextSavingData&) const { return {}; }

String TCustomRVItemInfo::AsMarkdown(TCustomRVData&, int, TRVMarkdownSavingData&, bool&) const { return {}; }

// "-" for a thin line, "=" for one of 2 pixels or more, as long as the line width.
String TRVBreakItemInfo::AsText(TCustomRVData& RVData, int, const TRVTextSavingData& SaveData) const
{
  const TRVStyle* style = RVData.GetRVStyle();
  const int pixels = style ? style->GetAsStandardPixels(LineWidth) : LineWidth;
  // The lower bound of 1 also keeps a negative LineWidth from becoming a huge count in the cast.
  return String(static_cast<std::size_t>(std::max(SaveData.LineWidth, 1)), pixels < 2 ? u'-' : u'=');
}

String TRVBreakItemInfo::AsMarkdown(TCustomRVData&, int, TRVMarkdownSavingData& SaveData,
                                    bool& ShouldEncode) const
{
  ShouldEncode = false;
  if (SaveData.SingleLine) return {};
  // A Markdown rule needs at least three asterisks, so narrower widths still get three.
  if ((SaveData.Options & rvmdsoCompact) || SaveData.LineWidth < 3) return u"***";
  return String(static_cast<std::size_t>(SaveData.LineWidth), u'*');
}

String TRVTabItemInfo::AsText(TCustomRVData&, int, const TRVTextSavingData&) const { return u"\t"; }

String TRVTabItemInfo::AsMarkdown(TCustomRVData& RVData, int, TRVMarkdownSavingData&,
                                  bool& ShouldEncode) const
{
  ShouldEncode = true;
  const TRVStyle* style = RVData.GetRVStyle();
  const int spaces = style && style->SpacesInTab() > 0 ? style->SpacesInTab() : 4;
  const String unit = Leader.empty() ? String(u" ") : Leader;
  // Rounds up so the leader fills the whole tab: 4 spaces with a 3-character leader give (4 + 3 -
  // 1) / 3 = 2 copies. The unit is not empty here, so the division holds.
  const std::size_t count = (static_cast<std::size_t>(spaces) + unit.size() - 1) / unit.size();
  String out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

}  // namespace richtext
