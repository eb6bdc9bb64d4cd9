#pragma once
// A DOCX package made in memory for the importer's tests: a document part
// around a body, with other parts beside it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "import/htDOCXDocument.h"
#include "support/StoredZip.h"

namespace qvx::testing {

inline const std::string kDOCXNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";

using TDOCXParts = std::vector<std::pair<std::string, std::string>>;

// Loads the package whose "w:body" holds Body, with Parts beside the
// document part; Setup changes the importer before it loads.
inline void LoadDOCXBody(html::TDOCXDocument& Doc, const std::string& Body, TDOCXParts Parts = {},
                         const std::function<void(html::TDOCXDocument&)>& Setup = {})
{
  Parts.insert(Parts.begin(), {"word/document.xml", "<?xml version=\"1.0\"?><w:document" + kDOCXNamespaces +
                                                        "><w:body>" + Body + "</w:body></w:document>"});
  if (Setup) Setup(Doc);
  Doc.LoadFromBytes(StoredZip(Parts));
}

// The whole HTML of that package.
inline qvx::String DOCXBodyHTML(const std::string& Body, TDOCXParts Parts = {},
                                const std::function<void(html::TDOCXDocument&)>& Setup = {})
{
  html::TDOCXDocument doc;
  LoadDOCXBody(doc, Body, std::move(Parts), Setup);
  return doc.GetHTML();
}

}  // namespace qvx::testing
