// The drawing importers (import/drawings): shapes, OfficeArt records and
// presentations.
#include "fuzz/entries/LibraryEntries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/xml/htXMLNode.h"
#include "import/base/htOfficeDocument.h"
#include "import/drawings/htOfficeArtShape.h"
#include "import/drawings/htOOShape.h"
#include "import/drawings/htPPTDocument.h"
#include "import/drawings/htPPTXDocument.h"
#include "fuzz/entries/EntrySupport.h"

namespace qvx::fuzz {
namespace {

// Custom geometry drawn for a box with a picture fill: the guides stay finite
// and the output stays in step with the input.
void FuzzOoshape(std::string_view bytes)
{
  html::TOOShape shape(qvx::Utf8ToString(RawByteString(bytes)), u"a:");
  std::int32_t counter = 0;
  const String svg = shape.RenderSVG({0, 0, 100, 50}, u"data:x", 1, {}, {}, {10000, 0, 10000, 0}, counter, u"1px",
                                     u"#000000");
  // Path data holds numbers and command letters only.
  for (std::size_t at = svg.find(u" d=\""); at != String::npos; at = svg.find(u" d=\"", at + 1)) {
    const std::size_t end = svg.find(u'"', at + 4);
    const String data = svg.substr(at + 4, end - at - 4);
    if (data.find(u"nan") != String::npos || data.find(u"inf") != String::npos)
      throw std::logic_error("the geometry wrote a number that is not finite");
  }
}

// The owner of the OfficeArt entry's shapes: the pictures of the input's
// picture store, and outline texts whose runs the file's index places.
class TFuzzOfficeArtOwner : public html::THtOfficeDocument {
public:
  bool OpenContainer() override { return true; }
  const html::TOfficeArtPicture* GetPicture(int Index) override
  {
    return Index >= 0 && static_cast<std::size_t>(Index) < Pictures.size() ? &Pictures[Index] : nullptr;
  }
  html::TOfficeText GetTextRuns(int Index) override
  {
    html::TOfficeText text;
    text.Text = u"Title\rBody \vtext";
    text.ParagraphRuns.push_back({1, Index, Index & 3, Index & 4 ? u"li" : u"", nullptr, 0, -1});
    text.CharacterRuns.push_back({Index % 11, Index, 0, u"", nullptr, Index & 0xFF, Index % 3 - 1});
    return text;
  }
  String GetItemText(int) override { return u"Font\"';<x>"; }
  std::int32_t GetItemValue(int Index) override { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Index) * 0x10101u); }

  std::vector<html::TOfficeArtPicture> Pictures;
};

// Records of a drawing: picture stores (0xF001, entries 0xF007) fill the
// owner; group containers (0xF003) nest the shape containers (0xF004) that
// follow their first one, as the slide and Word readers nest them.
void ReadFuzzDrawing(qvx::TStream& stream, std::int64_t end, TFuzzOfficeArtOwner& owner, html::TOfficeArtShapes& shapes,
                     html::TOfficeArtShape* parent, int depth)
{
  html::TOfficeArtRecordHeader header;
  html::TOfficeArtShape* group = nullptr;
  while (stream.Position() + 8 <= end && html::ReadOfficeArtHeader(stream, header)) {
    const std::int64_t bodyEnd = std::min(html::OfficeArtBodyEnd(stream, header), end);
    if (header.Type == 0xF001) {
      while (stream.Position() + 8 <= bodyEnd && html::ReadOfficeArtHeader(stream, header)) {
        const std::int64_t entryEnd = std::min(html::OfficeArtBodyEnd(stream, header), bodyEnd);
        html::TOfficeArtStoreEntry entry;
        html::TOfficeArtPicture& picture = owner.Pictures.emplace_back();
        if (header.Type == 0xF007 && html::ReadOfficeArtStoreEntry(stream, entry))
          html::ReadOfficeArtRecord(entry, stream, picture);
        stream.SetPosition(entryEnd);
      }
    } else if (header.Type == 0xF003 && depth < html::TOfficeArtShape::kMaxGroupDepth) {
      ReadFuzzDrawing(stream, bodyEnd, owner, group ? group->Children : shapes, group ? group : parent, depth + 1);
    } else if (header.Type == 0xF004) {
      auto shape = std::make_unique<html::TOfficeArtShape>(&owner, true);
      shape->Parent = group ? group : parent;
      shape->LoadFromStream(stream, bodyEnd);
      html::TOfficeArtShape* added = shape.get();
      (group ? group->Children : shapes).push_back(std::move(shape));
      if (!group && depth > 0) group = added;
    }
    stream.SetPosition(bodyEnd);
  }
}

// OfficeArt records: a picture store and shape containers read and written
// as HTML the way the slide and Word importers do.
void FuzzOfficeArt(std::string_view bytes)
{
  TFuzzOfficeArtOwner owner;
  owner.EmbedImages = true;
  qvx::TMemoryStream stream{RawByteString(bytes)};
  html::TOfficeArtShapes shapes;
  ReadFuzzDrawing(stream, stream.Size(), owner, shapes, nullptr, 0);
  std::int32_t counter = 0;
  for (const auto& shape : shapes) {
    (void)shape->AsHTML(counter, html::TRect{0, 0, 200, 100}, u"position: absolute;");
    (void)shape->VPositionAnchor();
  }
}

// A binary presentation: the edit chain, slides and masters with their styles,
// every slide's HTML and the embedded objects the file lists.
void FuzzPpt(std::string_view bytes)
{
  html::TPowerPointDocument doc;
  doc.LoadFromBytes(RawByteString(bytes));
  (void)doc.GetStyledHTML();
  if (doc.Slides.empty()) return;
  for (const auto& object : doc.OLEObjects) (void)doc.Slides.front()->GetObjectHTML(qvx::IntToStr(object.first));
}

// The package through the converter road the preview takes (the slides'
// HTML, geometry included); then every shape of every slide, layout and
// master, drawn or not: outline, fills, gradients and shadow.
void FuzzPptx(std::string_view bytes)
{
  NeedImageService();
  {
    qvx::TMemoryStream stream{RawByteString(bytes)};
    (void)html::OfficeDocumentClass<html::TPPTXDocument>().StreamtoHTML(stream);
  }
  html::TPPTXDocument doc;
  doc.LoadFromBytes(RawByteString(bytes));
  std::function<void(html::TMSOShape&)> visit = [&](html::TMSOShape& shape) {
    (void)shape.GetLine();
    (void)shape.GetPlainText();
    const String p = shape.Prefix();
    for (const char16_t* fill : {u"spPr/a:solidFill", u"style/a:fillRef", u"spPr/a:gradFill"}) {
      if (const html::THtXMLNode* node = shape.FindChild(p + fill)) {
        (void)shape.FillColor(*node, true);
        (void)shape.GradientToSVG(*node);
        (void)shape.GradientToCSS(*node, false);
      }
    }
    if (const html::THtXMLNode* shadow = shape.FindChild(p + u"spPr/a:effectLst/a:outerShdw"))
      (void)shape.ShadowToCSS(*shadow);
    for (const auto& member : shape.Members) visit(*member);
  };
  for (const auto* list : {&doc.Masters, &doc.Layouts, &doc.SlideList}) {
    for (const auto& slide : *list) {
      (void)slide->GetTitle();
      for (const auto& shape : slide->ShapeList) visit(*shape);
    }
  }
}

constexpr TFuzzTarget kEntries[] = {
    {"ooshape", FuzzOoshape},
    {"pptx", FuzzPptx},
    {"officeart", FuzzOfficeArt},
    {"ppt", FuzzPpt},
};

}  // namespace

std::span<const TFuzzTarget> DrawingEntries() { return kEntries; }

}  // namespace qvx::fuzz
