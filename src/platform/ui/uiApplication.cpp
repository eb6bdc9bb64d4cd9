/*
 * Turns exceptions into error messages, either around a single action or at the event dispatch,
 * where the message is queued rather than shown at once.
 */
#include "platform/ui/uiApplication.h"

#include <QTimer>
#include <utility>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "platform/ui/uiQtString.h"

namespace qvx {

String ErrorText(const std::exception& E)
{
  if (const auto* own = dynamic_cast<const Exception*>(&E)) return own->Message();
  return Utf8ToString(E.what());
}

bool RunShowingErrors(const std::function<void()>& Action)
{
  try {
    Action();
    return true;
  } catch (const std::exception& e) {
    ShowTypedMessage(ErrorText(e), mtError);
    return false;
  }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& e) {
    ShowEscapedError(ErrorText(e));
  } catch (...) {
    ShowEscapedError(u"Unexpected error");
  }
  return false;
}

void TApplication::ShowEscapedError(const String& Text)
{
  // Sets the flag and tests its old value in one step; it stays set until the dialog has returned.
  if (std::exchange(FShowing, true)) {
    qWarning("unhandled error: %s", qUtf8Printable(ToQString(Text)));
    return;
  }
  // The text is captured by value because the caller's string is gone when the timer fires.
  QTimer::singleShot(0, this, [this, Text] {
    ShowTypedMessage(Text, mtError);
    FShowing = false;
  });
}

}  // namespace qvx
