#pragma once
// The contact card of a .vcf file, answered from its vCard model.
#include "Converter/Mail/Contacts/ContactIntf.h"
#include "Converter/Mail/Contacts/NetVCard.h"

namespace qvx {

class TVcfContact : public IContact {
public:
  // Reads the file's first card; file and reading errors propagate.
  explicit TVcfContact(const String& fileName);

  TContactValue GetField(TContactField index) override;
  const TNetVCard& Card() const { return FContact; }

private:
  TNetVCard FContact;
  String FFileName;
};

// A list as delimited text: items joined by ",", an item holding a blank, a
// comma or a double quote enclosed in double quotes (inner quotes doubled).
String JoinDelimited(const TStringList& items);

// Makes the dispatcher read .vcf files as TVcfContact.
void RegisterVcfContact();

}  // namespace qvx
