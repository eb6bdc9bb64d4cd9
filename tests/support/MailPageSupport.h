#pragma once
// Messages with the parts the page composer reads (sender IP, raw headers,
// attachments with data), and the page of such a message.
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailProp.h"
#include "support/FakeMail.h"

namespace qvx::testing {

class PageMessage final : public FakeMessage {
public:
  String SenderIP() override { return IP; }
  String Headers() override { return HeaderText; }
  String IP, HeaderText;
};

// An attachment with data of its own.
inline std::shared_ptr<FakeAttach> DataAttach(String FileName, RawByteString Data, String ContentID = {},
                                              String ContentType = {})
{
  auto attach = std::make_shared<FakeAttach>(std::move(FileName), std::move(ContentID), std::move(ContentType));
  attach->SetData(std::move(Data));
  return attach;
}

// The smallest JPEG and PNG heads DetectImageFormat knows.
inline const RawByteString kJpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg data";
inline const RawByteString kPngBytes = std::string("\x89PNG\r\n\x1A\n", 8) + "png data";

// The HTML output task with a page of one message as ProcessMessage builds it.
class PageTask final : public TMailHTMLTask {
public:
  using TMailHTMLTask::TMailHTMLTask;
  std::string Page(const std::shared_ptr<IMailMessage>& Msg, const String& Dest = u"/out/page.html")
  {
    FDestination = Dest;
    TMailHTMLContext context;
    if (ProcessMessage(context, Msg, Dest) != crOK || context.Pages.empty()) return {};
    return context.Pages.front();
  }
};

inline std::string BuildMessagePage(TMailProperties& Job, const std::shared_ptr<IMailMessage>& Msg)
{
  PageTask task(Job);
  return task.Page(Msg);
}

// How often a pattern matches.
inline int CountMatches(const std::string& Text, const std::string& Pattern)
{
  const std::regex re(Pattern);
  return static_cast<int>(std::distance(std::sregex_iterator(Text.begin(), Text.end(), re), std::sregex_iterator()));
}

}  // namespace qvx::testing
