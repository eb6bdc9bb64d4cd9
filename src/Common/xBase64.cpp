/*
 * Translates between bytes and base64 text, with one alphabet string behind both directions:
 * encoding indexes it, decoding uses a table computed from it at compile time. The decoder carries
 * unfinished bits from one Add to the next, so input may be split anywhere. The encoders share
 * EncodeBase64Group and differ in whether they break lines.
 */
#include "Common/xBase64.h"

#include <array>

namespace qvx {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a base64 character, -1 outside the alphabet.
constexpr std::array<signed char, 256> kValues = [] {
  std::array<signed char, 256> values{};
  // 0 is a real value, so -1 marks the rest.
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return values;
}();

}  // namespace

int HexDigitValue(char16_t c)
{
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

int Base64Value(char16_t c)
{
  // Characters from 256 up would index past the table.
  return c < kValues.size() ? kValues[c] : -1;
}

void TBase64Decoder::Add(std::string_view text, RawByteString& out)
{
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  // Room for every byte text can complete: 6 bits a character and at most 6
  // bits carried over.
  const std::size_t start = out.size();
  // 3 characters after a carry of 6 bits make 24 bits, exactly the 3 spare bytes.
  out.resize(start + text.size() / 4 * 3 + 3);
  char* o = out.data() + start;
  while (p < end) {
    // Whole groups of four alphabet characters go at once.
    if (FCount == 0 && end - p >= 4) {
      const int a = kValues[p[0]], b = kValues[p[1]], c = kValues[p[2]], d = kValues[p[3]];
      // One -1 makes the whole OR negative, so a line break or padding sends the group to the slow
      // path below.
      if ((a | b | c | d) >= 0) {
        FBits = static_cast<unsigned>((a << 18) | (b << 12) | (c << 6) | d);
        *o++ = static_cast<char>(FBits >> 16);
        *o++ = static_cast<char>(FBits >> 8);
        *o++ = static_cast<char>(FBits);
        p += 4;
        continue;
      }
    }
    const int v = kValues[*p++];
    if (v < 0) continue;
    FBits = ((FBits << 6) | static_cast<unsigned>(v)) & 0xFFFFFF;
    FCount += 6;
    // For "TQ" the values 19 and 16 give 12 bits: the upper 8 are 77, "M", and 4 stay for the next
    // character.
    if (FCount >= 8) {
      FCount -= 8;
      *o++ = static_cast<char>((FBits >> FCount) & 0xFF);
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

RawByteString DecodeBase64(std::string_view text)
{
  RawByteString out;
  out.reserve(text.size() / 4 * 3);
  // Leftover bits short of a byte go with the temporary decoder.
  TBase64Decoder().Add(text, out);
  return out;
}

void EncodeBase64Group(const unsigned char* bytes, std::size_t count, std::string& out)
{
  // A lone "M" (0x4D) gives 0x4D0000, so indices 19 and 16, then padding: "TQ==".
  const unsigned v = (bytes[0] << 16) | (count > 1 ? bytes[1] << 8 : 0) | (count > 2 ? bytes[2] : 0);
  out.push_back(kAlphabet[(v >> 18) & 63]);
  out.push_back(kAlphabet[(v >> 12) & 63]);
  out.push_back(count > 1 ? kAlphabet[(v >> 6) & 63] : '=');
  out.push_back(count > 2 ? kAlphabet[v & 63] : '=');
}

namespace {

void AppendBase64(std::string_view bytes, std::string& out)
{
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size(); i += 3) EncodeBase64Group(data + i, std::min<std::size_t>(3, bytes.size() - i), out);
}

}  // namespace

std::string EncodeBase64(std::string_view bytes)
{
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  AppendBase64(bytes, out);
  return out;
}

std::string EncodeBase64Lines(std::string_view bytes)
{
  // 57 is a multiple of 3, so padding can occur only in the last line.
  constexpr std::size_t kLineBytes = 57;  // 76 characters
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / kLineBytes * 2);
  for (std::size_t i = 0; i < bytes.size(); i += kLineBytes) {
    if (i > 0) out += "\r\n";
    AppendBase64(bytes.substr(i, kLineBytes), out);
  }
  return out;
}

}  // namespace qvx
