#pragma once
// A paged exporter for the tests: it logs the protocol ("begin", "page P WxH"
// with the list's page number, "end") and refuses the page whose call number
// (1-based) is RefuseCall, or raises at RaiseCall.
#include <string>
#include <vector>

#include "Common/xException.h"
#include "html/canvas/htMetaList.h"
#include "html/canvas/htPagedExporter.h"

namespace qvx::testing {

class TSpyExporter : public html::THtPagedExporter {
public:
  String FileFormat() const override { return u"SPY"; }
  void BeginDocument() override { Calls.push_back("begin"); }
  void EndDocument() override { Calls.push_back("end"); }
  bool RenderPage(const html::THtMetaList& meta, int width, int height) override
  {
    THtPagedExporter::RenderPage(meta, width, height);
    const int call = Page() + 1;
    Calls.push_back("page " + std::to_string(meta.Page) + " " + std::to_string(width) + "x" + std::to_string(height));
    Sheets.push_back(&meta);
    if (call == RaiseCall) throw qvx::Exception(u"render failed");
    return call != RefuseCall;
  }
  void SavetoStream(qvx::TStream& stream) override { stream.WriteBytes("spy document"); }

  std::vector<std::string> Calls;
  std::vector<const html::THtMetaList*> Sheets;
  int RefuseCall = 0;
  int RaiseCall = 0;
};

}  // namespace qvx::testing
