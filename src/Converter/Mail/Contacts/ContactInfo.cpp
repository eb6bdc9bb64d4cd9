/*
 * Fills the contact preview template with one contact's data and returns the page as HTML.
 * BuildHTML walks the macros of the template: the picture, phone and address macros have their own
 * builders, and the others are looked up as a single field through TContactHash. Field texts are
 * escaped before markup is added around them. The picture travels beside the page, as a stream in
 * the caller's image list under the name that the page uses.
 */
#include "Converter/Mail/Contacts/ContactInfo.h"

#include <algorithm>

#include "Common/TextFileLines.h"
#include "Common/xDateFormat.h"
#include "Common/xException.h"
#include "Common/xResources.h"
#include "Common/xSysUtils.h"
#include "Common/xTemplate.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

std::string_view BuiltInResource(StringView name)
{
  const auto resource = FindResource(name);
  QVX_ASSERT(resource.has_value(), "Built-in contact preview resource missing");
  return *resource;
}

// A value that is neither text nor a date gives an empty string, which the callers treat as an
// absent field.
String FieldText(IContact& contact, TContactField field)
{
  const TContactValue value = contact.GetField(field);
  if (const auto* text = std::get_if<String>(&value)) return *text;
  if (const auto* date = std::get_if<TDateTime>(&value)) return FormatDateTime(u"c", *date);
  return {};
}

String Escaped(StringView text)
{
  return EscapeHTMLText(text, false);
}

// A text of several lines as escaped lines each followed by "<br>"; one line escaped.
String EscapedLines(StringView text)
{
  const TStringList lines = SplitLines(text);
  if (lines.size() < 2) return Escaped(text);
  String html;
  // Escaping comes before the tag is appended, otherwise the "<br>" itself would be escaped. Two
  // lines "a" and "b" give "a<br>b<br>".
  for (const String& line : lines) html.append(Escaped(line)).append(u"<br>");
  return html;
}

// Escaped addresses, one per line.
String EscapedEMails(StringView text)
{
  String html;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(u',', start);
    // Without a further comma the count is npos - start, which substr limits to the rest of the
    // text. "a,b" gives "a", the break, then "b" with no break after it.
    html += Escaped(text.substr(start, comma - start));
    if (comma == StringView::npos) return html;
    html += u"<br>";
    start = comma + 1;
  }
}

String Div(StringView cssClass, StringView html)
{
  return u"<div class=\"" + String(cssClass) + u"\">" + String(html) + u"</div>";
}

String PhoneEntries(IContact& contact, StringView cssClass)
{
  static constexpr std::pair<TContactField, StringView> kPhones[] = {
    {cfBusinessPhone, u"Business"}, {cfHomePhone, u"Home"}, {cfMobilePhone, u"Mobile"}};
  String html;
  for (const auto& [field, label] : kPhones) {
    const String value(Trim(FieldText(contact, field)));
    // Numbers that are blank after trimming produce no entry, so a contact without phones gives an
    // empty string.
    if (!value.empty()) html += Div(cssClass, String(label) + u": " + Escaped(value));
  }
  return html;
}

// format: the class of the label, a comma, the class of the address.
String AddressEntries(IContact& contact, StringView format)
{
  static constexpr std::pair<TContactField, StringView> kAddresses[] = {{cfHomeAddress, u"Home"},
                                                                       {cfBusinessAddress, u"Business"}};
  // Without a comma the whole format is the label's class and the address gets an empty class.
  const std::size_t comma = format.find(u',');
  const StringView labelClass = Trim(format.substr(0, comma));
  const StringView fieldClass = comma == StringView::npos ? StringView() : Trim(format.substr(comma + 1));
  String html;
  for (const auto& [field, label] : kAddresses) {
    const String value(Trim(FieldText(contact, field)));
    if (!value.empty()) html += Div(labelClass, label) + Div(fieldClass, Escaped(value));
  }
  return html;
}

std::unique_ptr<TStream> AvatarPicture(IContact& contact)
{
  const TContactValue value = contact.GetField(cfAvatar);
  const auto* picture = std::get_if<RawByteString>(&value);
  // A missing or empty picture falls through to the built-in one, so the page has an image in
  // either case.
  if (picture && !picture->empty()) return std::make_unique<TMemoryStream>(*picture);
  return std::make_unique<TMemoryStream>(RawByteString(BuiltInResource(u"CONTACT_PREVIEW_AVATAR")));
}

String TemplateText()
{
  String text;
  for (const String& line : SplitLines(DecodeTextFile(BuiltInResource(u"CONTACT_PREVIEW_TEMPLATE"))))
    text.append(line).append(u"\r\n");
  return text;
}

}  // namespace

String TContactInfo::BuildHTML(IContact& contact, TImageStreams& images)
{
  // The name table is built on the first call and kept for later contacts.
  if (!FContactHash) FContactHash = std::make_unique<TContactHash>();
  TTemplate page(TemplateText(), u"[]:", 0);
  for (TMacro& macro : page) {
    if (macro.IsName(u"avatar")) {
      // The caller's list may still hold the picture of an earlier contact; removing it keeps a
      // single entry of this name.
      std::erase_if(images, [](const auto& entry) { return entry.first == u"avatar"; });
      images.emplace_back(u"avatar", AvatarPicture(contact));
      macro.Value = u"avatar";
    } else if (macro.IsName(u"phone")) {
      macro.Value = PhoneEntries(contact, macro.Format);
    } else if (macro.IsName(u"address")) {
      macro.Value = AddressEntries(contact, macro.Format);
    } else {
      // GetField raises for names outside its table, and "phone" and "address" are not in it, so
      // their branches must stay ahead of this one.
      const String value = FieldText(contact, FContactHash->GetField(macro.Name));
      if (value.empty()) {
        macro.Value = u"&nbsp;";
      } else if (macro.IsName(u"email")) {
        macro.Value = EscapedEMails(value);
      } else if (macro.IsName(u"job_title")) {
        // The comma is added only when a department exists: "Clerk" becomes "Clerk, " and the
        // department's text is not added here.
        macro.Value = Escaped(value) + (FieldText(contact, cfDepartment).empty() ? u"" : u", ");
      } else {
        macro.Value = EscapedLines(value);
      }
    }
  }
  return page.Value();
}

}  // namespace qvx
