/*
 * Two modal dialogs share the version, title and host name that TRegInfo::Create gathers. The
 * about box builds itself in AddButtons, where ComposeLayout has to come first: it widens the
 * window and sets FShiftX, and the texts are placed from that offset. From then on painting only
 * copies the finished FLayout image. The help dialog joins its HTML page into one string and hands
 * it to a view, and ShowCommandLineHelp wraps that dialog in loading and saving its placement.
 */
#include "gui/AboutDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/CommandKeys.h"
#include "Converter/Core/ConverterKeys.h"
#include "Converter/Core/dmProject.h"
#include "gui/FormPlacement.h"
#include "platform/ui/uiHtmlView.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

const String kWebSiteHost = u"www.vantrel.com";
// At a scale of 1.5 a wing 100 pixels wide keeps that width, FShiftX becomes 70 and the window
// grows by 140. The inner 30 pixels of each wing then lie beneath the picture.
const String kWingResource = u"ABOUTWINGSVG";
// The part of a wing's width that lies outside the picture.
constexpr double kWingOutside = 0.7;
constexpr int kHelpInset = 50;

// Makes a plain-text label already sized to its text, because AddButtons places each following
// label from the height or right edge of the one before. The parent widget owns the label.
QLabel* MakeLabel(QWidget* Parent, const String& Text, const QColor& Color, int PixelSize, bool Bold)
{
  auto* label = new QLabel(ToQString(Text), Parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPixelSize(PixelSize);
  font.setBold(Bold);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Color);
  label->setPalette(palette);
  label->adjustSize();
  return label;
}

}  // namespace

void OpenLinkWithFallback(const String& Link)
{
  const QUrl url(ToQString(Link), QUrl::StrictMode);
  const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
  if (web && QDesktopServices::openUrl(url)) return;
  ShowTypedMessage(TranslateText(u"Please, open link ") + u"\r" + Link + u"\r" + TranslateText(u"for more details"),
                   mtError);
}

TRegInfo TRegInfo::Create()
{
  TRegInfo info;
  // An empty version text has its terminator at index 0, which selects the dash.
  info.FVersion = QVX_VERSION[0] ? AsciiToString(QVX_VERSION) : u"-";
  info.FCaption = FromQString(QApplication::applicationDisplayName());
  info.FWebSite = kWebSiteHost;
  return info;
}

TUniAboutDlg::TUniAboutDlg() : FInfo(TRegInfo::Create()) {}

// Runs once, from the first AddButtons call. The steps depend on each other: FShiftX comes first,
// then the new window size, then an image of that size, and only then the drawing. A second run
// would widen the window again, which the FLayout.isNull() test in AddButtons prevents.
void TUniAboutDlg::ComposeLayout()
{
  const std::optional<std::string_view> svg = FindResource(kWingResource);
  if (!svg) throw EResNotFound(u"Resource " + kWingResource + u" not found");
  QSvgRenderer wing(QByteArray(svg->data(), static_cast<qsizetype>(svg->size())));
  const double s = GetScale() / 1.5;
  const QSizeF wingSize = QSizeF(wing.defaultSize()) * s;
  FShiftX = static_cast<int>(std::lround(wing.defaultSize().width() * s * kWingOutside));
  // From here on width(), size() and PictureRect() refer to the widened window.
  setFixedSize(width() + 2 * FShiftX, height());
  FLayout = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  FLayout.fill(Qt::transparent);
  QPainter painter(&FLayout);
  const QRectF left(0, (height() - wingSize.height()) / 2, wingSize.width(), wingSize.height());
  wing.render(&painter, left);
  painter.save();
  // Moving the origin to the right edge and flipping x sends x to width - x, so the same rectangle
  // draws a mirrored wing against the right side. restore() undoes this before the picture is
  // drawn.
  painter.translate(width(), 0);
  painter.scale(-1, 1);
  wing.render(&painter, left);
  painter.restore();
  // Drawn after both wings so that it covers their inner parts.
  Picture().render(&painter, QRectF(PictureRect()));
  // Painting has to be finished before the mask is computed from the image.
  painter.end();
  // The window is wherever the picture is not fully transparent; it moves when dragged anywhere.
  setMask(QBitmap::fromImage(FLayout.createMaskFromColor(qRgba(0, 0, 0, 0), Qt::MaskInColor)));
  SetCaptionRect(rect());
}

void TUniAboutDlg::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.drawImage(0, 0, FLayout);
}

// Can be called again: the layout, the X and the texts are each made once, while the contact
// button is added and the X repositioned on every call.
void TUniAboutDlg::AddButtons()
{
  if (FLayout.isNull()) ComposeLayout();
  const double scale = GetScale();
  TButtonSettings contact;
  contact.Color = QColor(255, 255, 255);
  contact.Hot = QColor(255, 152, 0);
  contact.Down = QColor(245, 124, 0);
  contact.Font = QColor(41, 98, 255);
  contact.FontSize = 12;
  contact.Caption = TranslateText(u"Contact Us");
  contact.OnClick = [] { OpenLinkWithFallback(u"https://" + kWebSiteHost + u"/contact"); };
  AddButton(u"Rectangle 2.4", contact);
  if (!FBtnClose) {
    FBtnClose = new TCloseButton(this);
    connect(FBtnClose, &QAbstractButton::clicked, this, &QDialog::reject);
  }
  FBtnClose->setGeometry(GetElementRect(u"cross"));
  FBtnClose->raise();
  // FVersion doubles as the mark that the texts exist; it is set further down, when the version
  // label is made.
  if (FVersion) return;
  // The texts, laid out once: title, then "Version:" and "Web site:" lines.
  const auto scaled = [scale](double value) { return static_cast<int>(std::lround(value * scale)); };
  // FShiftX is already in window pixels, so it is added unscaled. With a scale of 1.5 the title
  // starts at x = 75 + FShiftX and y = 90.
  int x = scaled(50) + FShiftX, y = scaled(60);
  QLabel* caption = MakeLabel(this, FInfo.FCaption, Qt::black, scaled(15), true);
  caption->move(x, y);
  y += caption->height() + scaled(6) + scaled(20);
  const QColor grey(128, 128, 128);
  QLabel* version = MakeLabel(this, TranslateText(u"Version:"), grey, scaled(11), false);
  version->move(x, y);
  FVersion = MakeLabel(this, FInfo.FVersion, grey, scaled(11), true);
  // The value is placed from the measured end of its caption, because the translated caption can
  // be of any length.
  FVersion->move(version->geometry().right() + scaled(8), y);
  y += version->height() + scaled(6);
  QLabel* site = MakeLabel(this, TranslateText(u"Web site:"), grey, scaled(11), false);
  site->move(x, y);
  QLabel* link = MakeLabel(this, FInfo.FWebSite, QColor(0, 0, 255), scaled(11), true);
  // MakeLabel set plain text, which would show the tags literally. The new content also needs a
  // second adjustSize, or the label would keep the size of the old one.
  link->setTextFormat(Qt::RichText);
  link->setText(ToQString(u"<a style=\"color:#0000ff\" href=\"https://" + FInfo.FWebSite + u"/\">" + FInfo.FWebSite + u"</a>"));
  link->adjustSize();
  link->setCursor(Qt::PointingHandCursor);
  link->move(site->geometry().right() + scaled(8), y);
  connect(link, &QLabel::linkActivated, this, [](const QString& Url) { OpenLinkWithFallback(FromQString(Url)); });
}

void TUniAboutDlg::Execute()
{
  const std::unique_ptr<TUniAboutDlg> dialog = Create<TUniAboutDlg>();
  dialog->exec();
}

void ShowAboutDialog() { TUniAboutDlg::Execute(); }

// Text goes into the page as HTML, while the program title is escaped and shown literally. FPage
// keeps the joined source for Page(). Both pictures are registered before setHtml, so they can be
// found by name when the page is laid out.
TCmdHelpDialog::TCmdHelpDialog(TCommandKeys& Keys, const String& Text, QWidget* Parent)
    : TCommonDialog(Parent), FView(new THtmlView(this))
{
  setObjectName(QStringLiteral("CmdHelpDialog"));
  const TRegInfo info = TRegInfo::Create();
  FPage = Text + u"<p>" + EscapeXML(info.FCaption) + u" " + TranslateText(u"Version:") + u" " + info.FVersion + u"</p>" +
          TCategoryCommandKeysHTMLHelp(Keys).Text();
  setWindowTitle(QStringLiteral("Command line parameters"));
  resize(560, 374);
  auto* layout = new QVBoxLayout(this);
  // The page names its toggle pictures; the view loads nothing, so they are given to it.
  FView->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("plus.gif")), ToggleImage(true));
  FView->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("minus.gif")), ToggleImage(false));
  FView->setHtml(ToQString(FPage));
  layout->addWidget(FView, 1);
  auto* bottom = new QHBoxLayout;
  auto* bnOk = new QPushButton(QStringLiteral("&Close"), this);
  bnOk->setDefault(true);
  connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addStretch(1);
  bottom->addWidget(bnOk);
  bottom->addStretch(1);
  layout->addLayout(bottom);
}

// Both ends of each line are drawn: the frame covers pixels 3 to 14 and the bars 5 to 12, which
// leaves one white pixel between bar and frame on every side.
QImage TCmdHelpDialog::ToggleImage(bool Plus)
{
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(3, 3, 11, 11);
  painter.setPen(Qt::black);
  painter.drawLine(5, 8, 12, 8);
  if (Plus) painter.drawLine(8, 5, 8, 12);
  return image;
}

void ShowCommandLineHelp(TCommandKeys* Keys, const String& Text)
{
  if (!Keys) return;
  // Read before the dialog is shown, since the dialog then becomes the active window itself. It
  // may be null, and the dialog then has no parent and its own geometry is the default placement.
  QWidget* mainWindow = QApplication::activeWindow();
  TCmdHelpDialog dialog(*Keys, Text, mainWindow);
  // Without project data there are no settings, so the dialog opens at its default place and
  // nothing is saved afterwards.
  IXMLIni* ini = ProjectData ? &ProjectData->DesktopIni() : nullptr;
  if (ini) {
    QRect placement = dialog.geometry();
    if (mainWindow) {
      const QRect main = mainWindow->geometry();
      // For a main window of 1000 by 700 at (100, 80) this gives 900 by 600 at (150, 130). For one
      // of 500 by 400 the inset size would be 400 by 300, so the dialog's own 560 by 374 is used
      // instead.
      placement = QRect(main.topLeft() + QPoint(kHelpInset, kHelpInset),
                        dialog.size().expandedTo(main.size() - QSize(2 * kHelpInset, 2 * kHelpInset)));
    }
    LoadFormPlacement(dialog, placement, *ini, false, u"Desktop");
  }
  dialog.exec();
  // Saved however the dialog was closed, and while it still exists.
  if (ini) SaveFormPlacement(dialog, *ini, u"Desktop");
}

}  // namespace qvx::gui
