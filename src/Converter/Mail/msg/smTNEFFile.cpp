/*
 * Turns a TNEF stream into a tree of MAPI properties. A stream is read in two phases: level 1
 * attributes, which describe the message, then level 2 attributes, where a rendering-data
 * attribute opens a container that the following ones fill. A plain attribute becomes one property
 * through a tag table, while a property block is unpacked value by value. An object value holding
 * a message leads back to ReadMessage with a stream of its own and a depth one higher. The methods
 * share no fields: the stream position, the target list and the depth carry the state.
 */
#include "Converter/Mail/msg/smTNEFFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "Common/xByteOrder.h"
#include "Common/xDiagnostics.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// Compared after a little-endian read, so the stream starts with the bytes 78 9F 3E 22.
constexpr std::uint32_t kTNEFSignature = 0x223E9F78;
constexpr std::uint32_t kTNEFVersion = 0x00010000;
// The attribute IDs below are matched with all 32 bits, whereas TagOfAttribute looks at the low 16
// only.
constexpr std::uint32_t kAttMsgProps = 0x00069003;
constexpr std::uint32_t kAttAttachRenddata = 0x00069002;
constexpr std::uint32_t kAttAttachTitle = 0x00018010;
constexpr std::uint32_t kAttAttachment = 0x00069005;
// A flag bit in the type half of a tag: type 0x101E is a list of 0x001E values.
constexpr std::uint32_t kMultiValued = 0x1000;
// Embedded messages hold TNEF streams of their own, nested no deeper than this.
constexpr int kMaxEmbeddedDepth = 8;

struct TAttributeTag {
  std::uint16_t Attribute;
  std::uint32_t Tag;
};

// Searched from the top by the low half of the attribute ID. The low half of each tag is the
// property type and decides how the attribute's bytes are decoded.
constexpr TAttributeTag kAttributeTags[] = {
    {0x0000, PidTagReceivedRepresentingName_A},
    {0x0001, PidTagSentRepresentingName_A},
    {0x0002, PidTagReceivedRepresentingName_A},
    {0x0006, PidTagStartDate},
    {0x0007, PidTagEndDate},
    {0x0008, PidTagOwnerAppointmentId},
    {0x0009, PidTagResponseRequested},
    {0x8000, PidTagOriginatorReturnAddress},
    {0x8004, PidTagSubject_A},
    {0x8005, PidTagClientSubmitTime},
    {0x8006, PidTagMessageDeliveryTime},
    {0x8007, PidTagMessageFlags},
    {0x8008, PidTagMessageClass_A},
    {0x8009, PidTagEntryId},
    {0x800A, PidTagParentEntryId},
    {0x800B, 0x00000102},
    {0x800C, PidTagBody_A},
    {0x800D, PidTagImportance},
    {0x800F, PidTagAttachDataBinary},
    {0x8010, PidTagAttachFilename_A},
    {0x8011, PidTagAttachRendering},
    {0x8012, PidTagCreationTime},
    {0x8013, PidTagLastModificationTime},
    {0x8020, PidTagLastModificationTime},
    {0x9001, PidTagAttachTransportName_A},
    {0x9002, PidTagAttachDataBinary},
    {0x9003, 0x00000001},
    {0x9004, PidTagMessageRecipients},
    {0x9005, PidTagMessageAttachments},
    {0x9006, PidTagCurrentVersion},
    {0x9007, PidTagMessageCodepage},
    {0x9008, PidTagOriginalMessageClass_A},
};

// 0x0001800D, for example, is looked up as 0x800D and gives PidTagImportance. An ID without a row
// is returned whole and then serves as the tag itself.
std::uint32_t TagOfAttribute(std::uint32_t id)
{
  for (const TAttributeTag& row : kAttributeTags)
    if (row.Attribute == (id & 0xFFFF)) return row.Tag;
  return id;
}

std::uint32_t ReadUInt32(TStream& stream)
{
  std::uint8_t b[4];
  stream.ReadBuffer(b, 4);
  return GetLE32(b);
}

std::uint8_t ReadByte(TStream& stream)
{
  std::uint8_t b;
  stream.ReadBuffer(&b, 1);
  return b;
}

// Moves on by count bytes; past the end of the data is an error.
void Skip(TStream& stream, std::uint64_t count)
{
  const std::int64_t position = stream.Position();
  // The count is compared with the bytes left instead of being added to the position first, so a
  // huge count cannot overflow the sum.
  if (count > static_cast<std::uint64_t>(stream.Size() - position)) throw EReadError(u"Stream read error");
  stream.SetPosition(position + static_cast<std::int64_t>(count));
}

// Moves on to the next multiple of 4 after a value of that size; padding cut
// off by the end of the block is not missed.
void SkipPadding(TStream& stream, std::uint32_t size)
{
  // A size of 5 gives 3 bytes of padding, a size of 8 none; the outer modulo turns 4 into 0.
  const std::int64_t padding = (4 - size % 4) % 4;
  stream.SetPosition(std::min(stream.Position() + padding, stream.Size()));
}

// Reads one value whose size follows from its type. ApplyValue is handed no tag, so TagID has to
// be set before it, and the padding is taken from the ValueLength found afterwards.
void ReadFixedValue(TStream& block, TMSGProperty& property, std::uint32_t tag)
{
  property.TagID = tag;
  property.ApplyValue(block, 0);
  SkipPadding(block, property.ValueLength);
}

// Moves the block on by 16 bytes whether or not the identifier matches, so the caller stands at
// the object's data either way.
bool IsMessageInterface(TStream& block)
{
  // IID_IMessage, {00020307-0000-0000-C000-000000000046}, as stored.
  static constexpr std::uint8_t kIMessage[16] = {0x07, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  std::uint8_t id[16];
  block.ReadBuffer(id, sizeof id);
  return std::equal(std::begin(id), std::end(id), std::begin(kIMessage));
}

// The record is a row of 16-bit little-endian numbers: year, month, day, hour, minute, second. The
// bytes E8 07 at the start mean 2024. Bytes after the twelfth are ignored; a short record or an
// impossible date or time gives an empty TMSGDate.
TMSGDate DecodeDateRecord(const RawByteString& data)
{
  if (data.size() < 12) return {};
  const auto field = [&](int i) { return static_cast<int>(GetLE16(data.data() + 2 * i)); };
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(field(0), field(1), field(2), date) || !TryEncodeTime(field(3), field(4), field(5), 0, time))
    return {};
  return TMSGDate{date + time};
}

}  // namespace

std::int64_t FindTNEFSignature(TStream& stream)
{
  const std::int64_t start = stream.Position();
  std::uint8_t head[1024];
  const std::size_t got = stream.Read(head, sizeof head);
  stream.SetPosition(start);
  // Written as offset + 4 <= got because got is unsigned: with fewer than 4 bytes read, got - 4
  // would wrap round.
  for (std::size_t offset = 0; offset + 4 <= got; offset += 4)
    if (GetLE32(head + offset) == kTNEFSignature) return static_cast<std::int64_t>(offset);
  return -1;
}

void TSMTNEFFile::LoadFromFile(const String& fileName)
{
  TSMMessage::LoadFromFile(fileName);
  TFileStream file(fileName, fmOpenRead);
  LoadFromStream(file);
}

void TSMTNEFFile::LoadFromStream(TStream& stream)
{
  TSMMessage::LoadFromStream(stream);
  ReadMessage(stream, Properties(), 0);
}

void TSMTNEFFile::ReadMessage(TStream& stream, TMSGProperties& target, int depth)
{
  // Four bytes of signature and two more that are read past without a check; the first attribute's
  // level byte comes next.
  std::uint8_t head[6];
  if (stream.Read(head, sizeof head) != sizeof head || GetLE32(head) != kTNEFSignature)
    throw EInvalidTNEF(u"Invalid TNEF signature");
  const std::int64_t start = stream.Position();
  try {
    ReadMessageAttributes(stream, target, depth);
  } catch (const Exception& e) {
    ReportReadWarning(e.Offset(), u"TNEF message attributes are damaged (" + e.Message() +
                                    u"); reading goes on with the attachments");
    stream.SetPosition(start);
  }
  ReadAttachmentAttributes(stream, target, depth);
}

// Expects the level byte to be consumed already. The layout is a 4-byte ID, a 4-byte length, the
// data and a 2-byte checksum.
TSMTNEFFile::TAttribute TSMTNEFFile::ReadAttributeBody(TStream& stream)
{
  TAttribute attribute;
  attribute.ID = ReadUInt32(stream);
  const std::uint32_t length = ReadUInt32(stream);
  // Checked before the resize, so that a damaged length does not ask for up to 4 GB of memory.
  if (length > stream.Size() - stream.Position()) throw EReadError(u"Stream read error");
  attribute.Data.resize(length);
  stream.ReadBuffer(attribute.Data.data(), length);
  std::uint8_t checksum[2];
  stream.ReadBuffer(checksum, 2);  // not verified
  return attribute;
}

bool TSMTNEFFile::ReadAttributeAt(TStream& stream, std::uint8_t level, TAttribute& attribute)
{
  std::uint8_t found;
  if (stream.Read(&found, 1) != 1) return false;
  if (found != level) {
    // Giving the byte back lets the message phase stop exactly where the attachment phase has to
    // begin.
    stream.Seek(-1, soCurrent);
    return false;
  }
  attribute = ReadAttributeBody(stream);
  return true;
}

// Both phases give an error the offset of the attribute being read (its level
// byte), unless it knows a closer one.
void TSMTNEFFile::ReadMessageAttributes(TStream& stream, TMSGProperties& target, int depth)
{
  std::int64_t at = stream.Position();
  try {
    if (ReadByte(stream) != 1) throw Exception(u"Invalid message file");
    // The first attribute has to carry the version; it is judged by its data, and its ID is not
    // looked at.
    const TAttribute version = ReadAttributeBody(stream);
    if (version.Data.size() < 4 || GetLE32(version.Data.data()) != kTNEFVersion) throw Exception(u"Invalid sequence");
    TAttribute attribute;
    for (at = stream.Position(); ReadAttributeAt(stream, 1, attribute); at = stream.Position()) {
      // The data may be moved out because ReadAttributeAt assigns a fresh attribute before the
      // next round.
      if (attribute.ID == kAttMsgProps)
        ReadPropertyBlock(std::move(attribute.Data), target, depth);
      else
        AddAttributeProperty(target, attribute);
    }
  } catch (Exception& e) {
    e.SetContext({}, at);
    // Rethrows the same object, so the offset just set travels with it.
    throw;
  }
}

void TSMTNEFFile::ReadAttachmentAttributes(TStream& stream, TMSGProperties& target, int depth)
{
  std::int64_t at = stream.Position();
  try {
    // The container of the attachment being read, null before the first one. Once it is set,
    // target grows only where current is replaced, so no pointer is used after a later Add to that
    // list.
    TMSGProperty* current = nullptr;
    TAttribute attribute;
    // Five bytes are a level byte and an attribute ID; a shorter remainder ends the list without
    // an error.
    for (at = stream.Position(); stream.Size() - stream.Position() >= 5 && ReadAttributeAt(stream, 2, attribute);
         at = stream.Position()) {
      switch (attribute.ID) {
        case kAttAttachRenddata:
          current = &target.Add();
          current->TagID = PidTagAttachTag;
          break;
        case kAttAttachTitle:
          if (current) {
            TMSGProperty& title = current->SubProperties().Add();
            title.TagID = PidTagAttachFilename_A;
            // The name ends at the first zero byte, or with the data if there is none, while
            // ValueLength counts all stored bytes: "a.txt" with its zero has 5 characters and
            // length 6.
            title.Value = attribute.Data.substr(0, attribute.Data.find('\0'));
            title.ValueLength = static_cast<std::uint32_t>(attribute.Data.size());
          }
          break;
        case kAttAttachment:
          // A property block needs an open container, while a title without one is passed over and
          // other attributes then go to the message itself.
          if (!current) throw Exception(u"Invalid attachment sequence");
          ReadPropertyBlock(std::move(attribute.Data), current->SubProperties(), depth);
          break;
        default: AddAttributeProperty(current ? current->SubProperties() : target, attribute); break;
      }
    }
  } catch (Exception& e) {
    e.SetContext({}, at);
    throw;
  }
}

void TSMTNEFFile::AddAttributeProperty(TMSGProperties& target, const TAttribute& attribute)
{
  TMSGProperty& property = target.Add();
  const std::uint32_t tag = TagOfAttribute(attribute.ID);
  const auto length = static_cast<std::uint32_t>(attribute.Data.size());
  // Type 0x0040 is a time. An attribute stores it as a date record, not in the form a property
  // block uses, so it bypasses ApplyValueTag.
  if ((tag & 0xFFFF) == 0x0040) {
    property.TagID = tag;
    property.Value = DecodeDateRecord(attribute.Data);
    property.ValueLength = length;
    return;
  }
  // Attributes may hold fewer bytes than the property type (a 2-byte priority
  // for a 32-bit property): the missing high bytes read as 0.
  TMemoryStream data(attribute.Data + RawByteString(16, '\0'));
  property.ApplyValueTag(tag, data, length);
}

// A counted value: its length, then its bytes. An object's bytes begin with
// the 16-byte interface identifier, which is no part of the value; an object
// of the message interface is an embedded message, whose TNEF stream is read
// into the property's sub-properties.
void TSMTNEFFile::ReadVariableValue(TStream& block, TMSGProperty& property, std::uint32_t tag, int depth)
{
  const std::uint32_t length = ReadUInt32(block);
  const std::uint32_t header = (tag & 0xFFFF) == 0x000D ? 16 : 0;
  // The first test keeps length - header from wrapping below zero. An object of length 21 has a
  // 16-byte identifier, 5 bytes of value and 3 of padding.
  if (length < header || length > block.Size() - block.Position()) throw EReadError(u"Stream read error");
  const bool message = header != 0 && IsMessageInterface(block);
  const std::int64_t start = block.Position();
  property.TagID = tag;
  if (message && depth < kMaxEmbeddedDepth && ReadEmbeddedMessage(block, property, length - header, depth + 1)) {
    property.Value = String();
    property.ValueLength = length - header;
  } else {
    // A failed attempt at the embedded message has already consumed the bytes, so the raw value is
    // read from the start again.
    block.SetPosition(start);
    property.ApplyValue(block, length - header);
  }
  // Sets the position from the stored length, so the next value is found however much ApplyValue
  // consumed.
  block.SetPosition(start + (length - header));
  SkipPadding(block, length);
}

// False, with nothing read, when the data holds no readable TNEF stream.
bool TSMTNEFFile::ReadEmbeddedMessage(TStream& block, TMSGProperty& property, std::uint32_t length, int depth)
{
  // The copy confines the nested reader to this value; it cannot run on into the properties that
  // follow.
  TMemoryStream message(ReadAtMost(block, length));
  try {
    ReadMessage(message, property.SubProperties(), depth);
    // Errors among the embedded message's own attributes are already handled inside ReadMessage.
    // What reaches the handler is a bad signature or an error among its attachments.
    return true;
  } catch (const Exception& e) {
    ReportReadWarning(-1, u"TNEF embedded message is damaged (" + e.Message() + u"); its data is kept as stored");
    // Drops the partly read tree, since the caller now stores the raw data instead.
    property.SubProperties().Clear();
    return false;
  }
}

// The block is a property count, then for each property its tag, a name if the tag is in the named
// range, and its value or values.
void TSMTNEFFile::ReadPropertyBlock(RawByteString bytes, TMSGProperties& target, int depth)
{
  TMemoryStream block(std::move(bytes));
  const std::uint32_t count = ReadUInt32(block);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t tag = ReadUInt32(block);
    const std::uint16_t id = static_cast<std::uint16_t>(tag >> 16);
    if (id >= 0x8000 && id <= 0x8FFF) {  // named: the name is read past, the tag kept
      Skip(block, 16);
      const std::uint32_t kind = ReadUInt32(block);
      if (kind == 1) {
        // A name of 10 bytes takes 12 in the block: 10 skipped here and 2 of padding.
        const std::uint32_t nameLength = ReadUInt32(block);
        Skip(block, nameLength);
        SkipPadding(block, nameLength);
      } else if (kind == 0) {
        Skip(block, 4);
      } else {
        char text[40];
        std::snprintf(text, sizeof text, "Invalid property kind (%" PRIx32 ")", kind);
        // With an unknown kind the size of the name is unknown too, so the start of the value
        // cannot be found.
        throw Exception(AsciiToString(text));
      }
    }
    const std::uint16_t type = static_cast<std::uint16_t>(tag & ~kMultiValued);
    // Object, 8-bit string, Unicode string and binary.
    const bool variable = type == 0x000D || type == 0x001E || type == 0x001F || type == 0x0102;
    if ((tag & kMultiValued) == 0 && !variable) {
      ReadFixedValue(block, target.Add(), tag);
      continue;
    }
    // Variable-size values come counted even when single; each value of
    // either kind is padded to 4 bytes.
    tag &= ~kMultiValued;
    const std::uint32_t values = ReadUInt32(block);
    // The position test ends the loop at the end of the block, however large a damaged count is.
    for (std::uint32_t v = 0; v < values && block.Position() < block.Size(); ++v) {
      const std::int64_t start = block.Position();
      if (variable)
        ReadVariableValue(block, target.Add(), tag, depth);
      else
        ReadFixedValue(block, target.Add(), tag);
      if (block.Position() == start) break;  // a type of unknown size: its values cannot be told apart
    }
  }
}

}  // namespace qvx
