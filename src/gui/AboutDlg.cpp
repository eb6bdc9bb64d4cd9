#include "gui/AboutDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/CommandKeys.h"
#include "Converter/Core/ConverterKeys.h"
#include "gui/dmHelp.h"
#include "platform/ui/uiHtmlView.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

const String kWebSiteHost = u"www.vantrel.com";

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

TRegInfo TRegInfo::Create()
{
  TRegInfo info;
  info.FVersion = QVX_VERSION[0] ? AsciiToString(QVX_VERSION) : u"-";
  info.FCaption = FromQString(QApplication::applicationDisplayName());
  info.FWebSite = kWebSiteHost;
  return info;
}

TUniAboutDlg::TUniAboutDlg() : FInfo(TRegInfo::Create()) {}

void TUniAboutDlg::AddButtons()
{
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
  if (FVersion) return;
  // The texts, laid out once: title, then "Version:" and "Web site:" lines.
  const auto scaled = [scale](double value) { return static_cast<int>(std::lround(value * scale)); };
  int x = scaled(50), y = scaled(60);
  QLabel* caption = MakeLabel(this, FInfo.FCaption, Qt::black, scaled(15), true);
  caption->move(x, y);
  y += caption->height() + scaled(6) + scaled(20);
  const QColor grey(128, 128, 128);
  QLabel* version = MakeLabel(this, TranslateText(u"Version:"), grey, scaled(11), false);
  version->move(x, y);
  FVersion = MakeLabel(this, FInfo.FVersion, grey, scaled(11), true);
  FVersion->move(version->geometry().right() + scaled(8), y);
  y += version->height() + scaled(6);
  QLabel* site = MakeLabel(this, TranslateText(u"Web site:"), grey, scaled(11), false);
  site->move(x, y);
  QLabel* link = MakeLabel(this, FInfo.FWebSite, QColor(0, 0, 255), scaled(11), true);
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

TCmdHelpDialog::TCmdHelpDialog(TCommandKeys& Keys, const String& Text, QWidget* Parent)
    : TCommonDialog(Parent)
{
  const TRegInfo info = TRegInfo::Create();
  FPage = Text + u"<p>" + EscapeXML(info.FCaption) + u" " + TranslateText(u"Version:") + u" " + info.FVersion + u"</p>" +
          TCategoryCommandKeysHTMLHelp(Keys).Text();
  setWindowTitle(QStringLiteral("Command line parameters"));
  resize(560, 374);
  auto* layout = new QVBoxLayout(this);
  auto* view = new THtmlView(this);
  view->setHtml(ToQString(FPage));
  layout->addWidget(view, 1);
  auto* bottom = new QHBoxLayout;
  auto* bnOk = new QPushButton(QStringLiteral("&Close"), this);
  bnOk->setDefault(true);
  connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addStretch(1);
  bottom->addWidget(bnOk);
  bottom->addStretch(1);
  layout->addLayout(bottom);
}

void ShowCommandLineHelp(TCommandKeys* Keys, const String& Text)
{
  if (!Keys) return;
  TCmdHelpDialog dialog(*Keys, Text, QApplication::activeWindow());
  dialog.exec();
}

}  // namespace qvx::gui
