// Tables written by the rich-text RTF writer come back from the RTF importer
// as HTML tables with the same cells, texts and spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/htRTFDocument.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVTable.h"
#include "support/HtmlTableText.h"
#include "support/RichTextTables.h"

using namespace richtext;

namespace {

struct TDocument {
  TRVStyle Style;
  TRVRootOwner Owner;
  TRVEditRVData Data{&Owner};
  TDocument() { Owner.Style = &Style; }
};

// Cell (Row, Col) holds the text Prefix + "R<row>C<col>" and nothing else.
void FillCells(TRVTableItemInfo& Table, const std::string& Prefix)
{
  for (int r = 0; r < Table.RowCount(); ++r)
    for (int c = 0; c < Table.ColCount(); ++c)
      if (TRVTableCellData* cell = Table.Cells(r, c)) {
        cell->Clear();
        cell->AddNL(qvx::Utf8ToString(Prefix + "R" + std::to_string(r) + "C" + std::to_string(c)), 0, 0);
      }
}

struct TTableCase {
  const char* Name;
  std::function<void(TDocument&)> Build;
  const char* Tables;  // support/HtmlTableText.h of the imported HTML
};

// Each cell comes back with its own text, in its row and column, with its spans.
TEST(RTFImporterTables, SpansOfOurWriterBecomeHTMLSpans)
{
  html::InitImageUnits();
  const TTableCase cases[] = {
      {"one row",
       [](TDocument& Doc) { FillCells(*richtext::testing::AddTable(Doc.Data, 1, 3), ""); },
       "[[R0C0|R0C1|R0C2]]"},
      {"two by two",
       [](TDocument& Doc) { FillCells(*richtext::testing::AddTable(Doc.Data, 2, 2), ""); },
       "[[R0C0|R0C1][R1C0|R1C1]]"},
      {"merged",
       [](TDocument& Doc) {
         TRVTableItemInfo* table = richtext::testing::AddTable(Doc.Data, 3, 3);
         // Cell (0,0) covers two rows, cell (2,1) two columns.
         richtext::testing::Span(*table, 0, 0, 2, 1);
         richtext::testing::Span(*table, 2, 1, 1, 2);
         table->BestWidth = -80;
         table->Cells(0, 1)->Color = 0x0000FF;
         FillCells(*table, "");
       },
       "[[r2:R0C0|R0C1|R0C2][R1C1|R1C2][R2C0|c2:R2C1]]"},
      {"nested",
       [](TDocument& Doc) {
         TRVTableItemInfo* table = richtext::testing::AddTable(Doc.Data, 2, 2);
         FillCells(*table, "");
         FillCells(*richtext::testing::AddTable(*table->Cells(1, 0), 1, 2), "N");
       },
       "[[R0C0|R0C1][R1C0[[NR0C0|NR0C1]]|R1C1]]"},
  };
  for (const TTableCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDocument doc;
    c.Build(doc);
    qvx::TMemoryStream rtf;
    TRVRTFSavingData saving;
    ASSERT_TRUE(SaveRTFToStream(doc.Data, rtf, 0, clNone, saving, rvrtfdtMain, true, false));
    html::TRTFDocument imported;
    qvx::TMemoryStream in{rtf.Data()};
    imported.LoadFromStream(in);
    const std::string html = qvx::StringToUtf8(imported.HTML->ToString());
    const std::string tables = qvx::testing::HtmlTableText(html);
    EXPECT_NE(tables.find(c.Tables), std::string::npos) << tables << "\n" << html;
    EXPECT_EQ(std::count(tables.begin(), tables.end(), '['), std::count(tables.begin(), tables.end(), ']'));
  }
}

}  // namespace
