#include "Rendering/Html/HTMLTask.h"

#include <unistd.h>

#include "Common/TextFileLines.h"
#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"

namespace qvx {

namespace {

constexpr StringView kFileScheme = u"file:";

// Deletes the file when it goes, also when the conversion raises.
class TTempFileGuard {
public:
  TTempFileGuard() = default;
  TTempFileGuard(const TTempFileGuard&) = delete;
  TTempFileGuard& operator=(const TTempFileGuard&) = delete;
  ~TTempFileGuard()
  {
    if (!FileName.empty()) ::unlink(StringToUtf8(FileName).c_str());
  }
  String FileName;
};

}  // namespace

TCustomHTMLTask::TCustomHTMLTask(THTMLConvertProperties& Properties) : TCustomTask(Properties) {}

TConvertResult TCustomHTMLTask::Convert(const String& Source, const String& Dest, const TCustomInfoRef&)
{
  String path = Source;
  if (GetFileExtLower(Source) == u"url") {
    path = ReadInternetShortcutURL(Source);
    if (path.empty()) {
      FProperties.AddLog(liWarning, Source, u"Can not find URL");
      return crSkip;
    }
  }
  if (IsURLSource(path)) DownloadFile(path, u"html", path);
  if (!Source.empty()) FURLRoot = ExtractFilePathAny(Source);
  TTempFileGuard temp;
  if (!path.empty() && HTMLProperties().Engine() == hteChrome && IsUnicodeFile(path)) {
    temp.FileName = MakeTempFileName(u".html");
    ConvertToUTF8File(path, temp.FileName);
  }
  const String fileName = temp.FileName.empty() ? path : temp.FileName;
  BeforeConvert(fileName, String());
  return InternalConvert(fileName, Dest);
}

String TCustomHTMLTask::CombineURL(const String& Relative, bool Raw) const
{
  const String combined = html::CombineURL(FURLRoot, Relative);
  if (Raw) return combined;
  String path = combined;
  if (combined.size() >= kFileScheme.size() && SameTextAscii(StringView(combined).substr(0, 5), kFileScheme)) {
    // A path of this system starts with one "/".
    const std::size_t start = combined.find_first_not_of(u'/', kFileScheme.size());
    path = u"/" + (start == String::npos ? String() : combined.substr(start));
  } else if (html::SchemeLength(combined) > 0) {
    return combined;
  }
  // In a path "+" is a plus sign, not an encoded blank.
  return html::HasValidEscapes(path) ? html::URLDecode(path, false) : Relative;
}

String ReadInternetShortcutURL(const String& FileName)
{
  bool inSection = false;
  for (const String& line : SplitLines(DecodeTextFile(ReadFileHead(FileName, 0)))) {
    const StringView text = Trim(line);
    if (text.starts_with(u'[')) {
      inSection = SameTextAscii(text, u"[InternetShortcut]");
    } else if (const std::size_t equals = text.find(u'='); inSection && equals != StringView::npos) {
      if (SameTextAscii(Trim(text.substr(0, equals)), u"URL")) return String(Trim(text.substr(equals + 1)));
    }
  }
  return {};
}

bool IsUnicodeFile(const String& FileName)
{
  const RawByteString head = ReadFileHead(FileName, 3);
  return head.size() > 2 && (head[1] == '\0' || (head[0] == '\xFE' && head[1] == '\xFF'));
}

void ConvertToUTF8File(const String& Source, const String& Dest)
{
  const RawByteString bytes = ReadFileHead(Source, 0);
  const bool bigEndian = bytes.starts_with("\xFE\xFF");
  const bool littleEndianMark = bytes.starts_with("\xFF\xFE");
  const String text = DecodeText(std::string_view(bytes).substr(bigEndian || littleEndianMark ? 2 : 0),
                                 bigEndian ? CP_UTF16BE : CP_UTF16LE);
  String lines;
  for (const String& line : SplitLines(text)) lines += line + u"\n";
  WriteTextFile(lines, Dest, false);
}

}  // namespace qvx
