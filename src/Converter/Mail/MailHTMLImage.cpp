#include "Converter/Mail/MailHTMLImage.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "Common/xCodePage.h"
#include "Common/xException.h"
#include "Common/xFileList.h"
#include "Common/xHash.h"
#include "Common/xRegEx.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/cmTask.h"
#include "html/dom/htEntities.h"
#include "html/dom/htParser.h"

namespace qvx {

namespace {

// Percent-decoding an address more often than this is no real address.
constexpr int kMaxURLDecodePasses = 8;
constexpr std::size_t kScanChunk = 1 << 16;

bool SameText(StringView a, StringView b)
{
  return THashStringKey{kcIgnoreCase}.Equal(a, b);
}

int HexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass of percent-decoding. Strict: false at a "%" before anything but
// "%" or two hexadecimal digits; else such a "%" and the two characters after
// it (or the rest, when fewer follow) are copied as they are.
bool PercentPass(std::string_view in, std::string& out, bool strict)
{
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 1 < in.size() && in[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 2 < in.size() && HexDigit(in[i + 1]) >= 0 && HexDigit(in[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(in[i + 1]) * 16 + HexDigit(in[i + 2]));
      i += 2;
    } else if (strict) {
      return false;
    } else {
      out += in.substr(i, 3);
      i += 2;
    }
  }
  return true;
}

// Bytes as text with one code unit per byte, and back.
String Widen(std::string_view bytes)
{
  String text(bytes.size(), u'\0');
  std::transform(bytes.begin(), bytes.end(), text.begin(), [](char c) { return static_cast<unsigned char>(c); });
  return text;
}

std::string Narrow(StringView text)
{
  std::string bytes(text.size(), '\0');
  std::transform(text.begin(), text.end(), bytes.begin(), [](char16_t c) { return static_cast<char>(c); });
  return bytes;
}

// Drops carriage returns and line feeds, and an "=" right before a dropped
// line break (a quoted-printable soft line break).
std::string RemoveSoftBreaks(std::string_view in)
{
  std::string out;
  bool afterBreak = false;
  for (std::size_t i = in.size(); i-- > 0;) {
    const char c = in[i];
    if (c == '\r' || c == '\n') {
      afterBreak = true;
      continue;
    }
    if (!(c == '=' && afterBreak)) out += c;
    afterBreak = false;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// The code point of a numeric reference's digits ("#65", "#x41"); 0 when none.
char32_t NumericReference(std::string_view digits)
{
  const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
  if (hex) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 7) return 0;
  char32_t value = 0;
  for (const char c : digits) {
    const int d = HexDigit(c);
    if (d < 0 || (!hex && d > 9)) return 0;
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
  }
  return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF) ? value : 0;
}

// "&amp;", "&apos;", "&lt;", "&gt;", "&quot;" and numeric references (as
// UTF-8); other references stay.
std::string DecodeReferences(std::string_view in)
{
  static constexpr std::pair<std::string_view, char> kNamed[] = {
    {"&amp;", '&'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    if (in[i] != '&') {
      out += in[i++];
      continue;
    }
    const std::string_view rest = in.substr(i);
    const auto named = std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& n) { return rest.starts_with(n.first); });
    if (named != std::end(kNamed)) {
      out += named->second;
      i += named->first.size();
      continue;
    }
    const std::size_t semi = rest.find(';');
    const char32_t code = rest.starts_with("&#") && semi != std::string_view::npos && semi <= 10
                            ? NumericReference(rest.substr(2, semi - 2))
                            : 0;
    if (code) {
      String character;
      html::AppendCodePoint(character, code);
      out += StringToUtf8(character);
      i += semi + 1;
    } else {
      out += in[i++];
    }
  }
  return out;
}

}  // namespace

std::string DecodeURLPercent(std::string_view Text)
{
  std::string out;
  PercentPass(Text, out, false);
  return out;
}

bool MatchAttachSource(StringView Source, IMailAttach& Attach)
{
  if (Source.empty()) return false;
  const String id = Attach.ContentID();
  if (SameText(Source, u"cid:" + id) || SameText(Source, u"\\htmlbase " + id)) return true;
  const String name = Attach.FileName();
  if (SameText(name, AnsiToString(DecodeURLPercent(StringToAnsi(Source))))) return true;
  if (SameText(Source, u"\\htmlbase " + name)) return true;
  const String location = Attach.ContentLocation();
  return SameText(Source, location) || SameText(location, DecodeXMLEntities(Source));
}

void TMailHTMLImage::Parse(IMailMessage& Msg)
{
  FImages.clear();
  FOtherSources.clear();
  const String body = Msg.Body(mbtHTML);
  html::THtmlParser parser(body, false);
  while (parser.NextItem()) {
    if (parser.TagType != html::htIdent || parser.IsCloseTag) continue;
    if (parser.Tag != u"img") {
      if (parser.Attributes)
        if (String background = parser.Attributes->GetAttribute(u"background"); !background.empty())
          FOtherSources.push_back(std::move(background));
      continue;
    }
    if (parser.Attributes)
      FImages.emplace_back(parser.Attributes->GetAttribute(u"src"), parser.Attributes->GetAttribute(u"alt"));
    else
      FImages.emplace_back();
  }
  // Greedy on purpose: one match runs from the first element to the body's
  // last "/>", its group from the last "src=" before that. A search that
  // backtracks past the match limit finds nothing.
  static const TRegEx vml(u"<v:imagedata.*src=(.*)/>", roCaseless | roDotAll);
  std::vector<TRegExGroup> groups;
  std::size_t start = 0;
  while (vml.Search(body, &groups, start)) {
    if (groups[1].Position != String::npos)
      FOtherSources.push_back(UnquoteText(StringView(body).substr(groups[1].Position, groups[1].Length), u'"'));
    start = groups[0].Position + std::max<std::size_t>(groups[0].Length, 1);
  }
  AddStyleSources(body);
}

// The addresses of CSS url() references anywhere in the body, in style
// elements and style attributes alike; one pass over the body.
void TMailHTMLImage::AddStyleSources(StringView Body)
{
  for (std::size_t at = PosTextFrom(u"url(", Body, 0); at != String::npos; at = PosTextFrom(u"url(", Body, at)) {
    at += 4;
    const std::size_t close = Body.find(u')', at);
    if (close == StringView::npos) return;
    String source(Trim(Body.substr(at, close - at)));
    if (source.size() >= 2 && (source.front() == u'"' || source.front() == u'\'') && source.back() == source.front())
      source = source.substr(1, source.size() - 2);
    if (!source.empty()) FOtherSources.push_back(std::move(source));
    at = close + 1;
  }
}

bool TMailHTMLImage::IsHTMLNeedImage(const IMailMessagePtr& Msg, IMailAttach& Attach)
{
  if (Msg != FMsg) {
    FMsg = Msg;
    FImages.clear();
    FOtherSources.clear();
    if (Msg) Parse(*Msg);
  }
  for (const auto& [src, alt] : FImages)
    if (MatchAttachSource(src, Attach) || MatchAttachSource(alt, Attach)) return true;
  return std::any_of(FOtherSources.begin(), FOtherSources.end(),
                     [&](const String& src) { return MatchAttachSource(src, Attach); });
}

bool TImageTagScanner::Feed(std::string_view Bytes, const TFound& Found)
{
  static constexpr std::string_view kOpen = "<img";
  std::size_t i = 0;
  while (i < Bytes.size()) {
    if (FMatched == 0) {
      i = Bytes.find('<', i);
      if (i == std::string_view::npos) return true;
    }
    if (FMatched < kOpen.size()) {
      const char c = Bytes[i++];
      if (AsciiLowerChar(static_cast<unsigned char>(c)) == kOpen[FMatched]) {
        FTag += c;
        ++FMatched;
      } else {
        FTag.assign(c == '<' ? 1 : 0, c);
        FMatched = FTag.size();
      }
      continue;
    }
    if (FTag.size() == kOpen.size()) {
      FTag += Bytes[i++];  // the one byte the tag needs before its ">", whatever it is
      continue;
    }
    const std::size_t close = Bytes.find('>', i);
    const std::size_t end = close == std::string_view::npos ? Bytes.size() : close + 1;
    const std::size_t room = kMaxImageTagBytes - FTag.size();
    if (end - i > room) {
      // Too long for a tag: dropped, and the search starts again after it.
      i += room;
      FTag.clear();
      FMatched = 0;
      continue;
    }
    FTag.append(Bytes.substr(i, end - i));
    i = end;
    if (close != std::string_view::npos) {
      const bool goOn = Found(FTag);
      FTag.clear();
      FMatched = 0;
      if (!goOn) return false;
    } else if (FTag.size() == kMaxImageTagBytes) {
      FTag.clear();
      FMatched = 0;
    }
  }
  return true;
}

String ExtractImageURL(std::string_view Tag)
{
  static const TRegEx url(u"(https?):\\/\\/(www\\.)?[a-z0-9\\.:\\n].*?(\\h|\"|>)", roCaseless | roDotAll);
  const String text = Widen(Tag);
  std::vector<TRegExGroup> groups;
  if (!url.Search(text, &groups)) return {};
  std::string address = DecodeReferences(
    RemoveSoftBreaks(Narrow(StringView(text).substr(groups[0].Position, groups[0].Length - 1))));
  std::string next;
  for (int pass = 0; pass < kMaxURLDecodePasses && address.find('%') != std::string::npos; ++pass) {
    if (!PercentPass(address, next, true)) break;
    address.swap(next);
  }
  return AnsiToString(address);
}

// What the window thread and the worker share: the file list while it may
// be read (posted calls that run after Cancel find none).
struct TMailImageReadAhead::TShared {
  TFileList* List = nullptr;
};

namespace {

// One call that the worker has the window thread run, and its answer.
struct TEntryCall {
  std::mutex Lock;
  std::condition_variable_any Done;
  bool Finished = false;
  bool InRange = false;
  IMailMessagePtr Msg;
};

}  // namespace

TMailImageReadAhead::TMailImageReadAhead(TFileList& FileList, std::shared_ptr<IWebCache> WebCache,
                                         std::shared_ptr<IDispatcher> Dispatcher)
  : FShared(std::make_shared<TShared>(TShared{&FileList})),
    FWebCache(WebCache ? std::move(WebCache) : ClassManager().GetInterface<IWebCache>()),
    FDispatcher(std::move(Dispatcher))
{
}

TMailImageReadAhead::~TMailImageReadAhead()
{
  Cancel();
}

void TMailImageReadAhead::Execute()
{
  if (!FWebCache || !FDispatcher || FWorker.joinable()) return;
  FWorker = std::jthread([this](std::stop_token stop) { ThreadDownload(stop); });
}

void TMailImageReadAhead::Cancel()
{
  FShared->List = nullptr;
  if (!FWorker.joinable()) return;
  FWorker.request_stop();
  FWorker.join();
}

void TMailImageReadAhead::ThreadDownload(std::stop_token Stop)
{
  for (int index = 0; !Stop.stop_requested(); ++index) {
    auto call = std::make_shared<TEntryCall>();
    FDispatcher->Post([shared = FShared, call, index] {
      IMailMessagePtr msg;
      bool inRange = false;
      if (TFileList* list = shared->List) {
        inRange = index < list->Count();
        if (inRange)
          if (const auto* info = list->GetInfoAs<TFileListInfo>(index, kMailInfo)) msg = info->Msg;
      }
      const std::lock_guard lock(call->Lock);
      call->InRange = inRange;
      call->Msg = std::move(msg);
      call->Finished = true;
      call->Done.notify_all();
    });
    std::unique_lock lock(call->Lock);
    if (!call->Done.wait(lock, Stop, [&] { return call->Finished; }) || !call->InRange) break;
    const IMailMessagePtr msg = std::move(call->Msg);
    lock.unlock();
    const auto rawSource = Supports<IMailMessage5>(msg);
    if (!rawSource) continue;
    try {
      const std::unique_ptr<TStream> raw = rawSource->RawStream();
      if (raw && !ScanImageURLs(*raw, Stop)) break;
    } catch (const Exception&) {
      // A message that cannot be read again has no addresses to give.
    }
  }
  FTerminated = true;
}

bool TMailImageReadAhead::ScanImageURLs(TStream& Raw, std::stop_token Stop)
{
  TImageTagScanner scanner;
  std::string chunk(kScanChunk, '\0');
  const auto found = [&](std::string_view tag) {
    if (Stop.stop_requested()) return false;
    const String address = ExtractImageURL(tag);
    if (!address.empty()) FWebCache->Queue(address);
    return true;
  };
  Raw.SetPosition(0);
  while (const std::size_t got = Raw.Read(chunk.data(), chunk.size()))
    if (!scanner.Feed(std::string_view(chunk.data(), got), found)) return false;
  return true;
}

}  // namespace qvx
