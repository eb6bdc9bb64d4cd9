#pragma once
// Message pages converted to PDF through the mail route, and what the PDF
// tools read back from the files.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Rendering/Html/RouteTask.h"
#include "support/QpdfCheck.h"
#include "support/ToolRun.h"

namespace qvx::testing {

class HTMPDFTest : public TTempFolderTest {
protected:
  HTMPDFTest() { Props.SetConvertType(htPDF); }

  // The page converted through a new mail route into the temporary folder.
  std::string Convert(const std::string& Html, const char* Name = "page.pdf")
  {
    TMailHCLTask route(Props);
    return ConvertWith(route, Html, Name);
  }

  std::string ConvertWith(TMailHCLTask& Route, const std::string& Html, const char* Name)
  {
    const auto page = std::make_shared<TStringList>(TStringList{Utf8ToString(Html)});
    Route.SetOnGetStrings([page](const String&) { return page; });
    const std::string path = PathOf(Name);
    EXPECT_EQ(Route.Convert(String(), Utf8ToString(path), {}), crOK);
    return path;
  }

  static std::string Info(const std::string& Path, const char* Options = "")
  {
    return RunTool(std::string("/usr/bin/pdfinfo ") + Options + " " + Quoted(Path) + " 2>&1").Output;
  }

  static std::string Text(const std::string& Path)
  {
    return RunTool("/usr/bin/pdftotext -enc UTF-8 " + Quoted(Path) + " - 2>&1").Output;
  }

  // The value of an information line of pdfinfo ("Pages", "Creator").
  static std::string InfoValue(const std::string& Info, const std::string& Key)
  {
    std::smatch match;
    const std::regex line("(^|\n)" + Key + ":[ ]*([^\n]*)");
    return std::regex_search(Info, match, line) ? match[2].str() : std::string();
  }

  THTMLConvertProperties Props;
};

inline bool HavePopplerTools() { return HaveTool("/usr/bin/pdfinfo") && HaveTool("/usr/bin/pdftotext"); }

}  // namespace qvx::testing

namespace qvx::testing {

// "page:address" of every link annotation with a URI action, pages from 1
// (qpdf's JSON read by python3).
inline std::string PageLinks(const std::string& Path)
{
  const std::string script =
      "import json,subprocess,sys\n"
      "j=json.loads(subprocess.run([\"/usr/bin/qpdf\",\"--json=2\",sys.argv[1]],capture_output=True).stdout)\n"
      "o={}\n"
      "for d in j[\"qpdf\"][1:]:\n"
      "  for k,v in d.items():\n"
      "    if k.startswith(\"obj:\"): o[k[4:]]=v.get(\"value\")\n"
      "out=[]\n"
      "for i,p in enumerate(j[\"pages\"]):\n"
      "  a=o[p[\"object\"]].get(\"/Annots\",[])\n"
      "  if isinstance(a,str): a=o[a]\n"
      "  for r in a:\n"
      "    n=o[r] if isinstance(r,str) else r\n"
      "    act=n.get(\"/A\",{})\n"
      "    if isinstance(act,str): act=o[act]\n"
      "    if \"/URI\" in act: out.append(str(i+1)+\":\"+act[\"/URI\"][2:])\n"
      "print(\" \".join(out),end=\"\")\n";
  return RunTool("/usr/bin/python3 -c " + Quoted(script) + " " + Quoted(Path) + " 2>&1").Output;
}

}  // namespace qvx::testing
