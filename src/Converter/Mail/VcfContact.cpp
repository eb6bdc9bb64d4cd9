/*
 * Reads a .vcf file into a vCard model once, in the constructor, and answers contact fields from
 * that model on request. GetField maps each field to a model property; phones and addresses are
 * picked by their attributes, and lists are joined into one text. A phone, address, picture or
 * birthday the card lacks gives an empty TContactValue, not an empty string.
 */
#include "Converter/Mail/VcfContact.h"

#include "Common/TextFileLines.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Converter/Mail/FileMailMsg.h"

namespace qvx {

namespace {

// Gives the first item that has all wanted attributes, whatever else it has, or null. Asked for
// {tpaWork, tpaFax}, an entry marked work, fax and voice matches, one marked work alone does not.
// The pointer is into the vector and holds as long as that is unchanged.
template <class Item, class Set>
const Item* FirstWith(const std::vector<Item>& items, Set Item::*attributes, std::initializer_list<std::size_t> wanted)
{
  Set asked;
  for (const std::size_t a : wanted) asked.set(a);
  for (const Item& item : items)
    if (((item.*attributes) & asked) == asked) return &item;
  return nullptr;
}

TContactValue PhoneWith(const TNetVCard& card, std::initializer_list<std::size_t> wanted)
{
  const TNetCardPhoneNumber* phone = FirstWith(card.Telephones, &TNetCardPhoneNumber::PhoneAttributes, wanted);
  return phone ? TContactValue(phone->Number) : TContactValue();
}

// Postal code first and street last, empty components left out.
String FormatAddress(const TNetCardAddressItem& address)
{
  String text;
  for (const String* part : {&address.PostalCode, &address.Nation, &address.Region, &address.Locality,
                             &address.StreetAddress, &address.ExtendedAddress, &address.POBox}) {
    const StringView trimmed = Trim(*part);
    // Skipped before the separator is added, so a missing region leaves no double comma: "10115",
    // "Germany", "", "Berlin" gives "10115, Germany, Berlin".
    if (trimmed.empty()) continue;
    if (!text.empty()) text += u", ";
    text += trimmed;
  }
  return text;
}

TContactValue AddressWith(const TNetVCard& card, TNetCardAddressAttribute wanted)
{
  const TNetCardAddressItem* address = FirstWith(card.Addresses, &TNetCardAddressItem::AddressAttributes, {wanted});
  return address ? TContactValue(FormatAddress(*address)) : TContactValue();
}

String LinesText(const TStringList& lines)
{
  String text;
  // The last line gets its CR LF too.
  for (const String& line : lines) text.append(line).append(u"\r\n");
  return text;
}

TContactValue PictureOf(const TNetVCard& card)
{
  RawByteString bytes = EmbeddedBytes(card.Photo);
  return bytes.empty() ? TContactValue() : TContactValue(std::move(bytes));
}

}  // namespace

String JoinDelimited(const TStringList& items)
{
  String text;
  for (const String& item : items) {
    if (!text.empty()) text += u',';
    // Quoting keeps a comma inside an item apart from the separators: the items Sales, EU and IT
    // give "Sales, EU",IT.
    if (item.find_first_of(u" ,\"") == String::npos) {
      text += item;
      continue;
    }
    text += u'"';
    for (const char16_t c : item) {
      if (c == u'"') text += u'"';
      text += c;
    }
    text += u'"';
  }
  return text;
}

TVcfContact::TVcfContact(const String& fileName) : FFileName(fileName)
{
  TMemoryStream bytes;
  bytes.LoadFromFile(fileName);
  // Decoded before it is split, because in UTF-16 a line break is not a single byte.
  FContact.ReadFromStrings(SplitLines(DecodeTextFile(bytes.Data())));
}

TContactValue TVcfContact::GetField(TContactField index)
{
  const TNetVCard& card = FContact;
  switch (index) {
    case cfFullName:
    case cfDisplay: return card.FullName.FormattedName;
    case cfCompany: return card.BusinessInfo.Organization;
    case cfJobTitle: return card.BusinessInfo.Title;
    case cfFileAs: return StripFileExt(FFileName, false);
    // With several addresses the first one in the card answers.
    case cfEMail: return card.EMailAddresses.empty() ? TContactValue() : card.EMailAddresses[0].Address;
    case cfWebAddress: return JoinDelimited(card.URLs);
    case cfBusinessFax: return PhoneWith(card, {tpaWork, tpaFax});
    case cfBusinessPhone: return PhoneWith(card, {tpaWork, tpaVoice});
    case cfHomePhone: return PhoneWith(card, {tpaHome, tpaVoice});
    case cfMobilePhone: return PhoneWith(card, {tpaCellular});
    case cfBusinessAddress: return AddressWith(card, tatWork);
    case cfHomeAddress: return AddressWith(card, tatHome);
    case cfNotes:
    case cfNotesTxt: return LinesText(card.Comments);
    case cfDepartment: return JoinDelimited(card.BusinessInfo.Divisions);
    case cfProfession: return card.BusinessInfo.Role;
    case cfNickName: return JoinDelimited(card.FullName.NickNames);
    case cfTitle: return card.FullName.Prefix;
    case cfSuffix: return card.FullName.Suffix;
    case cfBirthday: return card.BirthDay > 0 ? TContactValue(card.BirthDay) : TContactValue();
    case cfFirstName: return card.FullName.FirstName;
    case cfLastName: return card.FullName.SurName;
    case cfAvatar: return PictureOf(card);
    default: return {};
  }
}

void RegisterVcfContact()
{
  // Each call reads the file anew in the constructor, so its errors reach whoever calls the
  // reader.
  TFileMailExt::Instance().SetContactReader(
    [](const String& fileName) -> IContactPtr { return std::make_shared<TVcfContact>(fileName); });
}

}  // namespace qvx
