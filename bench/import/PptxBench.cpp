// PPTX slides to HTML: a 100-slide deck (a master with a logo picture, each
// slide a title, three bullets, a gradient rounded rectangle and a picture)
// from package bytes to the slides' HTML. Reported per slide.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "import/drawings/htPPTXDocument.h"
#include "support/StoredZip.h"

namespace {

// Assembles a presentation package as a list of named XML parts and stores it as a zip, then loads
// it and writes its HTML on each run. The parts find each other through relationship files: the
// presentation names the master and the slides, each slide names the layout and the picture, and
// the layout names the master. An id used in a part must therefore be defined in that part's own
// relationships. The deck is built once, before the timing starts.
constexpr int kSlides = 100;

// Starts with a space, so it can follow an element name directly. It declares the prefixes used by
// the shapes, and each root element needs it.
const char kNs[] =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The root name goes into both the opening and the closing tag, so one function serves slides, the
// layout and the master.
std::string Part(const std::string& root, const std::string& shapes)
{
  return "<p:" + root + kNs + "><p:cSld><p:spTree>" + shapes +
         "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\"/>"
         "</p:" +
         root + ">";
}

// Positions and sizes are in English Metric Units, 914400 to the inch, so a width of 2000000 is
// about 2.2 inches.
std::string Box(int x, int y, int cx, int cy, const std::string& preset)
{
  return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"" + preset +
         "\"><a:avLst/></a:prstGeom>";
}

// The id rIdP is looked up in the relationships of the part that holds the picture, so the slides
// and the master each define it.
std::string Picture(int x)
{
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
         "<a:blip r:embed=\"rIdP\"/></p:blipFill><p:spPr>" +
         Box(x, 3000000, 2000000, 1500000, "rect") + "</p:spPr></p:pic>";
}

std::string Rels(const std::string& items)
{
  return "<Relationships>" + items + "</Relationships>";
}

// Target is relative to the folder of the part that owns the relationships: ../media/photo.png in
// a slide under ppt/slides leads to ppt/media/photo.png.
std::string Rel(const std::string& id, const std::string& type, const std::string& target)
{
  return "<Relationship Id=\"" + id + "\" Type=\"http://x/" + type + "\" Target=\"" + target + "\"/>";
}

qvx::RawByteString Deck()
{
  const std::string picture(20000, 'P');
  // One slide's shapes, built once and repeated in all 100 slide parts. The text box opened at the
  // end of this string is closed only after the loop below has added its paragraphs.
  std::string slide =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/>"
      "</p:nvPr></p:nvSpPr><p:spPr>" +
      Box(400000, 300000, 8000000, 800000, "rect") +
      "</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:rPr sz=\"3200\" b=\"1\"/><a:t>Quarterly plan</a:t>"
      "</a:r></a:p></p:txBody></p:sp><p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"b\"/><p:cNvSpPr/><p:nvPr/>"
      "</p:nvSpPr><p:spPr>" +
      Box(400000, 1300000, 5000000, 1500000, "rect") +
      "</p:spPr><p:txBody>"
      "<a:bodyPr/>";
  for (const char* item : {"Grind the grain", "Sell the flour", "Mend the sails"})
    slide += std::string("<a:p><a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr><a:r><a:rPr sz=\"2000\"/><a:t>") +
             item + "</a:t></a:r></a:p>";
  slide += "</p:txBody></p:sp><p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"g\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
           Box(6000000, 1300000, 2000000, 1000000, "roundRect") +
           "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"E02020\"/></a:gs><a:gs pos=\"100000\">"
           "<a:srgbClr val=\"2020E0\"/></a:gs></a:gsLst><a:lin ang=\"0\"/></a:gradFill></p:spPr></p:sp>" +
           Picture(400000);
  std::vector<std::pair<std::string, std::string>> members;
  std::string ids, presentationRels = Rel("rIdM", "slideMaster", "slideMasters/slideMaster1.xml");
  for (int i = 1; i <= kSlides; ++i) {
    const std::string n = std::to_string(i);
    // Slide ids start at 256, the lowest the format allows, and run to 355. The r:id must match
    // the relationship added on the next line.
    ids += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rIdS" + n + "\"/>";
    presentationRels += Rel("rIdS" + n, "slide", "slides/slide" + n + ".xml");
    members.emplace_back("ppt/slides/slide" + n + ".xml", Part("sld", slide));
    // The slides point to the same picture part, which is stored once in the package.
    members.emplace_back("ppt/slides/_rels/slide" + n + ".xml.rels",
                         Rels(Rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                              Rel("rIdP", "image", "../media/photo.png")));
  }
  members.emplace_back("ppt/presentation.xml",
                       std::string("<p:presentation") + kNs +
                           "><p:sldMasterIdLst><p:sldMasterId r:id=\"rIdM\"/></p:sldMasterIdLst>"
                           "<p:sldIdLst>" +
                           ids + "</p:sldIdLst></p:presentation>");
  members.emplace_back("ppt/_rels/presentation.xml.rels", Rels(presentationRels));
  members.emplace_back("ppt/slideMasters/slideMaster1.xml", Part("sldMaster", Picture(8000000)));
  members.emplace_back("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                       Rels(Rel("rIdP", "image", "../media/photo.png")));
  // The layout draws nothing itself, but it is the link by which a slide reaches the master and
  // its logo.
  members.emplace_back("ppt/slideLayouts/slideLayout1.xml", Part("sldLayout", ""));
  members.emplace_back("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                       Rels(Rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")));
  members.emplace_back("ppt/media/photo.png", picture);
  return qvx::testing::StoredZip(members);
}

void BM_PptxDeckToHTML(benchmark::State& state)
{
  const qvx::RawByteString package = Deck();
  std::size_t size = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    html::TPPTXDocument doc;
    doc.LoadFromBytes(package);
    size = doc.GetHTML().size();
    // Added up before doc goes out of scope, so the label leaves out the time to destroy the
    // document.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The floor is 2,000,000 characters, one for each picture byte on each slide. The 20000 must
  // keep step with the picture size in Deck.
  if (size < kSlides * 20000) state.SkipWithError("the slides are missing their pictures");
  // Two seconds over 10 runs are 200 ms a deck, so 2 ms a slide.
  const double perSlide = seconds * 1000 / static_cast<double>(state.iterations()) / kSlides;
  state.SetLabel(std::to_string(perSlide) + " ms per slide");
}
BENCHMARK(BM_PptxDeckToHTML)->Unit(benchmark::kMillisecond);

}  // namespace
