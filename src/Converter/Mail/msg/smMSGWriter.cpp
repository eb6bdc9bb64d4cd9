/*
 * Saves a property tree as a compound file, with WriteMsgProperties and WriteProperty calling each
 * other down the levels. WriteProperty decides what a node becomes. A leaf's bytes come from
 * ValueStream, chosen by the type in its tag, while the children of a properties stream go through
 * AppendEntry, which packs each value into eight bytes. The As helpers convert whatever the
 * variant holds and fall back to zero or empty bytes, so a value that does not fit its tag is
 * written blank instead of raising.
 */
#include "Converter/Mail/msg/smMSGWriter.h"

#include <cmath>
#include <cstdio>

#include "Common/xByteOrder.h"
#include "Common/xCodePage.h"
#include "storage/StructuredStorage.h"

namespace qvx {

namespace {

constexpr char16_t kPropertiesStream[] = u"__properties_version1.0";

// The access and RTF synchronisation properties describe the store the
// message came from, not the message.
bool IsSkipped(std::uint32_t tag)
{
  switch (tag) {
    case PidTagAccess:
    case PidTagRtfSyncBodyCrc:
    case PidTagRtfSyncBodyCount:
    case PidTagRtfSyncBodyTag_A:
    case PidTagRtfSyncPrefixCount:
    case PidTagRtfSyncTrailingCount:
      return true;
    default: return false;
  }
}

String HexTag(std::uint32_t tag)
{
  char text[9];
  std::snprintf(text, sizeof text, "%08X", tag);
  return String(text, text + 8);
}

// Doubles are rounded because 64-bit integers are held as double; an infinity or NaN becomes 0,
// since llround has no defined result for them. Dates, strings and byte values also give 0.
std::int64_t AsInteger(const TMSGValue& value)
{
  if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
  if (const auto* u = std::get_if<std::uint32_t>(&value)) return *u;
  if (const auto* d = std::get_if<double>(&value)) return std::isfinite(*d) ? std::llround(*d) : 0;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  return 0;
}

double AsDouble(const TMSGValue& value)
{
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* date = std::get_if<TMSGDate>(&value)) return date->Value;
  return static_cast<double>(AsInteger(value));
}

// The reverse of FileTimeToLocal: local time goes back to UTC, then to FILETIME units. A value
// that is no date is written as 0.
std::uint64_t AsUtcFileTime(const TMSGValue& value)
{
  const auto* date = std::get_if<TMSGDate>(&value);
  return date ? DateTimeToFileTime(LocalToUtc(date->Value)) : 0;
}

// 8-bit text: bytes stay bytes, text goes out in the system ANSI code page.
RawByteString AsBytes(const TMSGValue& value)
{
  if (const auto* bytes = std::get_if<RawByteString>(&value)) return *bytes;
  if (const auto* text = std::get_if<String>(&value)) return StringToAnsi(*text);
  return RawByteString();
}

RawByteString AsUTF16(const TMSGValue& value)
{
  RawByteString out;
  if (const auto* text = std::get_if<String>(&value))
    for (const char16_t c : *text) AppendLE16(out, c);
  return out;
}

// Decoded RTF holds one byte per UTF-16 unit; written back in the format's
// uncompressed form, which every reader of compressed RTF accepts.
RawByteString UncompressedRTF(const String& rtf)
{
  RawByteString out;
  // The first size counts the bytes after itself, 12 of header plus the text, the second the text
  // alone: 100 bytes of RTF give 112 and 100.
  AppendLE32(out, static_cast<std::uint32_t>(rtf.size() + 12));
  AppendLE32(out, static_cast<std::uint32_t>(rtf.size()));
  AppendLE32(out, 0x414C454D);  // "MELA"
  AppendLE32(out, 0);
  for (const char16_t c : rtf) out.push_back(static_cast<char>(c));
  return out;
}

RawByteString RTFStream(const TMSGProperty& property)
{
  const TSMMessage* owner = property.Collection().Owner();
  if (owner && owner->OnCompressRTF) {
    TMemoryStream out;
    owner->OnCompressRTF(property, out);
    if (out.Size() > 0) return out.Data();
  }
  // A String here means the RTF was decompressed on reading and needs a header again; an empty one
  // gives an empty stream without a header.
  if (const auto* rtf = std::get_if<String>(&property.Value)) return rtf->empty() ? RawByteString() : UncompressedRTF(*rtf);
  return AsBytes(property.Value);  // never decoded: the compressed bytes as read
}

RawByteString ValueStream(const TMSGProperty& property)
{
  // Must come before the switch: the tag's type is binary, and AsBytes would write the decoded
  // text without its compressed-RTF header.
  if (property.TagID == PidTagRtfCompressed) return RTFStream(property);
  RawByteString out;
  const TMSGValue& value = property.Value;
  switch (property.PropertyType()) {
    case 0x0002:
    case 0x000B: AppendLE16(out, static_cast<std::uint16_t>(AsInteger(value))); break;
    case 0x0003: AppendLE32(out, static_cast<std::uint32_t>(AsInteger(value))); break;
    case 0x0004: AppendLEFloat(out, static_cast<float>(AsDouble(value))); break;
    case 0x0005: AppendLEDouble(out, AsDouble(value)); break;
    case 0x000D:  // object data that is no compound file: its bytes as read
    case 0x001E:
    case 0x101E: out = AsBytes(value); break;
    case 0x001F:
    case 0x101F: out = AsUTF16(value); break;
    case 0x0040: AppendLE64(out, AsUtcFileTime(value)); break;
    case 0x0102:
      out = AsBytes(value);
      if (out.size() > property.ValueLength) out.resize(property.ValueLength);
      break;
    default: break;
  }
  return out;
}

// An entry takes 16 bytes: type code, property id, Reserved1, then the value area. Tag 0x0E070003
// with Reserved1 6 and value 1 gives 03 00 07 0E, 06 00 00 00, 01 00 00 00 00 00 00 00.
void AppendEntry(RawByteString& out, const TMSGProperty& property)
{
  const TMSGValue& value = property.Value;
  RawByteString area;
  std::uint16_t code = 0;
  switch (property.PropertyType()) {
    case 0x0002: code = 2; AppendLE16(area, static_cast<std::uint16_t>(AsInteger(value))); break;
    case 0x0003: code = 3; AppendLE32(area, static_cast<std::uint32_t>(AsInteger(value))); break;
    case 0x0005: code = 5; AppendLEDouble(area, AsDouble(value)); break;
    // Currency is held in whole units and stored in ten-thousandths: 12.5 becomes 125000, undoing
    // the division in ApplyGeneralProperty.
    case 0x0006: code = 6; AppendLE64(area, static_cast<std::uint64_t>(std::llround(AsDouble(value) * 10000))); break;
    case 0x0007: code = 7; AppendLEDouble(area, AsDouble(value)); break;
    case 0x000B: code = 11; area.push_back(AsInteger(value) != 0 ? 1 : 0); break;
    case 0x0014: code = 20; AppendLE64(area, static_cast<std::uint64_t>(AsInteger(value))); break;
    case 0x001E: code = 30; area = AsBytes(value); break;
    case 0x0040: code = 64; AppendLE64(area, AsUtcFileTime(value)); break;
    case 0x0102: code = 258; area = AsBytes(value); break;
    default: break;
  }
  // Pads short values with zeros and cuts longer strings or binary data, as entries must keep
  // their fixed spacing.
  area.resize(8, '\0');
  AppendLE16(out, code);
  AppendLE16(out, property.PropertyId());
  AppendLE32(out, property.Reserved1);
  out += area;
}

// An embedded object has a fixed name; for the rest the container's value, as text, is the name,
// and the tag only serves when that is empty.
String ContainerName(const TMSGProperty& property)
{
  if (property.TagID == PidTagAttachDataObject) return u"__substg1.0_3701000D";
  String name = property.GetAsString();
  if (!name.empty()) return name;
  switch (property.TagID) {
    case kTagNamedPropertyStorage: return u"nameid_version";
    case kTagRecipientStorage: return u"recip_version";
    case kTagAttachmentStorage: return u"attach_version";
    default: return HexTag(property.TagID);
  }
}

void WriteProperty(const TMSGProperty& property, TCDFStorageWriter& storage, std::uint32_t headerSize)
{
  if (IsSkipped(property.TagID)) return;
  const TMSGProperties& subs = property.SubProperties();
  if (!subs.Empty()) {
    const String name = ContainerName(property);
    if (name == kPropertiesStream) {
      // Header and entries share one buffer: a root with three entries gives 32 + 3 * 16 = 80
      // bytes.
      RawByteString stream(headerSize, '\0');
      for (std::size_t i = 0; i < subs.Count(); ++i) AppendEntry(stream, subs[i]);
      storage.CreateStream(name, std::move(stream));
    } else {
      WriteMsgProperties(subs, storage.CreateStorage(name), property.TagID == PidTagAttachDataObject ? 24 : 8);
    }
    return;
  }
  if (property.TagID == 0) return;
  const String name = u"__substg1.0_" + HexTag(property.TagID);
  const auto* object = std::get_if<RawByteString>(&property.Value);
  if (property.PropertyType() == 0x000D && object && TCompoundFile::HasSignature(*object)) {
    // An OLE object read as a compound file of its own goes back as a storage.
    const TCompoundFile file(*object);
    file.Root().CopyTo(storage.CreateStorage(name));
    return;
  }
  storage.CreateStream(name, ValueStream(property));
}

}  // namespace

void WriteMsgProperties(const TMSGProperties& properties, TCDFStorageWriter& storage, std::uint32_t headerSize)
{
  for (std::size_t i = 0; i < properties.Count(); ++i) WriteProperty(properties[i], storage, headerSize);
}

void SavePropertiesToMsgFile(const TMSGProperties& properties, const String& fileName)
{
  // The whole tree is walked before the file name is used, so an error raised on the way leaves an
  // existing file as it was.
  TCDFWriter writer;
  WriteMsgProperties(properties, writer.Root(), 32);
  writer.SaveToFile(fileName);
}

void TMSGProperties::SaveToMsgFile(const String& fileName) const
{
  SavePropertiesToMsgFile(*this, fileName);
}

}  // namespace qvx
