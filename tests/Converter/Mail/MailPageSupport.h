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
class DataAttach final : public IMailAttach {
public:
  DataAttach(String FileName, RawByteString Data, String ContentID = {}, String ContentType = {})
      : FFileName(std::move(FileName)), FData(std::move(Data)), FContentID(std::move(ContentID)),
        FContentType(std::move(ContentType))
  {
  }
  String FileName() const override { return FFileName; }
  TStream* Content() override { return &FData; }
  String ContentID() const override { return FContentID; }
  String ContentType() const override { return FContentType; }
  String ContentDisposition() const override { return {}; }
  String ContentLocation() const override { return {}; }
  std::shared_ptr<IMailMessage> AsMailMessage() override { return nullptr; }

private:
  String FFileName;
  TMemoryStream FData;
  String FContentID, FContentType;
};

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
