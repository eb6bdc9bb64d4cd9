#pragma once
// What the tests that compare messages with python3's email package share:
// the SHA-256 of attachment data and the escapes of the scripts' tab-separated
// output (tests/fixtures/mail/make_reader_fixtures.py, read_eml.py).
#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace qvx::testing {

inline std::string Sha256(std::string_view data)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) text += {hex[digest[i] >> 4], hex[digest[i] & 15]};
  return text;
}

// "\\", "\t", "\n" and "\r" back to their characters.
inline std::string UnescapeField(const std::string& text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

}  // namespace qvx::testing
