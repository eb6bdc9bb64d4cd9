#pragma once
// Messages of one length in two scripts: a Latin sentence and a Chinese one
// of about the same width (19.8 and 20 em), so that both run to the same
// pages (a narrower sentence made the Chinese message two pages, which the
// fit-to-page rule lays out three times). The Chinese one is drawn by the
// fallback font, a face of a collection.
#include <string>

namespace qvx::bench {

inline const std::string kLatinSentence = "The quick brown fox jumps over the lazy dog";
inline const std::string kCJKSentence = "\xE4\xB8\xAD\xE6\x96\x87\xE7\x9A\x84\xE6\x96\x87\xE5\xAD\x97"
                                        "\xE5\x92\x8C\xE6\x8B\x89\xE4\xB8\x81\xE5\xAD\x97\xE6\xAF\x8D"
                                        "\xE4\xB8\x80\xE6\xA0\xB7\xE5\xA4\x9A\xE4\xB9\x9F\xE4\xB8\x80"
                                        "\xE6\xA0\xB7\xE5\xAE\xBD\xE7\x9A\x84\xE5\x8F\xA5\xE5\xAD\x90";

// The HTML body: twelve paragraphs, each the sentence twenty times.
inline std::string ScriptHtml(const std::string& sentence)
{
  std::string body;
  for (int p = 0; p < 12; ++p) {
    body += "<p>";
    for (int i = 0; i < 20; ++i) body += sentence + " ";
    body += "</p>";
  }
  return "<html><body style=\"font-family:Arial\">" + body + "</body></html>\r\n";
}

// The message of that body, its subject numbered.
inline std::string ScriptMessage(const std::string& sentence, int number)
{
  return "From: a@example.com\r\nTo: b@example.com\r\nSubject: message " + std::to_string(number) +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + ScriptHtml(sentence);
}

}  // namespace qvx::bench
