// What an element does with its attributes when the parser has read its start
// tag: style and linked style sheets go into the document's sheet, scripts to
// the script hook, a body's link colour becomes a rule. Everything here comes
// from untrusted content: addresses go only through the document's resolver,
// and attribute text becomes CSS only after it was read as a colour.
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/css/htCSSMedia.h"
#include "html/dom/htColors.h"
#include "html/layout/htDocument.h"

namespace html {

namespace {

// The text of a style element without the comment or CDATA markers that old
// pages wrap it in.
String StyleText(StringView content)
{
  StringView text = qvx::Trim(content);
  const auto unwrap = [&text](StringView open, StringView close) {
    if (!text.starts_with(open)) return false;
    text.remove_prefix(open.size());
    if (text.ends_with(close)) text.remove_suffix(close.size());
    return true;
  };
  if (!unwrap(u"<!--", u"-->")) unwrap(u"<![CDATA[", u"]]>");
  return String(text);
}

// A media attribute naming another medium than the document's.
bool OtherMedium(StringView media, TCSSMedia documentMedia)
{
  if (media.empty() || qvx::SameTextAscii(media, u"all")) return false;
  TCSSMedia medium;
  return TryCSSMedia(media, medium) && medium != documentMedia;
}

void LinkStyleSheet(TElement& link, THtDocument& document)
{
  if (!link.HasAttributeValue(u"type", u"text/css") && !link.HasAttributeValue(u"rel", u"stylesheet")) return;
  if (OtherMedium(link.GetAttribute(u"media"), document.Media)) return;
  const String href = link.GetAttribute(u"href");
  if (href.empty() || link.GetAttribute(u"rel").starts_with(u"alternate")) return;
  const String text = document.GetURL(href, &link, hrkStyleSheet);
  if (text.empty()) return;
  // Addresses inside the sheet resolve against the sheet's own address.
  const String documentURL = document.Styles.URL;
  document.Styles.URL = CombineURL(qvx::ExtractFilePathAny(document.CurrentFile), href);
  document.Styles.Parse(text);
  document.Styles.URL = documentURL;
}

void PassScript(TElement& script, THtDocument& document)
{
  THtScriptAdapter* adapter = document.GetScriptAdapter();
  if (!adapter) return;
  const String type = script.GetAttribute(u"type");
  const String src = script.GetAttribute(u"src");
  if (src.empty()) {
    adapter->AddScript(script.Content(), type);
    return;
  }
  const String text = document.GetURL(src, &script, hrkScript);
  if (!text.empty()) adapter->AddScript(text, type);
}

}  // namespace

void TElement::ParseAttributes(THtmlParser& HP)
{
  if (Document && Document != this && Tag() == u"xbody") {
    Document->ParseAttributes(HP);
    return;
  }
  TStyledHTMLNode::ParseAttributes(HP);
  if (!Document) return;
  if (Tag() == u"style") {
    const String type = GetAttribute(u"type");
    if (type.empty() || qvx::SameTextAscii(type, u"text/css")) Document->ParseStyles(StyleText(Content()));
  } else if (Tag() == u"script") {
    PassScript(*this, *Document);
  } else if (Tag() == u"link") {
    LinkStyleSheet(*this, *Document);
  }
}

void TElement::ParseAttribute(StringView Param, StringView Value)
{
  TStyledHTMLNode::ParseAttribute(Param, Value);
  if (Param != u"link" || Tag() != u"body" || !Document) return;
  // Only a colour, written back in our own form, ever reaches the sheet.
  const StringView text = qvx::Trim(Value);
  const std::uint32_t color = text.empty() ? kBadColor : ParseCSSColor(text);
  if (color != kBadColor && color != kNoColor) Document->Styles.Parse(u"a {color: " + ColorToCSSHex(color) + u";}");
}

const TCSSStyleSheet* TElement::DocumentStyleSheet() const
{
  return Document ? &Document->Styles : nullptr;
}

}  // namespace html
