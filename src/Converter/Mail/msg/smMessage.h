#pragma once
// The MAPI property tree shared by the Outlook message (MSG) and TNEF readers
// and the MSG writer: properties with their tags and decoded values, nested
// property lists for recipients, attachments and embedded messages, and the
// message-level questions asked of such a tree.
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Converter/Mail/msg/MapiTags.h"

namespace qvx {

enum TMSGPropertyCategory {
  mpcGeneral,
  mpcEnvelope,
  mpcRecipient,
  mpcNonTransmittable,
  mpcMessage,
  mpcMessageStore,
  mpcFolderABContainer,
  mpcAttachment,
  mpcAddressBook,
  mpcUser,
  mpcDistributionList,
  mpcProfile,
  mpcStatus,
  mpcTransportEnvelope,
  mpcTransportRecipient,
  mpcUserNonTransmittable,
  mpcProviderNonTransmittable,
  mpcMessageClassContent,
  mpcMessageClassNonTransmittable,
  mpcUserProperty,
};

enum TMSGAttachmentKind { akUnknown, akAttachment, akMessage, akOLEObject };

// Pseudo tags for the storages of an MSG file, which hold no value.
constexpr std::uint32_t kTagNamedPropertyStorage = 0x00010000;
constexpr std::uint32_t kTagRecipientStorage = 0x0C000000;
constexpr std::uint32_t kTagAttachmentStorage = 0x37000000;

// A date-time value (types 0x0007 and 0x0040), kept apart from plain doubles.
struct TMSGDate {
  TDateTime Value = 0;
  bool operator==(const TMSGDate&) const = default;
};

// Integers of 16 and 32 bits are int32; error codes uint32; floats, currency
// and 64-bit integers double; 8-bit strings and binary data bytes; UTF-16
// strings, decoded RTF and container names String.
using TMSGValue =
    std::variant<std::monostate, bool, std::int32_t, std::uint32_t, double, TMSGDate, RawByteString, String>;

class TSMMessage;
class TMSGProperty;

class TMSGProperties {
public:
  TMSGProperties(TSMMessage* owner, TMSGProperty* parent) : FOwner(owner), FParent(parent) {}
  TMSGProperties(const TMSGProperties&) = delete;
  TMSGProperties& operator=(const TMSGProperties&) = delete;

  TMSGProperty& Add();
  void Clear() { FItems.clear(); }
  std::size_t Count() const { return FItems.size(); }
  bool Empty() const { return FItems.empty(); }
  TMSGProperty& operator[](std::size_t index) const { return *FItems[index]; }
  TSMMessage* Owner() const { return FOwner; }
  TMSGProperty* Parent() const { return FParent; }
  bool IsMainProperties() const;

  // The first property whose tag (or, byId, whose id) matches; with nested,
  // the sub-lists are searched in turn when this level has no match. A nested
  // search by id compares the already shifted value, so below the first level
  // it finds only properties with id 0.
  TMSGProperty* GetPropertyByTag(std::uint32_t tag, bool byId, bool nested) const;
  String GetPropertyAsString(std::uint32_t tag, bool byId, bool nested) const;
  // The first matching property of this list's own storage: its first level,
  // then its properties stream. Recipients, attachments and embedded messages
  // are not searched.
  TMSGProperty* GetOwnProperty(std::uint32_t tag, bool byId) const;
  String GetOwnPropertyAsString(std::uint32_t tag, bool byId) const;
  // The code page of the 8-bit strings of the message this list belongs to:
  // its message code page, else its Internet code page unless that is an
  // ISO-2022 page, else the ANSI code page of its locale; 0 when the message
  // names none of them.
  int StringCodePage() const;

  // Attachments: items of the attachment category that are a data property
  // (id 0x3701) or hold one on their first level, each counted once.
  int GetAttachmentCount() const;
  TMSGProperty* GetAttachment(int index) const;

  String GetSubject() const;
  String GetBody() const;
  String GetHTMLBody() const;
  String GetTransportHeader() const;
  TDateTime GetMessageDate() const;
  String GetSenderAddress() const;
  String GetSenderName() const;

  // Writes the list as a standalone MSG file (a compound file as MS-OXMSG lays
  // it out); see smMSGWriter.
  void SaveToMsgFile(const String& fileName) const;

private:
  String FirstNonEmpty(std::initializer_list<std::uint32_t> tags, bool byId) const;

  TSMMessage* FOwner;
  TMSGProperty* FParent;
  std::vector<std::unique_ptr<TMSGProperty>> FItems;
};

class TMSGProperty {
public:
  explicit TMSGProperty(TMSGProperties& collection)
      : FCollection(collection), FSubProperties(collection.Owner(), this)
  {
  }

  std::uint32_t TagID = 0;
  TMSGValue Value;
  std::uint32_t Reserved1 = 0;
  std::uint32_t ValueLength = 0;

  TMSGProperties& SubProperties() { return FSubProperties; }
  const TMSGProperties& SubProperties() const { return FSubProperties; }
  TMSGProperties& Collection() const { return FCollection; }

  std::uint16_t PropertyType() const { return static_cast<std::uint16_t>(TagID); }
  std::uint16_t PropertyId() const { return static_cast<std::uint16_t>(TagID >> 16); }
  // The container of a storage's properties stream (tag 0, with sub-properties).
  bool IsPropertiesStream() const { return TagID == 0 && !FSubProperties.Empty(); }
  TMSGPropertyCategory Category() const;

  // Decodes a property value from the stream's position: length bytes (a
  // type's default size when 0) by the type of the tag. Compressed RTF is
  // decompressed first. A stream shorter than a fixed-size value raises
  // EReadError and leaves the value as it was.
  void ApplyValueTag(std::uint32_t tag, TStream& stream, std::uint32_t length);
  void ApplyValue(TStream& stream, std::uint32_t length);
  // Decodes one 8-byte value area of a properties-stream entry.
  void ApplyGeneralProperty(TStream& stream, std::uint16_t id, std::uint16_t typeCode);

  String GetAsString() const;
  bool HasValue() const { return !std::holds_alternative<std::monostate>(Value); }

  // For an attachment container; index is 0-based.
  String GetAttachmentFileName(int index) const;
  String GetAttachmentName(int index) const;
  TMSGAttachmentKind AttachmentKind() const;
  bool AttachmentIsEmbeddedMessage() const { return AttachmentKind() == akMessage; }

  // The property's name for a person (see smPropNames).
  String GetName(bool includeCaption, bool mapiAlways) const;

private:
  bool DecodeCompressedRTF(TStream& stream, std::uint32_t& length);

  TMSGProperties& FCollection;
  TMSGProperties FSubProperties;
};

// Reads up to length bytes from the stream's position: a value's length field
// sizes nothing, memory follows the bytes that are really there.
RawByteString ReadAtMost(TStream& stream, std::uint32_t length);

// Hooks through which the owner decodes and re-encodes compressed RTF. The
// decompress hook answers the text, or sets valueSize to 0 to decline.
using TMSGDecompressRTFEvent =
    std::function<void(TMSGProperty& sender, TStream& stream, std::uint32_t& valueSize, String& result)>;
using TMSGCompressRTFEvent = std::function<void(const TMSGProperty& sender, TStream& outStream)>;

class TSMMessage {
public:
  TSMMessage() = default;
  virtual ~TSMMessage() = default;
  TSMMessage(const TSMMessage&) = delete;
  TSMMessage& operator=(const TSMMessage&) = delete;

  TMSGProperties& Properties() { return FProperties; }
  const TMSGProperties& Properties() const { return FProperties; }
  TMSGDecompressRTFEvent OnDecompressRTF;
  TMSGCompressRTFEvent OnCompressRTF;

  virtual void Clear() { FProperties.Clear(); }
  virtual void LoadFromStream(TStream& stream);
  // Raises "File <name> is not found." for a missing file.
  virtual void LoadFromFile(const String& fileName);

  String GetSubject() const { return FProperties.GetSubject(); }
  String GetBody() const { return FProperties.GetBody(); }
  String GetHTMLBody() const { return FProperties.GetHTMLBody(); }
  String GetTransportHeader() const { return FProperties.GetTransportHeader(); }
  TDateTime GetMessageDate() const { return FProperties.GetMessageDate(); }
  String GetSenderAddress() const { return FProperties.GetSenderAddress(); }
  String GetSenderName() const { return FProperties.GetSenderName(); }

private:
  TMSGProperties FProperties{this, nullptr};
};

}  // namespace qvx
