#pragma once
// The installed fonts as every PDF of the process sees them: the family list,
// fontconfig's answers, the font files and their parsed tables, made once and
// shared by every document of a run and by the worker threads converting them.
// Nothing here runs before a PDF first asks for a font.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/fonts/htFontLookup.h"
#include "html/fonts/htOTFFont.h"
#include "pdf/pdfFontBytes.h"
#include "pdf/pdfTypes.h"

namespace pdf {

// The bytes of a font file (UTF-8 path), at most the largest font size we
// read; the same bytes again while the file keeps its size and time.
std::shared_ptr<const TFontBytes> ReadFontFileBytes(const std::string& path);

// A face of a TrueType collection as a font file of its own (the first face
// when the collection has no such face); any other file unchanged. Only a
// font embedded whole needs it: every other use reads the face in place.
std::shared_ptr<const TFontBytes> FaceOfCollection(std::shared_ptr<const TFontBytes> file, std::uint32_t face);

// One face's bytes and tables, read once and then only read: documents share
// it. Its glyph outlines are left unread (a subset reads the few it keeps).
// A face of a collection is read where the collection holds it.
class TPdfFontProgram {
public:
  // The face of the file's bytes (the first when a collection has no such
  // face; 0 for a file of one font). Raises EHtFontException for bytes that
  // are no usable font.
  explicit TPdfFontProgram(std::shared_ptr<const TFontBytes> bytes, std::uint32_t face = 0);
  // The whole file: of a collection, every face.
  const std::shared_ptr<const TFontBytes>& Bytes() const { return FBytes; }
  // The face's index in Bytes().
  std::uint32_t Face() const { return FFace; }
  const html::TOTFFont& Font() const { return FFont; }
  // Font programs parsed so far in this process (tests count them).
  static std::uint64_t Loads();

private:
  std::shared_ptr<const TFontBytes> FBytes;
  std::uint32_t FFace;
  html::TOTFFont FFont;
};

class TPdfFontCache {
public:
  // The process's cache.
  static TPdfFontCache& Shared();

  // Every installed family and the Windows names the documents ask for most
  // (Arial, Times New Roman, Courier New) where the configuration gives them a
  // metric-compatible face; listed once per process.
  std::vector<String> Families();
  // LocateSystemFont, asked once per family and style.
  std::optional<html::TFontLocation> Locate(const String& family, bool bold, bool italic);
  // The name ResolveSystemFont draws the family under; empty when none.
  String Resolve(const String& family);
  // The face at the index of the installed file, parsed once while the file
  // is unchanged; none when the file is no usable font.
  std::shared_ptr<const TPdfFontProgram> Program(const std::string& path, int face);

private:
  struct TProgram {
    std::shared_ptr<const TFontBytes> File;  // the file's bytes the program was cut from
    std::shared_ptr<const TPdfFontProgram> Program;
  };
  // Programs kept; the oldest goes first.
  static constexpr std::size_t kMaxPrograms = 32;

  std::mutex FLock;
  std::optional<std::vector<String>> FFamilies;
  std::unordered_map<String, std::optional<html::TFontLocation>> FLocations;
  std::unordered_map<String, String> FResolved;
  std::vector<std::pair<std::string, TProgram>> FPrograms;  // by path and face, the last made last
};

}  // namespace pdf
