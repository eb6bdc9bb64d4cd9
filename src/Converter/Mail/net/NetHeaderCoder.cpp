/*
 * Turns header text and addresses into a form that can stand in a mail header, using encoded words
 * where plain ASCII is not enough. EncodeHeaderWords first tries the whole text in the requested
 * charset, falls back to UTF-8 if characters would be lost, and then gathers neighbouring words
 * that need encoding into stretches. EncodeStretch feeds a stretch character by character to a
 * writer that starts a new encoded word when the current one is full. The charset coders come from
 * a shared registry filled once, on first use. FormatHeaderAddress builds on this for display
 * names.
 */
#include "Converter/Mail/net/NetHeaderCoder.h"

#include <mutex>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpMailHeader.h"

namespace qvx {

namespace {

constexpr std::size_t kMaxEncodedWord = 75;
const char kHex[] = "0123456789ABCDEF";

bool StartsWithCaseless(StringView text, StringView prefix)
{
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// Charsets iconv knows.
class TNetHeaderCoderDefault final : public TNetHeaderCoder {
public:
  bool CanHandle(StringView charset) const override { return CharsetToCodePage(charset) != 0; }
  bool Encode(StringView charset, StringView text, RawByteString& bytes) const override
  {
    bool lost = false;
    bytes = EncodeText(text, CharsetToCodePage(charset), &lost);
    return !lost;
  }
};

// One byte per character for the 8-bit charsets iconv does not know.
class TNetHeaderCoderPlain final : public TNetHeaderCoder {
public:
  // ISO-2022-JP is refused because it is a multi-byte charset, which one byte per character cannot
  // express.
  bool CanHandle(StringView charset) const override
  {
    return (StartsWithCaseless(charset, u"ISO") && !SameTextAscii(charset, u"ISO-2022-JP")) ||
           StartsWithCaseless(charset, u"WINDOWS") || StartsWithCaseless(charset, u"KOI8") ||
           StartsWithCaseless(charset, u"GB2312") || SameTextAscii(charset, u"US-ASCII");
  }
  // Characters above 0xFF are still written, cut to their low byte (U+20AC becomes 0xAC), so the
  // bytes are usable only when the result is true.
  bool Encode(StringView, StringView text, RawByteString& bytes) const override
  {
    bool fits = true;
    bytes.clear();
    for (char16_t c : text) {
      fits = fits && c <= 0xFF;
      bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return fits;
  }
};

// Where a word needs encoding: a character outside printable ASCII or of the specials.
bool NeedsEncoding(char16_t c, StringView specials, bool encodeEquals)
{
  return c < 32 || c > 126 || specials.find(c) != StringView::npos || (encodeEquals && c == u'=');
}

bool IsWordBlank(char16_t c)
{
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Builds the encoded words of one stretch, character by character.
class TEncodedWordWriter {
public:
  // A letter other than "Q" or "q" selects base64. The specials are held as a view and must
  // outlive the writer.
  TEncodedWordWriter(char16_t encoding, StringView charset, StringView specials)
      : FQ(encoding == u'Q' || encoding == u'q'), FSpecials(specials),
        FPrefix(u"=?" + String(charset) + u"?" + String(1, FQ ? u'Q' : u'B') + u"?")
  {
  }

  // The bytes of one character: a new word starts when they would not fit.
  void AddCharacter(std::string_view bytes)
  {
    // Computes the length the word's encoded text would have with this character added: a running
    // sum for Q, and for B the base64 size of all bytes so far, rounded up to whole groups of
    // four.
    std::size_t length = 0;
    if (FQ) {
      for (char b : bytes) length += QLength(static_cast<unsigned char>(b));
      length += FQLength;
    } else {
      length = (FBytes.size() + bytes.size() + 2) / 3 * 4;
    }
    // The 2 is for the closing "?=". With the 10 characters of "=?UTF-8?B?", 45 bytes make 60
    // base64 characters and a word of 72; a 46th byte would make it 76, so a new word starts. The
    // call repeats at most once, since Flush empties FBytes and an empty word takes a character of
    // whatever length.
    if (!FBytes.empty() && FPrefix.size() + length + 2 > kMaxEncodedWord) {
      Flush();
      return AddCharacter(bytes);
    }
    FBytes += bytes;
    if (FQ) FQLength = length;
  }

  String Finish()
  {
    Flush();
    return FResult;
  }

private:
  // Must agree with what Flush writes, or words could exceed the limit: 1 for a byte written as
  // itself or a blank written as "_", 3 for "=XX".
  std::size_t QLength(unsigned char b) const
  {
    return b == ' ' || (b >= 33 && b <= 126 && b != '=' && b != '?' && b != '_' && FSpecials.find(b) == StringView::npos)
             ? 1
             : 3;
  }

  void Flush()
  {
    if (FBytes.empty()) return;
    // Words are separated by a fold. Decoders drop the blank space between adjacent encoded words,
    // so it adds nothing to the text.
    if (!FResult.empty()) FResult += u"\r\n ";
    FResult += FPrefix;
    if (FQ) {
      for (char ch : FBytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == ' ') {
          FResult += u'_';
        } else if (QLength(b) == 1) {
          FResult += static_cast<char16_t>(b);
        } else {
          FResult += {u'=', static_cast<char16_t>(kHex[b >> 4]), static_cast<char16_t>(kHex[b & 15])};
        }
      }
    } else {
      FResult += AsciiToString(EncodeBase64(FBytes));
    }
    FResult += u"?=";
    FBytes.clear();
    FQLength = 0;
  }

  bool FQ;
  StringView FSpecials;
  String FPrefix;
  RawByteString FBytes;
  std::size_t FQLength = 0;
  String FResult;
};

// The length of the character (one or two code units) at i.
std::size_t CharacterLength(StringView text, std::size_t i)
{
  // A surrogate pair counts as one character, so its halves never land in different words; a lone
  // surrogate counts as one unit.
  const char16_t c = text[i];
  return c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF ? 2 : 1;
}

String EncodeStretch(StringView stretch, StringView specials, char16_t encoding, StringView charset)
{
  TEncodedWordWriter writer(encoding, charset, specials);
  const bool utf8 = CharsetToCodePage(charset) == CP_UTF8;
  // EncodeHeaderWords has already raised an error for a charset without a coder, so a null coder
  // here stands for UTF-8.
  const TNetHeaderCoder* coder = utf8 ? nullptr : HeaderCoders().ByCharSet(charset);
  RawByteString bytes;
  for (std::size_t i = 0; i < stretch.size();) {
    const std::size_t length = CharacterLength(stretch, i);
    const StringView character = stretch.substr(i, length);
    if (coder)
      coder->Encode(charset, character, bytes);
    else
      bytes = StringToUtf8(character);
    writer.AddCharacter(bytes);
    i += length;
  }
  return writer.Finish();
}

}  // namespace

const TNetHeaderCoder* TNetHeaderCoderList::ByCharSet(StringView charset) const
{
  // Later registrations win, so the one-byte coder is asked only about charsets the default coder
  // does not know.
  for (auto it = FCoders.rbegin(); it != FCoders.rend(); ++it)
    if ((*it)->CanHandle(charset)) return it->get();
  return nullptr;
}

const TNetHeaderCoderList& HeaderCoders()
{
  static TNetHeaderCoderList coders;
  static std::once_flag once;
  std::call_once(once, [] {
    coders.Register(std::make_unique<TNetHeaderCoderPlain>());
    coders.Register(std::make_unique<TNetHeaderCoderDefault>());
  });
  return coders;
}

bool HeaderTextToCharsetBytes(StringView charset, StringView text, RawByteString& bytes)
{
  const TNetHeaderCoder* coder = HeaderCoders().ByCharSet(charset);
  if (!coder) throw EIdHeaderEncodeError(u"Could not encode header data using charset \"" + String(charset) + u"\"");
  return coder->Encode(charset, text, bytes);
}

String EncodeHeaderWords(StringView text, StringView specials, char16_t encoding, StringView charset)
{
  // Returns before the charset is looked up, so an empty text raises no error even for an unknown
  // charset.
  if (text.empty()) return {};
  RawByteString bytes;
  // Only the verdict matters here; the bytes are made again for each character, so that words can
  // break between characters.
  const StringView usedCharset = HeaderTextToCharsetBytes(charset, text, bytes) ? charset : u"UTF-8";
  // Text that merely looks like an encoded word would be decoded by the reader. Encoding its "="
  // keeps it literal.
  const bool encodeEquals = text.find(u"=?") != StringView::npos && DecodeHeaderWords(text) != text;
  String result;
  std::size_t pos = 0;
  std::size_t stretchStart = String::npos;  // first character of the run of words to encode
  std::size_t stretchEnd = 0;
  auto flush = [&] {
    if (stretchStart == String::npos) return;
    result += EncodeStretch(text.substr(stretchStart, stretchEnd - stretchStart), specials, encoding, usedCharset);
    stretchStart = String::npos;
  };
  while (pos < text.size()) {
    std::size_t wordStart = pos;
    while (wordStart < text.size() && IsWordBlank(text[wordStart])) ++wordStart;
    std::size_t wordEnd = wordStart;
    bool encode = false;
    while (wordEnd < text.size() && !IsWordBlank(text[wordEnd])) {
      encode = encode || NeedsEncoding(text[wordEnd], specials, encodeEquals);
      ++wordEnd;
    }
    if (encode) {
      if (stretchStart == String::npos) {
        // Blanks before a stretch stay plain, while those between two of its words are encoded
        // with it, as a decoder would drop them otherwise. "Hi é ü ok" in Q and UTF-8 becomes "Hi
        // =?UTF-8?Q?=C3=A9_=C3=BC?= ok".
        result += text.substr(pos, wordStart - pos);
        stretchStart = wordStart;
      }
      stretchEnd = wordEnd;
    } else {
      // The pending stretch has to be written before this plain word to keep the text in order.
      // Trailing blanks also arrive here, as an empty word.
      flush();
      result += text.substr(pos, wordEnd - pos);
    }
    pos = wordEnd;
  }
  flush();
  return result;
}

String DecodeHeaderWords(StringView text)
{
  return TMpMailHeaderFieldList::DecodeField(text, {});
}

String FormatHeaderAddress(const TNetEMailAddressItem& item, char16_t encoding, StringView charset,
                           bool useAddressAsName)
{
  const String& name = useAddressAsName && item.Name.empty() ? item.Address : item.Name;
  if (name.empty()) return item.Address;
  bool printable = true;
  for (char16_t c : name) printable = printable && c >= 32 && c <= 126;
  String form;
  if (!printable) {
    // Encoded words may not stand inside a quoted string, so the name goes unquoted, and words
    // holding characters with a meaning in address syntax are encoded too.
    form = EncodeHeaderWords(name, u"()[]<>:;.,@\\\"", encoding, charset);
  } else {
    form = u"\"";
    for (char16_t c : name) {
      // Quote and backslash are escaped so that the quoted name ends where it should: A "B"
      // becomes "A \"B\"".
      if (c == u'\\' || c == u'"') form += u'\\';
      form += c;
    }
    form += u'"';
  }
  return form + u" <" + item.Address + u">";
}

String FormatHeaderAddressList(const TNetEMailAddressList& list, char16_t encoding, StringView charset,
                               bool useAddressAsName)
{
  String result;
  for (int i = 0; i < list.Count(); ++i) {
    if (i > 0) result += u", ";
    result += FormatHeaderAddress(list.Items(i), encoding, charset, useAddressAsName);
  }
  return result;
}

}  // namespace qvx
