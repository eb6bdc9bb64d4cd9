#pragma once
// E-mail addresses of header fields: one address as display name and address,
// and the address list of one field, each convertible to and from its text.
#include <memory>
#include <stdexcept>

#include "Common/xTypes.h"

namespace qvx {

class TMpEmailAddressItem {
public:
  TMpEmailAddressItem() = default;
  TMpEmailAddressItem(StringView email, StringView name) : FName(name), FEmail(email) {}
  explicit TMpEmailAddressItem(StringView fullAddress) { SetFullAddress(fullAddress); }

  const String& Name() const { return FName; }
  void SetName(StringView name) { FName = name; }
  const String& Email() const { return FEmail; }
  void SetEmail(StringView email) { FEmail = email; }
  // name <address>, with the name quoted where needed; the address alone when
  // the name is empty or equals it; the name alone when there is no address.
  String FullAddress() const;
  void SetFullAddress(StringView value);

  void Assign(const TMpEmailAddressItem& source);
  void Clear();
  // The name, or the address when the name is empty.
  const String& GetDisplayName() const { return FName.empty() ? FEmail : FName; }
  // The name as it is written inside a full address.
  static String GetNormName(StringView name);

private:
  String FName;
  String FEmail;
  String FDelimiter = u" ";
};

class TMpEmailAddressList {
public:
  TMpEmailAddressItem& Add();
  TMpEmailAddressItem& Add(StringView email, StringView name);
  TMpEmailAddressItem& Add(StringView fullAddress);
  void Clear() { FItems.clear(); }
  // An index outside the list raises std::out_of_range, as GetItem does.
  void Delete(int index)
  {
    if (index < 0 || index >= Count()) throw std::out_of_range("address list index");
    FItems.erase(FItems.begin() + index);
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  TMpEmailAddressItem& GetItem(int index) { return *FItems.at(static_cast<std::size_t>(index)); }
  const TMpEmailAddressItem& GetItem(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  void SetItem(int index, const TMpEmailAddressItem& value) { GetItem(index).Assign(value); }
  // First item whose address (name) equals the argument without regard to ASCII case.
  TMpEmailAddressItem* ItemByEmail(StringView email) const;
  TMpEmailAddressItem* ItemByName(StringView name) const;
  void GetEmailList(TStringList& list, bool isInit = true) const;

  String AddressText() const;
  void SetAddressText(StringView value);
  String DisplayText() const;

private:
  std::vector<std::unique_ptr<TMpEmailAddressItem>> FItems;
};

struct TSplitAddress {
  String Name;  // the address when the text has no name
  String Email;
  bool HasName = false;
};

String BuildFullAddress(StringView name, StringView email);
TSplitAddress SplitFullAddress(StringView fullAddress);

}  // namespace qvx
