// The application's guard: an error escaping an event handler becomes the
// program's error message, and the actions' helper shows their errors.
#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <stdexcept>

#include "Common/xException.h"
#include "Converter/Core/dmProject.h"
#include "platform/ui/uiApplication.h"

namespace qvx {
namespace {

// Raises from its handler of user events what Raise throws.
class TFailingObject final : public QObject {
public:
  std::function<void()> Raise;
  // Sends it a user event through the application, as the event loop does.
  void Send()
  {
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(this, &event);
  }

protected:
  bool event(QEvent* Event) override
  {
    if (Event->type() == QEvent::User) Raise();
    return QObject::event(Event);
  }
};

class ApplicationTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    SetShowMessageHandler([this](const String& Text, TMsgDlgType Type) {
      Shown.push_back(Text);
      Types.push_back(Type);
    });
  }
  void TearDown() override { SetShowMessageHandler(nullptr); }

  std::vector<String> Shown;
  std::vector<TMsgDlgType> Types;
  TFailingObject Receiver;
};

TEST_F(ApplicationTest, AnErrorEscapingAnEventHandlerIsShownAfterTheEvent)
{
  ASSERT_NE(dynamic_cast<TApplication*>(QCoreApplication::instance()), nullptr);
  const struct {
    std::function<void()> Raise;
    String Text;
  } cases[] = {
      {[] { throw Exception(u"The file has gone"); }, u"The file has gone"},
      {[] { throw std::runtime_error("library failure"); }, u"library failure"},
      {[] { throw 42; }, u"Unexpected error"},
  };
  for (const auto& c : cases) {
    Shown.clear();
    Receiver.Raise = c.Raise;
    Receiver.Send();
    EXPECT_TRUE(Shown.empty()) << "not inside the event";
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown, std::vector<String>{c.Text});
    EXPECT_EQ(Types.back(), mtError);
  }
}

TEST_F(ApplicationTest, ErrorsRepeatedWhileOneWaitsShowOnce)
{
  Receiver.Raise = [] { throw Exception(u"Again"); };
  for (int i = 0; i < 5; ++i) Receiver.Send();
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown, std::vector<String>{u"Again"});
  Receiver.Send();
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown.size(), 2u) << "once shown, the next error shows again";
}

TEST_F(ApplicationTest, AnActionRunShowingErrorsShowsItsErrorAtOnce)
{
  EXPECT_FALSE(RunShowingErrors([] { throw Exception(u"Cannot save"); }));
  EXPECT_EQ(Shown, std::vector<String>{u"Cannot save"});
  EXPECT_TRUE(RunShowingErrors([] {}));
  EXPECT_EQ(Shown.size(), 1u);
}

}  // namespace
}  // namespace qvx
