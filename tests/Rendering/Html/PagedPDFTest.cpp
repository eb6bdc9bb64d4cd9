// Content taller than what is left of a page, printed through the PDF route:
// it goes on over the next pages, nothing is lost, nothing is drawn twice or
// over what came before it. Read back with pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "HTMPDFFixture.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// The five bands of the striped picture, top to bottom.
constexpr std::array<QRgb, 5> kBands = {0xFFFF0000, 0xFF00C000, 0xFF0000FF, 0xFFFFC000, 0xFFC000C0};

// A PNG of Width x Height in five equal horizontal bands, as a data: address.
std::string StripedPicture(int Width, int Height)
{
  QImage picture(Width, Height, QImage::Format_RGB32);
  QPainter painter(&picture);
  for (int band = 0; band < 5; ++band)
    painter.fillRect(0, Height * band / 5, Width, Height * (band + 1) / 5 - Height * band / 5, QColor(kBands[band]));
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return "data:image/png;base64," + png.toBase64().toStdString();
}

// The band a pixel shows, or -1 for no band colour (text, page, borders).
int BandOf(QColor C)
{
  for (int band = 0; band < 5; ++band) {
    const QColor B(kBands[band]);
    if (std::abs(C.red() - B.red()) < 40 && std::abs(C.green() - B.green()) < 40 && std::abs(C.blue() - B.blue()) < 40)
      return band;
  }
  return -1;
}

// A page of the PDF as pdftoppm draws it at 96 dpi: one pixel a CSS pixel.
struct TPageImage {
  QImage Image;
  // The band each row shows most, or -1 for a row without picture.
  std::vector<int> RowBands() const
  {
    std::vector<int> rows;
    for (int y = 0; y < Image.height(); ++y) {
      std::array<int, 5> count{};
      for (int x = 0; x < Image.width(); ++x)
        if (const int band = BandOf(Image.pixelColor(x, y)); band >= 0) ++count[band];
      const auto most = std::max_element(count.begin(), count.end());
      rows.push_back(*most > 20 ? static_cast<int>(most - count.begin()) : -1);
    }
    return rows;
  }
};

class PagedPDF : public HTMPDFTest {
protected:
  std::vector<TPageImage> Pages(const std::string& Path)
  {
    const std::string stem = PathOf("page");
    RunTool("/usr/bin/pdftoppm -r 96 -png " + Quoted(Path) + " " + Quoted(stem));
    std::vector<TPageImage> pages;
    const int count = std::stoi(InfoValue(Info(Path), "Pages"));
    for (int i = 1; i <= count; ++i) {
      // pdftoppm pads the page number to the width of the last one.
      std::string number = std::to_string(i);
      while (number.size() < std::to_string(count).size()) number = "0" + number;
      pages.push_back({QImage(QString::fromStdString(stem + "-" + number + ".png"))});
      EXPECT_FALSE(pages.back().Image.isNull()) << i;
    }
    return pages;
  }

  // How many times each word of the PDF's text occurs.
  static std::map<std::string, int> Words(const std::string& Path)
  {
    std::map<std::string, int> words;
    std::istringstream text(Text(Path));
    for (std::string word; text >> word;) ++words[word];
    return words;
  }

  // The top and bottom of the first box pdftotext gives the word on the
  // page (from 1), in pixels; {-1, -1} without one.
  static std::pair<double, double> WordSpan(const std::string& Path, int Page, const std::string& Word)
  {
    const std::string page = std::to_string(Page);
    const std::string html =
        RunTool("/usr/bin/pdftotext -bbox -f " + page + " -l " + page + " " + Quoted(Path) + " - 2>&1").Output;
    std::smatch match;
    const std::regex box("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">" + Word + "<");
    if (!std::regex_search(html, match, box)) return {-1, -1};
    return {std::stod(match[1].str()) * 96 / 72, std::stod(match[2].str()) * 96 / 72};
  }
};

// Every band's rows over all pages, in page order: a picture drawn once and
// whole shows each band once, in order, all of about the same height.
struct TBandRows {
  std::array<int, 5> Rows{};
  bool InOrder = true;
  int Repeats = 0;  // times a band began again after a later one
};

TBandRows BandRows(const std::vector<TPageImage>& Pages)
{
  TBandRows res;
  int last = -1;
  for (const TPageImage& page : Pages)
    for (const int band : page.RowBands()) {
      if (band < 0) continue;
      ++res.Rows[band];
      if (band < last) {
        res.InOrder = false;
        ++res.Repeats;
      }
      last = band;
    }
  return res;
}

void ExpectWholePicture(const TBandRows& Bands, int BandHeight, const char* Name)
{
  EXPECT_TRUE(Bands.InOrder) << Name;
  for (int band = 0; band < 5; ++band) EXPECT_NEAR(Bands.Rows[band], BandHeight, 4) << Name << " band " << band;
}

}  // namespace

namespace {

// Lines "<Prefix>1<br>" .. "<Prefix><Count><br>".
std::string NumberedLines(const std::string& Prefix, int Count)
{
  std::string lines;
  for (int i = 1; i <= Count; ++i) lines += Prefix + std::to_string(i) + "<br>";
  return lines;
}

}  // namespace

// An inline-block taller than a page goes on over the next pages: its lines
// of text each printed once, or, when its content fits, its box (red, 2,500
// px) with its background; what follows comes after it, nothing is lost.
TEST_F(PagedPDF, ATallInlineBlockGoesOnOverTheNextPages)
{
  QVX_NEED_TOOL(HavePopplerTools() && HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  struct TCase {
    const char* Name;
    std::string Box;  // the inline-block's style and content
    int Lines;        // its lines "line1" .. checked once each
    int RedRows;      // the rows its background shows over all pages
    const char* Tail;  // text after it on its line
  };
  const TCase cases[] = {
      {"lines", "line-height:25px'>" + NumberedLines("line", 100), 100, 0, ""},
      {"box", "height:2500px;background:#FF0000'>" + NumberedLines("line", 3), 3, 2500, ""},
      // The text beside it is printed once, with its first page.
      {"lines and text", "line-height:25px'>" + NumberedLines("line", 100), 100, 0, " tail"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Convert("<body style='margin:0'><p>before</p><div style='display:inline-block;width:300px;" +
                                     c.Box + "</div>" + c.Tail + "<p>after</p></body>");
    ExpectQpdfClean(path);
    const std::vector<TPageImage> pages = Pages(path);
    EXPECT_EQ(pages.size(), 3u);
    std::map<std::string, int> words = Words(path);
    for (int i = 1; i <= c.Lines; ++i) EXPECT_EQ(words["line" + std::to_string(i)], 1) << i;
    EXPECT_EQ(words["after"], 1);
    EXPECT_EQ(words["tail"], *c.Tail ? 1 : 0);
    EXPECT_NEAR(BandRows(pages).Rows[0], c.RedRows, 4);
  }
}

// A picture in a table cell below text crosses the page end: the cell's
// content stays below the text before the table, and the picture is drawn
// whole below the cell's text, going on on the next page when it is taller
// than a page.
TEST_F(PagedPDF, APictureInATableCellGoesOnBelowTheTextBeforeIt)
{
  QVX_NEED_TOOL(HavePopplerTools() && HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  for (const int height : {979, 1500}) {
    SCOPED_TRACE(height);
    const std::string html = "<body style='margin:0'><p>before</p><table cellspacing=0 cellpadding=0><tr><td>" +
                             NumberedLines("intro", 20) + "<img src='" + StripedPicture(500, height) +
                             "'></td></tr></table><p>after</p></body>";
    const std::string path = Convert(html);
    ExpectQpdfClean(path);
    const std::vector<TPageImage> pages = Pages(path);
    ASSERT_GE(pages.size(), 2u);
    ExpectWholePicture(BandRows(pages), height / 5, "cell");
    const auto [beforeTop, beforeBottom] = WordSpan(path, 1, "before");
    const auto [introTop, introBottom] = WordSpan(path, 1, "intro1");
    const auto [lastTop, lastBottom] = WordSpan(path, 1, "intro20");
    ASSERT_GT(beforeBottom, 0);
    ASSERT_GT(lastBottom, 0);
    EXPECT_GE(introTop, beforeBottom);
    // Nothing of the picture above the cell's last text line.
    const std::vector<int> rows = pages[0].RowBands();
    for (int y = 0; y < static_cast<int>(lastBottom); ++y) EXPECT_EQ(rows[y], -1) << y;
    std::map<std::string, int> words = Words(path);
    EXPECT_EQ(words["after"], 1);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(words["intro" + std::to_string(i)], 1) << i;
  }
}

// Rows crossing the page end go on on the next page; no line is lost or repeated.
TEST_F(PagedPDF, TableRowsAcrossThePageEndLoseNothing)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  std::string html = "<body style='margin:0'><p>before</p><table border=1>";
  for (const char* row : {"a", "b", "c"})
    html += std::string("<tr><td>") + NumberedLines(std::string(row) + "x", 45) + "</td><td>" +
            NumberedLines(std::string(row) + "y", 30) + "</td></tr>";
  html += "</table><p>after</p></body>";
  const std::string path = Convert(html);
  ExpectQpdfClean(path);
  std::map<std::string, int> words = Words(path);
  for (const char* row : {"a", "b", "c"})
    for (const auto& [column, count] : {std::pair{"x", 45}, std::pair{"y", 30}})
      for (int i = 1; i <= count; ++i) {
        const std::string word = std::string(row) + column + std::to_string(i);
        EXPECT_EQ(words[word], 1) << word;
      }
  EXPECT_EQ(words["after"], 1);
}

// A newsletter's layout: a centred table in a full-width one, its one cell
// holding paragraphs and tables of a picture beside text, over several
// pages. The inner tables go on with their cell: every paragraph and caption
// printed once, and the run ends (it once repeated a page up to the cap).
TEST_F(PagedPDF, NestedLayoutTablesAcrossPagesLoseNothing)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  std::string content;
  for (int i = 1; i <= 30; ++i) {
    content += "<p>para" + std::to_string(i);
    for (int w = 0; w < 40; ++w) content += " word";
    content += "</p><table cellpadding=0 cellspacing=0><tr><td width=212 valign=top>"
               "<div style='width:200px;height:120px;background:#C00000'></div></td><td valign=top>pic" +
               std::to_string(i) + "</td></tr></table>";
  }
  const std::string path = Convert("<body style='margin:0'><table width='100%'><tr><td align=center>"
                                   "<table width=600><tr><td>" + content + "</td></tr></table></td></tr></table></body>");
  ExpectQpdfClean(path);
  EXPECT_LE(std::stoi(InfoValue(Info(path), "Pages")), 10);
  std::map<std::string, int> words = Words(path);
  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(words["para" + std::to_string(i)], 1) << i;
    EXPECT_EQ(words["pic" + std::to_string(i)], 1) << i;
  }
}

// A picture in a table's head: the head is printed once above the rows that
// follow it, the picture whole and not cut or repeated on the next pages.
TEST_F(PagedPDF, APictureInATableHeadIsDrawnOnceAndWhole)
{
  QVX_NEED_TOOL(HavePopplerTools() && HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  const std::string html = "<body style='margin:0'><table><thead><tr><th><img src='" + StripedPicture(400, 500) +
                           "'></th></tr></thead><tbody><tr><td>" + NumberedLines("row", 120) +
                           "</td></tr></tbody></table></body>";
  const std::string path = Convert(html);
  ExpectQpdfClean(path);
  const std::vector<TPageImage> pages = Pages(path);
  ASSERT_GE(pages.size(), 2u);
  const TBandRows bands = BandRows(pages);
  EXPECT_EQ(bands.Repeats, 0);
  ExpectWholePicture(bands, 100, "head");
  std::map<std::string, int> words = Words(path);
  for (int i = 1; i <= 120; ++i) EXPECT_EQ(words["row" + std::to_string(i)], 1) << i;
}
