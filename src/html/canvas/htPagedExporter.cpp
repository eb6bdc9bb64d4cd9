/*
 * Keeps the page count and page size common to paged exporters, saves through the subclass's
 * stream method, and maps format names to factories that make exporters.
 */
#include "html/canvas/htPagedExporter.h"

#include <unordered_map>

#include "Common/xStartup.h"

namespace html {

namespace {

// The map is a local static, built on first use, so a registration that runs during static
// initialization finds it ready.
std::unordered_map<String, THtPagedExporterClass>& Exporters()
{
  static std::unordered_map<String, THtPagedExporterClass> exporters;
  return exporters;
}

}  // namespace

bool THtPagedExporter::RenderPage(const THtMetaList&, int pageWidthPixels, int pageHeightPixels)
{
  // The count starts at -1, so the first page is number 0.
  ++fPage;
  FPageWidthPixels = static_cast<float>(pageWidthPixels);
  FPageHeightPixels = static_cast<float>(pageHeightPixels);
  return true;
}

void THtPagedExporter::SavetoFile(const String& fileName)
{
  qvx::TFileStream stream(fileName, qvx::fmCreate);
  SavetoStream(stream);
}

void THtPagedExporter::RegisterExporter(const String& format, THtPagedExporterClass exporterClass)
{
  qvx::AssertRegistryOpen("paged exporters");
  Exporters().insert_or_assign(format, std::move(exporterClass));
}

THtPagedExporterClass THtPagedExporter::FindExporter(const String& format)
{
  const auto it = Exporters().find(format);
  return it == Exporters().end() ? THtPagedExporterClass() : it->second;
}

int THtPagedExporter::ExporterCount()
{
  return static_cast<int>(Exporters().size());
}

}  // namespace html
