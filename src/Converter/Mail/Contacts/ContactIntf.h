#pragma once
// A contact card as readers hand it out.
#include <memory>
#include <variant>

#include "Common/xDateTime.h"
#include "Common/xTypes.h"

namespace qvx {

enum TContactField {
  cfFullName, cfCompany, cfJobTitle, cfFileAs, cfEMail, cfDisplay, cfWebAddress, cfIMAddress,
  cfBusinessFax, cfBusinessPhone, cfHomePhone, cfMobilePhone, cfBusinessAddress, cfNotes, cfNotesTxt,
  cfDepartment, cfOffice, cfProfession, cfManager, cfAssistant, cfNickName, cfTitle, cfSuffix,
  cfPartner, cfBirthday, cfAnniversary, cfFirstName, cfLastName, cfHomeAddress, cfAvatar
};

// No value, a text, a date (cfBirthday, cfAnniversary) or bytes (cfAvatar: the picture).
using TContactValue = std::variant<std::monostate, String, TDateTime, RawByteString>;

class IContact {
public:
  virtual ~IContact() = default;
  virtual TContactValue GetField(TContactField index) = 0;
};
using IContactPtr = std::shared_ptr<IContact>;

}  // namespace qvx
