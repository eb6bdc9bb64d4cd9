/*
 * Builds, searches and renders a tree of typed properties. Add hangs an empty TMSGProperty in a
 * list; then ApplyValueTag decodes a value stream into it, or ApplyGeneralProperty an entry of a
 * properties stream, both filling tag, value and length. Message-level getters such as GetSubject
 * go through GetOwnProperty, which confines them to the list's own storage, and GetAsString turns
 * what they find into text. A property reaches its code page and the RTF hooks through the
 * collection that holds it, by way of the parent list or the owner.
 */
#include "Converter/Mail/msg/smMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Common/xByteOrder.h"
#include "Common/xCodePage.h"
#include "Common/xDateFormat.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/msg/lzfu.h"
#include "Converter/Mail/msg/smPropNames.h"
#include "Converter/Mail/msg/unitCharsetMap.h"

namespace qvx {

namespace {

// Meant for the small fixed sizes its callers pass, since the buffer is allocated before anything
// is read; a stream that ends early raises instead of giving a short result.
RawByteString ReadExactly(TStream& stream, std::size_t count)
{
  RawByteString data(count, '\0');
  stream.ReadBuffer(data.data(), count);
  return data;
}

// Needs 16 bytes at b. The first three fields are little-endian numbers, the last eight bytes keep
// their order: 00 01 02 03 at the start prints as 03020100.
String GUIDToString(const std::uint8_t* b)
{
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", GetLE32(b), GetLE16(b + 4),
                GetLE16(b + 6), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return AsciiToString(text);
}

String FloatToText(double value)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return AsciiToString(text);
}

// FILETIME (UTC) to local date-time by the zone rules for that date; 0 when it
// lies outside the date-times the program can hold.
TMSGDate FileTimeToLocal(std::uint64_t fileTime)
{
  TDateTime utc;
  return TMSGDate{TryFileTimeToDateTime(fileTime, utc) ? UtcToLocal(utc) : 0};
}

struct TCategoryRange {
  std::uint16_t Last;
  TMSGPropertyCategory Category;
};

// Each row runs from just after the previous Last up to its own, so the rows must stay in
// ascending order. Id 0x3701 passes 0x36FF and stops at 0x38FF: mpcAttachment.
constexpr TCategoryRange kCategories[] = {
    {0x0BFF, mpcEnvelope},
    {0x0DFF, mpcRecipient},
    {0x0FFF, mpcNonTransmittable},
    {0x33FF, mpcMessage},
    {0x35FF, mpcMessageStore},
    {0x36FF, mpcFolderABContainer},
    {0x38FF, mpcAttachment},
    {0x39FF, mpcAddressBook},
    {0x3BFF, mpcUser},
    {0x3CFF, mpcDistributionList},
    {0x3DFF, mpcProfile},
    {0x3FFF, mpcStatus},
    {0x57FF, mpcTransportEnvelope},
    {0x5FFF, mpcTransportRecipient},
    {0x65FF, mpcUserNonTransmittable},
    {0x67FF, mpcProviderNonTransmittable},
    {0x7BFF, mpcMessageClassContent},
    {0x7FFF, mpcMessageClassNonTransmittable},
    {0xFFFE, mpcUserProperty},
};

// An attachment container counts once, whether it is its data property or
// holds one or more on its first level (TNEF gives an embedded message a
// placeholder beside the message).
bool IsAttachment(const TMSGProperty& item)
{
  if (item.Category() != mpcAttachment) return false;
  // The match by id takes in both forms of attachment data, the binary and the object one, which
  // differ only in type.
  return item.PropertyId() == PropId(PidTagAttachDataBinary) ||
         item.SubProperties().GetPropertyByTag(PidTagAttachDataBinary, true, false) != nullptr;
}

}  // namespace

RawByteString ReadAtMost(TStream& stream, std::uint32_t length)
{
  RawByteString data;
  // Growing by chunks ties memory to the data found: asked for 150000 bytes with 70000 left, it
  // takes 65536, then 4464 of the next 65536, and stops at that short read.
  constexpr std::size_t kChunk = 64 * 1024;
  while (data.size() < length) {
    const std::size_t want = std::min<std::size_t>(kChunk, length - data.size());
    const std::size_t start = data.size();
    data.resize(start + want);
    const std::size_t got = stream.Read(data.data() + start, want);
    data.resize(start + got);
    if (got < want) break;
  }
  return data;
}

// ---- TMSGProperties ----

TMSGProperty& TMSGProperties::Add()
{
  FItems.push_back(std::make_unique<TMSGProperty>(*this));
  return *FItems.back();
}

bool TMSGProperties::IsMainProperties() const
{
  return FOwner && &FOwner->Properties() == this;
}

TMSGProperty* TMSGProperties::GetPropertyByTag(std::uint32_t tag, bool byId, bool nested) const
{
  const std::uint32_t value = byId ? tag >> 16 : tag;
  for (const auto& item : FItems)
    if ((byId ? item->PropertyId() : item->TagID) == value) return item.get();
  if (!nested) return nullptr;
  for (const auto& item : FItems) {
    if (item->SubProperties().Empty()) continue;
    if (TMSGProperty* found = item->SubProperties().GetPropertyByTag(value, byId, nested)) return found;
  }
  return nullptr;
}

String TMSGProperties::GetPropertyAsString(std::uint32_t tag, bool byId, bool nested) const
{
  const TMSGProperty* found = GetPropertyByTag(tag, byId, nested);
  return found ? found->GetAsString() : String();
}

// The first level goes first because the stream of an 8-bit string holds the whole text, while its
// entry in the properties stream keeps only the four raw bytes ApplyGeneralProperty reads.
TMSGProperty* TMSGProperties::GetOwnProperty(std::uint32_t tag, bool byId) const
{
  if (TMSGProperty* found = GetPropertyByTag(tag, byId, false)) return found;
  for (const auto& item : FItems)
    if (item->IsPropertiesStream())
      if (TMSGProperty* found = item->SubProperties().GetPropertyByTag(tag, byId, false)) return found;
  return nullptr;
}

String TMSGProperties::GetOwnPropertyAsString(std::uint32_t tag, bool byId) const
{
  const TMSGProperty* found = GetOwnProperty(tag, byId);
  return found ? found->GetAsString() : String();
}

int TMSGProperties::StringCodePage() const
{
  const auto number = [this](std::uint32_t tag) {
    const TMSGProperty* found = GetOwnProperty(tag, false);
    const auto* value = found ? std::get_if<std::int32_t>(&found->Value) : nullptr;
    return value ? *value : 0;
  };
  if (const int codePage = number(PidTagMessageCodepage); codePage > 0 && IsKnownCodePage(codePage)) return codePage;
  // An ISO-2022 page (50220-50229) is a 7-bit form for the wire: Outlook keeps
  // such a message's 8-bit strings in the ANSI page of its locale.
  if (const int codePage = number(PidTagInternetCodepage);
      codePage > 0 && (codePage < 50220 || codePage > 50229) && IsKnownCodePage(codePage))
    return codePage;
  // A message with Internet page 50220, locale 1041 and no message code page arrives here and
  // takes the page of its locale.
  if (const int locale = number(PidTagMessageLocaleId); locale > 0) return LocaleToAnsiCodePage(locale);
  // Recipients, attachments and properties streams take their message's.
  return FParent ? FParent->Collection().StringCodePage() : 0;
}

String TMSGProperties::FirstNonEmpty(std::initializer_list<std::uint32_t> tags, bool byId) const
{
  for (const std::uint32_t tag : tags) {
    String text = GetOwnPropertyAsString(tag, byId);
    if (!text.empty()) return text;
  }
  return String();
}

int TMSGProperties::GetAttachmentCount() const
{
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& item) { return IsAttachment(*item); }));
}

TMSGProperty* TMSGProperties::GetAttachment(int index) const
{
  // The index drops only on attachments, as && skips the decrement for other items: with index 1
  // the first attachment takes it to 0 and the second is returned. An index past the last one
  // gives null.
  for (const auto& item : FItems)
    if (IsAttachment(*item) && index-- == 0) return item.get();
  return nullptr;
}

String TMSGProperties::GetSubject() const
{
  return FirstNonEmpty({PidTagSubject_W, PidTagSubject_A, PidTagConversationTopic_A}, false);
}

String TMSGProperties::GetBody() const
{
  return FirstNonEmpty({PidTagBody_W, PidTagBody_A}, false);
}

String TMSGProperties::GetHTMLBody() const
{
  // Matching by id finds the HTML whether it is stored as binary or as a string.
  return FirstNonEmpty({PidTagHtml}, true);
}

String TMSGProperties::GetTransportHeader() const
{
  return FirstNonEmpty({PidTagTransportMessageHeaders_A, PidTagTransportMessageHeaders_W}, false);
}

String TMSGProperties::GetSenderAddress() const
{
  return FirstNonEmpty({PidTagSentRepresentingEmailAddress_A, PidTagSentRepresentingEmailAddress_W}, false);
}

// The first tag present decides: if its value is no date the answer is 0, and the later tags are
// not tried.
TDateTime TMSGProperties::GetMessageDate() const
{
  for (const std::uint32_t tag :
       {PidTagClientSubmitTime, PidTagOriginalSubmitTime, PidTagMessageDeliveryTime, PidTagOriginalDeliveryTime,
        PidTagProviderSubmitTime, PidTagLastModificationTime, PidTagCreationTime, PidTagDeferredDeliveryTime}) {
    const TMSGProperty* found = GetOwnProperty(tag, false);
    if (!found) continue;
    if (const auto* date = std::get_if<TMSGDate>(&found->Value)) return date->Value;
    return 0;
  }
  return 0;
}

String TMSGProperties::GetSenderName() const
{
  String name = FirstNonEmpty({PidTagSentRepresentingName_A, PidTagSentRepresentingName_W}, false);
  if (const auto nul = name.find(u'\0'); nul != String::npos) name.erase(nul, 1);
  const String address = GetSenderAddress();
  if (address.empty()) return name;
  if (name.empty()) return address;
  // A name with one of these characters is quoted to stay one phrase before the address: Sales
  // Team gets quotation marks, Sales does not.
  if (name.find_first_of(u" .,:") != String::npos) name = u"\"" + name + u"\"";
  return name + u" <" + address + u">";
}

// ---- TMSGProperty ----

TMSGPropertyCategory TMSGProperty::Category() const
{
  const std::uint16_t id = PropertyId();
  if (id == 0) return mpcGeneral;
  for (const TCategoryRange& range : kCategories)
    if (id <= range.Last) return range.Category;
  return mpcGeneral;
}

// The tag must be set before the value, because ApplyValue chooses the decoder by it; it stays set
// when the read raises.
void TMSGProperty::ApplyValueTag(std::uint32_t tag, TStream& stream, std::uint32_t length)
{
  TagID = tag;
  ApplyValue(stream, length);
}

// True means Value holds the decoded text and the work is done. On false ApplyValue goes on to
// store the raw bytes, with length possibly set to 0 here, which leaves an empty value.
bool TMSGProperty::DecodeCompressedRTF(TStream& stream, std::uint32_t& length)
{
  // Windows routes this through the MAPI library when Outlook is the default
  // mail client; here the owner's hook or our own decoder does it.
  String text;
  bool decided = false;
  TSMMessage* owner = FCollection.Owner();
  if (owner && owner->OnDecompressRTF) {
    owner->OnDecompressRTF(*this, stream, length, text);
    decided = !text.empty() || length == 0;
  }
  if (!decided) {
    const std::int64_t start = stream.Position();
    const RawByteString data = ReadAtMost(stream, length);
    // Goes back to the start of the value so that ApplyValue can read the same bytes again when
    // decoding fails.
    stream.SetPosition(start);
    RawByteString rtf;
    if (data.size() < 17) {
      length = 0;
    } else if (LzfuDecompressBytes(data, rtf)) {
      text.resize(rtf.size());  // each byte one UTF-16 unit of the same value
      for (std::size_t i = 0; i < rtf.size(); ++i) text[i] = static_cast<std::uint8_t>(rtf[i]);
    }
  }
  ValueLength = length;
  if (text.empty()) return false;
  Value = std::move(text);
  return true;
}

void TMSGProperty::ApplyValue(TStream& stream, std::uint32_t length)
{
  if (TagID == PidTagRtfCompressed && DecodeCompressedRTF(stream, length)) return;
  // Reads the type's own size whatever length says; length only fills ValueLength. For type
  // 0x0003, length 0 reads 4 bytes and records 4, length 8 reads 4 and records 8.
  const auto fixed = [&](std::uint32_t size) {
    if (length == 0) length = size;
    return ReadExactly(stream, size);
  };
  switch (PropertyType()) {
    case 0x0002: Value = static_cast<std::int32_t>(static_cast<std::int16_t>(GetLE16(fixed(2).data()))); break;
    case 0x0003: Value = static_cast<std::int32_t>(GetLE32(fixed(4).data())); break;
    case 0x0004: Value = static_cast<double>(GetLEFloat(fixed(4).data())); break;
    case 0x0005: Value = GetLEDouble(fixed(8).data()); break;
    case 0x0006:
    case 0x0014: Value = static_cast<double>(static_cast<std::int64_t>(GetLE64(fixed(8).data()))); break;
    case 0x0007: Value = TMSGDate{GetLEDouble(fixed(8).data())}; break;
    case 0x000A: Value = GetLE32(fixed(4).data()); break;
    case 0x000B: Value = GetLE16(fixed(2).data()) != 0; break;
    case 0x0040: Value = FileTimeToLocal(GetLE64(fixed(8).data())); break;
    case 0x0048: {
      const RawByteString guid = fixed(16);
      Value = GUIDToString(reinterpret_cast<const std::uint8_t*>(guid.data()));
      break;
    }
    case 0x000D:
    case 0x0102: {
      RawByteString data = ReadAtMost(stream, length);
      length = static_cast<std::uint32_t>(data.size());
      Value = std::move(data);
      break;
    }
    case 0x001E:
    case 0x101E:
    case 0x8008:
    case 0x8013: {
      RawByteString data = ReadAtMost(stream, length);
      // The length counts the bytes as read, trailing zeros included: abc and two zeros give
      // ValueLength 5 and a value of three bytes.
      length = static_cast<std::uint32_t>(data.size());
      while (!data.empty() && data.back() == '\0') data.pop_back();
      Value = std::move(data);
      break;
    }
    case 0x001F:
    case 0x101F: {
      const RawByteString data = ReadAtMost(stream, length);
      // Halving drops an odd last byte: 7 bytes give three units, while ValueLength stays 7.
      String text(data.size() / 2, u'\0');
      for (std::size_t i = 0; i < text.size(); ++i) text[i] = GetLE16(data.data() + 2 * i);
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      length = static_cast<std::uint32_t>(data.size());
      Value = std::move(text);
      break;
    }
    // Nothing is read for an unknown type; the empty string still makes HasValue true.
    default: Value = String(); break;
  }
  ValueLength = length;
}

// Takes from the stream only the bytes the type needs, from none to eight, so the caller moves to
// the next entry itself.
void TMSGProperty::ApplyGeneralProperty(TStream& stream, std::uint16_t id, std::uint16_t typeCode)
{
  std::uint16_t resultType = typeCode;
  std::uint32_t read = 0;
  const auto bytes = [&](std::uint32_t count) {
    read = count;
    return ReadExactly(stream, count);
  };
  // The tag is set first, so that an entry cut short keeps its tag.
  TagID = static_cast<std::uint32_t>(id) << 16;
  switch (typeCode) {
    case 2: Value = static_cast<std::int32_t>(static_cast<std::int16_t>(GetLE16(bytes(2).data()))); break;
    case 3: Value = static_cast<std::int32_t>(GetLE32(bytes(4).data())); break;
    case 4:
      Value = static_cast<double>(GetLEFloat(bytes(4).data()));
      // The value is held as a double and AppendEntry has no float code, so the tag becomes a
      // double's too, while ValueLength records the 4 bytes read.
      resultType = 0x0005;
      break;
    case 5: Value = GetLEDouble(bytes(8).data()); break;
    // Stored in ten-thousandths: 125000 reads as 12.5.
    case 6: Value = static_cast<double>(static_cast<std::int64_t>(GetLE64(bytes(8).data()))) / 10000.0; break;
    case 7: Value = TMSGDate{GetLEDouble(bytes(8).data())}; break;
    case 11: Value = bytes(1)[0] != 0; break;
    case 20: Value = static_cast<double>(static_cast<std::int64_t>(GetLE64(bytes(8).data()))); break;
    case 30: Value = bytes(4); break;
    case 64: Value = FileTimeToLocal(GetLE64(bytes(8).data())); break;
    case 258: Value = bytes(8); break;
    default:
      Value = String();
      resultType = 0;
      break;
  }
  TagID |= resultType;
  ValueLength = read;
}

String TMSGProperty::GetAsString() const
{
  struct TVisitor {
    const TMSGProperty& Property;
    String operator()(std::monostate) const { return String(); }
    String operator()(bool v) const { return v ? u"True" : u"False"; }
    String operator()(std::int32_t v) const { return IntToStr(v); }
    String operator()(std::uint32_t v) const { return IntToStr(v); }
    String operator()(double v) const { return FloatToText(v); }
    String operator()(const TMSGDate& v) const { return FormatDateTime(u"c", v.Value); }
    String operator()(const RawByteString& v) const
    {
      // 8-bit strings are in the message's code page; other bytes (binary
      // values) read as before.
      const int codePage = Property.PropertyType() == 0x001E ? Property.Collection().StringCodePage() : 0;
      return codePage == 0 ? AnsiToString(v) : DecodeText(v, codePage);
    }
    String operator()(const String& v) const { return v; }
  };
  return std::visit(TVisitor{*this}, Value);
}

String TMSGProperty::GetAttachmentFileName(int index) const
{
  for (const std::uint32_t tag : {PidTagAttachLongFilename_A, PidTagAttachFilename_A}) {
    String name = FSubProperties.GetPropertyAsString(tag, true, false);
    // Trim is only the test: a blank name is passed over, but a name with spaces around it is
    // returned unchanged. With neither name usable, index 0 gives Attachment 1.
    if (!Trim(name).empty()) return name;
  }
  return u"Attachment " + IntToStr(index + 1);
}

String TMSGProperty::GetAttachmentName(int index) const
{
  String name = FSubProperties.GetPropertyAsString(PidTagDisplayName_A, true, false);
  return name.empty() ? GetAttachmentFileName(index) : name;
}

// The message tests come first because an embedded message may also sit under a data object, which
// would otherwise count as akOLEObject. The last lookup matches by id alone, so the full tag then
// tells object from binary; other types are akUnknown.
TMSGAttachmentKind TMSGProperty::AttachmentKind() const
{
  if (FSubProperties.GetPropertyByTag(PidTagMessageClass_A, false, true)) return akMessage;
  if (const TMSGProperty* object = FSubProperties.GetPropertyByTag(PidTagAttachDataObject, false, true))
    if (object->SubProperties().GetPropertyByTag(PidTagMessageClass_A, true, true)) return akMessage;
  const TMSGProperty* data = FSubProperties.GetPropertyByTag(PidTagAttachDataBinary, true, true);
  if (!data) return akUnknown;
  if (data->TagID == PidTagAttachDataObject) return akOLEObject;
  if (data->TagID == PidTagAttachDataBinary) return akAttachment;
  return akUnknown;
}

// Unless mapiAlways is set, a container goes by its own text and does not reach the name table;
// without text it is called Properties when its tag is 0, and nothing otherwise.
String TMSGProperty::GetName(bool includeCaption, bool mapiAlways) const
{
  if (!mapiAlways && !FSubProperties.Empty()) {
    String text = GetAsString();
    if (!text.empty()) return text;
    return TagID == 0 ? u"Properties" : String();
  }
  const int index = MAPIPropNameIndex(TagID);
  if (index < 0) return String();
  const TMAPIPropName& row = MAPIPropNames()[static_cast<std::size_t>(index - 1)];
  String name = AsciiToString(row.Name);
  if (includeCaption) name += u" (" + AsciiToString(row.Caption) + u")";
  return name;
}

// ---- TSMMessage ----

void TSMMessage::LoadFromStream(TStream&)
{
  // Only empties the tree; reading is left to the overrides of derived classes.
  Clear();
}

void TSMMessage::LoadFromFile(const String& fileName)
{
  // Checked before Clear, so a missing file leaves the loaded tree as it was.
  if (!FileOrFolderExists(fileName)) throw Exception(u"File " + fileName + u" is not found.");
  Clear();
}

}  // namespace qvx
