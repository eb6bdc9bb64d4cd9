#pragma once
// The media sets of @media rules and their evaluation against the medium and
// the width a document is laid out for.
#include <cstdint>

#include "Common/xTypes.h"
#include "html/css/htCSSKeywords.h"
#include "html/css/htCSSToken.h"

namespace html {

#define HT_CSS_MEDIA(X) \
  X(cmAll) X(cmAural) X(cmBraille) X(cmHandheld) X(cmPrint) X(cmProjection) X(cmScreen) X(cmTV) X(cmUnknown)
HT_CSS_ENUMERATION(TCSSMedia, HT_CSS_MEDIA)

using TCSSMediaTypes = TEnumSet<TCSSMedia, std::uint16_t>;

// The medium an identifier names ("print", any case); false for other words.
bool TryCSSMedia(StringView name, TCSSMedia& media);

// Read once and never changed afterwards: the sheets that share a set keep
// whether it holds for their document themselves.
struct TCSSMediaSet {
  // The media of the queries without "not"; cmAll means every medium.
  TCSSMediaTypes Media;
  // The media of the queries written "not <medium>": such a query holds for
  // every other medium ("not all" for none).
  TCSSMediaTypes NotMedia;
  // Feature values in CSS pixels; 0 when absent.
  std::int64_t MinWidth = 0;
  std::int64_t MaxWidth = 0;
  std::int64_t MinDeviceWidth = 0;
  std::int64_t MaxDeviceWidth = 0;
  bool HasWidth = false;  // some width feature is not 0
  TCSSTokens Tokens;      // the query as read, for writing it back

  // Whether the rules of the set apply to medium m at the given widths; a
  // device width of 0 is taken as the width.
  bool Evaluate(TCSSMedia m, std::int64_t width, std::int64_t deviceWidth) const;
  // "@media " followed by the query's token texts.
  String MediaText() const;
};

// The set of every rule outside @media: names no medium, is never evaluated
// and never disabled. Built once, on first use from any thread.
const TCSSMediaSet* DefaultMediaSet();

}  // namespace html
