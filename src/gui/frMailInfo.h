#pragma once
// The message view: a header block (sender with avatar, date, subject,
// recipients and the attachment list) above the body, and a strip of three
// cards below it that switches between the HTML body, the plain-text body and
// the raw header lines. It shows the message it is given (Navigate); its
// descendant TEMLInfoFrame reads the message from a file.
//
// Mail is untrusted: the view fetches nothing from the web. Pictures come
// from the message's own parts and the view's built-in pictures only, and
// links open only for http, https and mailto.
#include <array>
#include <map>

#include "Converter/Mail/MailMsgIntf.h"
#include "gui/MessagePictures.h"
#include "gui/frInfo.h"
#include "platform/ui/uiHtPanel.h"

class QAction;
class QMenu;
class QStackedWidget;

namespace qvx::gui {

class TMailAttachmentFrame;
class TMailAttachmentTapeFrame;
class TMailInfoFrame;
class TPageGrid;

// The page of an attachment listed in the header block, made when the
// attachment is first chosen; its pane loads then.
class TAttachTab final : public QWidget {
public:
  TAttachTab(TMailInfoFrame& Owner, int AttachIdx);
  // The attachment in the message the view holds now (which may have been
  // read again with the contents).
  IMailAttachPtr Attach() const;

  TMailInfoFrame& Owner;
  const int AttachIdx;
  TMailAttachmentFrame* Frame;
};

// The header block's panel, which the view sizes to its laid-out document.
class THeaderPanel final : public THtPanel {
public:
  using THtPanel::THtPanel;
  // Lays the document out for the width; its content size in device pixels.
  QSize LayOutFor(int Width);
};

class TMailInfoFrame : public TInfoFrame {
public:
  enum TMailPage { mpHTML, mpText, mpHeaders };

  explicit TMailInfoFrame(QWidget* Parent = nullptr);
  ~TMailInfoFrame() override;

  // Shows the message; none shows the empty state.
  virtual void Navigate(const IMailMessagePtr& Msg);
  // Empties the view: "No mail to view" on every page, no header block, no strip.
  void ClearView();
  // The HTML body as shown: after the charset repair.
  virtual String GetBodyHTML();
  const IMailMessagePtr& Msg() const { return FMsg; }
  // True while no message is shown.
  bool NoMail() const { return FNoMail; }
  TMailPage ActivePage() const;

  // Whether the header block's attachment table is expanded; it holds from
  // message to message and the main window keeps it across runs.
  bool ExpandAttachments = true;

  QStackedWidget* pgMail;
  QWidget* tsHTML;
  QWidget* tsText;
  QWidget* tsHeaders;
  THtPanel* BodyHTML;
  THeaderPanel* HeaderHTML;
  THtPanel* BodyText;
  THtPanel* HeadersText;
  TPageGrid* MailTabs;
  // The attachment tape, made when the first header block is built.
  TMailAttachmentTapeFrame* Attachments = nullptr;

  QMenu* pmAttach;
  QAction* miSaveAttach;
  QAction* miOpen;
  QAction* miSaveAllAttaches;
  QMenu* pmView;
  QAction* miSelectAll;
  QAction* miCopy;
  QAction* miZoomIn;
  QAction* miZoomOut;
  QAction* miZoom100;
  QMenu* pmHeader;
  QAction* miHeaderCopy;
  QAction* miHeaderSaveAllAttaches;

  // The pictures of the program's own documents (the header block's avatar,
  // a contact card's photos), by their source; they go with the message.
  std::map<String, RawByteString> Images;
  // The message's parts served as pictures to its body.
  TMessagePictures Pictures;
  // The bytes of every picture the view holds.
  std::size_t PictureBytesHeld() const;

  // The header block's handlers.
  void HeaderURLClick(html::TElement* Element);
  void HeaderElementClick(html::TElement* Element, Qt::MouseButton Button, bool Double);
  // The index of the attachment whose table cell holds the element; -1 for none.
  int AttachAtElement(html::TElement* Element) const;
  // A context menu asked for at a point of the header block's viewport: the
  // attachment menu over an attachment, else the header's menu.
  void HeaderContextMenu(QPoint Pos);
  // The attachment the attachment menu acts on; -1 for none.
  int CurrentAttach() const { return FCurrentAttach; }

  // The page of the attachment; none until it is first chosen.
  TAttachTab* AttachTab(int AttachIdx) const;
  // Before an attachment's page is shown: its contents are made available
  // and its pane loads the first time.
  void pgMailActiveTabChanging(TAttachTab& Tab);

  // The attachment actions, on the attachment the header block chose.
  void miOpenClick();
  void miSaveAttachClick();
  void SaveAllAttachments();

protected:
  // Makes the contents of the attachments available.
  virtual void EnsureAttachesLoaded() {}
  // Shows the contact card the message is.
  virtual void ShowContact() {}
  // The pictures of the body: the message's parts (a contact card's own
  // pictures when it shows one); nothing from the web.
  TBytes BodyGetImage(const String& Source);
  // The pictures of the program's own documents: Images and "sys://" pictures.
  TBytes OwnGetImage(const String& Source);
  void resizeEvent(QResizeEvent* Event) override;

  IMailMessagePtr FMsg;

private:
  void ShowNoMail();
  void SetBodyOnly(bool Value);
  void SetActivePage(TMailPage Page);
  void BuildHeader();
  void AdjustHeaderHeight();
  void SetAttachExpand(bool Value, html::TElement* Element);
  void MailTabsSelectCell(int Col);
  // The attachment's card on the tape and its page.
  void ShowAttachment(int AttachIdx);
  void HideAttachments();
  // The three body panels take the panel's scale (queued, so a panel that
  // zooms itself has done so first).
  void FollowZoom(THtPanel* Panel);
  void Zoom(int Percent);
  // The attachment of FCurrentAttach, its contents loaded; none when gone.
  IMailAttachPtr TakeCurrentAttach();

  bool FNoMail = true;
  THtPanel* FPopup = nullptr;
  html::TElement* FLastActive = nullptr;
  bool FHTMLDownEvent = false;
  std::array<String, 2> FAttachExpand;
  int FCurrentAttach = -1;
};

}  // namespace qvx::gui
