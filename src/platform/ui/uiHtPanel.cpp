#include "platform/ui/uiHtPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htDocumentAnimation.h"
#include "html/layout/htSelection.h"
#include "html/layout/htUrlResolver.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drFontGP.h"
#include "platform/draw/drObjectsGP.h"
#include "platform/ui/uiHtHostControl.h"
#include "platform/ui/uiQtString.h"

namespace qvx {

using html::TShiftState;

namespace {

TShiftState KeysOf(Qt::KeyboardModifiers Keys)
{
  TShiftState Shift;
  if (Keys.testFlag(Qt::ShiftModifier)) Shift.Include(html::ssShift);
  if (Keys.testFlag(Qt::ControlModifier)) Shift.Include(html::ssCtrl);
  if (Keys.testFlag(Qt::AltModifier)) Shift.Include(html::ssAlt);
  return Shift;
}

TShiftState ButtonsOf(Qt::MouseButtons Buttons)
{
  TShiftState Shift;
  if (Buttons.testFlag(Qt::LeftButton)) Shift.Include(html::ssLeft);
  if (Buttons.testFlag(Qt::RightButton)) Shift.Include(html::ssRight);
  if (Buttons.testFlag(Qt::MiddleButton)) Shift.Include(html::ssMiddle);
  return Shift;
}

// Some box under the viewport point scrolls vertically: the wheel is its.
bool OverScrollingBox(html::THtDocument& Document, QPoint Pos)
{
  const html::IHtNodeList Under = Document.ElementsFromPoint(static_cast<float>(Pos.x()), static_cast<float>(Pos.y()));
  for (int i = 0; i < Under->Count(); ++i) {
    const auto* E = static_cast<const html::TElement*>(Under->GetNode(i));
    if (!E->OverflowData || !E->Style()) continue;
    const html::TElementOverflow Y = E->Style()->OverflowY();
    if (Y == html::eoScroll || Y == html::eoAuto) return true;
  }
  return false;
}

}  // namespace

// Every resource of the panel's documents comes through the panel's events:
// images through OnGetImage, style sheets and other linked text through
// OnGetURL. Fonts and scripts are never served, and nothing runs.
class THtPanel::TResolver final : public html::IHtUrlResolver {
public:
  explicit TResolver(THtPanel& APanel) : FPanel(APanel) {}
  bool Resolve(StringView Url, html::THtResourceKind Kind, RawByteString& Content) override
  {
    if (Kind == html::hrkImage) {
      if (!FPanel.OnGetImage) return false;
      const TBytes Bytes = FPanel.OnGetImage(String(Url));
      if (Bytes.empty() || Bytes.size() > html::kMaxResourceSize) return false;
      Content.assign(Bytes.begin(), Bytes.end());
      return true;
    }
    if (Kind != html::hrkStyleSheet && Kind != html::hrkOther) return false;
    if (!FPanel.OnGetURL) return false;
    const String Text = FPanel.OnGetURL(String(Url));
    if (Text.empty() || Text.size() > html::kMaxResourceSize / 2) return false;
    Content = StringToUtf8(Text);
    return true;
  }
  bool ScriptsAllowed() const override { return false; }
  bool ControlClassAllowed(StringView) const override { return false; }

private:
  THtPanel& FPanel;
};

THtPanel::THtPanel(QWidget* Parent)
    : QAbstractScrollArea(Parent),
      FCanvasClass(&html::GPCanvasClass()),
      FHost(std::make_unique<THtHostControl>(*viewport()))
{
  setFrameShape(QFrame::NoFrame);
  viewport()->setMouseTracking(true);
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
  FAnimationTimer.setInterval(html::TBaseAnimationTimer::Step);
  connect(&FAnimationTimer, &QTimer::timeout, this, [this] {
    html::AnimationThread().Tick();
    UpdateAnimationTimer();
  });
  Rebuild();
}

THtPanel::~THtPanel() = default;

void THtPanel::LoadFromString(const String& Html)
{
  FHtml = Html;
  Rebuild();
}

void THtPanel::SetStyles(const String& Value)
{
  FStyles = Value;
  Rebuild();
}

void THtPanel::SetFontName(const String& Family)
{
  FFontName = html::InstalledFamilyFor(Family);
  Rebuild();
}

void THtPanel::SetCanvasClass(const html::THtCanvasClass& Value)
{
  if (&Value == FCanvasClass) return;
  FCanvasClass = &Value;
  Rebuild();
}

void THtPanel::Rebuild()
{
  FClicked = nullptr;
  // Made whole before it replaces the old one: a load that raises leaves
  // the panel showing what it showed.
  auto D = std::make_unique<html::THtDocument>(FCanvasClass, false);
  D->Control = FHost.get();
  D->UrlResolver = std::make_shared<TResolver>(*this);
  D->DoubleBuffered = false;  // the panel paints into its own bitmap
  D->DefaultBackgroundColor = 0xFFFFFFFF;
  if (!FFontName.empty()) D->DefaultFontName = FFontName;
  D->EnableSelection = FSelectionEnabled;
  D->Surface->ScaleFactor = static_cast<float>(FScale) / 100;
  D->SetDPI(static_cast<int>(std::lround(0.96 * FScale)));
  D->OnRepaint = [this](html::TElement*) { viewport()->update(); };
  // Only a document on the window thread's screen subscribes to animations.
  D->AnimationTimer = &html::AnimationThread();
  D->DocVisible = isVisible();
  D->OnClick = [this](html::TElement* E) {
    if (!FClicked) FClicked = E;
  };
  D->Parse(FHtml, html::heUTF16, 0);
  if (!FStyles.empty()) {
    D->ParseStyles(FStyles);
    D->RecalcStyles();
  }
  FDocument = std::move(D);
  FLaidSize = QSize();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  if (!DeferLayout) LayOut(viewport()->width(), viewport()->height());
  viewport()->update();
}

void THtPanel::RepaintDocument()
{
  EnsureLaidOut();
  viewport()->update();
}

void THtPanel::SetScrollBars(bool Horizontal, bool Vertical)
{
  setHorizontalScrollBarPolicy(Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void THtPanel::SetSelectionEnabled(bool Value)
{
  FSelectionEnabled = Value;
  FDocument->EnableSelection = Value;
}

void THtPanel::SetScale(int Percent)
{
  Percent = std::max(1, Percent);
  if (Percent == FScale) return;
  const double Ratio = static_cast<double>(Percent) / FScale;
  const int H = horizontalScrollBar()->value(), V = verticalScrollBar()->value();
  FScale = Percent;
  FDocument->Surface->ScaleFactor = static_cast<float>(FScale) / 100;
  FDocument->SetDPI(static_cast<int>(std::lround(0.96 * FScale)));
  LayOut(viewport()->width(), viewport()->height());
  // The same document point stays at the view's top left.
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(H * Ratio)));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(V * Ratio)));
  viewport()->update();
}

void THtPanel::SelectAll()
{
  FDocument->Selection->SelectAll();
  viewport()->update();
}

void THtPanel::Copy()
{
  html::TDocSelection& Selection = *FDocument->Selection;
  const bool Whole = Selection.Empty();
  if (Whole) Selection.SelectAll();
  auto* Mime = new QMimeData;
  Mime->setText(ToQString(FDocument->SelectedText()));
  Mime->setHtml(ToQString(FDocument->GetSelectedHTML()));
  if (Whole) Selection.Clear();
  QApplication::clipboard()->setMimeData(Mime);
}

// ---------------------------------------------------------------- layout

QSize THtPanel::ContentSize() const
{
  const double S = FScale / 100.0;
  return {static_cast<int>(std::ceil(FDocument->DocumentWidth * S)),
          static_cast<int>(std::ceil(FDocument->DocumentHeight * S))};
}

void THtPanel::DocumentLaidOut(QSize) {}

int THtPanel::VerticalBarToCome() const
{
  const QScrollBar& Bar = *verticalScrollBar();
  if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded || Bar.isVisibleTo(this)) return 0;
  return Bar.sizeHint().width();
}

void THtPanel::LayOut(int Width, int Height)
{
  if (FLayingOut) return;
  FLayingOut = true;
  // A document taller than the view brings the vertical scroll bar, which
  // narrows the view: one more layout. A long document costs the most to lay
  // out and is the one that brings the bar, so a bar that may come is
  // assumed first; a document that then fits is short, and cheap to lay out
  // again. A scroll bar that comes or goes resizes the viewport: lay out once
  // more for the new size, at most twice, so a width on the edge cannot loop.
  QSize Laid;
  for (int Pass = 0; Pass < 3; ++Pass) {
    const int Bar = VerticalBarToCome();
    QSize Size(std::max(Width - Bar, 0), std::max(Height, 0));
    if (Size != Laid) {
      FDocument->CalcSize(Size.width(), Size.height());
      ++FLayoutCount;
      if (Bar > 0 && ContentSize().height() <= Size.height()) {
        Size.setWidth(std::max(Width, 0));
        FDocument->CalcSize(Size.width(), Size.height());
        ++FLayoutCount;
      }
      FLaidSize = Size;
      Laid = Size;
    }
    UpdateScrollRanges();
    if (viewport()->width() == Width && viewport()->height() == Height) break;
    Width = viewport()->width();
    Height = viewport()->height();
  }
  FLayingOut = false;
  DocumentLaidOut(ContentSize());
}

void THtPanel::UpdateScrollRanges()
{
  const QSize Content = ContentSize(), View = viewport()->size();
  QScrollBar& H = *horizontalScrollBar();
  QScrollBar& V = *verticalScrollBar();
  H.setPageStep(std::max(1, View.width()));
  V.setPageStep(std::max(1, View.height()));
  H.setRange(0, std::max(0, Content.width() - View.width()));
  V.setRange(0, std::max(0, Content.height() - View.height()));
}

void THtPanel::EnsureLaidOut()
{
  html::THtDocument& D = *FDocument;
  if (D.Changed) D.CalcStyle(D.Styles);
  const html::TRect View{0, 0, viewport()->width(), viewport()->height()};
  const html::TRect& Laid = D.Surface->Scene.ViewPort;
  // A layout that assumed the vertical bar was made for the width the view
  // has once the bar shows: that view needs no second layout. Nor does a
  // view that only got taller or shorter when the layout read no viewport
  // height (a header above it that grew, say): a long document is then laid
  // out once.
  const int Width = View.Right - VerticalBarToCome();
  const bool SameWidth = (Laid.Left == View.Left && Laid.Right == View.Right) || FLaidSize.width() == Width;
  const bool SameHeight = (Laid.Top == View.Top && Laid.Bottom == View.Bottom) || FLaidSize.height() == View.Bottom ||
                          D.LayoutHoldsForHeight(View.Bottom);
  if (!SameWidth || !SameHeight || D.NeedRecalc || D.NeedFullRecalc) LayOut(View.Right, View.Bottom);
}

// ---------------------------------------------------------------- painting

void THtPanel::paintEvent(QPaintEvent* Event)
{
  EnsureLaidOut();
  const QSize View = viewport()->size();
  if (View.isEmpty()) return;
  if (!FBitmap)
    FBitmap = std::make_unique<html::THtBitmapGP>(View.width(), View.height());
  else if (FBitmap->GetWidth() != View.width() || FBitmap->GetHeight() != View.height())
    FBitmap->SetSize(View.width(), View.height());
  const QRect Clip = Event->rect() & viewport()->rect();
  if (Clip.isEmpty()) return;
  const float S = static_cast<float>(FScale) / 100;
  FDocument->Draw(FBitmap.get(), {0, 0, View.width(), View.height()},
                  {Clip.left(), Clip.top(), Clip.left() + Clip.width(), Clip.top() + Clip.height()},
                  static_cast<float>(-horizontalScrollBar()->value()) / S,
                  static_cast<float>(-verticalScrollBar()->value()) / S, 0);
  QPainter Painter(viewport());
  Painter.drawImage(Clip, FBitmap->Image(), Clip);
  UpdateAnimationTimer();
}

void THtPanel::showEvent(QShowEvent* Event)
{
  QAbstractScrollArea::showEvent(Event);
  FDocument->DocVisible = true;
  UpdateAnimationTimer();
}

void THtPanel::hideEvent(QHideEvent* Event)
{
  QAbstractScrollArea::hideEvent(Event);
  FDocument->DocVisible = false;
  UpdateAnimationTimer();
}

void THtPanel::UpdateAnimationTimer()
{
  const html::THtDocument& D = *FDocument;
  const bool Run = isVisible() && (D.HasAnimations() || D.Flags.Has(html::efHasAnimatedImages));
  if (Run == FAnimationTimer.isActive()) return;
  if (Run)
    FAnimationTimer.start();
  else
    FAnimationTimer.stop();
}

void THtPanel::resizeEvent(QResizeEvent* Event)
{
  QAbstractScrollArea::resizeEvent(Event);
  if (FLayingOut) return;
  EnsureLaidOut();
  // A bar the layout assumed came: the document is laid out for the new
  // size already, the page steps follow it.
  UpdateScrollRanges();
}

void THtPanel::scrollContentsBy(int, int)
{
  viewport()->update();
}

// ---------------------------------------------------------------- input

void THtPanel::Press(QMouseEvent* Event, TShiftState Extra)
{
  EnsureLaidOut();
  const QPoint P = Event->position().toPoint();
  const TShiftState Shift = KeysOf(Event->modifiers()) | ButtonsOf(Event->button()) | Extra;
  FDocument->OnMouseDown(P.x(), P.y(), true, Shift);
  if (OnMouseDown) OnMouseDown(Event->button(), Shift, P);
}

void THtPanel::mousePressEvent(QMouseEvent* Event)
{
  FDoublePress = false;
  Press(Event, {});
}

void THtPanel::mouseDoubleClickEvent(QMouseEvent* Event)
{
  FDoublePress = true;
  Press(Event, TShiftState{html::ssDouble});
  if (OnDblClick) OnDblClick();
}

void THtPanel::mouseReleaseEvent(QMouseEvent* Event)
{
  const QPoint P = Event->position().toPoint();
  TShiftState Shift = KeysOf(Event->modifiers()) | ButtonsOf(Event->button());
  if (std::exchange(FDoublePress, false)) Shift.Include(html::ssDouble);
  FClicked = nullptr;
  FDocument->OnMouseDown(P.x(), P.y(), false, Shift);
  RaiseClick(Event->button(), Shift);
}

void THtPanel::RaiseClick(Qt::MouseButton Button, TShiftState Shift)
{
  html::TElement* const Clicked = std::exchange(FClicked, nullptr);
  if (!Clicked) return;
  if (Button == Qt::LeftButton && !Shift.Has(html::ssDouble))
    for (html::TElement* E = Clicked; E; E = E->Parent())
      if (E->Tag() == u"a" && E->HasAttribute(u"href")) {
        if (OnURLClick) OnURLClick(E);
        return;
      }
  if (OnElementClick) OnElementClick(Clicked, Button, Shift);
}

void THtPanel::mouseMoveEvent(QMouseEvent* Event)
{
  const QPoint P = Event->position().toPoint();
  FDocument->OnMouseMove(P.x(), P.y(), KeysOf(Event->modifiers()) | ButtonsOf(Event->buttons()));
}

void THtPanel::wheelEvent(QWheelEvent* Event)
{
  const TShiftState Shift = KeysOf(Event->modifiers());
  const int Delta = Event->angleDelta().y();
  const QPoint P = Event->position().toPoint();
  if (Shift.Has(html::ssCtrl) && UserScaling) {
    const int Scaled = FScale + kWheelZoomStep * Delta / 120;
    SetScale(Delta < 0 ? std::max(Scaled, std::min(FScale, kMinWheelZoom)) : Scaled);
  } else {
    FDocument->OnMouseWheel(Shift, Delta, {P.x(), P.y()});
    if (!OverScrollingBox(*FDocument, P)) QAbstractScrollArea::wheelEvent(Event);
  }
  Event->accept();
  if (OnMouseWheel) OnMouseWheel(Shift, Delta, P);
}

void THtPanel::keyPressEvent(QKeyEvent* Event)
{
  if (FSelectionEnabled && Event->matches(QKeySequence::Copy)) {
    if (!FDocument->Selection->Empty()) Copy();
  } else if (FSelectionEnabled && Event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else {
    return QAbstractScrollArea::keyPressEvent(Event);
  }
  Event->accept();
}

bool THtPanel::viewportEvent(QEvent* Event)
{
  // Off the view: hover ends and the cursor goes back to the arrow.
  if (Event->type() == QEvent::Leave) FDocument->OnMouseMove(-1, -1, {});
  return QAbstractScrollArea::viewportEvent(Event);
}

}  // namespace qvx
