#pragma once
// An e-mail address of a message being written (display name and mailbox),
// parsed from its display form, and the address list of one field.
#include <vector>

#include "Common/xTypes.h"

namespace qvx {

class TNetEMailAddressItem {
public:
  TNetEMailAddressItem() = default;
  explicit TNetEMailAddressItem(StringView text) { SetText(text); }

  String Address;
  String Name;

  void Assign(const TNetEMailAddressItem& source)
  {
    Address = source.Address;
    Name = source.Name;
  }
  // Parses a display form ("Name <box@domain>", "box@domain (comment)",
  // "\"Last, First\" <box@domain>") into name and address in one pass.
  void SetText(StringView text);
};

class TNetEMailAddressList {
public:
  TNetEMailAddressItem& Add()
  {
    FItems.emplace_back();
    return FItems.back();
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  TNetEMailAddressItem& Items(int index) { return FItems.at(static_cast<std::size_t>(index)); }
  const TNetEMailAddressItem& Items(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  void Clear() { FItems.clear(); }
  // Adds the addresses of a field value, split at commas outside quotes,
  // angle brackets and comments.
  void AddText(StringView text);

private:
  std::vector<TNetEMailAddressItem> FItems;
};

}  // namespace qvx
