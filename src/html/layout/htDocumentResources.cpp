// The document's resources: the text behind an address, the script hook and
// the names of installed web fonts.
#include "Common/xCodePage.h"
#include "html/layout/htDocument.h"

namespace html {

String THtDocument::GetURL(StringView Url, TElement* Element, THtResourceKind Kind)
{
  if (UrlResolver) {
    RawByteString bytes;
    if (!UrlResolver->Resolve(Url, Kind, bytes)) return {};
    String text = qvx::AnsiToString(bytes);
    if (text.starts_with(u'\xFEFF')) text.erase(0, 1);
    return text;
  }
  return OnGetUrl ? OnGetUrl(this, String(Url), Element) : String();
}

IHtScriptAdapter* THtDocument::GetScriptAdapter() const
{
  if (UrlResolver && !UrlResolver->ScriptsAllowed()) return nullptr;
  return ScriptAdapter.get();
}

String THtDocument::ResolveFontFamily(StringView Name) const
{
  const TCSSCustomFont* font = Styles.CustomFont(Name);
  return font && !font->FontName.empty() ? font->FontName : String(Name);
}

}  // namespace html
