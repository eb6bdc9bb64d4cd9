/*
 * Answers a conversion's questions without a user: the force mode settles existing outputs, a
 * missing source cancels, and message events become log entries in the converter's job. A rename
 * goes through NextFreeName, which tests candidate names on disk until one is unused.
 */
#include "Converter/Core/cmTaskController.h"

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

namespace {

// Every line break (CR LF, CR or LF) becomes one blank.
String FlattenLineBreaks(StringView text)
{
  String result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      result += u' ';
    } else {
      result += text[i] == u'\n' ? u' ' : text[i];
    }
  }
  return result;
}

}  // namespace

void TCustomTaskController::AskOverwrite(void*, String& FileName, TConvertResult& CheckResult)
{
  // ffoNone and ffoOverwrite both end as crOK with the name unchanged.
  if (FForce == ffoSkip) {
    CheckResult = crSkip;
    return;
  }
  CheckResult = crOK;
  if (FForce == ffoRename) FileName = NextFreeName(FileName);
}

void TCustomTaskController::FileNotFound(void*, String&, TConvertResult& CheckResult)
{
  CheckResult = crCancel;
}

void TCustomTaskController::CustomEvent(void*, std::int32_t GUIObjectType, TConvertResult& CheckResult,
                                        TGUIEventData* Data)
{
  // Other events leave CheckResult as the caller set it, so the caller's preset value is the
  // answer.
  if (GUIObjectType != gtMessage) return;
  const auto* message = dynamic_cast<const TGUIMessageData*>(Data);
  if (!message) return;
  const bool isError = message->MessageType == mtError;
  if (FConverter)
    FConverter->Properties().AddLog(isError ? liError : liMessage, message->FileName,
                                    FlattenLineBreaks(message->Message));
  if (!isError) CheckResult = crSkip;
}

String NextFreeName(const String& FileName)
{
  const String ext = FileName.substr(StripFileExt(FileName, true).size());
  String base = StripFileExt(FileName, true);
  long long n = 0;
  // Traced: "report(3).pdf" gives open = 7 and digits = 1, so n = 3, the base shrinks to "report"
  // and the first try is "report(4).pdf". "a(0)" keeps its suffix and becomes "a(0)(1)".
  if (base.ends_with(u')')) {
    std::size_t open = base.size() - 1;
    while (open > 0 && base[open - 1] >= u'0' && base[open - 1] <= u'9') --open;
    const std::size_t digits = base.size() - 1 - open;
    // Eighteen digits always fit in a long long, so stoll cannot overflow.
    if (digits > 0 && digits <= 18 && open > 0 && base[open - 1] == u'(') {
      n = std::stoll(StringToUtf8(StringView(base).substr(open, digits)));
      if (n > 0) base.resize(open - 1);
    }
  }
  String name;
  do {
    ++n;
    name = base + u"(" + IntToStr(n) + u")" + ext;
  } while (FileOrFolderExists(name));
  return name;
}

}  // namespace qvx
