/*
 * Turns an Outlook message held as a compound file into a tree of properties. A load runs the base
 * class's load, then walks the file from its root: storages become properties, mostly with
 * children, while streams supply values. Storages that fail to open and streams that fail to read
 * do not stop the walk. The extended class then builds a table of named properties from the
 * finished tree, so FindTag has answers only after a load.
 */
#include "Converter/Mail/msg/smMSGFile.h"

#include <array>
#include <optional>

#include "Common/xByteOrder.h"

namespace qvx {

namespace {

constexpr char16_t kPropertiesStream[] = u"__properties_version1.0";
constexpr std::uint32_t kPropertiesEntrySize = 16;

// Header sizes of the properties stream by the storage that holds it.
constexpr std::uint32_t kRootHeader = 32;
constexpr std::uint32_t kEmbeddedHeader = 24;
constexpr std::uint32_t kRecipientOrAttachmentHeader = 8;

bool IsHexDigit(char16_t c)
{
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The tag spelled by the name's last 8 characters, when they are hex digits.
bool TrailingTag(const String& name, std::uint32_t& tag)
{
  if (name.size() < 8) return false;
  tag = 0;
  for (std::size_t i = name.size() - 8; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (!IsHexDigit(c)) return false;
    // Shifts in one hex digit at a time; the OR with 0x20 folds upper case to lower. A name ending
    // in 0037001F gives tag 0x0037001F: property 0x0037, type 0x001F.
    tag = tag << 4 | static_cast<std::uint32_t>(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  }
  return true;
}

// One marker is enough. AddStorage uses the answer to tell an OLE object, kept whole as a file,
// from a storage to walk into.
bool IsOLEObjectStorage(const TStorage& storage)
{
  static const std::array<StringView, 7> markers = {u"\001Ole", u"\001CompObj", u"\001Ole10Native", u"\002OlePres000",
                                                    u"\003MailStream", u"\005SummaryInformation",
                                                    u"\005DocumentSummaryInformation"};
  for (const StringView marker : markers)
    if (storage.HasElement(marker)) return true;
  return false;
}

bool IsAttachmentDataStream(const String& name)
{
  return name == u"\001Ole10Native" || name == u"Workbook" || name == u"WordDocument";
}

class TStorageWalker {
public:
  void Walk(const TStorage& storage, TMSGProperties& target, std::uint32_t headerSize)
  {
    for (const TStorageElement& element : storage.Elements()) {
      if (element.Type == setStorage)
        AddStorage(storage, element.Name, target);
      else
        AddStream(storage, element, target, headerSize);
    }
  }

private:
  void AddStorage(const TStorage& parent, const String& name, TMSGProperties& target)
  {
    std::optional<TStorage> storage;
    try {
      storage = parent.OpenStorage(name);
    } catch (const Exception&) {
      return;
    }
    // Added only once the storage is open, so one that fails to open leaves no empty property
    // behind.
    TMSGProperty& property = target.Add();
    String value = name;
    std::uint32_t tag = 0;
    // The fixed names are tried before TrailingTag, since a name ending in a number such as
    // #00000000 would otherwise pass as tag 0.
    if (name.find(u"nameid_version") != String::npos)
      tag = kTagNamedPropertyStorage;
    else if (name.find(u"recip_version") != String::npos)
      tag = kTagRecipientStorage;
    else if (name.find(u"attach_version") != String::npos)
      tag = kTagAttachmentStorage;
    else if (TrailingTag(name, tag))
      value = name.substr(name.size() - 8);
    property.TagID = tag;
    if (tag == PidTagAttachDataObject && IsOLEObjectStorage(*storage)) {
      // The object goes on as a compound file of its own.
      TCDFWriter copy;
      storage->CopyTo(copy.Root());
      TMemoryStream bytes;
      copy.SaveToStream(bytes);
      bytes.SetPosition(0);
      property.ApplyValue(bytes, static_cast<std::uint32_t>(bytes.Size()));
      return;
    }
    property.Value = value;
    Walk(*storage, property.SubProperties(),
         tag == PidTagAttachDataObject ? kEmbeddedHeader : kRecipientOrAttachmentHeader);
  }

  void AddStream(const TStorage& storage, const TStorageElement& element, TMSGProperties& target,
                 std::uint32_t headerSize)
  {
    std::uint32_t tag;
    if (TrailingTag(element.Name, tag)) {
      // Added before reading, so an empty or unreadable stream still leaves its tag in the tree,
      // without a value.
      TMSGProperty& property = target.Add();
      property.TagID = tag;
      ReadInto(storage, element.Name, [&](TMemoryStream& data) {
        if (data.Size() > 0) property.ApplyValue(data, static_cast<std::uint32_t>(data.Size()));
      });
    } else if (element.Name == kPropertiesStream) {
      TMSGProperty& container = target.Add();
      container.Value = element.Name;
      ReadInto(storage, element.Name, [&](TMemoryStream& data) { AddEntries(data, headerSize, container); });
    } else if (IsAttachmentDataStream(element.Name) && element.Size > 0) {
      // When the walked storage is itself the attachment data and its property has no value yet,
      // the stream fills that property instead of adding a child to it.
      TMSGProperty* parent = target.Parent();
      TMSGProperty& property =
          parent && parent->TagID == PidTagAttachDataObject && parent->ValueLength == 0 ? *parent : target.Add();
      property.TagID = PidTagAttachDataObject;
      ReadInto(storage, element.Name, [&](TMemoryStream& data) {
        property.ApplyValue(data, static_cast<std::uint32_t>(data.Size()));
      });
    }
  }

  // Streams that cannot be read, or values cut short, leave the property as
  // far as it got.
  template <typename Use>
  void ReadInto(const TStorage& storage, const String& name, Use use)
  {
    try {
      TMemoryStream data(storage.ReadStream(name));
      use(data);
    } catch (const Exception&) {
    }
  }

  // Takes whole 16-byte entries after the header: with a 32-byte header and 64 bytes of data,
  // those at 32 and 48. A shorter tail is ignored.
  void AddEntries(TMemoryStream& data, std::uint32_t headerSize, TMSGProperty& container)
  {
    const std::int64_t size = data.Size();
    for (std::int64_t offset = headerSize; offset + kPropertiesEntrySize <= size; offset += kPropertiesEntrySize) {
      const char* entry = data.Data().data() + offset;
      TMSGProperty& property = container.SubProperties().Add();
      property.Reserved1 = GetLE32(entry + 4);
      // An entry has its type in bytes 0-1, its id in 2-3 and its value from byte 8. The position
      // is set afresh for each entry and errors are caught per entry, so a bad one does not
      // disturb the next.
      data.SetPosition(offset + 8);
      try {
        property.ApplyGeneralProperty(data, GetLE16(entry + 2), GetLE16(entry));
      } catch (const Exception&) {
      }
    }
  }
};

}  // namespace

void TSMMSGFile::LoadFromStream(TStream& stream)
{
  TSMMessage::LoadFromStream(stream);
  LoadCompoundFile(TCompoundFile(stream.ReadRest()));
}

void TSMMSGFile::LoadFromFile(const String& fileName)
{
  TSMMessage::LoadFromFile(fileName);
  if (!TCompoundFile::IsStorageFile(fileName))
    throw Exception(u"File " + fileName + u" is not valid file (compound storage)");
  LoadCompoundFile(TCompoundFile(fileName));
}

void TSMMSGFile::LoadCompoundFile(const TCompoundFile& file)
{
  TStorageWalker().Walk(file.Root(), Properties(), kRootHeader);
}

void TExtSMMSGFile::LoadFromStream(TStream& stream)
{
  // Cleared before the load, so that when it throws no names from the previous message remain.
  FEntries.clear();
  TSMMSGFile::LoadFromStream(stream);
  BuildEntries();
}

void TExtSMMSGFile::LoadFromFile(const String& fileName)
{
  FEntries.clear();
  TSMMSGFile::LoadFromFile(fileName);
  BuildEntries();
}

// Needs the tree already loaded; adds nothing when the storage, its entry stream or the raw bytes
// are absent. Entries must stay in stream order, since FindTag turns the index into the tag.
void TExtSMMSGFile::BuildEntries()
{
  const TMSGProperty* names = Properties().GetPropertyByTag(kTagNamedPropertyStorage, false, false);
  if (!names) return;
  const TMSGProperty* stream = names->SubProperties().GetPropertyByTag(PidTagNameidStreamEntry, false, false);
  const auto* data = stream ? std::get_if<RawByteString>(&stream->Value) : nullptr;
  if (!data) return;
  for (std::size_t offset = 0; offset + 8 <= data->size(); offset += 8)
    FEntries.push_back({GetLE32(data->data() + offset), GetLE16(data->data() + offset + 4),
                        GetLE16(data->data() + offset + 6)});
}

// The first match wins: index 2 gives 0x8002 in the high word and so tag 0x8002001F. 0 means the
// name is not in the table.
std::uint32_t TExtSMMSGFile::FindTag(std::uint32_t name) const
{
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].ID == name) return static_cast<std::uint32_t>(0x8000 + i) << 16 | 0x001F;
  return 0;
}

}  // namespace qvx
