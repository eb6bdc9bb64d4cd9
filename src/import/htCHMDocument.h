#pragma once
// Compiled HTML Help files (ITSF/ITSP containers): the directory, the help
// project's own files (#SYSTEM, #WINDOWS, #STRINGS) and any file's bytes, from
// the stored or an LZX-compressed section. libmspack reads the container and
// decodes LZX with each section's own window size and reset interval; our
// in-memory system layer keeps it to the file's bytes.
#include <map>
#include <memory>

#include "Common/xTypes.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;

struct TCHMContentObject {
  String Name;        // lower case, without the leading "/": the directory's key
  String StoredName;  // as stored, without the leading "/"
  std::uint32_t Section = 0;
  std::uint64_t Offset = 0;  // in the section
  std::uint64_t Length = 0;
  std::size_t Index = 0;     // the reader's own place of the entry
};

struct TCHMTOCItem {
  String Name;   // lower case
  String Local;  // lower case
};

class TCHMDocument {
public:
  // Files larger than this are not extracted: the output of one LZX section
  // is bounded, whatever its reset table claims.
  static constexpr std::uint64_t kMaxFileBytes = 64u << 20;

  // Reads the directory and the project files; raises EHtOfficeException for
  // bytes that are no CHM file. FilePath is where links of its topics point.
  TCHMDocument(RawByteString Bytes, String FilePath);
  ~TCHMDocument();
  TCHMDocument(const TCHMDocument&) = delete;
  TCHMDocument& operator=(const TCHMDocument&) = delete;

  static bool HasSignature(std::string_view Head);

  // Compared in lower case; nil when absent.
  const TCHMContentObject* FindEntry(StringView Name) const;
  // Empty bytes when absent or unreadable.
  RawByteString ReadFileByName(StringView Name) const;
  RawByteString ReadEntry(const TCHMContentObject& Entry) const;
  // Decoded by the meta charset among the first bytes, else the fallback code page.
  String ReadFileText(const TCHMContentObject& Entry) const;

  const std::map<String, TCHMContentObject>& Directory() const { return FDirectory; }
  const String& FilePath() const { return FFilePath; }
  // The topic #SYSTEM names as the default one (code 2); empty when none.
  String DefaultTopic;
  String TOCFileName;
  String IndexFileName;
  String WindowTitle;
  // The TOC file's items by key: the names of their enclosing levels (the last
  // kMaxTOCLevels), each followed by ".", then the item's name.
  std::map<String, TCHMTOCItem> TOC;
  // The local file of the first TOC item that names one.
  String FirstTOCTopic;
  static constexpr std::size_t kMaxTOCLevels = 32;

private:
  struct TImpl;
  void LoadDirectory();
  void ReadSystem();
  void ReadWindows();
  void ReadTOC();

  std::unique_ptr<TImpl> FImpl;
  std::map<String, TCHMContentObject> FDirectory;
  String FFilePath;
};

}  // namespace html
