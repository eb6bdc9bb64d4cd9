#pragma once
// The parts every Office Open XML package carries, for tests and benchmarks
// that write packages: the XML declaration, the content types and the
// relationship parts.
#include <string>
#include <utility>
#include <vector>

namespace qvx::testing {

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kPackageRelationships[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char kOfficeRelationships[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The package's content types: XML and relationship parts by extension, and
// each part's own type.
inline std::string ContentTypes(const std::vector<std::pair<std::string, std::string>>& Overrides)
{
  std::string out = kXmlDeclaration + std::string(
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
  for (const auto& [part, type] : Overrides)
    out += "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
  return out + "</Types>";
}

// A relationships part: each target with its office relationship type, as
// rId1, rId2, ...
inline std::string Relationships(const std::vector<std::pair<std::string, std::string>>& TypesAndTargets)
{
  std::string out = kXmlDeclaration + ("<Relationships xmlns=\"" + std::string(kPackageRelationships) + "\">");
  int id = 0;
  for (const auto& [type, target] : TypesAndTargets)
    out += "<Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" + kOfficeRelationships + "/" + type +
           "\" Target=\"" + target + "\"/>";
  return out + "</Relationships>";
}

}  // namespace qvx::testing
