#include "Common/xCodePage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "Common/xTextDecoder.h"
#include "Common/xUnicode.h"

static_assert(std::endian::native == std::endian::little, "String is handed to iconv as UTF-16LE");

namespace qvx {

namespace {

struct CodePageEntry {
  int CodePage;
  const char* Iconv;      // name iconv knows
  const char* Preferred;  // MIME name written out
};

// The one alias table: code page number to iconv name and MIME name.
constexpr CodePageEntry kCodePages[] = {
  {437, "CP437", "ibm437"},         {737, "CP737", "ibm737"},
  {775, "CP775", "ibm775"},         {850, "CP850", "ibm850"},
  {852, "CP852", "ibm852"},         {855, "CP855", "ibm855"},
  {857, "CP857", "ibm857"},         {860, "CP860", "ibm860"},
  {861, "CP861", "ibm861"},         {862, "CP862", "dos-862"},
  {863, "CP863", "ibm863"},         {864, "CP864", "ibm864"},
  {865, "CP865", "ibm865"},         {866, "CP866", "cp866"},
  {869, "CP869", "ibm869"},         {874, "CP874", "windows-874"},
  {932, "CP932", "shift_jis"},      {936, "CP936", "gb2312"},
  {949, "CP949", "ks_c_5601-1987"}, {950, "CP950", "big5"},
  {1200, "UTF-16LE", "utf-16"},     {1201, "UTF-16BE", "unicodeFFFE"},
  {1250, "CP1250", "windows-1250"}, {1251, "CP1251", "windows-1251"},
  {1252, "CP1252", "windows-1252"}, {1253, "CP1253", "windows-1253"},
  {1254, "CP1254", "windows-1254"}, {1255, "CP1255", "windows-1255"},
  {1256, "CP1256", "windows-1256"}, {1257, "CP1257", "windows-1257"},
  {1258, "CP1258", "windows-1258"}, {1361, "CP1361", "johab"},
  {10000, "MACINTOSH", "macintosh"}, {12000, "UTF-32LE", "utf-32"},
  {12001, "UTF-32BE", "utf-32BE"},  {20127, "ASCII", "us-ascii"},
  {20866, "KOI8-R", "koi8-r"},      {21866, "KOI8-U", "koi8-u"},
  {28591, "ISO-8859-1", "iso-8859-1"},   {28592, "ISO-8859-2", "iso-8859-2"},
  {28593, "ISO-8859-3", "iso-8859-3"},   {28594, "ISO-8859-4", "iso-8859-4"},
  {28595, "ISO-8859-5", "iso-8859-5"},   {28596, "ISO-8859-6", "iso-8859-6"},
  {28597, "ISO-8859-7", "iso-8859-7"},   {28598, "ISO-8859-8", "iso-8859-8"},
  {28599, "ISO-8859-9", "iso-8859-9"},   {28600, "ISO-8859-10", "iso-8859-10"},
  {28601, "ISO-8859-11", "iso-8859-11"}, {28603, "ISO-8859-13", "iso-8859-13"},
  {28604, "ISO-8859-14", "iso-8859-14"}, {28605, "ISO-8859-15", "iso-8859-15"},
  {28606, "ISO-8859-16", "iso-8859-16"}, {38598, "ISO-8859-8", "iso-8859-8-i"},
  {50220, "ISO-2022-JP", "iso-2022-jp"}, {50225, "ISO-2022-KR", "iso-2022-kr"},
  {51932, "EUC-JP", "euc-jp"},      {51936, "EUC-CN", "euc-cn"},
  {51949, "EUC-KR", "euc-kr"},      {52936, "HZ", "hz-gb-2312"},
  {54936, "GB18030", "gb18030"},    {65000, "UTF-7", "utf-7"},
  {65001, "UTF-8", "utf-8"},
};

// Further charset names that mean one of the code pages above.
constexpr std::pair<const char*, int> kCharsetAliases[] = {
  {"ascii", 20127},        {"us", 20127},             {"ansi_x3.4-1968", 20127},
  {"latin1", 28591},       {"l1", 28591},             {"iso8859-1", 28591},
  {"iso-ir-100", 28591},   {"cp819", 28591},          {"latin2", 28592},
  {"latin-9", 28605},      {"latin9", 28605},         {"cp1252", 1252},
  {"x-ansi", 1252},        {"cp1250", 1250},          {"cp1251", 1251},
  {"x-cp1251", 1251},      {"cp1253", 1253},          {"cp1254", 1254},
  {"cp1255", 1255},        {"cp1256", 1256},          {"cp1257", 1257},
  {"cp1258", 1258},        {"sjis", 932},             {"x-sjis", 932},
  {"shift-jis", 932},      {"ms_kanji", 932},         {"windows-31j", 932},
  {"cp932", 932},          {"ms932", 932},            {"gbk", 936},
  {"cp936", 936},          {"ms936", 936},            {"windows-936", 936},
  {"x-gbk", 936},          {"chinese", 936},          {"csgb2312", 936},
  {"big5-hkscs", 950},     {"cn-big5", 950},          {"x-x-big5", 950},
  {"cp950", 950},          {"ks_c_5601", 949},        {"ksc5601", 949},
  {"korean", 949},         {"cp949", 949},            {"uhc", 949},
  {"unicode", 1200},       {"utf-16le", 1200},        {"ucs-2", 1200},
  {"utf-16be", 1201},      {"utf-32le", 12000},       {"utf8", 65001},
  {"unicode-1-1-utf-8", 65001}, {"unicode-2-0-utf-8", 65001}, {"x-unicode20utf8", 65001},
  {"utf7", 65000},         {"x-mac-roman", 10000},    {"mac", 10000},
  {"koi8r", 20866},        {"koi8", 20866},           {"csisolatin1", 28591},
  {"tis-620", 874},        {"x-euc-jp", 51932},       {"x-euc", 51932},
  {"iso-2022-jp-1", 50220}, {"csiso2022jp", 50220},   {"euccn", 51936},
  {"x-euc-cn", 51936},     {"iso-8859-8-e", 28598},   {"visual", 28598},
  {"iso-8859-6-i", 28596}, {"iso-8859-6-e", 28596},   {"ibm866", 866},
  {"windows-1252", 1252},   {"cseuckr", 51949},
};

std::string NormalizeCharset(std::string_view name)
{
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == ' ' || c == '"' || c == '\'') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c == '_') c = '-';
    out.push_back(c);
  }
  return out;
}

const std::map<std::string, int>& CharsetIndex()
{
  static const std::map<std::string, int> index = [] {
    std::map<std::string, int> m;
    for (const auto& e : kCodePages) {
      m.emplace(NormalizeCharset(e.Preferred), e.CodePage);
      m.emplace(NormalizeCharset(e.Iconv), e.CodePage);
      m.emplace("windows-" + std::to_string(e.CodePage), e.CodePage);
    }
    for (const auto& [name, cp] : kCharsetAliases) m.emplace(NormalizeCharset(name), cp);
    return m;
  }();
  return index;
}

const CodePageEntry* FindEntry(int codePage)
{
  const auto it = std::find_if(std::begin(kCodePages), std::end(kCodePages),
                               [codePage](const CodePageEntry& e) { return e.CodePage == codePage; });
  return it == std::end(kCodePages) ? nullptr : it;
}

std::atomic<int> gFallbackCodePage{CP_WINDOWS1252};

// iconv descriptors are costly to open: each thread keeps its own, per code page
// and direction, until it exits.
class ConverterCache {
public:
  ~ConverterCache()
  {
    for (auto& [key, cd] : FConverters) iconv_close(cd);
  }

  iconv_t Get(const char* name, bool toUnicode)
  {
    const std::string key = std::string(toUnicode ? "<" : ">") + name;
    const auto it = FConverters.find(key);
    if (it != FConverters.end()) {
      iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // reset shift state
      return it->second;
    }
    const iconv_t cd = toUnicode ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    FConverters.emplace(key, cd);
    return cd;
  }

private:
  std::unordered_map<std::string, iconv_t> FConverters;
};

// The code units converted per iconv call.
constexpr std::size_t kConvertChunk = 1 << 16;

iconv_t Converter(const char* name, bool toUnicode)
{
  thread_local ConverterCache cache;
  return cache.Get(name, toUnicode);
}

// The input bytes handed to one iconv call.
constexpr std::size_t kConvertWindow = 1 << 12;

// One iconv call on at most kConvertWindow bytes of the input: 0 when it took
// them all, else its errno. iconv stops at a byte it cannot take, but the
// sanitizers check all the input it is handed on every call, so text full of
// such bytes would cost them the square of its length. atEnd tells whether the
// window reached the input's end: only there is a cut sequence (EINVAL) cut.
int ConvertWindow(iconv_t cd, char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft, bool& atEnd)
{
  std::size_t window = std::min(inLeft, kConvertWindow);
  const std::size_t beyond = inLeft - window;
  atEnd = beyond == 0;
  const bool failed = iconv(cd, &in, &window, &out, &outLeft) == static_cast<std::size_t>(-1);
  const int error = failed ? errno : 0;
  inLeft = beyond + window;
  return error;
}

const CodePageEntry& EntryOrFallback(int codePage)
{
  if (const auto* e = FindEntry(codePage)) return *e;
  if (const auto* e = FindEntry(FallbackCodePage())) return *e;
  return *FindEntry(CP_WINDOWS1252);
}

// What a byte that does not decode becomes: Windows reads the five bytes
// Windows-1252 leaves undefined as C1 controls, everything else is U+FFFD.
char16_t UndecodedByte(int codePage, unsigned char byte)
{
  const bool c1 = codePage == CP_WINDOWS1252 && byte >= 0x80 && byte <= 0x9F;
  return c1 ? static_cast<char16_t>(byte) : char16_t{0xFFFD};
}

// Hands out the letter iconv holds back and resets the descriptor: CP1255 and
// CP1258 keep a letter until they see whether a combining mark follows, and a
// bare reset would drop it.
void FlushHeld(iconv_t cd, String& out)
{
  char16_t held[8];
  char* outPtr = reinterpret_cast<char*>(held);
  std::size_t outLeft = sizeof held;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(held, (sizeof held - outLeft) / sizeof(char16_t));
}

}  // namespace

int CharsetToCodePage(std::string_view charset)
{
  const auto& index = CharsetIndex();
  const auto it = index.find(NormalizeCharset(charset));
  return it == index.end() ? 0 : it->second;
}

int CharsetToCodePage(StringView charset)
{
  return CharsetToCodePage(StringToUtf8(charset));
}

std::string CodePageToCharset(int codePage)
{
  const auto* e = FindEntry(codePage);
  return e ? e->Preferred : std::string();
}

bool IsKnownCodePage(int codePage)
{
  return FindEntry(codePage) != nullptr;
}

String DecodeText(std::string_view bytes, int codePage)
{
  const CodePageEntry& entry = EntryOrFallback(codePage);
  if (entry.CodePage == CP_UTF8) return Utf8ToString(bytes);
  String out;
  const iconv_t cd = Converter(entry.Iconv, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Utf8ToString(bytes);

  // A buffer of fixed size, refilled: a large text touches no memory beyond
  // its result (E2BIG continues with the next chunk).
  std::vector<char16_t> buffer(std::min<std::size_t>(bytes.size(), kConvertChunk) + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buffer.data());
    std::size_t outLeft = buffer.size() * sizeof(char16_t);
    bool atEnd = false;
    const int error = ConvertWindow(cd, in, inLeft, outPtr, outLeft, atEnd);
    out.append(buffer.data(), (buffer.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t));
    if (error == 0 || error == E2BIG || (error == EINVAL && !atEnd)) continue;
    FlushHeld(cd, out);
    out.push_back(UndecodedByte(entry.CodePage, static_cast<unsigned char>(*in)));
    if (error == EINVAL) return out;  // truncated sequence at the end
    ++in;
    --inLeft;
  }
  FlushHeld(cd, out);
  return out;
}

std::string EncodeText(StringView text, int codePage, bool* usedDefaultChar)
{
  if (usedDefaultChar) *usedDefaultChar = false;
  const CodePageEntry& entry = EntryOrFallback(codePage);
  if (entry.CodePage == CP_UTF8) return StringToUtf8(text);
  const iconv_t cd = Converter(entry.Iconv, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return StringToUtf8(text);

  std::string out;
  std::string buffer(std::min<std::size_t>(text.size(), kConvertChunk) * 4 + 16, '\0');
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  std::size_t inLeft = text.size() * sizeof(char16_t);
  while (true) {
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    bool atEnd = false;
    const int error = inLeft ? ConvertWindow(cd, in, inLeft, outPtr, outLeft, atEnd) : 0;
    out.append(buffer.data(), buffer.size() - outLeft);
    if (error == 0 && inLeft == 0) {
      // Flush the shift state of stateful encodings (ISO-2022-JP, UTF-7).
      outPtr = buffer.data();
      outLeft = buffer.size();
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
      out.append(buffer.data(), buffer.size() - outLeft);
      break;
    }
    if (error == 0 || error == E2BIG || (error == EINVAL && !atEnd)) continue;
    if (inLeft < sizeof(char16_t)) break;
    // A character the code page lacks: the default character, as Windows writes it.
    const char16_t c = *reinterpret_cast<const char16_t*>(in);
    const bool pair = c >= 0xD800 && c <= 0xDBFF && inLeft >= 2 * sizeof(char16_t);
    const std::size_t skip = (pair ? 2 : 1) * sizeof(char16_t);
    in += skip;
    inLeft -= skip;
    out.push_back('?');
    if (usedDefaultChar) *usedDefaultChar = true;
    if (inLeft == 0) break;
  }
  return out;
}

int FallbackCodePage()
{
  return gFallbackCodePage.load(std::memory_order_relaxed);
}

void SetFallbackCodePage(int codePage)
{
  gFallbackCodePage.store(codePage, std::memory_order_relaxed);
}

int LocaleCodePage(std::string_view name)
{
  // language[_territory][.codeset][@modifier], in any case
  std::string locale(name);
  std::transform(locale.begin(), locale.end(), locale.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::size_t languageEnd = std::min(locale.find_first_of("_.@"), locale.size());
  const std::string_view language = std::string_view(locale).substr(0, languageEnd);
  std::string_view territory;
  if (languageEnd < locale.size() && locale[languageEnd] == '_') {
    territory = std::string_view(locale).substr(languageEnd + 1);
    territory = territory.substr(0, std::min(territory.find_first_of(".@"), territory.size()));
  }
  const std::size_t at = locale.find('@');
  const std::string_view modifier = at == std::string::npos ? std::string_view() : std::string_view(locale).substr(at + 1);

  if (language == "zh") return territory == "tw" || territory == "hk" ? 950 : 936;
  if (language == "sr") return modifier == "latin" ? 1250 : 1251;
  struct TLanguageCodePage {
    std::string_view Languages;  // blank-separated
    int CodePage;
  };
  static constexpr TLanguageCodePage kLanguages[] = {
      {"ja", 932},
      {"ko", 949},
      {"th", 874},
      {"vi", 1258},
      {"he", 1255},
      {"ar fa ur", 1256},
      {"el", 1253},
      {"tr az", 1254},
      {"ru uk be bg mk kk", 1251},
      {"pl cs sk hu ro hr sl sq bs", 1250},
      {"et lv lt", 1257},
  };
  if (language.size() == 2)
    for (const TLanguageCodePage& row : kLanguages)
      for (std::size_t from = 0; from < row.Languages.size(); from += 3)
        if (row.Languages.substr(from, 2) == language) return row.CodePage;
  return CP_WINDOWS1252;
}

void SetFallbackCodePageFromEnvironment()
{
  // An empty variable counts as unset, as for the C library's own lookup.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(name); value && *value) {
      SetFallbackCodePage(LocaleCodePage(value));
      return;
    }
  SetFallbackCodePage(CP_WINDOWS1252);
}

int DetectUTF16ByZeros(std::string_view bytes)
{
  std::size_t zeros[2] = {0, 0};  // on even, on odd offsets
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\0') ++zeros[i & 1];
  const std::size_t units = bytes.size() / 2;
  // Many zeros on one parity (a script without Latin letters still has its
  // line breaks and blanks), next to none on the other.
  const auto almostAllOn = [&](std::size_t many, std::size_t few) {
    return units > 0 && many > 0 && many * 32 >= units && few * 8 <= many;
  };
  if (almostAllOn(zeros[1], zeros[0])) return CP_UTF16LE;
  if (almostAllOn(zeros[0], zeros[1])) return CP_UTF16BE;
  return 0;
}

String AnsiToString(std::string_view bytes)
{
  if (IsValidUtf8(bytes)) return Utf8ToString(bytes);
  return DecodeText(bytes, FallbackCodePage());
}

std::string StringToAnsi(StringView text)
{
  return StringToUtf8(text);
}

TTextDecoder::TTextDecoder(int codePage)
{
  const CodePageEntry& entry = EntryOrFallback(codePage);
  FCodePage = entry.CodePage;
  const iconv_t cd = iconv_open("UTF-16LE", entry.Iconv);
  FConverter = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

TTextDecoder::~TTextDecoder()
{
  if (FConverter) iconv_close(static_cast<iconv_t>(FConverter));
}

void TTextDecoder::Decode(std::string_view Bytes, bool Last, String& Out)
{
  std::string joined;
  if (!FPending.empty()) {
    joined = FPending;
    joined.append(Bytes);
    Bytes = joined;
    FPending.clear();
  }
  if (!FConverter) {
    Out += Utf8ToString(Bytes);
    return;
  }
  const auto cd = static_cast<iconv_t>(FConverter);
  char16_t buffer[4096];
  char* in = const_cast<char*>(Bytes.data());
  std::size_t inLeft = Bytes.size();
  Out.reserve(Out.size() + inLeft);
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buffer);
    std::size_t outLeft = sizeof buffer;
    bool atEnd = false;
    const int error = ConvertWindow(cd, in, inLeft, outPtr, outLeft, atEnd);
    Out.append(buffer, (sizeof buffer - outLeft) / sizeof(char16_t));
    if (error == 0 || error == E2BIG || (error == EINVAL && !atEnd)) continue;
    if (error == EINVAL && !Last) {
      // A sequence cut at the end (a few bytes at most): the next piece completes it.
      FPending.assign(in, inLeft);
      return;
    }
    FlushHeld(cd, Out);
    Out.push_back(UndecodedByte(FCodePage, static_cast<unsigned char>(*in)));
    ++in;
    --inLeft;
  }
  // A held letter waits for the next piece, which may bring its mark.
  if (Last) FlushHeld(cd, Out);
}

}  // namespace qvx
