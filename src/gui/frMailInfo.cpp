/*
 * Shows one message or contact: a header block on top, a stack of pages below it and a row of tabs
 * to switch between them. Navigate empties the view, stores the message in FMsg and fills the
 * panels; later clicks, menus and picture requests read FMsg again. An attachment is known by its
 * index in the message's list: header links carry that number, which leads to the tape's card and
 * to a page made on demand, or waits in FCurrentAttach for a menu action. Pictures for the panels
 * come from the message's parts or from the Images cache.
 */
#include "gui/frMailInfo.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/Contacts/ContactIntf.h"
#include "Converter/Mail/MailBodyCharset.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "gui/MailAttachFiles.h"
#include "gui/MailInfoHTML.h"
#include "gui/TapeGrid.h"
#include "gui/frMailAttachment.h"
#include "gui/frMailAttachmentTape.h"
#include "html/layout/htDocument.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/ui/uiApplication.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

constexpr StringView kNoMailToView =
    u"<div style=\"margin-top:64px\"><center><font name=\"Calibri\" color=gray size=+4>No mail to view</font>";
// Zoom steps of the view menu, and the least zoom.
constexpr int kZoomStep = 5, kMinZoom = 20;

bool IsTag(const html::THtNode* Node, StringView Tag) { return Node && SameTextAscii(Node->Tag(), Tag); }

// Null for no node and also for a parent that is not an element, so the loops that climb with it
// end at the top of the document.
html::TElement* ParentElement(html::THtNode* Node)
{
  return Node ? dynamic_cast<html::TElement*>(Node->Parent()) : nullptr;
}

// Links of a message open only on the web and in the mail program.
void OpenMessageLink(const String& Href)
{
  // A relative link such as "page.html" has an empty scheme and is ignored, like "file:" links.
  const QUrl url(ToQString(Href), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                        scheme == QLatin1String("mailto")))
    QDesktopServices::openUrl(url);
}

// The stack takes ownership of the page, and the layout gives the panel to the page. The caller
// keeps plain pointers to both.
QWidget* NewPage(QStackedWidget& Pages, THtPanel& Panel)
{
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&Panel);
  Pages.addWidget(page);
  return page;
}

}  // namespace

TAttachTab::TAttachTab(TMailInfoFrame& Owner, int AttachIdx)
    : Owner(Owner), AttachIdx(AttachIdx), Frame(new TMailAttachmentFrame(this))
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Frame);
}

IMailAttachPtr TAttachTab::Attach() const
{
  // The attachment is looked up in the owner's current message at each call, so the tab keeps no
  // reference of its own. An index past the end gives null.
  const IMailAttachListPtr list = Owner.Msg() ? Owner.Msg()->Attaches() : nullptr;
  return list && AttachIdx < list->Count() ? list->Item(AttachIdx) : nullptr;
}

// Lays the document out at the given width and answers the size it needs, so the caller can choose
// the panel's height from the content.
QSize THeaderPanel::LayOutFor(int Width)
{
  LayOut(Width, height());
  return ContentSize();
}

TMailInfoFrame::TMailInfoFrame(QWidget* Parent)
    : TInfoFrame(Parent),
      pgMail(new QStackedWidget),
      BodyHTML(new THtPanel),
      HeaderHTML(new THeaderPanel),
      BodyText(new THtPanel),
      HeadersText(new THtPanel),
      MailTabs(new TPageGrid),
      pmAttach(new QMenu(this)),
      pmView(new QMenu(this)),
      pmHeader(new QMenu(this))
{
  // The order of these calls gives the pages the indexes 0, 1 and 2. SetActivePage and ActivePage
  // cast between the index and TMailPage, so the order must agree with that type. Attachment pages
  // are appended after them.
  tsHTML = NewPage(*pgMail, *BodyHTML);
  tsText = NewPage(*pgMail, *BodyText);
  tsHeaders = NewPage(*pgMail, *HeadersText);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 7);
  layout->setSpacing(0);
  layout->addWidget(HeaderHTML);
  layout->addWidget(pgMail, 1);
  layout->addWidget(MailTabs);

  BodyHTML->SetCanvasClass(html::GPCanvasClass());
  BodyHTML->SetStyles(u"body{ cursor: text; background-color: white; }");
  BodyHTML->OnGetImage = [this](const String& Source) { return BodyGetImage(Source); };
  BodyHTML->OnURLClick = [](html::TElement* Link) {
    if (Link) OpenMessageLink(Link->GetAttribute(u"href"));
  };

  HeaderHTML->SetCanvasClass(html::GPCanvasClass());
  HeaderHTML->SetStyles(u"body{ background-color: white; }");
  // Capped at half the view, a long header (a nested message's in a small
  // pane) scrolls to its attachment list.
  HeaderHTML->SetScrollBars(true, true);
  // A starting height; AdjustHeaderHeight replaces it once a message's header is loaded.
  HeaderHTML->setFixedHeight(150);
  // The header asks OwnGetImage, which serves the program's own pictures, while the body above
  // asks BodyGetImage, which searches the message's parts.
  HeaderHTML->OnGetImage = [this](const String& Source) { return OwnGetImage(Source); };
  HeaderHTML->OnURLClick = [this](html::TElement* Link) { HeaderURLClick(Link); };
  HeaderHTML->OnElementClick = [this](html::TElement* Element, Qt::MouseButton Button, html::TShiftState Shift) {
    HeaderElementClick(Element, Button, Shift.Has(html::ssDouble));
  };
  // The flag records a left press inside the header; HeaderElementClick opens an attachment on a
  // double click only when it is set, and then clears it.
  HeaderHTML->OnMouseDown = [this](Qt::MouseButton Button, html::TShiftState, QPoint) {
    if (Button == Qt::LeftButton) FHTMLDownEvent = true;
  };
  HeaderHTML->setContextMenuPolicy(Qt::CustomContextMenu);
  // Qt asks for the menu on the press, before the click reaches the document.
  connect(HeaderHTML, &QWidget::customContextMenuRequested, this, [this](QPoint Pos) { HeaderContextMenu(Pos); });

  // Anti-aliased and monospace: the plain canvas with the serif default lost
  // thin strokes ("+0000" showed as "0000", underscores went).
  for (THtPanel* panel : {BodyText, HeadersText}) {
    panel->SetCanvasClass(html::GPCanvasClass());
    panel->SetFontName(u"Consolas");
    panel->SetStyles(u"body{ cursor: text; }");
  }
  for (THtPanel* panel : {BodyHTML, static_cast<THtPanel*>(HeaderHTML), BodyText, HeadersText})
    panel->SetSelectionEnabled(true);
  // These three panels share one zoom and the view menu. The header is left out and keeps its own
  // scale.
  for (THtPanel* panel : {BodyHTML, BodyText, HeadersText}) {
    panel->UserScaling = true;
    panel->OnMouseWheel = [this, panel](html::TShiftState Shift, int Delta, QPoint) {
      if (Shift.Has(html::ssCtrl) && Delta != 0) FollowZoom(panel);
    };
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this, [this] { pmView->popup(QCursor::pos()); });
  }

  miSaveAttach = pmAttach->addAction(QStringLiteral("Save"), this, [this] { miSaveAttachClick(); });
  miOpen = pmAttach->addAction(QStringLiteral("Open"), this, [this] { miOpenClick(); });
  pmAttach->addSeparator();
  miSaveAllAttaches = pmAttach->addAction(QStringLiteral("Save all"), this, [this] { SaveAllAttachments(); });

  // The view menu's actions work on FPopup, which the aboutToShow handler below sets to the panel
  // of the active page. It is null on an attachment's page, hence the tests.
  miSelectAll = pmView->addAction(QStringLiteral("Select all"), this, [this] {
    if (FPopup) FPopup->SelectAll();
  });
  miCopy = pmView->addAction(QStringLiteral("Copy"), this, [this] {
    if (FPopup) FPopup->Copy();
  });
  pmView->addSeparator();
  miZoomIn = pmView->addAction(QStringLiteral("Zoom In"), this, [this] {
    if (FPopup) Zoom(FPopup->Scale() + kZoomStep);
  });
  miZoomOut = pmView->addAction(QStringLiteral("Zoom out"), this, [this] {
    // Zooming out stops at the minimum: from 22 a step gives 20, not 17.
    if (FPopup) Zoom(std::max(FPopup->Scale() - kZoomStep, kMinZoom));
  });
  miZoom100 = pmView->addAction(QStringLiteral("Zoom 100%"), this, [this] { Zoom(100); });
  connect(pmView, &QMenu::aboutToShow, this, [this] {
    const int page = pgMail->currentIndex();
    FPopup = page == mpHTML ? BodyHTML : page == mpText ? BodyText : page == mpHeaders ? HeadersText : nullptr;
  });

  miHeaderCopy = pmHeader->addAction(QStringLiteral("Copy"), this, [this] {
    // Copies the whole header, so a selection the user had made in it is replaced.
    HeaderHTML->SelectAll();
    HeaderHTML->Copy();
  });
  pmHeader->addSeparator();
  miHeaderSaveAllAttaches =
      pmHeader->addAction(QStringLiteral("Save all attachments"), this, [this] { SaveAllAttachments(); });
  // Decided at each opening, because the same menu serves every message shown in this frame.
  connect(pmHeader, &QMenu::aboutToShow, this, [this] {
    const IMailAttachListPtr list = FMsg ? FMsg->Attaches() : nullptr;
    miHeaderSaveAllAttaches->setVisible(list && list->Count() > 0);
  });

  // The cells stand in the order of the pages: MailTabsSelectCell casts a column number straight
  // to TMailPage.
  for (const auto& [caption, color] : {std::pair(u"HTML", QColor(0, 0x80, 0)), std::pair(u"Text", QColor(0xFF, 0, 0)),
                                       std::pair(u"Headers", QColor(0x80, 0, 0x80))})
    MailTabs->Add(caption, String(), color);
  MailTabs->OnSelectCell = [this](int Col) { MailTabsSelectCell(Col); };
  // Runs last, as it loads text into the panels and hides the tabs made above.
  ClearView();
}

TMailInfoFrame::~TMailInfoFrame() = default;

// While an attachment's page is in front the index is 3 or more, which is none of the three fixed
// pages.
TMailInfoFrame::TMailPage TMailInfoFrame::ActivePage() const { return static_cast<TMailPage>(pgMail->currentIndex()); }

void TMailInfoFrame::SetActivePage(TMailPage Page) { pgMail->setCurrentIndex(Page); }

// Brings the view to its empty state but leaves FMsg alone; Navigate sets it afterwards.
// Attachment pages are deleted from the last to the first, because removing one moves down the
// indexes of those behind it.
void TMailInfoFrame::ClearView()
{
  FNoMail = true;
  SetActivePage(mpHTML);
  // This points into the header's document, which is replaced below, so it is dropped before it
  // can dangle.
  FLastActive = nullptr;
  FCurrentAttach = -1;
  // Pictures are keyed by what a message names them ("cid:image001.png"), so
  // the next message's pictures must not be found among this one's.
  Images.clear();
  Pictures.Clear();
  for (THtPanel* panel : {BodyHTML, BodyText, HeadersText}) panel->LoadFromString(String(kNoMailToView));
  HeaderHTML->LoadFromString(String());
  HideAttachments();
  HeaderHTML->hide();
  // The pages go with their panes and temporary copies.
  for (int i = pgMail->count() - 1; i >= 0; --i)
    if (auto* tab = dynamic_cast<TAttachTab*>(pgMail->widget(i))) delete tab;
  MailTabs->hide();
}

void TMailInfoFrame::ShowNoMail()
{
  FNoMail = true;
  // The pages stay disabled until Navigate enables them for the next mail message.
  for (QWidget* page : {tsHTML, tsText, tsHeaders}) page->setEnabled(false);
  SetActivePage(mpHTML);
  HeaderHTML->LoadFromString(u"<font face=Tahoma color=lightgray size=22>&lt;" + TranslateText(u"No mail to show") +
                             u"&gt;");
}

// Tabs and header are hidden together for a contact, and shown again by the call with false for
// the next mail message.
void TMailInfoFrame::SetBodyOnly(bool Value)
{
  MailTabs->setVisible(!Value);
  HeaderHTML->setVisible(!Value);
  if (Value) SetActivePage(mpHTML);
}

void TMailInfoFrame::Navigate(const IMailMessagePtr& Msg)
{
  // ClearView may delete the page that holds the focused widget; QPointer then turns null and
  // restore leaves the focus alone.
  const QPointer<QWidget> focused = QApplication::focusWidget();
  // Painting is off while the view is emptied and refilled, so the steps between do not show. Each
  // normal way out must call restore, or the frame would stay frozen.
  setUpdatesEnabled(false);
  const auto restore = [this, &focused] {
    if (focused && QApplication::focusWidget() != focused) focused->setFocus();
    setUpdatesEnabled(true);
  };
  ClearView();
  FMsg = Msg;
  // ClearView has just set this to true, so it is reset after that call and not before.
  FNoMail = false;
  if (!Msg) {
    ShowNoMail();
  } else if (Supports<IContact>(Msg)) {
    SetBodyOnly(true);
    ShowContact();
  } else {
    SetBodyOnly(false);
    for (QWidget* page : {tsHTML, tsText, tsHeaders}) page->setEnabled(true);
    HeadersText->LoadFromString(HeadersToHTML(Msg->Headers()));
    // The header is built after SetBodyOnly has made it visible, and it uses FMsg, which is
    // already the new message.
    BuildHeader();
    // A message with an HTML body opens on that page; one without opens on the text page, even if
    // its text is empty too.
    if (!Msg->Body(mbtHTML).empty()) {
      try {
        BodyHTML->LoadFromString(GetBodyHTML());
      } catch (const Exception&) {
        // An HTML body that cannot be loaded takes the whole view back to the empty state, so no
        // header stands over a half-loaded body.
        ClearView();
        ShowNoMail();
        restore();
        return;
      }
      SetActivePage(mpHTML);
      MailTabs->FocusCell(0);
    } else {
      SetActivePage(mpText);
      MailTabs->FocusCell(1);
    }
    MailTabs->SetActive(true);
    // The text is loaded even when the HTML page is in front, so its tab is ready. Without text
    // the page is disabled.
    if (const String text = Msg->Body(mbtText); !text.empty())
      BodyText->LoadFromString(BodyTextToHTML(text));
    else
      tsText->setEnabled(false);
  }
  restore();
}

String TMailInfoFrame::GetBodyHTML() { return FMsg ? RepairBodyHTML(FMsg->Body(mbtHTML), FMsg->Headers()) : String(); }

TBytes TMailInfoFrame::BodyGetImage(const String& Source)
{
  // A contact card is the program's own document.
  if (Supports<IContact>(FMsg)) return OwnGetImage(Source);
  // Web addresses match no part: the view fetches nothing from the web.
  const IMailAttachListPtr list = FMsg ? FMsg->Attaches() : nullptr;
  // An empty result tells the panel that there is no such picture.
  return list ? Pictures.Get(*list, Source) : TBytes();
}

TBytes TMailInfoFrame::OwnGetImage(const String& Source)
{
  auto found = Images.find(Source);
  if (found == Images.end() && SameTextAscii(StringView(Source).substr(0, 6), u"sys://"))
    found = Images.emplace(Source, MakeTextImage(StringView(Source).substr(6))).first;
  if (found == Images.end()) return {};
  return TBytes(found->second.begin(), found->second.end());
}

// Adds up both stores, the pictures taken from the message and those the program made.
std::size_t TMailInfoFrame::PictureBytesHeld() const
{
  std::size_t held = Pictures.HeldBytes();
  for (const auto& [source, bytes] : Images) held += bytes.size();
  return held;
}

// ---------------------------------------------------------------- header block

void TMailInfoFrame::BuildHeader()
{
  // One object answers for all attachments of this header. The callback holds it by reference, so
  // it must live until BuildHeaderHTML returns.
  TMailHTMLImage shown;
  THeaderBlock block = BuildHeaderHTML(*FMsg, ExpandAttachments,
                                       [this, &shown](IMailAttach& Attach) { return shown.IsHTMLNeedImage(FMsg, Attach); });
  // Stored before the header is loaded, since OwnGetImage looks in this cache when the header asks
  // for its pictures.
  Images[String(kAvatarSource)] = DrawAvatar(block.AvatarName);
  // Two forms of the attachment list, index 0 collapsed and 1 expanded, kept for SetAttachExpand
  // to swap in.
  FAttachExpand = std::move(block.AttachExpand);
  // The tape is made with the first mail header and then reused. It is inserted directly below the
  // header, ahead of the pages.
  if (!Attachments) {
    Attachments = new TMailAttachmentTapeFrame(this);
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->indexOf(HeaderHTML) + 1, Attachments);
    Attachments->View->AddLink(*MailTabs);
    connect(Attachments->miSaveAll, &QAction::triggered, this, [this] { SaveAllAttachments(); });
    // Shown when an attachment is chosen (ClearView hides it for every other message).
    Attachments->hide();
  }
  HeaderHTML->LoadFromString(block.Html);
  AdjustHeaderHeight();
}

// The header gets the height of its content at the present width, but at most half the frame: a
// scaled height of 417 in a frame 600 high is cut to 300.
void TMailInfoFrame::AdjustHeaderHeight()
{
  const QSize content = HeaderHTML->LayOutFor(contentsRect().width());
  int height = ScaleByDPI(content.height() + 17);
  // Content wider than the viewport brings a horizontal scroll bar, which would otherwise cover
  // the last line.
  if (content.width() > HeaderHTML->viewport()->width()) height += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  HeaderHTML->setFixedHeight(std::min(height, contentsRect().height() / 2));
}

void TMailInfoFrame::resizeEvent(QResizeEvent* Event)
{
  // The header's height depends on the frame's width and height, so it is computed again after the
  // base class has handled the resize. Visibility is asked relative to this frame, which also
  // works before the window is shown.
  TInfoFrame::resizeEvent(Event);
  // A pane made small and placed later (a nested message's) grows its header then.
  if (!FNoMail && HeaderHTML->isVisibleTo(this) && FMsg) AdjustHeaderHeight();
}

// Header links are of two kinds: the commands "ShowAttachments" and "HideAttachments", which
// switch the list between its forms, and attachment numbers, which choose one to show.
void TMailInfoFrame::HeaderURLClick(html::TElement* Element)
{
  if (!Element) return;
  const String href = IsTag(Element, u"a") ? Element->GetAttribute(u"href") : String();
  const bool show = SameTextAscii(href, u"ShowAttachments");
  if (show || SameTextAscii(href, u"HideAttachments")) {
    // Searches forward from the link for the full list. This must come before SetAttachExpand,
    // which replaces the link and so the starting point of the search.
    for (html::THtNode* node = Element->NextNode(); node; node = node->NextNode())
      if (auto* full = dynamic_cast<html::TElement*>(node); full && full->GetAttribute(u"id") == u"attach_full") {
        show ? full->AddClass(u"visible") : full->RemoveClass(u"visible");
        break;
      }
    SetAttachExpand(show, Element);
    return;
  }
  // Climbs from the clicked element to the nearest div and keeps the first link met on the way. A
  // click on a link with href "2" inside a div gives "2" and marks that div.
  String link;
  html::TElement* div = Element;
  for (; div && !IsTag(div, u"div"); div = ParentElement(div))
    if (IsTag(div, u"a") && link.empty()) link = div->GetAttribute(u"href");
  // The old mark is removed before the new one is set, so choosing the same attachment again
  // leaves it marked.
  if (FLastActive) FLastActive->RemoveClass(u"active");
  FLastActive = div;
  const bool chosen = div && !link.empty();
  if (chosen) div->AddClass(u"active");
  HeaderHTML->RepaintDocument();
  // A link that is not a number gives -1 and hides the tape, just as a click outside a div does.
  if (const int index = chosen ? StrToIntDef(link, -1) : -1; index >= 0)
    ShowAttachment(index);
  else
    HideAttachments();
}

void TMailInfoFrame::ShowAttachment(int AttachIdx)
{
  // Loading may fail; the error is shown and the present page stays. The list is fetched only
  // afterwards, so it is the loaded one.
  if (!RunShowingErrors([this] { EnsureAttachesLoaded(); })) return;
  const IMailAttachListPtr list = FMsg ? FMsg->Attaches() : nullptr;
  if (!list || AttachIdx >= list->Count()) return HideAttachments();
  const IMailAttachPtr attach = list->Item(AttachIdx);
  // BuildHeader must have run before this, as the tape is used here without a null test.
  Attachments->Build(attach);
  // A page is made when its attachment is first chosen: a message may list
  // any number of attachments.
  TAttachTab* tab = AttachTab(AttachIdx);
  if (!tab) {
    tab = new TAttachTab(*this, AttachIdx);
    pgMail->addWidget(tab);
  }
  // The page is filled before it comes to the front. A page already opened is shown again as it
  // is.
  pgMailActiveTabChanging(*tab);
  pgMail->setCurrentWidget(tab);
}

void TMailInfoFrame::HideAttachments()
{
  // Null until the first header is built, which includes the ClearView call in the constructor.
  if (Attachments) Attachments->hide();
}

TAttachTab* TMailInfoFrame::AttachTab(int AttachIdx) const
{
  // Pages stand in the order in which attachments were first chosen, so the stack position does
  // not tell the index and each tab is asked for its own.
  for (int i = 0; i < pgMail->count(); ++i)
    if (auto* tab = dynamic_cast<TAttachTab*>(pgMail->widget(i)); tab && tab->AttachIdx == AttachIdx) return tab;
  return nullptr;
}

void TMailInfoFrame::pgMailActiveTabChanging(TAttachTab& Tab)
{
  RunShowingErrors([&Tab] {
    if (!Tab.Frame->IsLoaded()) Tab.Frame->Open(Tab.Attach());
  });
}

void TMailInfoFrame::SetAttachExpand(bool Value, html::TElement* Element)
{
  // Kept beyond this message: BuildHeader passes it on, so the next header starts in the same
  // form.
  ExpandAttachments = Value;
  html::TElement* block = Element;
  while (block && !IsTag(block, u"div")) block = ParentElement(block);
  // The clicked link is replaced here: nothing of it is used afterwards.
  if (block) block->SetInnerHTML(FAttachExpand[Value ? 1 : 0]);
  // The list has just grown or shrunk, so the header's height is fitted again before the repaint.
  AdjustHeaderHeight();
  HeaderHTML->RepaintDocument();
}

// Finds the attachment an element belongs to: up to the nearest table cell or element of class
// "attach", then down to its first link, whose href is the index. Anything else answers -1.
int TMailInfoFrame::AttachAtElement(html::TElement* Element) const
{
  html::TElement* cell = Element;
  while (cell && !IsTag(cell, u"td") && !cell->HasClass(u"attach")) cell = ParentElement(cell);
  if (!cell || !FMsg) return -1;
  const html::IHtNodeList links = cell->XPath(u"/div/a", true);
  if (!links || links->Count() == 0) return -1;
  const int index = StrToIntDef(links->GetNode(0)->GetAttribute(u"href"), -1);
  const IMailAttachListPtr list = FMsg->Attaches();
  // The number comes from the document's text, so it is checked against the list: with three
  // attachments, "2" is accepted and "3" gives -1.
  return list && index >= 0 && index < list->Count() ? index : -1;
}

void TMailInfoFrame::HeaderElementClick(html::TElement* Element, Qt::MouseButton Button, bool Double)
{
  if (Button == Qt::LeftButton && Double && FHTMLDownEvent) {
    // Cleared at once, so another double click needs a new press before it opens anything.
    FHTMLDownEvent = false;
    FCurrentAttach = AttachAtElement(Element);
    if (FCurrentAttach >= 0) miOpenClick();
  }
}

void TMailInfoFrame::HeaderContextMenu(QPoint Pos)
{
  // A target left from an earlier menu must not survive, as the loop below runs only while none is
  // set.
  FCurrentAttach = -1;
  const html::IHtNodeList under =
      HeaderHTML->Doc().ElementsFromPoint(static_cast<float>(Pos.x()), static_cast<float>(Pos.y()));
  // Several elements may lie under the point; the first one that leads to an attachment decides.
  for (int i = 0; under && i < under->Count() && FCurrentAttach < 0; ++i)
    FCurrentAttach = AttachAtElement(dynamic_cast<html::TElement*>(under->GetNode(i)));
  const QPoint at = HeaderHTML->viewport()->mapToGlobal(Pos);
  if (FCurrentAttach < 0) return pmHeader->popup(at);
  // The contents are loaded before the menu is offered. When that fails the error is shown, no
  // menu opens and the target is dropped.
  if (RunShowingErrors([this] { EnsureAttachesLoaded(); }))
    pmAttach->popup(at);
  else
    FCurrentAttach = -1;
}

void TMailInfoFrame::MailTabsSelectCell(int Col)
{
  SetActivePage(static_cast<TMailPage>(Col));
  // Choosing a tab leaves the attachment, so the tape goes and the header's mark is removed with
  // it.
  HideAttachments();
  if (FLastActive) {
    FLastActive->RemoveClass(u"active");
    FLastActive = nullptr;
    HeaderHTML->RepaintDocument();
  }
}

// ---------------------------------------------------------------- zoom

void TMailInfoFrame::Zoom(int Percent)
{
  if (!FPopup) return;
  FPopup->SetScale(Percent);
  // The panel on screen is scaled at once; the other two follow from the event loop.
  FollowZoom(FPopup);
}

void TMailInfoFrame::FollowZoom(THtPanel* Panel)
{
  // Queued, so that the panel's scale is read after its wheel handling has returned, not in the
  // middle of it.
  QMetaObject::invokeMethod(
      this,
      [this, Panel] {
        // Panels already at that scale, including the source itself, are skipped and spared a new
        // layout.
        for (THtPanel* panel : {BodyHTML, BodyText, HeadersText})
          if (panel->Scale() != Panel->Scale()) panel->SetScale(Panel->Scale());
      },
      Qt::QueuedConnection);
}

// ---------------------------------------------------------------- attachment actions

IMailAttachPtr TMailInfoFrame::TakeCurrentAttach()
{
  // Takes the target and clears it in one step, so one choice serves one action. Loading can
  // raise, so callers wrap this in RunShowingErrors.
  const int index = std::exchange(FCurrentAttach, -1);
  if (index < 0 || !FMsg) return nullptr;
  EnsureAttachesLoaded();
  const IMailAttachListPtr list = FMsg->Attaches();
  return list && index < list->Count() ? list->Item(index) : nullptr;
}

void TMailInfoFrame::miOpenClick()
{
  RunShowingErrors([this] {
    if (const IMailAttachPtr attach = TakeCurrentAttach()) OpenAttachCopy(*attach);
  });
}

void TMailInfoFrame::miSaveAttachClick()
{
  RunShowingErrors([this] {
    if (const IMailAttachPtr attach = TakeCurrentAttach()) SaveAttachAs(*this, *attach);
  });
}

void TMailInfoFrame::SaveAllAttachments()
{
  // This action covers the whole list, so a single target chosen by the context menu is dropped,
  // even if the dialog is then cancelled.
  FCurrentAttach = -1;
  if (!FMsg) return;
  const QString folder = QFileDialog::getExistingDirectory(this, ToQString(TranslateText(u"Save all attachments")));
  if (folder.isEmpty()) return;
  // The file may have gone since it was shown (moved, deleted, unmounted).
  RunShowingErrors([this, &folder] {
    // Loaded only after a folder is chosen, so a cancelled dialog costs no reading.
    EnsureAttachesLoaded();
    if (const IMailAttachListPtr list = FMsg->Attaches()) WriteAllAttachments(*list, FromQString(folder));
  });
}

}  // namespace qvx::gui
