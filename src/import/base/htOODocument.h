#pragma once
// ZIP-packaged documents (OOXML, EPUB, OpenDocument): the package opened once
// (decrypted first when it is an encrypted Office package), its parts parsed
// into XML nodes, relationship targets resolved to package paths, and
// DrawingML colours resolved against the package's theme.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "html/base/htZipReader.h"
#include "html/xml/htXMLNode.h"
#include "import/base/htOOChart.h"
#include "import/base/htOfficeDocument.h"

namespace html {

// A package holding more entries than this is refused as corrupted.
constexpr std::int64_t kOOMaxEntries = 100000;

// One package entry (or manifest item) kept in a dictionary under its name.
struct TZipFileRec {
  String Name;
  std::int64_t Index = 0;
};

// The parsed relationship part of one part: "Relationship" children with
// "Id", "Type" and "Target".
class TOORelations : public THtXMLNode {
public:
  // The folder of the part the relationships belong to, with a trailing "/".
  String BasePath;

  // The "Target" of the first relationship with that id; empty when none.
  String Target(StringView RelID) const;
  // Target made absolute; empty when the target is.
  String GetFileName(StringView RelID) const;
  String RelativetoAbsolute(StringView RelativePath) const;
  String AbsolutetoRelative(StringView AbsolutePath) const;
  THtXMLNode* AddRelation(StringView AType, StringView ATarget, StringView AId);
  // The first of "rId1", "rId2", … that no relationship uses.
  String GenRelID() const;
};

class TOODocument : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TOODocument";
  String ClassName() const override { return kClassName; }

  std::unique_ptr<THtZipReader> Package;
  std::unique_ptr<THtXMLNode> MainPart;
  std::unique_ptr<THtXMLNode> Styles;
  std::unique_ptr<THtXMLNode> Theme;
  std::unique_ptr<THtXMLNode> Settings;
  std::unique_ptr<THtXMLNode> FontTable;
  std::unique_ptr<TOORelations> Relations;
  std::unique_ptr<TOORelations> ThemeRelations;
  std::unique_ptr<TOORelations> FontRelations;
  // The decrypted package, when the document was encrypted.
  std::unique_ptr<qvx::TMemoryStream> DecryptedStream;
  // Shape and slide writers number their gradient elements with this, so
  // gradient ids are unique within one document.
  std::int32_t GradientCounter = 0;

  // An OLE compound file at the stream's position is an encrypted package
  // (decrypted, asking OnPassword once); anything else is read as a ZIP. More
  // than kOOMaxEntries entries raise "Office container file is corrupted".
  bool OpenContainer() override;

  // The part's bytes decoded as UTF-8 and parsed into a node of type T; a
  // part the package lacks gives a node parsed from "<dummy/>". Names are
  // compared without ASCII letter case. An entry the reader refuses (damaged,
  // past the inflate cap) raises "Office container file is corrupted".
  template <class T = THtXMLNode>
  std::unique_ptr<T> ParsePart(StringView FileName, void* TagObject = nullptr) const
  {
    auto node = std::make_unique<T>();
    node->TagObject = TagObject;
    node->SetXML(PartText(FileName));
    return node;
  }
  template <class T = THtXMLNode>
  std::unique_ptr<T> ParsePartAt(std::int64_t Index, void* TagObject = nullptr) const
  {
    return ParsePart<T>(Package->EntryName(Index), TagObject);
  }

  // The entry's embedded OLE object drawn from its cached picture.
  String OLEObjectToHTML(StringView FileName, int Width, int Height, StringView Target);
  // The chart part's title and cached data in a box of Width × Height px
  // (0: the container's), by ChartToHTML. Each part is read once however
  // many drawings name it; one the package lacks or that does not parse
  // gives no HTML.
  String ChartHTML(StringView FileName, int Width, int Height);

  // A DrawingML scheme colour name ("accent1", "tx2", "dark1") as "#RRGGBB",
  // through the settings' colour mapping and the theme's colour scheme.
  String ResolveSchemeColor(StringView Name) const;
  // The colour of a fill, line or text colour element, modifiers applied;
  // empty when it names none.
  String ResolveDrawingColor(const THtXMLNode* ColorNode, StringView Placeholder = {},
                             bool NoStyleRefs = false) const;

protected:
  // The UTF-8 text of the entry, or "<dummy/>" when the package lacks it.
  String PartText(StringView FileName) const;
  // As PartText, but no more than the first MaxBytes bytes of the entry are
  // inflated; Whole tells whether the text holds all of it.
  String PartPrefix(StringView FileName, std::uint64_t MaxBytes, bool& Whole) const;
  // Replaces the package (or opens it) on the given bytes.
  void OpenPackage(RawByteString Bytes);

private:
  std::unordered_map<String, std::optional<TOOChart>> FCharts;  // empty: unreadable
};

// Registers the office importers' resources (the preset shapes), once. The
// start-up of the importers calls it: the registries are sealed after start-up.
void EnsureOfficeResources();

// The DrawingML preset shapes ("rect", "upArrow", "accentBorderCallout1", …):
// one element per shape with its adjust values, guides and paths, from the
// resource "PRESETSHAPEDEFINITIONS" (a ZIP holding the definitions).
class TOOShapeLibrary {
public:
  // The process's one library, built on first use under std::call_once from
  // any thread and only read afterwards; never freed.
  static const TOOShapeLibrary& GetShapeLibrary();
  // The first shape of that name; null when there is none.
  const THtXMLNode* ShapeByName(StringView Name) const;
  const THtXMLNode& Root() const { return *FRoot; }

private:
  TOOShapeLibrary();
  std::unique_ptr<THtXMLNode> FRoot;
};

// A spreadsheet theme colour by its index (0 and 1, 2 and 3 swapped, so that
// index 0 is "lt1"): "#RRGGBB" from the scheme child's "lastClr" or "val",
// "black" for "windowText" and "white" for "window"; "#000000" when the theme
// has no such colour.
String ThemeColorByIndex(const THtXMLNode* Theme, int Index);

// A font name as a document writes it, theme references resolved against
// the theme part: "+mj-lt" and "majorHAnsi" give the major font's latin
// typeface, "+mn-lt" and "minorHAnsi" the minor one's (the font's first
// child when it has no "a:latin"); any other name, or a theme without that
// font, comes back unchanged.
String ResolveThemeFont(const THtXMLNode* Theme, StringView Name);

}  // namespace html
