#include "gui/SVGDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include "Common/xResources.h"
#include "Converter/Core/dmProject.h"
#include "gui/MessageDlg.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

TCustomSVGMessageDialog::TCustomSVGMessageDialog()
{
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void TCustomSVGMessageDialog::FormCreate()
{
  const String name = GetSVGResourceName();
  const std::optional<std::string_view> svg = FindResource(name);
  if (!svg) throw EResNotFound(u"Resource " + name + u" not found");
  FImg.load(QByteArray(svg->data(), static_cast<qsizetype>(svg->size())));
  FImg.setAspectRatioMode(Qt::KeepAspectRatio);
  const QSizeF size = QSizeF(FImg.defaultSize()) * GetScale();
  setFixedSize(size.toSize());
  LayOut();
}

double TCustomSVGMessageDialog::GetScale() const
{
  return ScaleByDPI(96) * 1.5 / 96;
}

QRect TCustomSVGMessageDialog::GetElementRect(const String& Id) const
{
  const QString id = ToQString(Id);
  const QRectF box = FImg.viewBoxF();
  if (!FImg.isValid() || !FImg.elementExists(id) || box.isEmpty()) return {};
  const QRectF bounds = FImg.transformForElement(id).mapRect(FImg.boundsOnElement(id));
  const QRect area = PictureRect();
  const double sx = area.width() / box.width();
  const double sy = area.height() / box.height();
  return QRectF(area.x() + (bounds.x() - box.x()) * sx, area.y() + (bounds.y() - box.y()) * sy, bounds.width() * sx,
                bounds.height() * sy)
      .toRect();
}

QPushButton* TCustomSVGMessageDialog::AddButton(const String& Id, const TButtonSettings& Settings)
{
  const QRect rect = GetElementRect(Id);
  if (rect.isEmpty()) return nullptr;
  QPushButton*& button = FBtns[Id];
  if (!button) {
    button = new QPushButton(ToQString(Settings.Caption), this);
    button->setObjectName(ToQString(Id));
    if (Settings.OnClick) connect(button, &QPushButton::clicked, this, Settings.OnClick);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %1; }"
                                         "QPushButton:hover { background: %3; border-color: %3; color: white; }"
                                         "QPushButton:pressed { background: %4; border-color: %4; color: white; }")
                              .arg(Settings.Color.name(), Settings.Font.name(), Settings.Hot.name(), Settings.Down.name()));
    QFont font(QStringLiteral("Segoe UI"));
    font.setBold(Settings.Bold);
    font.setItalic(Settings.Italic);
    button->setFont(font);
  }
  QFont font = button->font();
  font.setPixelSize(std::max(1, static_cast<int>(GetScale() * Settings.FontSize)));
  button->setFont(font);
  button->setGeometry(rect);
  button->raise();
  button->show();
  return button;
}

void TCustomSVGMessageDialog::LayOut()
{
  AddButtons();
  AddButton(u"close_button_bg_normal", {.Color = QColor(238, 238, 238),
                                        .Hot = QColor(255, 152, 0),
                                        .Down = QColor(245, 124, 0),
                                        .Font = QColor(120, 144, 156),
                                        .FontSize = 12,
                                        .Caption = u"No, thanks",
                                        .OnClick = [this] { DoneWith(*this, TDialogResult::Close); }});
  if (FImg.elementExists(QStringLiteral("title_bar_background"))) SetCaptionRect(GetElementRect(u"title_bar_background"));
}

void TCustomSVGMessageDialog::resizeEvent(QResizeEvent* Event)
{
  QDialog::resizeEvent(Event);
  if (FImg.isValid()) LayOut();
}

void TCustomSVGMessageDialog::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  FImg.render(&painter, QRectF(PictureRect()));
}

void TCustomSVGMessageDialog::mousePressEvent(QMouseEvent* Event)
{
  // The picture's title bar moves the borderless window.
  if (Event->button() == Qt::LeftButton && FCaption.contains(Event->position().toPoint()) && windowHandle()) {
    windowHandle()->startSystemMove();
    return;
  }
  QDialog::mousePressEvent(Event);
}

TCloseButton::TCloseButton(QWidget* Parent) : QAbstractButton(Parent)
{
  setAttribute(Qt::WA_Hover);
}

void TCloseButton::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF client = rect();
  const double a = client.width() * 8 / 24;
  QColor cross(0, 128, 255);
  if (isDown() || underMouse()) {
    painter.fillRect(client, isDown() ? QColor(245, 124, 0, 127) : QColor(255, 152, 0, 127));
    cross = Qt::white;
  }
  painter.setPen(QPen(cross, 1));
  const QPointF c = client.center();
  painter.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() + a, c.y() - a));
  painter.drawLine(QPointF(c.x() - a, c.y() - a), QPointF(c.x() + a, c.y() + a));
}

}  // namespace qvx::gui
