// Tables written by the rich-text RTF writer come back from the RTF importer
// as HTML tables with the same spans.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/htRTFDocument.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVTable.h"

using namespace richtext;

namespace {

struct TDocument {
  TRVStyle Style;
  TRVRootOwner Owner;
  TRVEditRVData Data{&Owner};
  TDocument() { Owner.Style = &Style; }
};

// The rowspan and colspan attributes of the HTML's cells, in order.
std::string Spans(const std::string& Html)
{
  std::string out;
  const std::regex cell("<t[dh][^>]*>", std::regex::icase);
  const std::regex span("(rowspan|colspan)=\"?([0-9]+)", std::regex::icase);
  for (auto it = std::sregex_iterator(Html.begin(), Html.end(), cell); it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str();
    out += "[";
    for (auto s = std::sregex_iterator(tag.begin(), tag.end(), span); s != std::sregex_iterator(); ++s)
      out += (*s)[1].str().substr(0, 1) + (*s)[2].str();
    out += "]";
  }
  return out;
}

TEST(RTFImporterTables, SpansOfOurWriterBecomeHTMLSpans)
{
  html::InitImageUnits();
  TDocument doc;
  auto* table = new TRVTableItemInfo(3, 3, &doc.Data);
  doc.Data.AddItem(String(), table);
  // Cell (0,0) covers two rows, cell (2,1) two columns.
  table->Rows().Get(1)->Put(0, nullptr);
  table->Cells(0, 0)->RowSpan = 2;
  table->Rows().Get(2)->Put(2, nullptr);
  table->Cells(2, 1)->ColSpan = 2;
  table->BestWidth = -80;
  table->Cells(0, 1)->Color = 0x0000FF;
  qvx::TMemoryStream rtf;
  TRVRTFSavingData saving;
  ASSERT_TRUE(SaveRTFToStream(doc.Data, rtf, 0, clNone, saving, rvrtfdtMain, true, false));

  html::TRTFDocument imported;
  qvx::TMemoryStream in{rtf.Data()};
  imported.LoadFromStream(in);
  const std::string html = qvx::StringToUtf8(imported.HTML->ToString());
  EXPECT_EQ(Spans(html), "[r2][][][][][][c2]") << html;
}

}  // namespace
