/*
 * Maps contact fields to the properties of a loaded Outlook message and gives the mail dispatcher
 * its reader for such messages. A field is looked up in a fixed table, a named property is
 * resolved through the compound file's own map, and the property found becomes a date or a cleaned
 * text. The registered callback loads a stream with the thread's reader: ordinary mail is copied
 * into the caller's message, while a contact is read a second time into a reader that its card
 * owns.
 */
#include "Converter/Mail/OutlookContact.h"

#include <algorithm>
#include <iterator>

#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/SmartMailMessage.h"
#include "Converter/Mail/msg/smMSGFile.h"

namespace qvx {

namespace {

constexpr std::uint32_t kTypeTime = 0x0040;
// Tags below this are numeric names of named properties.
constexpr std::uint32_t kFirstTag = 0x10000;

struct TContactRow {
  TContactField Field;
  std::uint32_t Tag;  // a tag, or a named property's numeric name
  bool ById;          // match the property id whatever the type
};

// Numbers such as 0x8005 lie below kFirstTag and go through the named-property map; the PidTag
// values are used as they are. cfNotes and cfNotesTxt share one tag because they differ only in
// the fallback made by Value.
constexpr TContactRow kRows[] = {
    {cfFullName, PidTagDisplayName_A, true},
    {cfCompany, PidTagCompanyName_A, true},
    {cfJobTitle, PidTagTitle_A, true},
    {cfFileAs, 0x8005, true},
    {cfEMail, 0x8083, true},
    {cfDisplay, 0x8084, true},
    {cfWebAddress, 0x802B, true},
    {cfIMAddress, 0x8062, false},
    {cfBusinessFax, PidTagBusinessFaxNumber_W, true},
    {cfBusinessPhone, PidTagBusinessTelephoneNumber_W, true},
    {cfHomePhone, PidTagHomeTelephoneNumber_W, true},
    {cfMobilePhone, PidTagMobileTelephoneNumber_W, true},
    {cfBusinessAddress, 0x801B, true},
    {cfNotes, PidTagBody_A, true},
    {cfNotesTxt, PidTagBody_A, true},
    {cfDepartment, PidTagDepartmentName_W, true},
    {cfOffice, PidTagOfficeLocation_W, true},
    {cfProfession, PidTagProfession_W, true},
    {cfManager, PidTagManagerName_W, true},
    {cfAssistant, PidTagAssistant_W, true},
    {cfNickName, PidTagNickname_W, true},
    {cfTitle, PidTagDisplayNamePrefix_W, true},
    {cfSuffix, PidTagGeneration_W, true},
    {cfPartner, PidTagSpouseName_W, true},
    {cfBirthday, PidTagBirthday, false},
    {cfAnniversary, PidTagWeddingAnniversary, false},
    {cfFirstName, PidTagGivenName_A, true},
    {cfLastName, PidTagSurname_A, true},
    {cfHomeAddress, 0x801A, true},
};

// A found property as a field value.
TContactValue PropertyValue(const TMSGProperty& property)
{
  if (const auto* date = std::get_if<TMSGDate>(&property.Value); date && property.PropertyType() == kTypeTime)
    return date->Value;
  const String text = property.GetAsString();
  // Tested before trimming, so the outcome does not depend on what Trim does with a NUL. A NUL
  // left inside the trimmed text empties the field as well.
  if (!text.empty() && text[0] == u'\0') return String();
  String trimmed(Trim(text));
  if (trimmed.find(u'\0') != String::npos) return String();
  return trimmed;
}

bool IsEmptyText(const TContactValue& value)
{
  const auto* text = std::get_if<String>(&value);
  return text && text->empty();
}

}  // namespace

// The owner must have loaded its message already: a later load may replace the reader, and FNames
// would then point at the destroyed one.
TOutlookContact::TOutlookContact(const TOutlookMessage& owner)
    : FOwner(owner), FNames(dynamic_cast<const TExtSMMSGFile*>(&owner.Reader()))
{
}

TContactValue TOutlookContact::Value(TContactField field) const
{
  const auto row = std::find_if(std::begin(kRows), std::end(kRows), [field](const TContactRow& r) { return r.Field == field; });
  if (row == std::end(kRows)) return String();
  std::uint32_t tag = row->Tag;
  // Tag 0 stands for a name that has no tag in this message, or for a reader without a name map;
  // both give an empty text.
  if (tag < kFirstTag) tag = FNames ? FNames->FindTag(tag) : 0;
  if (tag == 0) return String();
  const TMSGProperty* property = FOwner.Reader().Properties().GetOwnProperty(tag, row->ById);
  TContactValue value = property ? PropertyValue(*property) : String();
  // Notes without a stored plain text fall back to the parsed body, HTML first. cfNotes then
  // returns the markup itself, cfNotesTxt the same page without tags.
  if ((field == cfNotes || field == cfNotesTxt) && IsEmptyText(value)) {
    const TOutlookMessageBody& body = FOwner.Body();
    if (body.Has(tdfHTML))
      value = field == cfNotesTxt ? StripHTMLTags(body.HTML) : body.HTML;
    else if (body.Has(tdfPlainText))
      value = body.Text;
  }
  return value;
}

RawByteString TOutlookContact::ContactPicture() const
{
  const TMSGProperties& properties = FOwner.Reader().Properties();
  for (int i = 0, count = properties.GetAttachmentCount(); i < count; ++i) {
    const TMSGProperty& attachment = *properties.GetAttachment(i);
    if (!SameTextAscii(attachment.GetAttachmentFileName(i), u"ContactPicture.jpg")) continue;
    const TMSGProperty* data = attachment.SubProperties().GetPropertyByTag(PidTagAttachDataBinary, true, false);
    const auto* bytes = data ? std::get_if<RawByteString>(&data->Value) : nullptr;
    // The first attachment of that name ends the search, even when it holds no bytes.
    return bytes ? *bytes : RawByteString();
  }
  return {};
}

// FMsg is declared before FContact, so it is already set when FContact binds to *FMsg, and it is
// destroyed after it. Swapping the two members would break both.
TMailOutlookContact::TMailOutlookContact(std::unique_ptr<TOutlookMessage> msg)
    : FMsg(std::move(msg)), FContact(*FMsg)
{
}

TContactValue TMailOutlookContact::GetField(TContactField index)
{
  if (index == cfAvatar) return FContact.ContactPicture();
  return FContact.Value(index);
}

void RegisterOutlookMessageReader()
{
  TFileMailExt::Instance().SetCompoundReader([](TStream& stream, TSmartMailMessage& msg) -> IContactPtr {
    // Each thread reads with its own reader; a message is copied out before
    // the next one is read.
    thread_local TOutlookMessage reader;
    // Kept because the first load moves the stream, and a contact is read again from the same
    // place.
    const std::int64_t start = stream.Position();
    if (!reader.LoadFromStream(stream)) throw EInvalidMailFormat(u"The Outlook message can not be read");
    if (!reader.IsContact()) {
      // CopyToSmart clears the message and moves the HTML out of the reader, but leaves the RTF,
      // which is therefore still there for the next line.
      reader.CopyToSmart(msg.Message());
      msg.SetRTFBody(reader.Body().RTF);
      return nullptr;
    }
    // A contact leaves the message empty; its card keeps a reader of its own,
    // as the thread's reader goes on to the next message.
    stream.SetPosition(start);
    auto contact = std::make_unique<TOutlookMessage>();
    contact->LoadFromStream(stream);
    return std::make_shared<TMailOutlookContact>(std::move(contact));
  });
}

}  // namespace qvx
