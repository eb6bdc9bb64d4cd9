#include "StartupCheck.h"

#include "AttachmentClick.h"
#include "PreviewCheck.h"

#include <QApplication>
#include <QScreen>
#include <QSplitter>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <memory>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXMLIni.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/EMLProp.h"
#include "Converter/Mail/MailMsgIntf.h"
#include "gui/fmPrint.h"
#include "gui/frBrowse.h"
#include "gui/frEMLBrowse.h"
#include "gui/frFileBrowse.h"
#include "gui/frMailInfo.h"
#include "html/layout/htDocument.h"
#include "platform/ui/uiHtPanel.h"
#include "platform/ui/uiQtString.h"

namespace qvx {

namespace {

constexpr int kPollMs = 100;
constexpr int kTimeoutMs = 60000;
// The share of the body pane's pixels that must differ from its background.
constexpr double kMinInkShare = 0.02;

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

// The picture the view must show: its alt text and its colour.
struct TExpectedPicture {
  String Alt;
  QColor Colour;
};

// What the message view shows of the selected file, checked point by point;
// Failed() lists the points that do not hold yet.
class TViewCheck {
public:
  TViewCheck(gui::TMailInfoFrame& View, const TExpectedPicture& Picture) : FView(View), FPicture(Picture) {}

  QStringList Failed()
  {
    QStringList failed;
    const IMailMessagePtr& msg = FView.Msg();
    if (!msg || FView.NoMail()) return {"no message shown"};
    const String subject = msg->Subject();
    if (subject.empty() || FView.HeaderHTML->Doc().GetInnerText().find(subject) == String::npos)
      failed << "the header block does not show the subject \"" + ToQString(subject) + "\"";
    FGrab = FView.grab().toImage().convertToFormat(QImage::Format_RGB32);
    THtPanel& body = *FView.BodyHTML;
    const QRect area(body.viewport()->mapTo(&FView, QPoint(0, 0)), body.viewport()->size());
    if (InkShare(area) < kMinInkShare) failed << "the HTML pane painted no body";
    if (!FPicture.Alt.empty()) failed << PictureFailure(body);
    failed.removeAll(QString());
    return failed;
  }
  const QImage& Grab() const { return FGrab; }

private:
  // The share of the area's pixels unlike its top left one (the background).
  double InkShare(const QRect& Area) const
  {
    const QRect r = Area.intersected(FGrab.rect());
    if (r.isEmpty()) return 0;
    const QRgb background = FGrab.pixel(r.topLeft());
    long ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (FGrab.pixel(x, y) != background) ++ink;
    return static_cast<double>(ink) / (static_cast<double>(r.width()) * r.height());
  }

  QString PictureFailure(THtPanel& Body) const
  {
    html::THtDocument& doc = Body.Doc();
    auto* picture = static_cast<html::TElement*>(doc.FindNodebyAttr(u"", u"alt", FPicture.Alt));
    if (!picture) return "no picture \"" + ToQString(FPicture.Alt) + "\" in the body";
    const html::TRectF box = picture->BorderRect();
    if (box.Right - box.Left < 1 || box.Bottom - box.Top < 1) return "the picture is not laid out";
    // The middle of the part of its box the pane shows (a wide picture may
    // reach beyond a narrow pane).
    const html::TPointF topLeft =
        doc.DocumenttoViewport({picture->GetRealLeft() + box.Left, picture->GetRealTop() + box.Top});
    const html::TPointF bottomRight =
        doc.DocumenttoViewport({picture->GetRealLeft() + box.Right, picture->GetRealTop() + box.Bottom});
    const QRect shown = QRect(QPoint(static_cast<int>(topLeft.X) + 1, static_cast<int>(topLeft.Y) + 1),
                              QPoint(static_cast<int>(bottomRight.X) - 2, static_cast<int>(bottomRight.Y) - 2))
                            .intersected(Body.viewport()->rect());
    if (shown.isEmpty()) return "the picture lies outside the view";
    const QPoint at = Body.viewport()->mapTo(&FView, shown.center());
    const QColor seen(FGrab.pixel(at));
    if (seen.rgb() != FPicture.Colour.rgb())
      return QString("the picture shows %1 at (%2, %3), not %4")
          .arg(seen.name(), QString::number(at.x()), QString::number(at.y()), FPicture.Colour.name());
    return {};
  }

  gui::TMailInfoFrame& FView;
  TExpectedPicture FPicture;
  QImage FGrab;
};

// A right-click on the header block's first attachment, sent through the
// view's window as the window system sends it (Qt asks for the context menu
// on the press): the attachment's menu, with Save and Open, must show. Empty
// when it does.
QString AttachmentMenuFailure(gui::TMailInfoFrame& View)
{
  if (const QString failed = ClickAttachment(View, 0, Qt::RightButton); !failed.isEmpty()) return failed;
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return "a right-click on an attachment shows no menu";
  QStringList captions;
  for (const QAction* action : menu->actions())
    if (action->isVisible() && !action->isSeparator()) captions << action->text();
  menu->close();
  if (!captions.contains("Save") || !captions.contains("Open"))
    return "a right-click on an attachment shows the menu " + captions.join(", ") + ", not Save and Open";
  return {};
}

// "<alt text>:<#rrggbb>"; an empty alt when not asked.
TExpectedPicture ExpectedPicture()
{
  const QString text = qEnvironmentVariable("NESTWICK_VIEW_CHECK_PICTURE");
  const qsizetype colon = text.lastIndexOf(':');
  if (colon < 0) return {};
  return {FromQString(text.left(colon)), QColor(text.mid(colon + 1))};
}

// Checks the files (comma-separated names in the folder) in the list and
// builds the PDF the print preview shows of the checked messages, as Print
// does; without a printer Print itself stops at "No printers found".
bool PrintChecked(gui::TMainForm& Form, const String& Folder, const QString& Files, const QString& Pdf)
{
  gui::TBrowseFrame* frame = Form.BrowseFrame();
  for (const QString& name : Files.split(',', Qt::SkipEmptyParts)) frame->CheckFile(Folder + FromQString(name), true);
  const std::unique_ptr<TCustomProperties> job =
      CreatePropertiesPrint(ClassReference<TEMLProperties, TCustomProperties>(u"TEMLProperties"));
  job->SetConvertTypeStr(u"pdf");
  frame->PopulateList(job->List());
  const int wanted = static_cast<int>(Files.split(',', Qt::SkipEmptyParts).size());
  if (job->List().Count() != wanted) {
    qWarning("print check: %d of %d files checked", job->List().Count(), wanted);
    return false;
  }
  gui::BuildPrintPdf(*job, TPaperProperties(nullptr), FromQString(Pdf));
  return FileExists(FromQString(Pdf));
}

// Selects the file in the list, then polls the view until every point holds;
// then, when asked, prints checked messages into a PDF.
void StartViewCheck(gui::TMainForm& Form, const String& File, const QString& Picture)
{
  if (gui::TFileBrowseFrame* list = Form.FileBrowseFrame()) list->Locate(File);
  auto* poll = new QTimer(&Form);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  const TExpectedPicture expected = ExpectedPicture();
  QObject::connect(
      poll, &QTimer::timeout, &Form, [&Form, poll, clock, expected, Picture, Folder = ExtractFilePathAny(File)] {
        auto* view = dynamic_cast<gui::TMailInfoFrame*>(Form.InfoFrame());
        if (!view) {
          poll->stop();
          qWarning("view check: the window has no message view");
          QCoreApplication::exit(1);
          return;
        }
        TViewCheck check(*view, expected);
        QStringList failed = check.Failed();
        if (!failed.isEmpty() && clock->elapsed() <= kTimeoutMs) return;
        poll->stop();
        if (failed.isEmpty()) failed << AttachmentMenuFailure(*view);
        failed.removeAll(QString());
        const bool saved = check.Grab().save(Picture);
        for (const QString& point : failed) qWarning("view check: %s", qUtf8Printable(point));
        if (!saved) qWarning("view check: the picture could not be saved");
        bool printed = true;
        if (const QString pdf = qEnvironmentVariable("NESTWICK_PRINT_CHECK"); !pdf.isEmpty() && failed.isEmpty())
          printed = PrintChecked(Form, Folder, qEnvironmentVariable("NESTWICK_PRINT_CHECK_FILES"), pdf);
        QCoreApplication::exit(failed.isEmpty() && saved && printed ? 0 : 1);
      });
  poll->start(kPollMs);
}

// The polls the tree-width step waits for the window to be laid out, and
// then for the grown window.
constexpr int kTreeCheckPolls = 50;

// One turn of the tree-width step: empty when the tree is Width pixels wide.
QString TreeWidthFailure(gui::TMainForm& Form, int Width, const char* When)
{
  const int shown = Form.pnTree->width();
  if (shown == Width) return {};
  return QString("the folder tree is %1 px wide %2, not %3").arg(shown).arg(When).arg(Width);
}

}  // namespace

void StartTreeWidthCheckIfAsked(gui::TMainForm& Form)
{
  bool given = false;
  const int width = qEnvironmentVariableIntValue("NESTWICK_TREE_CHECK", &given);
  if (!given || width <= 0) return;
  QGuiApplication::setQuitOnLastWindowClosed(false);
  auto* poll = new QTimer(&Form);
  auto polls = std::make_shared<int>(0);
  auto grown = std::make_shared<bool>(false);
  auto failed = std::make_shared<QStringList>();
  QObject::connect(poll, &QTimer::timeout, &Form, [&Form, poll, polls, grown, failed, width] {
    ++*polls;
    const QList<int> sizes = Form.Splitter->sizes();
    if (!*grown) {
      if (*polls < kTreeCheckPolls && (!Form.isVisible() || sizes.value(1) <= 0)) return;
      // The first run finds no stored width: it sets one.
      IXMLIni& ini = ProjectData->DesktopIni();
      if (!ini.OpenKey(u"Desktop", false) || ini.ReadInteger(u"TreeWidth", -1) < 0)
        Form.Splitter->setSizes({width, sizes.value(0) + sizes.value(1) - width});
      *failed << TreeWidthFailure(Form, width, "at start");
      Form.setGeometry(Form.screen()->availableGeometry());
      *grown = true;
      *polls = 0;
      return;
    }
    if (*polls < 3) return;  // the grown window's layout settles
    poll->stop();
    *failed << TreeWidthFailure(Form, width, "in the grown window");
    failed->removeAll(QString());
    for (const QString& point : *failed) qWarning("tree check: %s", qUtf8Printable(point));
    Form.close();
    QCoreApplication::exit(failed->isEmpty() ? 0 : 1);
  });
  poll->start(kPollMs);
}

void StartStartupCheckIfAsked(gui::TMainForm& Form, const String& Folder)
{
  const QString picture = qEnvironmentVariable("NESTWICK_STARTUP_CHECK");
  if (picture.isEmpty()) return;
  const String folder = IncludePathDelimiter(Folder);
  const String viewFile = FromQString(qEnvironmentVariable("NESTWICK_VIEW_CHECK"));
  const int expected = ListedFileCount(folder);
  auto* poll = new QTimer(&Form);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(poll, &QTimer::timeout, &Form, [&Form, poll, clock, expected, picture, folder, viewFile] {
    gui::TBrowseFrame* frame = Form.BrowseFrame();
    const int listed = frame ? frame->FileCount() : 0;
    if (listed == expected && expected > 0) {
      poll->stop();
      if (!viewFile.empty()) return StartViewCheck(Form, folder + viewFile, picture);
      const bool saved = Form.grab().save(picture);
      if (saved && StartPreviewCheckIfAsked(Form, folder)) return;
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
