/*
 * CreateFormControl picks a wrapper class for the kind of element, and each wrapper drives one Qt
 * widget through the shared template TQtControl. Calls from the engine go down to the widget;
 * signals of the widget come back through Changed, which runs the element's handler unless a
 * setter is at work. Focus changes take a separate way, through an event filter on the widget.
 * List items are laid out as small documents by a delegate, once for their height and again for
 * each painting.
 */
#include "platform/ui/uiHtFormControls.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <cmath>
#include <utility>

#include "html/layout/htDocument.h"
#include "platform/draw/drObjectsGP.h"
#include "platform/ui/uiQtString.h"

namespace qvx {

namespace {

// Used both for display and for the text exchanged with the engine. The case matters to Qt: MM is
// the month, mm the minutes.
constexpr const char* kIsoDate = "yyyy-MM-dd";
constexpr const char* kIsoTime = "HH:mm";

// Tells the element when the control takes and loses the input focus.
class TFocusWatch final : public QObject {
public:
  // The widget is the parent of the watch and deletes it, so nobody else has to keep it.
  TFocusWatch(QWidget& W, const html::THtControlEvents& Events)
      : QObject(&W), FEnter(Events.OnEnter), FExit(Events.OnExit)
  {
    W.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* Event) override
  {
    // A filter sees the event before the widget does, so the handler runs before the widget has
    // dealt with the focus change.
    if (Event->type() == QEvent::FocusIn && FEnter) FEnter();
    if (Event->type() == QEvent::FocusOut && FExit) FExit();
    // False passes the event on; with true the widget would never learn of its focus.
    return false;
  }

private:
  std::function<void()> FEnter, FExit;
};

// What every control does the same way over its widget W; I is the
// engine's interface it answers. Changes the engine makes run no change
// handler: only the user's do.
template <class I, class W>
class TQtControl : public I {
public:
  TQtControl(W* AWidget, const html::THtControlEvents& Events) : FWidget(AWidget), FOnChange(Events.OnChange)
  {
    // A child hidden explicitly stays hidden when its parent is shown, so the control appears only
    // once the engine calls SetVisible.
    FWidget->hide();
    new TFocusWatch(*FWidget, Events);
  }
  // The parent widget also owns FWidget and may have deleted it first; the QPointer is then null
  // and the delete does nothing. The other methods use FWidget without a check, so they need the
  // widget alive.
  ~TQtControl() override { delete FWidget.data(); }

  html::TRect BoundsRect() const override
  {
    const QRect R = FWidget->geometry();
    // QRect::right() is one less than left plus width, but the engine's right and bottom edges lie
    // outside the box. Left 10 and width 5 give 15 here, not 14, and SetBoundsRect turns that back
    // into width 5.
    return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
  }
  void SetBoundsRect(const html::TRect& Value) override
  {
    FWidget->setGeometry(Value.Left, Value.Top, Value.Right - Value.Left, Value.Bottom - Value.Top);
  }
  // Also false while a parent is hidden, so it may differ from the last value given to SetVisible;
  // Enabled depends on the parents in the same way.
  bool Visible() const override { return FWidget->isVisible(); }
  void SetVisible(bool Value) override { FWidget->setVisible(Value); }
  bool Enabled() const override { return FWidget->isEnabled(); }
  void SetEnabled(bool Value) override { FWidget->setEnabled(Value); }
  bool Focused() const override { return FWidget->hasFocus(); }
  void SetFocus() override { FWidget->setFocus(Qt::OtherFocusReason); }
  String FontFamily() const override { return FromQString(FWidget->font().family()); }
  // Qt answers -1 for a font whose size was set in pixels.
  int FontPointSize() const override { return FWidget->font().pointSize(); }
  void SetFont(StringView Family, int PointSize) override
  {
    QFont Font = FWidget->font();
    Font.setFamily(ToQString(Family));
    // A size of 0 or less keeps the size the widget has.
    if (PointSize > 0) Font.setPointSize(PointSize);
    FWidget->setFont(Font);
  }
  // Both colours are read as 0xAARRGGBB. A Background of 0 means none was given and leaves the
  // widget's own.
  void SetColors(std::uint32_t Text, std::uint32_t Background) override
  {
    QPalette P = FWidget->palette();
    P.setColor(QPalette::Text, QColor::fromRgba(Text));
    if (Background != 0) P.setColor(QPalette::Base, QColor::fromRgba(Background));
    FWidget->setPalette(P);
  }

protected:
  // Runs the change handler for a signal the user caused.
  void Changed()
  {
    if (!FSetting && FOnChange) FOnChange();
  }
  // While it lives, the widget's signals come from the engine.
  struct TSetting {
    explicit TSetting(TQtControl& C) : Flag(C.FSetting) { Flag = true; }
    ~TSetting() { Flag = false; }
    bool& Flag;
  };

  // Guarded pointer, since the widget can go away with its parent before this object does.
  QPointer<W> FWidget;

private:
  std::function<void()> FOnChange;
  bool FSetting = false;
};

class TQtEdit final : public TQtControl<html::IHtControl, QLineEdit> {
public:
  TQtEdit(QWidget& Parent, const html::THtControlOptions& O, const html::THtControlEvents& Events)
      : TQtControl(new QLineEdit(&Parent), Events)
  {
    if (O.Password) FWidget->setEchoMode(QLineEdit::Password);
    FWidget->setPlaceholderText(ToQString(O.Placeholder));
    FWidget->setAlignment(O.Alignment == html::hcaCenter  ? Qt::AlignHCenter
                          : O.Alignment == html::hcaRight ? Qt::AlignRight
                                                          : Qt::AlignLeft);
    // Without a positive limit Qt's own maximum length stays in force.
    if (O.MaxLength > 0) FWidget->setMaxLength(O.MaxLength);
    FWidget->setReadOnly(O.ReadOnly);
    // The signal textEdited comes from typing and not from setText. The widget is also the context
    // object, so the connection, and the captured this, end with it.
    QObject::connect(FWidget, &QLineEdit::textEdited, FWidget, [this] { Changed(); });
  }
  void SetFrame(bool Value) override { FWidget->setFrame(Value); }
  String Text() const override { return FromQString(FWidget->text()); }
  void SetText(StringView Value) override
  {
    const TSetting Setting(*this);
    FWidget->setText(ToQString(Value));
  }
};

// Serves dates and times alike, because QDateEdit and QTimeEdit share the base QDateTimeEdit;
// FTime chooses the half that is read and written.
class TQtDateTime final : public TQtControl<html::IHtControl, QDateTimeEdit> {
public:
  TQtDateTime(QWidget& Parent, bool Time, const html::THtControlEvents& Events)
      : TQtControl(Time ? static_cast<QDateTimeEdit*>(new QTimeEdit(&Parent)) : new QDateEdit(&Parent), Events),
        FTime(Time)
  {
    FWidget->setDisplayFormat(Time ? kIsoTime : kIsoDate);
    // Qt sends this signal for changes made by code too, so SetText depends on its TSetting.
    QObject::connect(FWidget, &QDateTimeEdit::dateTimeChanged, FWidget, [this] { Changed(); });
  }
  void SetFrame(bool Value) override { FWidget->setFrame(Value); }
  String Text() const override
  {
    return FromQString(FTime ? FWidget->time().toString(kIsoTime) : FWidget->date().toString(kIsoDate));
  }
  void SetText(StringView Value) override
  {
    const TSetting Setting(*this);
    const QString Text = ToQString(Value);
    // Seconds are cut off before parsing: "08:30:15" is read as "08:30". Text that does not parse
    // gives an invalid time or date, which Qt ignores, so the old value stays.
    if (FTime)
      FWidget->setTime(QTime::fromString(Text.left(5), kIsoTime));
    else
      FWidget->setDate(QDate::fromString(Text, kIsoDate));
  }

private:
  const bool FTime;
};

class TQtNumber final : public TQtControl<html::IHtControl, QDoubleSpinBox> {
public:
  TQtNumber(QWidget& Parent, const html::THtControlOptions& O, const html::THtControlEvents& Events)
      : TQtControl(new QDoubleSpinBox(&Parent), Events)
  {
    // Whole numbers get no decimals; others get the number asked for, or 2.
    FWidget->setDecimals(O.FloatingPoint ? O.Decimals.value_or(2) : 0);
    // Without limits from the element the range is 0 to 1000, and Qt pulls any value set later
    // into the range.
    FWidget->setRange(O.Minimum.value_or(0), O.Maximum.value_or(1000));
    FWidget->setReadOnly(O.ReadOnly);
    // Connected after the range is set: a minimum above 0 moves the initial value, and that must
    // not count as the user's change.
    QObject::connect(FWidget, &QDoubleSpinBox::valueChanged, FWidget, [this] { Changed(); });
  }
  void SetFrame(bool Value) override { FWidget->setFrame(Value); }
  // Writes a point as decimal sign whatever the locale, with all decimals: 3 with two decimals
  // gives "3.00".
  String Text() const override { return FromQString(QString::number(FWidget->value(), 'f', FWidget->decimals())); }
  void SetText(StringView Value) override
  {
    const TSetting Setting(*this);
    // Text that is no number is read as 0 and then moved into the range, so with a minimum of 5 it
    // becomes 5. Like Text, it expects a decimal point.
    FWidget->setValue(ToQString(Value).toDouble());
  }
};

class TQtMemo final : public TQtControl<html::IHtControl, QPlainTextEdit> {
public:
  TQtMemo(QWidget& Parent, const html::THtControlOptions& O, const html::THtControlEvents& Events)
      : TQtControl(new QPlainTextEdit(&Parent), Events)
  {
    FWidget->setVerticalScrollBarPolicy(O.VerticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Sent for setPlainText as well as for typing; the guard in SetText tells them apart.
    QObject::connect(FWidget, &QPlainTextEdit::textChanged, FWidget, [this] { Changed(); });
  }
  void SetFrame(bool Value) override { FWidget->setFrameShape(Value ? QFrame::StyledPanel : QFrame::NoFrame); }
  String Text() const override { return FromQString(FWidget->toPlainText()); }
  void SetText(StringView Value) override
  {
    const TSetting Setting(*this);
    FWidget->setPlainText(ToQString(Value));
  }
};

// A drop-down shows its items' text as written.
class TQtComboBox final : public TQtControl<html::IHtItemsControl, QComboBox> {
public:
  TQtComboBox(QWidget& Parent, const html::THtControlEvents& Events) : TQtControl(new QComboBox(&Parent), Events)
  {
    FWidget->setMaxVisibleItems(20);
    // The signal activated comes only from the user's choice, and also when the item already shown
    // is chosen again.
    QObject::connect(FWidget, &QComboBox::activated, FWidget, [this] { Changed(); });
  }
  void SetFrame(bool Value) override { FWidget->setFrame(Value); }
  String Text() const override { return FromQString(FWidget->currentText()); }
  void SetText(StringView Value) override
  {
    const TSetting Setting(*this);
    // The box is not editable, so text that matches no item changes nothing.
    FWidget->setCurrentText(ToQString(Value));
  }
  void SetItems(const std::vector<String>& Items) override
  {
    const TSetting Setting(*this);
    FWidget->clear();
    for (const String& Item : Items) FWidget->addItem(ToQString(Item));
    // Qt selects the first item added to an empty box; this leaves nothing chosen until the engine
    // sets an index.
    FWidget->setCurrentIndex(-1);
  }
  int ItemIndex() const override { return FWidget->currentIndex(); }
  void SetItemIndex(int Value) override
  {
    const TSetting Setting(*this);
    FWidget->setCurrentIndex(Value);
  }
  bool Selected(int Index) const override { return Index == FWidget->currentIndex(); }
  void SetSelected(int Index, bool Value) override
  {
    // One item at a time is chosen here, so clearing an item is ignored, and choosing one replaces
    // the other.
    if (Value) SetItemIndex(Index);
  }
};

// Paints each item's text as an HTML fragment through a temporary document
// of the element's canvas class; heights are kept per text and width.
class THtItemDelegate final : public QStyledItemDelegate {
public:
  THtItemDelegate(QObject* Parent, const html::THtControlOptions& O)
      : QStyledItemDelegate(Parent), FClass(O.ItemCanvasClass), FResolver(O.ItemResolver)
  {
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    const QRect R = Option.rect;
    if (R.isEmpty()) return;
    const bool Selected = Option.state & QStyle::State_Selected;
    const QPalette& P = Option.palette;
    const QColor Back = Selected ? P.color(QPalette::Highlight) : P.color(QPalette::Base);
    const QColor Ink = Selected ? P.color(QPalette::HighlightedText) : P.color(QPalette::Text);
    // Filled before the document is made, so an item that fails below still shows its plain or
    // selected background.
    Painter->fillRect(R, Back);
    try {
      std::unique_ptr<html::THtDocument> D = ItemDocument(Index, Option.font);
      D->DefaultBackgroundColor = Back.rgba();
      D->DefaultTextColor = Ink.rgba();
      D->DefaultColorOnly = Selected;
      // Laid out at the full size of the row, then drawn into a bitmap with its own origin and
      // copied to the row's place.
      D->CalcSize(R.width(), R.height());
      html::THtBitmapGP Bitmap(R.width(), R.height());
      D->Draw(&Bitmap, html::TRect{0, 0, R.width(), R.height()});
      Painter->drawImage(R.topLeft(), Bitmap.Image());
    } catch (const std::exception&) {
      // An item that cannot be shown stays empty; the others still paint.
    }
  }

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    // Kept at 1 or more, because a narrow or not yet sized view would give zero or less: a width
    // of 10 would make -6.
    const int Width = std::max(1, Option.rect.width() - 16);
    // The null character keeps text and width apart; without it "a1" at width 20 and "a" at width
    // 120 would share the key "a120".
    const QString Key = Index.data().toString() + QChar(0) + QString::number(Width);
    if (const auto Found = FHeights.constFind(Key); Found != FHeights.constEnd()) return {Option.rect.width(), *Found};
    int Height = QStyledItemDelegate::sizeHint(Option, Index).height();
    try {
      std::unique_ptr<html::THtDocument> D = ItemDocument(Index, Option.font);
      D->CalcSize(Width, 1);
      Height = D->DocumentHeight + 6;
    } catch (const std::exception&) {
      // The platform's height stands for an item that cannot be laid out.
    }
    // The fallback height is kept too, so a failing item is not parsed again at each size request.
    FHeights.insert(Key, Height);
    return {Option.rect.width(), Height};
  }

private:
  // Makes a fresh document for each call; parse errors leave as exceptions, which paint and
  // sizeHint catch. The defaults are set before parsing.
  std::unique_ptr<html::THtDocument> ItemDocument(const QModelIndex& Index, const QFont& Font) const
  {
    auto D = std::make_unique<html::THtDocument>(FClass, false);
    D->UrlResolver = FResolver;
    D->DefaultFontName = FromQString(Font.family());
    // Qt gives -1 as pixel size for a font set in points, which is then converted at 96 pixels an
    // inch: 9 points become 12.
    D->DefaultFontSize = static_cast<float>(Font.pixelSize() > 0 ? Font.pixelSize() : Font.pointSizeF() * 96 / 72);
    D->Parse(FromQString(Index.data().toString()), html::heUTF16, 0);
    return D;
  }

  // Not owned; the canvas class must outlive the delegate.
  const html::THtCanvasClass* FClass;
  std::shared_ptr<html::IHtUrlResolver> FResolver;
  // Mutable because Qt declares sizeHint const.
  mutable QHash<QString, int> FHeights;
};

class TQtList final : public TQtControl<html::IHtItemsControl, QListWidget> {
public:
  TQtList(QWidget& Parent, bool Multi, const html::THtControlOptions& O, const html::THtControlEvents& Events)
      : TQtControl(new QListWidget(&Parent), Events)
  {
    // Setting a delegate does not hand over ownership, so the list is made its parent and deletes
    // it.
    FWidget->setItemDelegate(new THtItemDelegate(FWidget, O));
    FWidget->setSelectionMode(Multi ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    // Also sent when code changes the selection, so the setters below hold a TSetting.
    QObject::connect(FWidget, &QListWidget::itemSelectionChanged, FWidget, [this] { Changed(); });
  }
  void SetFrame(bool Value) override { FWidget->setFrameShape(Value ? QFrame::StyledPanel : QFrame::NoFrame); }
  String Text() const override
  {
    // The current item counts, even when several are selected; without one the text is empty.
    const QListWidgetItem* Item = FWidget->currentItem();
    return Item ? FromQString(Item->text()) : String();
  }
  // Chooses the first item showing the text.
  void SetText(StringView Value) override
  {
    const QList<QListWidgetItem*> Found = FWidget->findItems(ToQString(Value), Qt::MatchExactly);
    // Text without a match leaves the selection as it is.
    if (!Found.isEmpty()) SetItemIndex(FWidget->row(Found.first()));
  }
  void SetItems(const std::vector<String>& Items) override
  {
    const TSetting Setting(*this);
    FWidget->clear();
    for (const String& Item : Items) FWidget->addItem(ToQString(Item));
  }
  int ItemIndex() const override { return FWidget->currentRow(); }
  void SetItemIndex(int Value) override
  {
    const TSetting Setting(*this);
    FWidget->setCurrentRow(Value);
  }
  bool Selected(int Index) const override
  {
    // An index outside the list yields no item and so counts as not selected; SetSelected ignores
    // it likewise.
    const QListWidgetItem* Item = FWidget->item(Index);
    return Item && Item->isSelected();
  }
  void SetSelected(int Index, bool Value) override
  {
    const TSetting Setting(*this);
    if (QListWidgetItem* Item = FWidget->item(Index)) Item->setSelected(Value);
  }
};

}  // namespace

std::unique_ptr<html::IHtControl> CreateFormControl(QWidget& Parent, html::THtControlKind Kind,
                                                    const html::THtControlOptions& Options,
                                                    html::THtControlEvents Events)
{
  switch (Kind) {
    case html::hckEdit:
      return std::make_unique<TQtEdit>(Parent, Options, Events);
    case html::hckDate:
    case html::hckTime:
      return std::make_unique<TQtDateTime>(Parent, Kind == html::hckTime, Events);
    case html::hckNumber:
      return std::make_unique<TQtNumber>(Parent, Options, Events);
    case html::hckMemo:
      return std::make_unique<TQtMemo>(Parent, Options, Events);
    case html::hckDropDown:
      return std::make_unique<TQtComboBox>(Parent, Events);
    case html::hckList:
    case html::hckMultiList:
      return std::make_unique<TQtList>(Parent, Kind == html::hckMultiList, Options, Events);
  }
  // Reached only for a value outside the kinds above; callers get null then.
  return nullptr;
}

}  // namespace qvx
