#pragma once
// EPUB books as one HTML page: the book's style sheets in one style block
// (fonts embedded as WOFF), then the body of every HTML item of the reading
// order; or, in text mode, the items' text in that order.
#include <unordered_map>

#include "import/base/htOODocument.h"

namespace html {

class TEPUBDocument : public TOODocument {
public:
  static constexpr char16_t kClassName[] = u"TEPUBDocument";
  String ClassName() const override { return kClassName; }
  static bool SupportsTextMode() { return true; }

  // Lower-cased entry name → entry; manifest item id → position.
  std::unordered_map<String, TZipFileRec> EntryIndex;
  std::unordered_map<String, TZipFileRec> ManifestIndex;
  const THtXMLNode* Spine = nullptr;
  const THtXMLNode* Manifest = nullptr;
  // The package document's folder with its trailing "/"; empty at the root.
  String BaseFolder;

  bool OpenContainer() override;
  String GetText(const THtTextCallback& onText) override;
  // The entry BaseFolder + Name, "../" steps resolved; empty when absent.
  TBytes GetImage(StringView Name) override;
  bool IsPaged() override { return false; }

  // The entry's text as UTF-8; empty when it is missing or cannot be read.
  String ReadEntryText(StringView Name) const;
  // Appends the entry's text (streaming XML parser) to HTML; errors are swallowed.
  void ExtractEntryText(StringView Name);
  // Each @font-face "src" naming a font of the package becomes a WOFF data
  // URL; a font that is missing or cannot be re-packed leaves its rule as it is.
  void EmbedCSSFonts(String& CSS) const;

private:
  // The entry's bytes by its package path ("../" resolved, case ignored);
  // false when absent or unreadable.
  bool ReadEntry(StringView Path, RawByteString& Bytes) const;
  void WriteStyles();
  void WriteItem(const THtXMLNode& Item);
  // An img (or SVG image) reference of an item in folder F: embedded, or lazy
  // behind ImagePrefix; a picture the package lacks loses its reference.
  void RewriteImage(THtNode& Image, StringView Attribute, StringView Folder) const;
  const THtXMLNode* ManifestItem(StringView Id) const;
};

// Path with "." and ".." steps resolved; a ".." above the top is dropped.
String ResolvePackagePath(StringView Path);

}  // namespace html
