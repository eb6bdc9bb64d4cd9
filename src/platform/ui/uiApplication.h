#pragma once
// The window program's application object and the one way its actions show
// their errors: an error raised by an action of the user ends as the
// program's error message, never as an abort.
#include <QApplication>
#include <exception>
#include <functional>

#include "Common/xTypes.h"

namespace qvx {

// The text of an error as the user reads it: an Exception's message, else the
// library's text.
String ErrorText(const std::exception& E);
// Runs the action; an error it raises is shown as an error message and goes
// no further. False when it raised.
bool RunShowingErrors(const std::function<void()>& Action);

// Qt cannot carry an exception through its event loop: one that escapes an
// event handler would end the program. Here it ends at the event instead,
// shown (after the event, so a paint or a layout is not re-entered) as the
// program's error message. While one such message waits or shows, further
// ones go to the log only, so a handler that fails on every paint cannot pile
// up dialogs.
class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* Receiver, QEvent* Event) override;

private:
  void ShowEscapedError(const String& Text);

  bool FShowing = false;
};

}  // namespace qvx
