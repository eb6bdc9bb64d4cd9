/*
 * Opens a packaged document and answers lookups on its parts. OpenContainer decides from the first
 * four bytes whether to decrypt, then OpenPackage builds the reader that PartText, PartPrefix and
 * OLEObjectToHTML draw on, so a container has to be open before parts give real content. Drawing
 * colours run from ResolveDrawingColor through the theme's style lists and ResolveSchemeColor to
 * ApplyColorTransforms; a null Theme or Settings is tolerated along the way. Relationship targets
 * are turned into package paths by plain text work on BasePath. The preset shapes stand apart from
 * any document, in one library for the whole process.
 */
#include "import/base/htOODocument.h"

#include <algorithm>
#include <mutex>

#include "Common/xResources.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "import/base/htOfficeColors.h"
#include "import/base/htOfficeDecrypt.h"

namespace qvx {
void RegisterOfficeResources();
}

namespace html {

namespace {

const char16_t kCorrupted[] = u"Office container file is corrupted";

// The base folder without its trailing "/".
String TrimBase(StringView Base)
{
  // One slash at most is cut: "word/" becomes "word", and an empty base stays empty.
  return String(Base.ends_with(u'/') ? Base.substr(0, Base.size() - 1) : Base);
}

// The base without its last folder: everything from its last "/" on.
void DropLastFolder(String& Base)
{
  // "word/charts" becomes "word", and "word", having no slash, becomes empty. The loops below rely
  // on this shrinking to empty.
  const std::size_t slash = Base.rfind(u'/');
  Base.resize(slash == String::npos ? 0 : slash);
}

// Entry Index (1-based) of a theme style list; null when absent.
const THtXMLNode* StyleListEntry(const THtXMLNode* Theme, StringView List, int Index)
{
  // Index comes from document text, so both ends are checked before it is turned into the 0-based
  // node number.
  if (!Theme || Index < 1) return nullptr;
  const THtXMLNode* list = Theme->NodebyName(String(u"a:themeElements/a:fmtScheme/") + String(List));
  if (!list || Index > list->GetCount()) return nullptr;
  return list->GetNode(Index - 1);
}

const THtXMLNode* ColorScheme(const THtXMLNode* Theme)
{
  return Theme ? Theme->NodebyName(u"a:themeElements/a:clrScheme") : nullptr;
}

// The colour element's value: "lastClr" when it has one, else "val".
String SchemeEntryValue(const THtXMLNode& Entry)
{
  // For a system colour "val" is a name such as "windowText", while "lastClr" holds hex digits,
  // hence the preference. An entry without a child gives empty text.
  const THtXMLNode* color = Entry.GetCount() > 0 ? Entry.GetNode(0) : nullptr;
  if (!color) return {};
  return color->HasAttribute(u"lastClr") ? color->GetAttribute(u"lastClr") : color->GetAttribute(u"val");
}

}  // namespace

// ---------------------------------------------------------------- relations

String TOORelations::Target(StringView RelID) const
{
  for (int i = 0; i < GetCount(); ++i) {
    const THtXMLNode* rel = GetNode(i);
    if (rel->Tag() == u"Relationship" && rel->GetAttribute(u"Id") == RelID) return rel->GetAttribute(u"Target");
  }
  return {};
}

String TOORelations::GetFileName(StringView RelID) const
{
  const String target = Target(RelID);
  return target.empty() ? String() : RelativetoAbsolute(target);
}

String TOORelations::RelativetoAbsolute(StringView RelativePath) const
{
  // A leading slash means the package root, and entry names carry no such slash: "/xl/media/a.png"
  // gives "xl/media/a.png" whatever BasePath is.
  if (RelativePath.starts_with(u'/')) return String(RelativePath.substr(1));
  String base = TrimBase(BasePath);
  StringView path = RelativePath;
  // Each leading "../" takes one folder off the base. With BasePath "word/charts/",
  // "../media/a.png" leaves the base "word" and gives "word/media/a.png". Steps beyond the root
  // change nothing more, as an empty base stays empty.
  while (path.starts_with(u"../")) {
    path.remove_prefix(3);
    DropLastFolder(base);
  }
  return base.empty() ? String(path) : base + u"/" + String(path);
}

String TOORelations::AbsolutetoRelative(StringView AbsolutePath) const
{
  String base = TrimBase(BasePath);
  String prefix;
  // Climbs until the base is a parent of the path, adding one "../" per folder left. From
  // "word/charts/" to "word/media/a.png" one step is enough, giving "../media/a.png". The slash in
  // the comparison keeps "word" from matching "words/a.xml".
  while (!base.empty() && !AbsolutePath.starts_with(base + u"/")) {
    DropLastFolder(base);
    prefix = u"../" + prefix;
  }
  return prefix + String(base.empty() ? AbsolutePath : AbsolutePath.substr(base.size() + 1));
}

// The id is taken as given, without a check for duplicates; Target would find the earlier of two
// equal ids.
THtXMLNode* TOORelations::AddRelation(StringView AType, StringView ATarget, StringView AId)
{
  THtXMLNode* rel = Add(u"Relationship");
  rel->SetAttribute(u"Type", AType);
  rel->SetAttribute(u"Target", ATarget);
  rel->SetAttribute(u"Id", AId);
  return rel;
}

// Gaps are filled: with "rId1" and "rId3" present the answer is "rId2". Nothing is reserved, so
// two calls with no AddRelation between them return the same id.
String TOORelations::GenRelID() const
{
  // Ids at most one per relationship, so one past the count is always free.
  for (int n = 1;; ++n) {
    const String id = u"rId" + qvx::IntToStr(n);
    if (!NodebyAttr(u"Id", id)) return id;
  }
}

// ---------------------------------------------------------------- document

void TOODocument::OpenPackage(RawByteString Bytes)
{
  Package = std::make_unique<THtZipReader>(std::move(Bytes));
  // The cached charts are keyed by part name alone, so those of an earlier package would otherwise
  // answer for the new one.
  FCharts.clear();
  if (Package->EntryCount() > kOOMaxEntries) throw EHtOfficeException(kCorrupted);
}

bool TOODocument::OpenContainer()
{
  // The position is put back after the peek because both branches need the bytes from the very
  // start, signature included. A stream of fewer than four bytes goes to the ZIP branch.
  const std::int64_t start = Stream->Position();
  unsigned char magic[4] = {};
  const std::size_t got = Stream->Read(magic, 4);
  Stream->SetPosition(start);
  if (got == 4 && magic[0] == 0xD0 && magic[1] == 0xCF && magic[2] == 0x11 && magic[3] == 0xE0) {
    // Without an OnPassword handler the answer is false, the same as a handler that declines.
    RawByteString package = DecryptPackage(*Stream, Password, [this](String& password) {
      return OnPassword && OnPassword(*this, password);
    });
    // Has to come before the next line, which moves the bytes out of package.
    DecryptedStream = std::make_unique<qvx::TMemoryStream>(package);
    OpenPackage(std::move(package));
  } else {
    OpenPackage(Stream->ReadRest());
  }
  return true;
}

String TOODocument::PartText(StringView FileName) const
{
  // The placeholder is well-formed XML, so ParsePart still yields a node and lookups in it simply
  // find nothing.
  if (!Package || !Package->HasEntry(FileName)) return u"<dummy/>";
  try {
    return qvx::Utf8ToString(Package->ReadEntry(FileName));
  } catch (const EHtZipError&) {
    // Reader errors are turned into the importers' own exception, with the same text as for too
    // many entries.
    throw EHtOfficeException(kCorrupted);
  }
}

String TOODocument::PartPrefix(StringView FileName, std::uint64_t MaxBytes, bool& Whole) const
{
  Whole = true;
  if (!Package || !Package->HasEntry(FileName)) return u"<dummy/>";
  try {
    const std::unique_ptr<qvx::TStream> entry = Package->OpenEntry(FileName);
    RawByteString bytes;
    char chunk[1 << 16];
    // Reads at most 64 KB at a time and never past the limit: for MaxBytes 100000 the requests are
    // up to 65536 bytes, then the remainder. A read of 0 means the entry ended before the limit,
    // so Whole stays true.
    while (bytes.size() < MaxBytes) {
      const std::size_t n = entry->Read(chunk, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, MaxBytes - bytes.size())));
      if (n == 0) return qvx::Utf8ToString(bytes);
      bytes.append(chunk, n);
    }
    // The limit was reached, yet an entry of exactly MaxBytes is still whole; only comparing
    // position and size tells the two cases apart.
    Whole = entry->Position() == entry->Size();
    return qvx::Utf8ToString(bytes);
  } catch (const EHtZipError&) {
    throw EHtOfficeException(kCorrupted);
  }
}

String TOODocument::OLEObjectToHTML(StringView FileName, int Width, int Height, StringView Target)
{
  if (!Package || !Package->HasEntry(FileName)) return {};
  const std::unique_ptr<qvx::TMemoryStream> object = Package->EntryStream(FileName);
  return OLEPreviewToHTML(*object, Target, Width, Height);
}

String TOODocument::ResolveSchemeColor(StringView Name) const
{
  String mapped(Name);
  // The settings may redirect a name to another scheme slot; a name without a mapping attribute is
  // kept.
  if (const THtXMLNode* mapping = Settings ? Settings->NodebyName(u"w:clrSchemeMapping") : nullptr) {
    mapped = mapping->GetAttribute(u"w:" + String(Name));
    if (mapped.empty()) mapped = Name;
  }
  const THtXMLNode* scheme = ColorScheme(Theme.get());
  if (!scheme) return u"#000000";
  // The mapping uses long names where the theme's elements use short ones: "light1" becomes "lt1"
  // and "dark2" becomes "dk2". The length test leaves longer names alone.
  if (mapped.size() == 6 && mapped.starts_with(u"light")) mapped = u"lt" + mapped.substr(5, 1);
  else if (mapped.size() == 5 && mapped.starts_with(u"dark")) mapped = u"dk" + mapped.substr(4, 1);
  const THtXMLNode* entry = scheme->NodebyName(u"a:" + mapped);
  // The scheme normally has no element for these two names, so the slots they stand for are tried,
  // but only after a direct match has failed.
  if (!entry && mapped == u"tx2") entry = scheme->NodebyName(u"a:dk2");
  if (!entry && mapped == u"bg1") entry = scheme->NodebyName(u"a:lt1");
  if (!entry || entry->GetCount() == 0) return u"#000000";
  return u"#" + SchemeEntryValue(*entry);
}

String TOODocument::ResolveDrawingColor(const THtXMLNode* ColorNode, StringView Placeholder, bool NoStyleRefs) const
{
  if (!ColorNode) return {};
  String placeholder(Placeholder);
  // An "idx" makes the element a reference into the theme's style lists. NoStyleRefs is set by the
  // recursive calls below, which pass the same node and would otherwise never end.
  if (!NoStyleRefs && ColorNode->HasAttribute(u"idx")) {
    const int idx = ColorNode->GetAttrI(u"idx", 0);
    if (ColorNode->Tag() == u"a:fillRef") {
      // 0 and 1000 mean no fill. Other values below 1000 count from 1 in the fill list, larger
      // ones in the background list: 1002 is its second entry.
      if (idx == 0 || idx == 1000) return {};
      const THtXMLNode* style = idx < 1000 ? StyleListEntry(Theme.get(), u"a:fillStyleLst", idx)
                                           : StyleListEntry(Theme.get(), u"a:bgFillStyleLst", idx - 1000);
      // A gradient style has no single colour, so the reference's own colour answers, without the
      // caller's placeholder.
      if (style && style->Tag() == u"a:gradFill") return ResolveDrawingColor(ColorNode, {}, true);
    } else if (ColorNode->Tag() == u"a:lnRef") {
      if (idx == 0) return {};
      const THtXMLNode* style = StyleListEntry(Theme.get(), u"a:lnStyleLst", idx);
      if (const THtXMLNode* fill = style ? style->NodebyName(u"a:solidFill") : nullptr) {
        // The reference's colour becomes the placeholder before ColorNode moves to the style's
        // fill; the other order would lose it. With "accent1" in the reference and "phClr" plus a
        // shade in the style, the result is accent1 shaded.
        if (ColorNode->NodebyName(u"a:schemeClr")) placeholder = ResolveDrawingColor(ColorNode, {}, true);
        ColorNode = fill;
      }
    }
  }
  const THtXMLNode* color = nullptr;
  String answer;
  // The first child of a known colour kind wins and ends the loop; other children are passed over.
  for (int i = 0; i < ColorNode->GetCount() && !color; ++i) {
    const THtXMLNode* child = ColorNode->GetNode(i);
    const String& tag = child->Tag();
    if (tag == u"a:srgbClr") answer = u"#" + child->GetAttribute(u"val");
    else if (tag == u"a:schemeClr") {
      const String val = child->GetAttribute(u"val");
      // "phClr" stands for the colour handed in by the caller. With no placeholder the answer is
      // empty and returns below before any transform.
      answer = val == u"phClr" ? placeholder : ResolveSchemeColor(val);
    } else if (tag == u"a:prstClr") answer = child->GetAttribute(u"val");
    else if (tag == u"a:sysClr")
      answer = child->HasAttribute(u"lastClr") ? u"#" + child->GetAttribute(u"lastClr") : child->GetAttribute(u"val");
    else continue;
    color = child;
  }
  if (!color || answer.empty()) return answer;
  return ApplyColorTransforms(answer, *color);
}

// ---------------------------------------------------------------- shapes

void EnsureOfficeResources()
{
  static std::once_flag once;
  std::call_once(once, [] { qvx::RegisterOfficeResources(); });
}

TOOShapeLibrary::TOOShapeLibrary()
{
  // Makes sure the resource is registered before it is looked up; after start-up this call does
  // nothing.
  EnsureOfficeResources();
  const std::optional<std::string_view> resource = qvx::FindResource(u"PRESETSHAPEDEFINITIONS");
  QVX_ASSERT(resource.has_value(), "the preset shapes are a resource of the program");
  const THtZipReader package{RawByteString(*resource)};
  // The definitions are ASCII.
  FRoot = THtXMLNode::Create(qvx::Utf8ToString(package.ReadEntry(u"presetshapedefinitions.xml")));
}

const TOOShapeLibrary& TOOShapeLibrary::GetShapeLibrary()
{
  static std::once_flag once;
  // A plain pointer rather than a static object, so no destructor runs at exit and references
  // handed out stay valid.
  static TOOShapeLibrary* library = nullptr;
  std::call_once(once, [] { library = new TOOShapeLibrary(); });
  return *library;
}

const THtXMLNode* TOOShapeLibrary::ShapeByName(StringView Name) const
{
  return FRoot->NodebyName(Name);
}

String ThemeColorByIndex(const THtXMLNode* Theme, int Index)
{
  // The scheme lists dark before light, the spreadsheet index light before dark: index 0 reads
  // child 1 and index 3 reads child 2. From 4 on, index and child agree.
  static constexpr int kSwap[] = {1, 0, 3, 2};
  if (Index >= 0 && Index < 4) Index = kSwap[Index];
  const THtXMLNode* scheme = ColorScheme(Theme);
  if (!scheme || Index < 0 || Index >= scheme->GetCount()) return u"#000000";
  const THtXMLNode* entry = scheme->GetNode(Index);
  if (entry->GetCount() == 0) return u"#000000";
  const String value = SchemeEntryValue(*entry);
  const String lower = qvx::AsciiLower(value);
  // Names appear here when a system colour has no "lastClr"; these two are translated to CSS
  // names.
  if (lower == u"windowtext") return u"black";
  if (lower == u"window") return u"white";
  // A known colour name stays a name; anything else is hex digits.
  if (qvx::NamedColorToColor(lower) != 0 || lower == u"black") return value;
  return u"#" + value;
}

String ResolveThemeFont(const THtXMLNode* Theme, StringView Name)
{
  StringView font;
  if (Name == u"+mn-lt" || Name == u"minorHAnsi") font = u"a:themeElements/a:fontScheme/a:minorFont";
  else if (Name == u"+mj-lt" || Name == u"majorHAnsi") font = u"a:themeElements/a:fontScheme/a:majorFont";
  const THtXMLNode* node = Theme && !font.empty() ? Theme->NodebyName(font) : nullptr;
  // Covers plain names, for which no path was set, and also guarantees a first child for the
  // fallback below.
  if (!node || node->GetCount() == 0) return String(Name);
  const THtXMLNode* latin = node->NodebyName(u"a:latin");
  return (latin ? latin : node->GetNode(0))->GetAttribute(u"typeface");
}

}  // namespace html
