#include "gui/frEMLInfo.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/Contacts/ContactInfo.h"
#include "Converter/Mail/FileMailMsg.h"
#include "gui/frFileBrowse.h"

namespace qvx::gui {

TEMLInfoFrame::TEMLInfoFrame(QWidget* Parent) : TMailInfoFrame(Parent)
{
  resize(460, 293);
  for (THtPanel* panel : {BodyHTML, static_cast<THtPanel*>(HeaderHTML), BodyText, HeadersText}) {
    panel->viewport()->setAcceptDrops(true);
    panel->viewport()->installEventFilter(this);
  }
}

TEMLInfoFrame::~TEMLInfoFrame() = default;

void TEMLInfoFrame::FileChanged(const String& FileName)
{
  TInfoFrame::FileChanged(FileName);
  if (FileName.empty() || FolderExists(FileName)) return ClearView();
  try {
    Navigate(Supports<IMailMessage>(TFileMailMsgRequest::Create(FileName, false)));
  } catch (const Exception&) {
    // A file that cannot be read leaves the view empty; the list shows its error.
    ClearView();
  }
}

void TEMLInfoFrame::EnsureAttachesLoaded()
{
  const auto file = Supports<IFileMailMsg>(FMsg);
  if (!file || file->AttachesLoaded()) return;
  // A mail file that cannot be read gives an empty message: a file gone since
  // it was shown (moved, deleted, unmounted) must say so instead.
  if (!FileExists(FileName())) throw EInOutError(u"The file \"" + FileName() + u"\" is no longer there");
  const IMailMessagePtr loaded = Supports<IMailMessage>(TFileMailMsgRequest::Create(FileName(), true));
  // The attachment indexes the view keeps stay valid: the reader lists the
  // attachments in the same order both times, unless the file changed.
  const IMailAttachListPtr before = FMsg->Attaches(), after = loaded ? loaded->Attaches() : nullptr;
  if (!after || (before ? before->Count() : 0) != after->Count())
    throw EInOutError(u"The file \"" + FileName() + u"\" has changed since it was shown");
  FMsg = loaded;
}

void TEMLInfoFrame::ShowContact()
{
  const auto contact = Supports<IContact>(FMsg);
  if (!contact) return;
  if (!FContactInfo) FContactInfo = std::make_unique<TContactInfo>();
  TImageStreams images;
  const String html = FContactInfo->BuildHTML(*contact, images);
  for (auto& [name, stream] : images) {
    stream->SetPosition(0);
    Images[name] = stream->ReadRest();
  }
  BodyHTML->LoadFromString(html);
}

void TEMLInfoFrame::DropFiles(const std::vector<String>& Items)
{
  for (const String& item : Items) {
    const String path = ResolveIfShortcut(item);
    if (FolderExists(path)) return;
    if (ProjectData && ProjectData->IsFileAcceptable(path)) return FileChanged(path);
  }
}

bool TEMLInfoFrame::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDropEvent*>(Event);
    if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
    return true;
  }
  if (Event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(Event);
    DropFiles(DroppedFiles(*drop->mimeData(), true));
    drop->acceptProposedAction();
    return true;
  }
  return TMailInfoFrame::eventFilter(Watched, Event);
}

void RegisterInfoFrames()
{
  RegisterClassByName(u"EMLInfo", ClassReference<TEMLInfoFrame, TInfoFrame, QWidget*>(u"EMLInfo"));
}

}  // namespace qvx::gui
