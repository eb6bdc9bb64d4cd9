#include "gui/frEMLInfo.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "Common/xDateFormat.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Mail/FileMailMsg.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

String RecipientsLine(IMailMessage& Msg, TMailRecipientType Type)
{
  const IMailRecipientListPtr list = Msg.Recipients(Type);
  if (!list) return {};
  String line;
  for (int i = 0; i < list->Count(); ++i) {
    if (!line.empty()) line += u", ";
    line += list->Item(i)->Caption();
  }
  return line;
}

}  // namespace

String MessagePreviewText(const String& FileName)
{
  try {
    const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(FileName, false));
    if (!msg) return {};
    String text;
    const auto field = [&text](StringView Name, const String& Value) {
      if (!Value.empty()) text += String(Name) + u": " + Value + u"\n";
    };
    if (const IMailRecipientPtr sender = msg->Sender()) field(u"From", sender->Caption());
    field(u"To", RecipientsLine(*msg, mrtTo));
    field(u"Cc", RecipientsLine(*msg, mrtCC));
    if (const TDateTime date = msg->Date(mdClientSubmit); date != 0)
      field(u"Date", FormatDateTime(u"yyyy-mm-dd hh:nn", date));
    field(u"Subject", msg->Subject());
    String body = msg->Body(mbtText);
    std::erase(body, u'\r');
    return text + u"\n" + body;
  } catch (const Exception& e) {
    return e.Message();
  }
}

TEMLInfoFrame::TEMLInfoFrame(QWidget* Parent) : TInfoFrame(Parent), FView(new QPlainTextEdit(this))
{
  FView->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FView);
  resize(460, 293);
}

void TEMLInfoFrame::FileChanged(const String& FileName)
{
  TInfoFrame::FileChanged(FileName);
  FView->setPlainText(FileName.empty() ? QString() : ToQString(MessagePreviewText(FileName)));
}

void RegisterInfoFrames()
{
  RegisterClassByName(u"EMLInfo", ClassReference<TEMLInfoFrame, TInfoFrame, QWidget*>(u"EMLInfo"));
}

}  // namespace qvx::gui
