#include "StartupCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "gui/frBrowse.h"
#include "gui/frEMLBrowse.h"
#include "platform/ui/uiQtString.h"

namespace qvx {

namespace {

constexpr int kPollMs = 100;
constexpr int kTimeoutMs = 60000;

// The files of the folder the mail list shows.
int ListedFileCount(const String& Folder)
{
  TStringList files;
  EnumFolderFiles(Folder, files, false, String(), String(), false);
  int count = 0;
  for (const String& file : files)
    if (gui::OpensAsMail(file)) ++count;
  return count;
}

}  // namespace

void StartStartupCheckIfAsked(gui::TMainForm& Form, const String& Folder)
{
  const QString picture = qEnvironmentVariable("NESTWICK_STARTUP_CHECK");
  if (picture.isEmpty()) return;
  const int expected = ListedFileCount(IncludePathDelimiter(Folder));
  auto* poll = new QTimer(&Form);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(poll, &QTimer::timeout, &Form, [&Form, poll, clock, expected, picture] {
    gui::TBrowseFrame* frame = Form.BrowseFrame();
    const int listed = frame ? frame->FileCount() : 0;
    if (listed == expected && expected > 0) {
      poll->stop();
      const bool saved = Form.grab().save(picture);
      QCoreApplication::exit(saved ? 0 : 1);
    } else if (clock->elapsed() > kTimeoutMs) {
      poll->stop();
      qWarning("start-up check: %d of %d files listed", listed, expected);
      QCoreApplication::exit(1);
    }
  });
  poll->start(kPollMs);
}

}  // namespace qvx
