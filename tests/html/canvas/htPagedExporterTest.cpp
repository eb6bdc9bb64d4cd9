/*
 * Tests the parts of THtPagedExporter that exporters share: the registry that maps a format name
 * to a factory, the page bookkeeping in RenderPage, and saving to a file. Spy exporters stand in
 * for real formats.
 */
#include "html/canvas/htPagedExporter.h"

#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "SpyExporter.h"
#include "support/TempFolder.h"

namespace html {
namespace {

using qvx::testing::TSpyExporter;

class TOtherSpy : public TSpyExporter {
public:
  // Differs from the base spy only in this name, which tells which factory the registry returned.
  String FileFormat() const override { return u"OTHER"; }
};

TEST(HtPagedExporter, ALaterRegistrationReplacesTheClassUnderTheSameName)
{
  // The registry is static, so the test measures growth, not a fixed total.
  const int before = THtPagedExporter::ExporterCount();
  THtPagedExporter::RegisterExporter(u"TWICE", [] { return std::make_unique<TSpyExporter>(); });
  THtPagedExporter::RegisterExporter(u"TWICE", [] { return std::make_unique<TOtherSpy>(); });
  EXPECT_EQ(THtPagedExporter::ExporterCount(), before + 1);
  const THtPagedExporterClass found = THtPagedExporter::FindExporter(u"TWICE");
  ASSERT_TRUE(found);
  EXPECT_EQ(found()->FileFormat(), u"OTHER");
  // Names are compared exactly.
  EXPECT_FALSE(THtPagedExporter::FindExporter(u"twice"));
  EXPECT_FALSE(THtPagedExporter::FindExporter(u"NONE"));
}

TEST(HtPagedExporter, BaseRenderPageCountsPagesAndKeepsTheLastSize)
{
  TSpyExporter exporter;
  EXPECT_EQ(exporter.Page(), -1);
  const THtMetaList page;
  EXPECT_TRUE(exporter.RenderPage(page, 100, 200));
  EXPECT_TRUE(exporter.RenderPage(page, 300, 400));
  EXPECT_TRUE(exporter.RenderPage(page, 500, 600));
  // Page is the index of the last page, starting at -1, so three pages give 2.
  EXPECT_EQ(exporter.Page(), 2);
  EXPECT_EQ(exporter.PageWidthPixels(), 500);
  EXPECT_EQ(exporter.PageHeightPixels(), 600);
}

TEST(HtPagedExporter, SavetoFileReplacesTheFile)
{
  const qvx::testing::TempFolder folder;
  const String file = folder.File(u"out.pdf", u"an older and longer document");
  TSpyExporter exporter;
  exporter.SavetoFile(file);
  qvx::TMemoryStream saved;
  saved.LoadFromFile(file);
  // The old text is longer, so leftover bytes would show here.
  EXPECT_EQ(saved.Data(), "spy document");
  EXPECT_THROW(exporter.SavetoFile(folder / u"missing/out.pdf"), qvx::EFCreateError);
}

}  // namespace
}  // namespace html
