#pragma once
// A content stream run by the processor into an output of its own, and
// helpers for what the output holds.
#include <functional>
#include <memory>
#include <string>

#include "html/css/htCSSStyleSet.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFProcessor.h"
#include "PDFTestFiles.h"

namespace html {

// A content stream run into an output of its own.
struct TRun {
  explicit TRun(const std::string& ResourcesText = "")
  {
    if (!ResourcesText.empty()) Resources = Parse(ResourcesText);
  }
  // Over the resources of object 10 of a one-page file holding Objects.
  explicit TRun(std::map<int, std::string> Objects) : Doc(OnePage("", std::move(Objects)))
  {
    FileResources = dynamic_cast<TPDFDictionary*>(ResolvePDFObject(Doc->GetObject(10)));
  }
  // Setup changes the state before the run.
  void Go(const std::string& Text, const THtMatrixData& Matrix = THtMatrixData(),
          const std::function<void(TPDFState&)>& Setup = {})
  {
    Content = Text;
    auto* resources = FileResources ? FileResources : dynamic_cast<TPDFDictionary*>(Resources.get());
    Processor = std::make_unique<TPDFProcessor>(Content, Output, resources);
    if (Setup) Setup(Processor->State());
    Processor->Run(Matrix);
  }
  String Finished()
  {
    Output.Finish();
    return Output.GraphicsLayer.ToString();
  }
  TPDFState& State() { return Processor->State(); }

  std::unique_ptr<TPDFDocument> Doc;
  TPDFDictionary* FileResources = nullptr;
  TStyleIndexer Styles;
  TPDFIdCounters Counters;
  TPDFOutput Output{Counters, Styles};
  TPDFObjectPtr Resources;
  RawByteString Content;
  std::unique_ptr<TPDFProcessor> Processor;
};

inline THtMatrixData PageMatrix()
{
  THtMatrixData m;
  m.Init(1.333333f, 0, 0, -1.333333f, 0, 1122.5f);
  m.UpdateFlags();
  return m;
}

inline String InPixels(const std::function<void(THtCustomPath&)>& Build, const THtMatrixData& Matrix)
{
  THtCustomPath path;
  Build(path);
  path.Transform(Matrix);
  return path.AsString();
}

inline std::size_t Count(const String& Text, StringView Part)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(Part); at != String::npos; at = Text.find(Part, at + Part.size())) ++n;
  return n;
}

}  // namespace html
