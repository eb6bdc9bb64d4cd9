#pragma once
// Mail-like paragraph text for the painting benchmarks.
#include <cstddef>
#include <iterator>
#include <string>

namespace qvx::bench {

// Paragraphs of plain words, with a bold and an underlined one in each, up
// to about Bytes characters.
inline std::u16string ParagraphText(std::size_t Bytes)
{
  static const char16_t* const kWords[] = {u"mail",     u"viewer", u"message", u"paragraph", u"text",
                                           u"painting", u"line",   u"of",      u"the",       u"with"};
  std::u16string Html = u"<body style='width:700px;margin:0'>";
  std::size_t Text = 0, Word = 0;
  while (Text < Bytes) {
    Html += u"<p>";
    for (int i = 0; i < 80; ++i, ++Word) {
      const std::u16string W = kWords[Word % std::size(kWords)];
      Html += i == 20 ? u"<b>" + W + u"</b> " : i == 40 ? u"<u>" + W + u"</u> " : W + u" ";
      Text += W.size() + 1;
    }
    Html += u"</p>";
  }
  return Html + u"</body>";
}

}  // namespace qvx::bench
