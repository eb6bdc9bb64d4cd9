/*
 * Maps medium names to enum members, decides whether a parsed media set holds for a medium and a
 * pair of widths, and writes a set back as text.
 */
#include "html/css/htCSSMedia.h"

#include <mutex>
#include <optional>

namespace html {

bool TryCSSMedia(StringView name, TCSSMedia& media)
{
  int value = 0;
  if (!TryCSSKeyword(TCSSEnumTraits<TCSSMedia>::Info, u"cm", name, value)) return false;
  media = static_cast<TCSSMedia>(value);
  return true;
}

bool TCSSMediaSet::Evaluate(TCSSMedia m, std::int64_t width, std::int64_t deviceWidth) const
{
  bool named = Media.Has(cmAll) || Media.Has(m);
  // "not X" holds for every medium but X; "not all" for none.
  for (int other = cmAll; !named && other <= cmUnknown; ++other)
    named = NotMedia.Has(static_cast<TCSSMedia>(other)) && other != m && other != cmAll;
  if (!named) return false;
  if (!HasWidth) return true;
  if (deviceWidth == 0) deviceWidth = width;
  // An absent minimum is 0 and passes without a special case, but an absent maximum is also 0 and
  // must be skipped explicitly, or it would reject every positive width.
  return width >= MinWidth && (MaxWidth == 0 || width <= MaxWidth) && deviceWidth >= MinDeviceWidth &&
         (MaxDeviceWidth == 0 || deviceWidth <= MaxDeviceWidth);
}

String TCSSMediaSet::MediaText() const
{
  String text = u"@media ";
  for (const TCSSToken& token : Tokens) text += token.Name;
  return text;
}

const TCSSMediaSet* DefaultMediaSet()
{
  static std::optional<TCSSMediaSet> set;
  static std::once_flag built;
  std::call_once(built, [] { set.emplace(); });
  return &*set;
}

}  // namespace html
