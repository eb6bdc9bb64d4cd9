#include "gui/frMailAttachment.h"

#include <QLabel>
#include <QVBoxLayout>
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/dmProject.h"
#include "gui/MailAttachFiles.h"
#include "gui/frMailAttachmentHCL.h"
#include "platform/ui/uiApplication.h"

namespace qvx::gui {

namespace {

using TInfoFrameClass = TClassOf<TInfoFrame, QWidget*>;

// The pane registered for the attachment's name: PDF files, attached
// messages and contact cards, pictures, CSV tables; none for other names or while the pane's class
// is not registered.
const TInfoFrameClass* RegisteredPane(const String& FileName)
{
  const String ext = GetFileExtLower(FileName);
  StringView paneName;
  if (ext == u"pdf")
    paneName = u"PDFView";
  else if (ext == u"eml" || ext == u"msg" || ext == u"vcf" || SameTextAscii(FileName, u"winmail.dat"))
    paneName = u"EMLInfo";
  else if (TextInArray(ext, {u"png", u"jpg", u"jpeg", u"ico", u"bmp", u"tif", u"tiff"}))
    paneName = u"ImageView";
  else if (ext == u"csv")
    paneName = u"CSVInfo";
  else
    return nullptr;
  return dynamic_cast<const TInfoFrameClass*>(FindClassByName(paneName));
}

const TInfoFrameClass& DocumentPaneClass()
{
  return ClassReference<TMailAttachmentHCLFrame, TInfoFrame, QWidget*>(u"TMailAttachmentHCLFrame");
}

}  // namespace

TMailAttachmentFrame::TMailAttachmentFrame(QWidget* Parent) : TCommonFrame(Parent), lbError(NewErrorLabel(*this))
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lbError);
}

TMailAttachmentFrame::~TMailAttachmentFrame() { DeleteTempFile(); }

void TMailAttachmentFrame::Open(const IMailAttachPtr& Attach)
{
  FIsLoaded = true;
  FAttach = Attach;
  // Linux has no shell preview handlers: what no pane takes is not previewed.
  if (!SelectInfoFrame(Attach)) ShowError();
}

bool TMailAttachmentFrame::SelectInfoFrame(const IMailAttachPtr& Attach)
{
  TStream* content = Attach ? Attach->Content() : nullptr;
  if (!content) return false;
  const String name = Attach->FileName();
  const TInfoFrameClass* paneClass = RegisteredPane(name);
  std::shared_ptr<html::IHtDocumentConverter> converter;
  if (!paneClass) {
    converter = TMailAttachmentHCLFrame::FindConverter(name, *content);
    if (converter) paneClass = &DocumentPaneClass();
  }
  if (!paneClass) return false;
  FInfoFrame = paneClass->Create(this).release();
  layout()->addWidget(FInfoFrame);
  FInfoFrame->OnOpenFile = [this](TInfoFrame&) { OpenCopy(); };
  if (converter) {
    static_cast<TMailAttachmentHCLFrame*>(FInfoFrame)->Open(Attach, converter);
  } else {
    SaveTempFile();
    FInfoFrame->SetDisplayName(AttachFileName(*Attach));
    FInfoFrame->FileChanged(FTempFile);
  }
  return true;
}

void TMailAttachmentFrame::SaveTempFile()
{
  if (!FTempFile.empty() || !FAttach) return;
  // The name comes from the message: only its (valid) extension is used, in
  // a new file of mode 0600 in the program's private folder.
  FTempFile = MakeTempFileName(GetFileExtLower(AttachFileName(*FAttach)));
  try {
    WriteAttachContents(*FAttach, FTempFile);
  } catch (const Exception&) {
    // A partial copy is not kept: the next try writes it again.
    DeleteTempFile();
    throw;
  }
}

void TMailAttachmentFrame::DeleteTempFile()
{
  if (FTempFile.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(StringToUtf8(FTempFile), ignored);
  FTempFile.clear();
}

void TMailAttachmentFrame::OpenCopy()
{
  RunShowingErrors([this] {
    if (FAttach) OpenAttachCopy(*FAttach);
  });
}

void TMailAttachmentFrame::ShowError() { lbError->show(); }

}  // namespace qvx::gui
