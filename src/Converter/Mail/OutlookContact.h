#pragma once
// Outlook contact items ("IPM.Contact" messages): the contact fields read from
// the loaded message's properties, and the contact card the dispatcher hands
// out for such a file.
#include <memory>

#include "Converter/Mail/Contacts/ContactIntf.h"
#include "Converter/Mail/OutlookMessage.h"

namespace qvx {

class TExtSMMSGFile;

// The contact view over a loaded Outlook message, which must outlive it.
class TOutlookContact {
public:
  explicit TOutlookContact(const TOutlookMessage& owner);

  // A text, or a date for the birthday and the anniversary; an empty text
  // when the field is missing (and always for cfAvatar).
  TContactValue Value(TContactField field) const;
  // The bytes of the attachment "ContactPicture.jpg"; empty when none.
  RawByteString ContactPicture() const;

private:
  const TOutlookMessage& FOwner;
  // The named-property map of a compound file; none for a TNEF stream, whose
  // named fields then stay empty.
  const TExtSMMSGFile* FNames;
};

// The contact card of an Outlook contact file; owns the reader that read it.
class TMailOutlookContact : public IContact {
public:
  explicit TMailOutlookContact(std::unique_ptr<TOutlookMessage> msg);
  TContactValue GetField(TContactField index) override;

private:
  std::unique_ptr<TOutlookMessage> FMsg;
  TOutlookContact FContact;
};

// Makes the dispatcher read Outlook messages (compound files and TNEF streams
// that reach it as streams) with one TOutlookMessage per thread; a contact
// item gets a reader of its own, kept by its contact card.
void RegisterOutlookMessageReader();

}  // namespace qvx
