/*
 * Builds one HTML page, or plain text, from an EPUB package. OpenContainer indexes the zip entries
 * by lower-cased name, finds the package document and, led by its manifest and spine, writes the
 * style sheets and then the items in reading order into HTML. Style sheets, items, fonts and
 * pictures are read through ReadEntry, which reports a missing or damaged entry as false, so one
 * bad entry does not stop the book. Pictures are embedded during the write or fetched later
 * through GetImage. GetText reuses what HTML already holds.
 */
#include "import/htEPUBDocument.h"

#include <span>
#include <vector>

#include "Common/xBase64.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/canvas/htDrawObjects.h"
#include "html/fonts/htFontService.h"
#include "html/xml/htSAXXMLParser.h"

namespace html {

namespace {

// Keeps the slash so that a name can be appended directly: "text/ch1.xhtml" gives "text/", a name
// without a folder gives an empty string.
String FolderOf(StringView Path)
{
  const std::size_t slash = Path.rfind(u'/');
  return slash == StringView::npos ? String() : String(Path.substr(0, slash + 1));
}

// The data URL type of a picture by its first bytes.
StringView PictureMediaType(const RawByteString& Bytes)
{
  const auto* data = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  switch (THtImage::SniffImageType(std::span<const std::uint8_t>(data, Bytes.size()))) {
    case itPNG: return u"image/png";
    case itJPEG: return u"image/jpeg";
    case itGIF: return u"image/gif";
    case itBMP: return u"image/bmp";
    case itSVG: return u"image/svg+xml";
    case itICO: return u"image/x-icon";
    case itTIFF: return u"image/tiff";
    default: return u"application/octet-stream";
  }
}

String Base64Text(const RawByteString& Bytes)
{
  return qvx::Utf8ToString(qvx::EncodeBase64(Bytes));
}

// Text alone is lower-cased, so Suffix has to be passed in lower case.
bool EndsWithNoCase(StringView Text, StringView Suffix)
{
  return Text.size() >= Suffix.size() && qvx::AsciiLower(Text.substr(Text.size() - Suffix.size())) == Suffix;
}

// The first url(...) of a declaration value, without quotes; npos Begin when none.
struct TURLSpan {
  std::size_t Begin = String::npos, End = 0;
  String URL;
};

TURLSpan FirstURL(StringView Value)
{
  TURLSpan span;
  // Lower-casing ASCII letters keeps the length, so a position found in the copy holds in Value
  // too.
  const std::size_t open = qvx::AsciiLower(Value).find(u"url(");
  if (open == String::npos) return span;
  const std::size_t close = Value.find(u')', open);
  if (close == String::npos) return span;
  StringView inner = Value.substr(open + 4, close - open - 4);
  while (!inner.empty() && (inner.front() == u' ' || inner.front() == u'"' || inner.front() == u'\'')) inner.remove_prefix(1);
  while (!inner.empty() && (inner.back() == u' ' || inner.back() == u'"' || inner.back() == u'\'')) inner.remove_suffix(1);
  span.Begin = open;
  span.End = close + 1;
  span.URL = inner;
  return span;
}

// A style text cannot close the block it is written into: "</style" becomes "<\/style".
String CloseProofStyle(StringView CSS)
{
  const String lower = qvx::AsciiLower(CSS);
  String out;
  std::size_t copied = 0;
  for (std::size_t at = lower.find(u"</style"); at != String::npos; at = lower.find(u"</style", at + 1)) {
    out += CSS.substr(copied, at - copied);
    out += u"<\\/";
    // Skips just the "</", so the name keeps its case: "</STYLE>" becomes "<\/STYLE>". CSS reads
    // an escaped slash as a slash, so strings keep their meaning.
    copied = at + 2;
  }
  out += CSS.substr(copied);
  return out;
}

}  // namespace

// Empty steps are dropped as well, so leading and doubled slashes vanish:
// "/OEBPS//text/../img/a.png" gives "OEBPS/img/a.png".
String ResolvePackagePath(StringView Path)
{
  std::vector<StringView> steps;
  std::size_t start = 0;
  while (start <= Path.size()) {
    std::size_t slash = Path.find(u'/', start);
    if (slash == StringView::npos) slash = Path.size();
    const StringView step = Path.substr(start, slash - start);
    if (step == u"..") {
      if (!steps.empty()) steps.pop_back();
    } else if (step != u"." && !step.empty()) {
      steps.push_back(step);
    }
    start = slash + 1;
  }
  String out;
  for (const StringView step : steps) {
    if (!out.empty()) out += u'/';
    out += step;
  }
  return out;
}

bool TEPUBDocument::ReadEntry(StringView Path, RawByteString& Bytes) const
{
  const auto found = EntryIndex.find(qvx::AsciiLower(ResolvePackagePath(Path)));
  if (found == EntryIndex.end()) return false;
  try {
    // The index key is lower-cased, so the package is asked for the entry by its own spelling.
    Bytes = Package->ReadEntry(found->second.Name);
    return true;
  } catch (const EHtZipError&) {
    // To callers a damaged entry looks like a missing one; exceptions of other types pass through.
    return false;
  }
}

String TEPUBDocument::ReadEntryText(StringView Name) const
{
  RawByteString bytes;
  return ReadEntry(Name, bytes) ? qvx::Utf8ToString(bytes) : String();
}

void TEPUBDocument::ExtractEntryText(StringView Name)
{
  RawByteString bytes;
  if (!ReadEntry(Name, bytes)) return;
  try {
    qvx::TMemoryStream stream(std::move(bytes));
    THtSAXXMLParser parser(stream, heUTF8);
    parser.ExtractText(*HTML, {});
  } catch (const qvx::Exception&) {
    // A damaged item gives the text read so far.
  }
}

TBytes TEPUBDocument::GetImage(StringView Name)
{
  RawByteString bytes;
  // Name is what RewriteImage put behind ImagePrefix. With BaseFolder "OEBPS/",
  // "text/../img/a.png" reads "OEBPS/img/a.png".
  return ReadEntry(BaseFolder + String(Name), bytes) ? TBytes(bytes.begin(), bytes.end()) : TBytes();
}

const THtXMLNode* TEPUBDocument::ManifestItem(StringView Id) const
{
  const auto found = ManifestIndex.find(String(Id));
  // Also covers a book without a manifest: its index is empty, so the null Manifest is not
  // reached.
  if (found == ManifestIndex.end()) return nullptr;
  return Manifest->GetNode(static_cast<int>(found->second.Index));
}

void TEPUBDocument::EmbedCSSFonts(String& CSS) const
{
  String out;
  std::size_t copied = 0;
  const String lower = qvx::AsciiLower(CSS);
  for (std::size_t at = lower.find(u"@font-face"); at != String::npos; at = lower.find(u"@font-face", at + 1)) {
    // A rule without its closing brace ends the scan; fonts embedded in earlier rules are kept.
    const std::size_t open = CSS.find(u'{', at), close = open == String::npos ? open : CSS.find(u'}', open);
    if (close == String::npos) break;
    // The first "src" declaration of the rule.
    std::size_t decl = open + 1;
    std::size_t src = String::npos, end = String::npos;
    while (decl < close) {
      // The last declaration may lack its ";", and then the closing brace ends it.
      const std::size_t semi = std::min(CSS.find(u';', decl), close);
      const StringView item = qvx::TrimLeft(StringView(CSS).substr(decl, semi - decl));
      if (qvx::AsciiLower(item).starts_with(u"src") && qvx::TrimLeft(item.substr(3)).starts_with(u':')) {
        src = CSS.find(u':', decl) + 1;
        end = semi;
        break;
      }
      decl = semi + 1;
    }
    if (src == String::npos) continue;
    const TURLSpan url = FirstURL(StringView(CSS).substr(src, end - src));
    // A src that already holds a base64 data URL normally stops here: the ";" before "base64" cut
    // the value short, so no ")" is found and the rule stays as written.
    if (url.Begin == String::npos) continue;
    // Leading "../" steps are removed because the lookup starts at BaseFolder: "../fonts/a.ttf"
    // reads "OEBPS/fonts/a.ttf", while climbing would leave that folder.
    StringView path = url.URL;
    while (path.starts_with(u"../")) path.remove_prefix(3);
    RawByteString font;
    if (!ReadEntry(BaseFolder + String(path), font)) continue;
    if (!EndsWithNoCase(url.URL, u".woff")) {
      try {
        const TBytes woff = RepackFontAsWOFF(TBytes(font.begin(), font.end()), {});
        font.assign(woff.begin(), woff.end());
      } catch (const qvx::Exception&) {
        continue;  // not a font we can re-pack: the rule stays as written
      }
    }
    // The whole src value is replaced, with any local() names and further URLs in it. Copying
    // resumes at the ";" or "}" that ended it.
    out += StringView(CSS).substr(copied, src - copied);
    out += u" url(data:font/woff;base64," + Base64Text(font) + u") format('woff')";
    copied = end;
  }
  // Still 0 when no font was replaced, and CSS then stays untouched.
  if (copied == 0) return;
  out += StringView(CSS).substr(copied);
  CSS = std::move(out);
}

// Leaves a div open that OpenContainer closes after the last item. Style sheets go in by manifest
// order, whether or not an item links them.
void TEPUBDocument::WriteStyles()
{
  HTML->Add(u"<style> .docbody {margin: 10px 20px}");
  for (int i = 0; i < Manifest->GetCount(); ++i) {
    const THtXMLNode& item = *Manifest->GetNode(i);
    if (item.GetAttribute(u"media-type") != u"text/css") continue;
    String css = ReadEntryText(BaseFolder + item.GetAttribute(u"href"));
    if (LoadFonts) EmbedCSSFonts(css);
    HTML->Add(CloseProofStyle(css));
  }
  HTML->Add(u"</style><div class=\"part docbody\">");
}

void TEPUBDocument::RewriteImage(THtNode& Image, StringView Attribute, StringView Folder) const
{
  const String source = Image.GetAttribute(Attribute);
  if (source.empty() || qvx::AsciiLower(source).starts_with(u"data:")) return;
  if (!EmbedImages) {
    // Read when shown, through GetImage.
    Image.SetAttribute(u"loading", u"lazy");
    // BaseFolder is left out because GetImage adds it. The item's folder is needed, as the source
    // is relative to the item.
    Image.SetAttribute(Attribute, ImagePrefix + String(Folder) + source);
    return;
  }
  RawByteString bytes;
  if (ReadEntry(BaseFolder + String(Folder) + source, bytes))
    Image.SetAttribute(Attribute, u"data:" + String(PictureMediaType(bytes)) + u";base64," + Base64Text(bytes));
  else if (THtAttributes* attributes = Image.Attributes())
    attributes->ClearAttr(Attribute);
}

void TEPUBDocument::WriteItem(const THtXMLNode& Item)
{
  const String href = Item.GetAttribute(u"href");
  if (TextOnly) {
    ExtractEntryText(BaseFolder + href);
    return;
  }
  const String text = ReadEntryText(BaseFolder + href);
  if (text.empty()) return;
  // Only the body joins the page: an item's head (its title, read as text inside
  // the page) and its XML declaration are no part of what it shows.
  THtmlNode root;
  root.Parse(text);
  THtNode* body = root.FindNode(u"body");
  if (!body) return;
  if (Images) {
    const String folder = FolderOf(href);
    body->XPath(u"//img", [&](THtNode* image, bool&) { RewriteImage(*image, u"src", folder); });
    body->XPath(u"//image", [&](THtNode* image, bool&) { RewriteImage(*image, u"xlink:href", folder); });
  }
  // body belongs to root, so its HTML is taken while root is still alive. The blank paragraph sets
  // the item apart from the next one.
  HTML->Add(static_cast<THtmlNode*>(body)->GetInnerHTML()).Add(u"<p>&nbsp;</p>");
}

bool TEPUBDocument::OpenContainer()
{
  TOODocument::OpenContainer();
  const std::int64_t count = Package->EntryCount();
  EntryIndex.reserve(static_cast<std::size_t>(count) * 2);
  for (std::int64_t i = 0; i < count; ++i) {
    const String name = Package->EntryName(i);
    // Of two entry names that differ in case alone, the first one stays.
    EntryIndex.try_emplace(qvx::AsciiLower(name), TZipFileRec{name, i});
  }
  // The path used when the package has no container.xml; a container without a rootfile gives an
  // empty path instead.
  String opf = u"oebps/content.opf";
  if (EntryIndex.contains(u"meta-inf/container.xml")) {
    const std::unique_ptr<THtXMLNode> container = ParsePart(u"META-INF/container.xml");
    const THtXMLNode* rootFile = container->NodebyName(u"rootfiles/rootfile");
    opf = rootFile ? rootFile->GetAttribute(u"full-path") : String();
  }
  const auto entry = EntryIndex.find(qvx::AsciiLower(opf));
  // The folder as the package spells it ("OEBPS/" for the default path too).
  BaseFolder = FolderOf(entry == EntryIndex.end() ? opf : entry->second.Name);
  // Opening still succeeds without a package document: Spine and Manifest stay null, nothing is
  // written, and GetText checks for that.
  if (entry == EntryIndex.end()) return true;
  MainPart = ParsePart(entry->second.Name);
  // Spine and Manifest point into the tree of MainPart, so they are valid only as long as that
  // tree lives.
  Spine = MainPart->NodebyName(u"spine");
  Manifest = MainPart->NodebyName(u"manifest");
  if (!Spine || !Manifest) return true;
  if (const THtXMLNode* metadata = MainPart->NodebyName(u"opf:metadata")) {
    for (int i = 0; i < metadata->GetCount(); ++i) {
      const THtXMLNode& field = *metadata->GetNode(i);
      // Several creators add up, each followed by a space; of several titles the last one stays.
      if (field.Tag() == u"dc:creator") Author += field.TextContent() + u" ";
      else if (field.Tag() == u"dc:title") Title = field.TextContent();
    }
  }
  ManifestIndex.reserve(static_cast<std::size_t>(Manifest->GetCount()) * 2);
  for (int i = 0; i < Manifest->GetCount(); ++i) {
    const String id = Manifest->GetNode(i)->GetAttribute(u"id");
    // The position among the manifest's children is what ManifestItem turns back into a node. The
    // first of two equal ids wins.
    ManifestIndex.try_emplace(id, TZipFileRec{id, i});
  }
  // Comes before the items because it also opens the div they are written into.
  if (!TextOnly) WriteStyles();
  for (int i = 0; i < Spine->GetCount(); ++i) {
    const THtXMLNode* item = ManifestItem(Spine->GetNode(i)->GetAttribute(u"idref"));
    // "html" matches "application/xhtml+xml" as well as "text/html". Spine entries of other types,
    // or without a manifest item, are skipped.
    if (item && item->GetAttribute(u"media-type").find(u"html") != String::npos) WriteItem(*item);
  }
  if (!TextOnly) HTML->Add(u"</div>");
  return true;
}

String TEPUBDocument::GetText(const THtTextCallback& onText)
{
  // Text or a page already written by OpenContainer is returned whole, without calling onText.
  if (HTML->TotalLength() > 0 || !Spine || !Manifest) return HTML->AsString();
  for (int i = 0; i < Spine->GetCount(); ++i) {
    const THtXMLNode* item = ManifestItem(Spine->GetNode(i)->GetAttribute(u"idref"));
    if (!item || item->GetAttribute(u"media-type").find(u"html") == String::npos) continue;
    // Marks where this item starts, so onText gets its text alone. When onText returns false the
    // loop ends, and the result still includes this item.
    const std::size_t before = HTML->TotalLength();
    ExtractEntryText(BaseFolder + item->GetAttribute(u"href"));
    if (onText && !onText(HTML->ToStringFrom(before))) break;
  }
  return HTML->AsString();
}

}  // namespace html
