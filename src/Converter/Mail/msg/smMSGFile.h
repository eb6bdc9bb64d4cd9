#pragma once
// Reading Outlook message files: the storages and streams of an MS-OXMSG
// compound file become the property tree of TSMMessage.
#include <vector>

#include "Converter/Mail/msg/smMessage.h"
#include "storage/StructuredStorage.h"

namespace qvx {

class TSMMSGFile : public TSMMessage {
public:
  // Reads the rest of the stream as a compound file.
  void LoadFromStream(TStream& stream) override;
  // Raises "File <name> is not found." or "File <name> is not valid file
  // (compound storage)".
  void LoadFromFile(const String& fileName) override;

protected:
  void LoadCompoundFile(const TCompoundFile& file);
};

// An entry of the named-property mapping stream.
struct TNameEntry {
  std::uint32_t ID = 0;   // the numeric name, or the offset of a string name
  std::uint16_t Idx = 0;  // GUID index and kind bit
  std::uint16_t Info = 0; // property index
};

class TExtSMMSGFile : public TSMMSGFile {
public:
  void LoadFromStream(TStream& stream) override;
  void LoadFromFile(const String& fileName) override;

  const std::vector<TNameEntry>& Entries() const { return FEntries; }
  // The tag ((0x8000 + entry position) << 16 | 0x001F) of the first entry
  // with that numeric name; 0 when none.
  std::uint32_t FindTag(std::uint32_t name) const;

private:
  void BuildEntries();

  std::vector<TNameEntry> FEntries;
};

}  // namespace qvx
