/*
 * Supplies the numbers under which message values are stored and looked up, as compile-time
 * constants without any state, and one function that reduces a tag to its id. Code that compares a
 * whole tag also fixes the type of the value; code that compares ids accepts the value in whatever
 * type it was stored. The constants are grouped by purpose and, within a group, follow the order
 * of their ids.
 */
#pragma once
// MAPI property tags the readers, the writer and their tests use: 32 bits,
// the property id in the high half and the property type in the low half.
//
// Naming: the property's canonical MS-OXPROPS name (PidTag...). String
// properties always carry their type: _A for 8-bit strings (PT_STRING8,
// 0x001E), _W for UTF-16 strings (PT_UNICODE, 0x001F). Every other property
// has one type and no suffix. Lookups by id (which ignore the type half) take
// the property's plain tag.
#include <cstdint>

namespace qvx {

// Both string forms of a property give the same id: 0x0037001E and 0x0037001F both become 0x0037.
// The type is lost, so a caller that goes by id must learn from elsewhere how to read the value.
constexpr std::uint16_t PropId(std::uint32_t tag)
{
  return static_cast<std::uint16_t>(tag >> 16);
}

// Envelope.
constexpr std::uint32_t PidTagDeferredDeliveryTime = 0x000F0040;
constexpr std::uint32_t PidTagImportance = 0x00170003;
// The two forms differ only in the type half. A search for one whole tag misses a value stored in
// the other form, so code that does not go by id has to try both.
constexpr std::uint32_t PidTagMessageClass_A = 0x001A001E;
constexpr std::uint32_t PidTagMessageClass_W = 0x001A001F;
constexpr std::uint32_t PidTagOriginatorReturnAddress = 0x00240102;
constexpr std::uint32_t PidTagSubject_A = 0x0037001E;
constexpr std::uint32_t PidTagSubject_W = 0x0037001F;
// Type 0x0040 is a time: a 64-bit count of 100-nanosecond steps since 1601, in UTC. It needs
// converting before it can be used as a local date-time.
constexpr std::uint32_t PidTagClientSubmitTime = 0x00390040;
constexpr std::uint32_t PidTagSentRepresentingName_A = 0x0042001E;
constexpr std::uint32_t PidTagSentRepresentingName_W = 0x0042001F;
// Declared in the 8-bit form only; a search by this whole tag does not find a UTF-16 value.
constexpr std::uint32_t PidTagReceivedRepresentingName_A = 0x0044001E;
constexpr std::uint32_t PidTagProviderSubmitTime = 0x00480040;
constexpr std::uint32_t PidTagOriginalMessageClass_A = 0x004B001E;
constexpr std::uint32_t PidTagOriginalSubmitTime = 0x004E0040;
constexpr std::uint32_t PidTagOriginalDeliveryTime = 0x00550040;
constexpr std::uint32_t PidTagMessageToMe = 0x0057000B;
constexpr std::uint32_t PidTagStartDate = 0x00600040;
constexpr std::uint32_t PidTagEndDate = 0x00610040;
constexpr std::uint32_t PidTagOwnerAppointmentId = 0x00620003;
constexpr std::uint32_t PidTagResponseRequested = 0x0063000B;
// Tells how to read the e-mail address that goes with it: "SMTP" for an internet address, "EX" for
// an Exchange X.500 name, which cannot be used as a mail address directly.
constexpr std::uint32_t PidTagSentRepresentingAddressType_A = 0x0064001E;
constexpr std::uint32_t PidTagSentRepresentingAddressType_W = 0x0064001F;
constexpr std::uint32_t PidTagSentRepresentingEmailAddress_A = 0x0065001E;
constexpr std::uint32_t PidTagSentRepresentingEmailAddress_W = 0x0065001F;
constexpr std::uint32_t PidTagConversationTopic_A = 0x0070001E;
constexpr std::uint32_t PidTagTransportMessageHeaders_A = 0x007D001E;
constexpr std::uint32_t PidTagTransportMessageHeaders_W = 0x007D001F;

// Recipients and sender.
constexpr std::uint32_t PidTagRecipientType = 0x0C150003;
constexpr std::uint32_t PidTagSenderName_A = 0x0C1A001E;
constexpr std::uint32_t PidTagSenderName_W = 0x0C1A001F;
constexpr std::uint32_t PidTagSenderSearchKey = 0x0C1D0102;
constexpr std::uint32_t PidTagSenderAddressType_A = 0x0C1E001E;
constexpr std::uint32_t PidTagSenderAddressType_W = 0x0C1E001F;
constexpr std::uint32_t PidTagSenderEmailAddress_A = 0x0C1F001E;
constexpr std::uint32_t PidTagSenderEmailAddress_W = 0x0C1F001F;

// Non-transmittable message properties.
constexpr std::uint32_t PidTagCurrentVersion = 0x0E000014;
// The display lists hold names meant for showing, joined into one string. The single recipients
// with their addresses are in the recipient table.
constexpr std::uint32_t PidTagDisplayBcc_A = 0x0E02001E;
constexpr std::uint32_t PidTagDisplayBcc_W = 0x0E02001F;
constexpr std::uint32_t PidTagDisplayCc_A = 0x0E03001E;
constexpr std::uint32_t PidTagDisplayCc_W = 0x0E03001F;
constexpr std::uint32_t PidTagDisplayTo_A = 0x0E04001E;
constexpr std::uint32_t PidTagDisplayTo_W = 0x0E04001F;
constexpr std::uint32_t PidTagMessageDeliveryTime = 0x0E060040;
// A set of bits, so single flags are tested with a mask and not by comparing the whole value.
constexpr std::uint32_t PidTagMessageFlags = 0x0E070003;
constexpr std::uint32_t PidTagParentEntryId = 0x0E090102;
// Type 0x000D stands for an object, here a table with a row for each recipient, so there is no
// plain value to read.
constexpr std::uint32_t PidTagMessageRecipients = 0x0E12000D;
constexpr std::uint32_t PidTagMessageAttachments = 0x0E13000D;
constexpr std::uint32_t PidTagHasAttachments = 0x0E1B000B;
constexpr std::uint32_t PidTagNormalizedSubject_W = 0x0E1D001F;
constexpr std::uint32_t PidTagAccess = 0x0FF40003;
constexpr std::uint32_t PidTagEntryId = 0x0FFF0102;

// Bodies.
constexpr std::uint32_t PidTagBody_A = 0x1000001E;
constexpr std::uint32_t PidTagBody_W = 0x1000001F;
constexpr std::uint32_t PidTagRtfSyncBodyCrc = 0x10060003;
constexpr std::uint32_t PidTagRtfSyncBodyCount = 0x10070003;
constexpr std::uint32_t PidTagRtfSyncBodyTag_A = 0x1008001E;
// The bytes are compressed and must be unpacked before they are RTF text.
constexpr std::uint32_t PidTagRtfCompressed = 0x10090102;
constexpr std::uint32_t PidTagRtfSyncPrefixCount = 0x10100003;
constexpr std::uint32_t PidTagRtfSyncTrailingCount = 0x10110003;
// Binary and not a string, although it holds text: the bytes are in the code page named by
// PidTagInternetCodepage and must be decoded with it.
constexpr std::uint32_t PidTagHtml = 0x10130102;

// Common object properties.
constexpr std::uint32_t PidTagDisplayName_A = 0x3001001E;
constexpr std::uint32_t PidTagDisplayName_W = 0x3001001F;
constexpr std::uint32_t PidTagAddressType_A = 0x3002001E;
constexpr std::uint32_t PidTagAddressType_W = 0x3002001F;
constexpr std::uint32_t PidTagEmailAddress_A = 0x3003001E;
constexpr std::uint32_t PidTagEmailAddress_W = 0x3003001F;
constexpr std::uint32_t PidTagCreationTime = 0x30070040;
constexpr std::uint32_t PidTagLastModificationTime = 0x30080040;

// Attachments.
constexpr std::uint32_t PidTagAttachDataBinary = 0x37010102;
// Has the same id as PidTagAttachDataBinary, 0x3701, and differs only in type: an embedded object
// instead of bytes. PropId cannot tell the two apart, so the type half has to be looked at.
constexpr std::uint32_t PidTagAttachDataObject = 0x3701000D;
// The short name; the full one is in PidTagAttachLongFilename, which is the better choice when
// both are present.
constexpr std::uint32_t PidTagAttachFilename_A = 0x3704001E;
constexpr std::uint32_t PidTagAttachFilename_W = 0x3704001F;
// Says how the content is attached, and so whether to expect bytes or an embedded object under id
// 0x3701.
constexpr std::uint32_t PidTagAttachMethod = 0x37050003;
constexpr std::uint32_t PidTagAttachLongFilename_A = 0x3707001E;
constexpr std::uint32_t PidTagAttachLongFilename_W = 0x3707001F;
constexpr std::uint32_t PidTagAttachRendering = 0x37090102;
constexpr std::uint32_t PidTagAttachTag = 0x370A0102;
constexpr std::uint32_t PidTagAttachTransportName_A = 0x370C001E;
// The name by which an HTML body refers to an inline image through a "cid:" link.
constexpr std::uint32_t PidTagAttachContentId_W = 0x3712001F;

// Address book and contacts.
constexpr std::uint32_t PidTagSmtpAddress_A = 0x39FE001E;
constexpr std::uint32_t PidTagSmtpAddress_W = 0x39FE001F;
// From here to the end of the group each string property has one form only, and it varies: the
// given name is _A, the mobile number _W. Check the suffix before decoding a value.
constexpr std::uint32_t PidTagGeneration_W = 0x3A05001F;
constexpr std::uint32_t PidTagGivenName_A = 0x3A06001E;
constexpr std::uint32_t PidTagBusinessTelephoneNumber_W = 0x3A08001F;
constexpr std::uint32_t PidTagHomeTelephoneNumber_W = 0x3A09001F;
constexpr std::uint32_t PidTagSurname_A = 0x3A11001E;
constexpr std::uint32_t PidTagCompanyName_A = 0x3A16001E;
constexpr std::uint32_t PidTagTitle_A = 0x3A17001E;
constexpr std::uint32_t PidTagDepartmentName_W = 0x3A18001F;
constexpr std::uint32_t PidTagOfficeLocation_W = 0x3A19001F;
constexpr std::uint32_t PidTagMobileTelephoneNumber_W = 0x3A1C001F;
constexpr std::uint32_t PidTagBusinessFaxNumber_W = 0x3A24001F;
constexpr std::uint32_t PidTagAssistant_W = 0x3A30001F;
constexpr std::uint32_t PidTagWeddingAnniversary = 0x3A410040;
constexpr std::uint32_t PidTagBirthday = 0x3A420040;
constexpr std::uint32_t PidTagDisplayNamePrefix_W = 0x3A45001F;
constexpr std::uint32_t PidTagProfession_W = 0x3A46001F;
constexpr std::uint32_t PidTagSpouseName_W = 0x3A48001F;
constexpr std::uint32_t PidTagManagerName_W = 0x3A4E001F;
constexpr std::uint32_t PidTagNickname_W = 0x3A4F001F;

// Code pages and locale.
constexpr std::uint32_t PidTagInternetCodepage = 0x3FDE0003;
constexpr std::uint32_t PidTagMessageLocaleId = 0x3FF10003;
// The code page of the 8-bit _A strings, as opposed to PidTagInternetCodepage, which applies to
// the HTML body.
constexpr std::uint32_t PidTagMessageCodepage = 0x3FFD0003;

// SMTP forms of the address properties.
constexpr std::uint32_t PidTagSenderSmtpAddress_W = 0x5D01001F;
// Holds an internet address even where PidTagSentRepresentingEmailAddress holds an X.500 name, so
// no address lookup is needed when it is present.
constexpr std::uint32_t PidTagSentRepresentingSmtpAddress_W = 0x5D02001F;
constexpr std::uint32_t PidTagReadReceiptSmtpAddress_W = 0x5D05001F;
constexpr std::uint32_t PidTagOriginalSentRepresentingSmtpAddress_W = 0x5D09001F;

// The entry stream of the named-property mapping storage.
constexpr std::uint32_t PidTagNameidStreamEntry = 0x00030102;

}  // namespace qvx
