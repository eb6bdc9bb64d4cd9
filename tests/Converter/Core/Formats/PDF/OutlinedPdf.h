#pragma once
// PDF files with top-level outlines, made with the toolkit, and the outlines
// of a file read back with pikepdf.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Converter/Core/Formats/PDF/xPDF.h"
#include "support/ToolRun.h"

namespace qvx::testing {

// A file of the pages with a top-level outline per entry (title, page) and the title.
inline void MakeOutlinedPdf(const String& path, int pages, const std::vector<std::pair<String, int>>& outlines,
                            const String& title = u"")
{
  TxPDF pdf;
  pdf.NewDocument();
  if (pages > 1) {
    ASSERT_EQ(pdf.InsertPages(2, pages - 1), 1);
  }
  for (const auto& [caption, page] : outlines) ASSERT_GT(pdf.NewOutline(0, caption, page, 0), 0);
  if (!title.empty()) pdf.SetInformation(2, title);
  ASSERT_EQ(pdf.SaveToFile(path), 1);
}

// "title:page" of the file's outlines depth-first, children in brackets (pikepdf).
inline std::string PikeOutlines(const std::string& path)
{
  const std::string script =
      "import pikepdf,sys\n"
      "sys.stdout.reconfigure(encoding=\"utf-8\")\n"
      "p=pikepdf.open(sys.argv[1]);n={pg.obj.objgen:i+1 for i,pg in enumerate(p.pages)}\n"
      "def w(items):\n"
      "  s=\"\"\n"
      "  for o in items:\n"
      "    d=o.destination\n"
      "    s+=str(o.title)+\":\"+str(n.get(d[0].objgen,0) if d is not None else 0)\n"
      "    if o.children: s+=\"[\"+w(o.children)+\"]\"\n"
      "    s+=\" \"\n"
      "  return s\n"
      "with p.open_outline(max_depth=200) as ol: print(w(ol.root),end=\"\")\n";
  return RunTool("/usr/bin/python3 -c " + Quoted(script) + " " + Quoted(path) + " 2>&1").Output;
}

}  // namespace qvx::testing
