/*
 * Builds a small PPTX package in memory and loads it, so a test writes only the parts it cares
 * about. The free functions put XML together as plain strings without escaping, and Part wraps
 * shapes into a slide, layout or master. TDeck holds those texts with their relationships; Package
 * numbers the slides, adds the relationship parts and zips everything, and Open loads the result
 * into a new document. Fields must be set before either is called.
 */
#pragma once
// PPTX packages for tests, written part by part: a theme, one master, two
// layouts and the given slides, each part's text given by the test.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/xUnicode.h"
#include "import/drawings/htPPTXDocument.h"
#include "support/StoredZip.h"

namespace html::testing {

// Turns the document's strings into UTF-8, so that tests can compare and search them with ordinary
// literals.
inline std::string U8(StringView s)
{
  return qvx::StringToUtf8(String(s));
}

// Starts with a space because it is pasted directly behind an element's name.
constexpr char kNs[] =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Tests expect these exact colours, so a change here reaches many of them. Entries with phClr take
// the colour of whatever refers to them, while the background fills have fixed colours. The value
// of accent2 is not a hexadecimal number.
constexpr char kTheme[] =
    "<a:theme><a:themeElements><a:clrScheme name=\"t\">"
    "<a:dk1><a:srgbClr val=\"111111\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"222222\"/></a:dk2><a:lt2><a:srgbClr val=\"EEEEEE\"/></a:lt2>"
    "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1><a:accent2><a:srgbClr val=\"zz0000\"/></a:accent2>"
    "</a:clrScheme>"
    "<a:fmtScheme name=\"s\"><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"/></a:gs>"
    "<a:gs pos=\"100000\"><a:srgbClr val=\"000000\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill>"
    "</a:fillStyleLst>"
    "<a:lnStyleLst><a:ln w=\"25400\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst>"
    "<a:bgFillStyleLst><a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill>"
    "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"ABCDEF\"/></a:gs></a:gsLst>"
    "<a:path path=\"circle\"/></a:gradFill></a:bgFillStyleLst>"
    "</a:fmtScheme></a:themeElements></a:theme>";

// An empty type or idx leaves its attribute out altogether, which differs from writing it empty.
// The inner text goes behind the placeholder, properties first and then the text body.
inline std::string Sp(const std::string& type, const std::string& idx, const std::string& inner = "")
{
  std::string ph = "<p:ph";
  if (!type.empty()) ph += " type=\"" + type + "\"";
  if (!idx.empty()) ph += " idx=\"" + idx + "\"";
  ph += "/>";
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr>" + inner +
         "</p:sp>";
}

inline std::string Text(const std::string& text)
{
  return "<p:txBody><a:bodyPr/><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></p:txBody>";
}

// Gives an offset but no size. The default deck uses a different x for each placeholder, so a
// position tells which layer it came from.
inline std::string Xfrm(int x)
{
  return "<p:spPr><a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"0\"/></a:xfrm></p:spPr>";
}

// The root name is used in both the start and end tag, so it cannot carry attributes. The extra
// text follows cSld, the place for a colour map or text styles.
inline std::string Part(const std::string& root, const std::string& shapes, const std::string& extra = "")
{
  return "<p:" + root + kNs + "><p:cSld><p:spTree>" + shapes + "</p:spTree></p:cSld>" + extra + "</p:" + root + ">";
}

// Maps each id to the last piece of its type and its target. Targets go into the attribute
// unchanged, so callers must escape them.
inline std::string Rels(const std::map<std::string, std::pair<std::string, std::string>>& rels)
{
  std::string out = "<Relationships>";
  for (const auto& [id, rel] : rels)
    out += "<Relationship Id=\"" + id + "\" Type=\"http://x/relationships/" + rel.first + "\" Target=\"" + rel.second +
           "\"/>";
  return out + "</Relationships>";
}

// A deck of one master, two layouts (only the first used unless a slide
// names the second) and the given slides, each with its layout.
struct TDeck {
  // At 9525 EMU to a pixel this is 960 by 720.
  std::string Size = "<p:sldSz cx=\"9144000\" cy=\"6858000\"/>";
  std::string Master = Part("sldMaster", Sp("title", "") + Sp("body", "1", Xfrm(100)),
                            "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"/>");
  std::string Layout1 =
      Part("sldLayout", Sp("title", "", Xfrm(200)) + Sp("body", "1", Xfrm(300)) + Sp("", "5", Xfrm(400)));
  // The layout must be a file name that the package holds, slideLayout1.xml or slideLayout2.xml
  // unless Entries adds another.
  std::vector<std::pair<std::string, std::string>> Slides;  // part, layout file
  // The relationship id the first slide names, when not its own.
  std::string FirstSlideId;
  // Relationships every slide, the master and the presentation have besides their own.
  std::map<std::string, std::pair<std::string, std::string>> SlideRels, MasterRels, PresentationRels;
  // Presentation children after the slide size; further package entries.
  std::string PresentationExtra;
  std::vector<std::pair<std::string, std::string>> Entries;

  RawByteString Package() const
  {
    std::vector<std::pair<std::string, std::string>> m;
    std::string ids;
    std::map<std::string, std::pair<std::string, std::string>> presRels{
        {"rIdM", {"slideMaster", "slideMasters/slideMaster1.xml"}}};
    // Inserting never replaces an existing key, so rIdM stays the master even if a test uses that
    // id.
    presRels.insert(PresentationRels.begin(), PresentationRels.end());
    for (std::size_t i = 0; i < Slides.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      // Only the slide list takes the given id; the relationship is still written as rIdS1. The
      // first slide thus resolves only if PresentationRels supplies that id.
      const std::string rid = i == 0 && !FirstSlideId.empty() ? FirstSlideId : "rIdS" + n;
      // Slide ids start at 256, the lowest value the format allows.
      ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + rid + "\"/>";
      presRels["rIdS" + n] = {"slide", "slides/slide" + n + ".xml"};
      m.push_back({"ppt/slides/slide" + n + ".xml", Slides[i].first});
      auto rels = SlideRels;
      // Works on a copy, so the deck stays unchanged. The layout takes rId1 even if SlideRels has
      // an entry of that id.
      rels["rId1"] = {"slideLayout", "../slideLayouts/" + Slides[i].second};
      m.push_back({"ppt/slides/_rels/slide" + n + ".xml.rels", Rels(rels)});
    }
    m.push_back({"ppt/presentation.xml", std::string("<p:presentation") + kNs +
                                             "><p:sldMasterIdLst><p:sldMasterId r:id=\"rIdM\"/></p:sldMasterIdLst>"
                                             "<p:sldIdLst>" +
                                             ids + "</p:sldIdLst>" + Size + PresentationExtra +
                                             "</p:presentation>"});
    m.push_back({"ppt/_rels/presentation.xml.rels", Rels(presRels)});
    // The theme is written at its usual path, and no relationship is added for it here.
    m.push_back({"ppt/theme/theme1.xml", kTheme});
    m.push_back({"ppt/slideMasters/slideMaster1.xml", Master});
    m.push_back({"ppt/slideMasters/_rels/slideMaster1.xml.rels", Rels(MasterRels)});
    m.insert(m.end(), Entries.begin(), Entries.end());
    m.push_back({"ppt/slideLayouts/slideLayout1.xml", Layout1});
    m.push_back({"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                 Rels({{"rId1", {"slideMaster", "../slideMasters/slideMaster1.xml"}}})});
    m.push_back({"ppt/slideLayouts/slideLayout2.xml", Part("sldLayout", Sp("title", ""))});
    m.push_back({"ppt/slideLayouts/_rels/slideLayout2.xml.rels",
                 Rels({{"rId1", {"slideMaster", "../slideMasters/slideMaster1.xml"}}})});
    return qvx::testing::StoredZip(m);
  }

  // The caller owns the document. It was loaded from a finished package, so later changes to the
  // deck do not reach it.
  std::unique_ptr<TPPTXDocument> Open() const
  {
    auto doc = std::make_unique<TPPTXDocument>();
    doc->LoadFromBytes(Package());
    return doc;
  }
};

}  // namespace html::testing
