// The message view opening the pages of a message with 20 attachments, each
// an attached message shown in a message view of its own, in an offscreen
// window: one Navigate and 20 attachment clicks per iteration.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "Common/xUnicode.h"
#include "Converter/Mail/MailUnits.h"
#include "gui/GuiUnits.h"
#include "gui/frMailInfo.h"
#include "html/layout/htDocument.h"
#include "support/FakeMail.h"

using namespace qvx;

namespace {

constexpr int kAttachments = 20;

std::shared_ptr<testing::FakeMessage> MessageWithAttachments()
{
  auto msg = std::make_shared<testing::FakeMessage>();
  msg->SenderValue = std::make_shared<testing::FakeRecipient>(u"Ann Smith", u"ann@example.com");
  msg->SubjectValue = u"Twenty files";
  msg->TextBody = u"See the files.";
  auto list = std::make_shared<testing::FakeAttachList>();
  for (int i = 0; i < kAttachments; ++i) {
    auto attach = std::make_shared<testing::FakeAttach>(u"part" + IntToStr(i) + u".eml");
    attach->SetData("From: Bob <bob@example.com>\r\nTo: ann@example.com\r\nSubject: Part " + std::to_string(i) +
                    "\r\nContent-Type: text/plain\r\n\r\nThe text of part " + std::to_string(i) + ".\r\n");
    list->Items.push_back(attach);
  }
  msg->AttachValues = list;
  return msg;
}

void BM_OpenAttachmentPages(benchmark::State& state)
{
  // The application ends with the run, before the engine's static font
  // collections (as in the tests); the fixed iteration count runs this once.
  int argc = 1;
  char name[] = "AttachmentPagesBench";
  char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitMailUnits();
  gui::InitGuiUnits();
  const auto msg = MessageWithAttachments();
  gui::TMailInfoFrame view;
  view.resize(1000, 800);
  view.show();
  for (auto _ : state) {
    view.Navigate(msg);
    for (int i = 0; i < kAttachments; ++i)
      view.HeaderURLClick(
          dynamic_cast<html::TElement*>(view.HeaderHTML->Doc().FindNodebyAttr(u"a", u"href", IntToStr(i))));
    QApplication::processEvents();
  }
  state.counters["pages"] = kAttachments;
}
BENCHMARK(BM_OpenAttachmentPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
