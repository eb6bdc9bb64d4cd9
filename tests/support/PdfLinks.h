#pragma once
// The page links of a PDF as qpdf's JSON shows them.
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace qvx::testing {

// For each link to a page of the document (a /Dest), the page it lands on
// (from 1), keyed by the bottom of the link's rectangle; Objects is the
// output of "qpdf --json=2 --json-key=qpdf".
inline std::map<int, int> LinkTargetPages(const std::string& Objects)
{
  std::map<int, int> targets;
  // Page objects in page order, from the page tree's /Kids.
  std::smatch match;
  if (!std::regex_search(Objects, match, std::regex(R"re("/Kids": \[([^\]]*)\])re"))) return targets;
  const std::string kids = match[1];
  const std::regex reference(R"re("(\d+) 0 R")re");
  std::vector<std::string> order;
  for (auto it = std::sregex_iterator(kids.begin(), kids.end(), reference); it != std::sregex_iterator(); ++it)
    order.push_back((*it)[1]);
  const std::regex link(R"re("/Dest": \[\s*"(\d+) 0 R"[^\]]*\],\s*"/Rect": \[\s*[0-9.]+,\s*([0-9.]+))re");
  for (auto it = std::sregex_iterator(Objects.begin(), Objects.end(), link); it != std::sregex_iterator(); ++it)
    targets[std::stoi((*it)[2])] =
        static_cast<int>(std::find(order.begin(), order.end(), (*it)[1].str()) - order.begin()) + 1;
  return targets;
}

}  // namespace qvx::testing
