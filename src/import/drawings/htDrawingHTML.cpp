#include "import/drawings/htDrawingHTML.h"

#include <vector>

#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"

namespace html {

String Decimals2(double Value)
{
  TFastString text(32);
  text.Add(Value, 2, true);
  return text.AsString();
}

const THtXMLNode* FindDescendant(const THtXMLNode& Root, StringView Tag)
{
  std::vector<std::pair<const THtXMLNode*, int>> stack{{&Root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next >= node->GetCount()) {
      stack.pop_back();
      continue;
    }
    const THtXMLNode* child = node->GetNode(next++);
    if (child->Tag() == Tag) return child;
    stack.emplace_back(child, 0);
  }
  return nullptr;
}

String QuoteTypeface(StringView Typeface)
{
  String quoted = u"'";
  for (const char16_t c : Typeface) {
    if (c == u'\'' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  return EscapeXMLChars(quoted + u"'");
}

String FirstImageSource(StringView Html)
{
  const std::size_t img = Html.find(u"<img");
  if (img == StringView::npos) return {};
  const std::size_t src = Html.find(u" src=\"", img);
  if (src == StringView::npos) return {};
  const std::size_t start = src + 6;
  const std::size_t end = Html.find(u'"', start);
  return String(Html.substr(start, end == StringView::npos ? StringView::npos : end - start));
}

String AfterFirstSlash(StringView Target)
{
  const std::size_t slash = Target.find(u'/');
  return String(slash == StringView::npos ? Target : Target.substr(slash + 1));
}

}  // namespace html
