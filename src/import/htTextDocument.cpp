#include "import/htTextDocument.h"

#include <algorithm>

#include "Common/xCodePage.h"
#include "Common/xWorkBudget.h"
#include "html/dom/htParser.h"
#include "html/dom/htSerialize.h"
#include "import/htMarkdown.h"

namespace html {

namespace {

// The rest of the stream decoded as DetectTextCodePage says; with
// UseMetaCharset, bytes without a mark by the charset a meta element
// declares, when one does.
String DecodeRest(qvx::TStream& AStream, bool UseMetaCharset)
{
  const RawByteString bytes = AStream.ReadRest();
  std::size_t mark = 0;
  int codePage = DetectTextCodePage(bytes, mark);
  if (mark == 0 && UseMetaCharset)
    if (const int declared = DetectMetaCharset(bytes); declared != 0) codePage = declared;
  return qvx::DecodeText(std::string_view(bytes).substr(mark), codePage);
}

// The bytes without a UTF-8 sequence cut at their end (a chunk's end is no
// fault of the file's).
std::string_view WithoutCutSequence(std::string_view Bytes)
{
  std::size_t n = Bytes.size(), continuation = 0;
  while (continuation < 3 && n > continuation && (static_cast<unsigned char>(Bytes[n - 1 - continuation]) & 0xC0) == 0x80)
    ++continuation;
  if (n == continuation) return Bytes;
  const auto lead = static_cast<unsigned char>(Bytes[n - 1 - continuation]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > continuation + 1 ? Bytes.substr(0, n - 1 - continuation) : Bytes;
}

}  // namespace

int DetectTextCodePage(std::string_view Bytes, std::size_t& MarkLength)
{
  struct TMark {
    std::string_view Bytes;
    int CodePage;
  };
  static constexpr TMark kMarks[] = {
      {"\xEF\xBB\xBF", qvx::CP_UTF8}, {"\xFF\xFE", qvx::CP_UTF16LE}, {"\xFE\xFF", qvx::CP_UTF16BE}};
  for (const TMark& m : kMarks)
    if (Bytes.starts_with(m.Bytes)) {
      MarkLength = m.Bytes.size();
      return m.CodePage;
    }
  MarkLength = 0;
  if (const int utf16 = qvx::DetectUTF16ByZeros(Bytes); utf16 != 0) return utf16;
  return IsUTF8Text(Bytes) ? qvx::CP_UTF8 : qvx::FallbackCodePage();
}

bool THTMLContainer::OpenContainer()
{
  HTML->Add(DecodeRest(*Stream, true));
  return true;
}

bool TTextDocument::OpenContainer()
{
  Text.clear();
  FEndReached = false;
  const std::int64_t left = std::max<std::int64_t>(0, Stream->Size() - Stream->Position());
  FBuffer.resize(static_cast<std::size_t>(std::min<std::int64_t>(left, kChunkSize)));
  FBuffer.resize(Stream->Read(FBuffer.data(), FBuffer.size()));
  FResumePosition = Stream->Position();
  if (FBuffer.empty()) {
    FEndReached = true;
    return true;
  }
  std::size_t mark = 0;
  const int detected = DetectTextCodePage(FEndReached ? std::string_view(FBuffer) : WithoutCutSequence(FBuffer), mark);
  if (Encoding == 0) {
    Encoding = detected;
  } else if (detected != Encoding) {
    mark = 0;  // a mark of another encoding than the one set is text
  }
  FBuffer.erase(0, mark);
  FDecoder = std::make_unique<qvx::TTextDecoder>(Encoding);
  DecodeChunk(0);
  return true;
}

void TTextDocument::DecodeChunk(std::size_t Start)
{
  Text.resize(std::min(Start, Text.size()));
  FDecoder->Decode(FBuffer, FEndReached, Text);
}

bool TTextDocument::ReadChunk(std::size_t Start)
{
  if (!FDecoder) return false;
  if (Stream->Position() != FResumePosition) Stream->SetPosition(FResumePosition);
  const std::size_t wanted = Text.size() > Start ? Text.size() - Start : 0;
  FBuffer.resize(wanted);
  FBuffer.resize(Stream->Read(FBuffer.data(), wanted));
  FResumePosition = Stream->Position();
  FEndReached = FBuffer.size() < wanted;
  if (FBuffer.empty()) {
    // A sequence still cut at the end of the last chunk is written as U+FFFD.
    Text.resize(Start);
    FDecoder->Decode({}, true, Text);
    return false;
  }
  DecodeChunk(Start);
  return true;
}

void TTextDocument::ReadAll()
{
  if (FEndReached) return;
  // A character takes at least one byte in every code page: the bytes left
  // bound the text, so it grows without copying itself again and again.
  const std::int64_t left = std::max<std::int64_t>(0, Stream->Size() - FResumePosition);
  Text.reserve(Text.size() + static_cast<std::size_t>(std::min<std::int64_t>(left, kTextLimit)) + kChunkSize);
  // One chunk past the limit tells whether anything was left out.
  while (!FEndReached && Text.size() <= kTextLimit) {
    const std::size_t start = Text.size();
    Text.resize(start + kChunkSize);
    if (!ReadChunk(start)) break;
  }
  if (Text.size() > kTextLimit) {
    std::size_t keep = kTextLimit;
    if (Text[keep - 1] >= 0xD800 && Text[keep - 1] <= 0xDBFF) --keep;  // not half a surrogate pair
    Text.resize(keep);
    Shortened = true;
  }
}

String TTextDocument::GetHTML()
{
  if (HTML->TotalLength() == 0) {
    ReadAll();
    HTML->Add(DarkTheme
                  ? u"<div class=\"docbody\" style=\"white-space: pre-wrap; background:transparent;color:#eee\">"
                  : u"<div class=\"part docbody\" style=\"white-space: pre-wrap\">");
    // Encoded in slices (never between the halves of a surrogate pair): no
    // second copy of a large text is made at once.
    constexpr std::size_t kSlice = 1 << 16;
    for (std::size_t i = 0; i < Text.size();) {
      std::size_t n = std::min(kSlice, Text.size() - i);
      if (i + n < Text.size() && Text[i + n - 1] >= 0xD800 && Text[i + n - 1] <= 0xDBFF) --n;
      HTML->Add(EncodeHTMLEntities(StringView(Text).substr(i, n)));
      i += n;
    }
    if (Shortened) HTML->AddChar(u'\n').Add(qvx::kShortened);
    HTML->Add(u"</div>");
  }
  return HTML->AsString();
}

String TTextDocument::GetText(const THtTextCallback&)
{
  ReadAll();
  return Text;
}

String TTextDocument::GetStyle()
{
  return u"a {text-decoration: none; color: inherit} a:link:hover {text-decoration:underline} "
         u".cres {color:navy;font-weight:bold} .cstr {color:blue} .ccom {color:green;font-weight:italic}";
}

bool TMarkDownDocument::OpenContainer()
{
  TMDParser parser(DecodeRest(*Stream, false));
  parser.Render();
  HTML->Add(u"<div class=\"part docbody\">");
  HTML->Add(parser.OutStream->ToString());
  HTML->Add(u"</div>");
  return true;
}

String TMarkDownDocument::GetStyle()
{
  return u" pre, code {background: #eee; border-radius: 4px} pre {padding: 5px 8px 5px 8px} "
         u"code {padding: 2px 3px 2px 3px}pre code {border-radius: 0px; background: none}"
         u"blockquote {border-left: solid silver 2px; color: gray}a {text-decoration: none; color: steelblue}"
         u"a:hover {text-decoration: underline}img {max-width: 90%}table {border-collapse: collapse} "
         u"td, th { border: solid silver 1px; padding: 3px}";
}

}  // namespace html
