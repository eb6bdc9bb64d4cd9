#pragma once
// Paged exporters turn recorded pages into one output document, page by page,
// and save it; the registry finds an exporter by its format name ("PDF").
#include <functional>
#include <memory>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace html {

using qvx::String;

class THtFontCollection;
class THtMetaList;
class THtPagedExporter;

// Makes an exporter of one class: the registry's class reference.
using THtPagedExporterClass = std::function<std::unique_ptr<THtPagedExporter>()>;

class THtPagedExporter {
public:
  virtual ~THtPagedExporter() = default;

  virtual String FileFormat() const = 0;
  virtual void BeginDocument() = 0;
  virtual void EndDocument() = 0;
  // Counts the page and keeps its size; subclasses call it first and answer
  // false to stop the export.
  virtual bool RenderPage(const THtMetaList& meta, int pageWidthPixels, int pageHeightPixels);
  virtual void SavetoStream(qvx::TStream& stream) = 0;
  // Creates or replaces the file; it is closed also when saving fails.
  void SavetoFile(const String& fileName);

  int Page() const { return fPage; }

  // The fonts of the document whose pages are exported, with the files it
  // loaded (@font-face); set by the recording canvas before BeginDocument,
  // which reads it; none when the canvas was given none.
  const THtFontCollection* DocumentFonts = nullptr;
  float PageWidthPixels() const { return FPageWidthPixels; }
  float PageHeightPixels() const { return FPageHeightPixels; }

  // A later registration under the same name (exactly) replaces the class.
  static void RegisterExporter(const String& format, THtPagedExporterClass exporterClass);
  // Case-sensitive; empty when nothing is registered under the name.
  static THtPagedExporterClass FindExporter(const String& format);
  static int ExporterCount();

private:
  int fPage = -1;
  float FPageWidthPixels = 0;
  float FPageHeightPixels = 0;
};

}  // namespace html
