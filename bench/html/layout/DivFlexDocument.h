#pragma once
// The document the layout and painting benchmarks share: 500 sections of a
// block, a flex row and 8 items, 5,000 elements with short texts.
#include <string>

namespace qvx::bench {

inline std::u16string DivFlexDocument()
{
  std::u16string Html = u"<body style='margin:0'>";
  for (int s = 0; s < 500; ++s) {
    Html += u"<div style='padding:4px;border:1px solid'><div style='display:flex;flex-wrap:wrap;"
            u"justify-content:space-between'>";
    for (int i = 0; i < 8; ++i)
      Html += i % 3 == 0 ? u"<div style='flex-grow:1;flex-basis:80px'>item text</div>"
                         : u"<div style='margin:2px;padding:3px'>cell " + std::u16string(1, u'a' + i) + u"</div>";
    Html += u"</div></div>";
  }
  return Html + u"</body>";
}

}  // namespace qvx::bench
