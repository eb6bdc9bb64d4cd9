#include "gui/frMailAttachmentHCL.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/canvas/htDocumentConverter.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/ui/uiHtPanel.h"

namespace qvx::gui {

namespace {

// Presentations and PDF pages stand on grey like sheets; other documents on
// white. The format is the one the converter was found for, so a PDF without
// an extension, found by its content, stands on grey too.
bool ShownOnGrey(const html::IHtDocumentConverter& Converter)
{
  for (int i = 0; i < html::THtDocumentConverter::ConverterCount(); ++i) {
    const html::THtDocumentConverterRec& rec = html::THtDocumentConverter::Converters(i);
    if (rec.Converter.get() != &Converter) continue;
    const String format = AsciiLower(rec.FileType);
    if (format == u"pdf" || format == u"ppt" || format == u"pptx") return true;
  }
  return false;
}

// The hourglass while a converter works.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

QLabel* NewErrorLabel(QWidget& Parent)
{
  auto* label = new QLabel(QStringLiteral("Can not preview attachment"), &Parent);
  label->setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(32);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: silver"));
  label->hide();
  return label;
}

TMailAttachmentHCLFrame::TMailAttachmentHCLFrame(QWidget* Parent)
    : TInfoFrame(Parent), lbError(NewErrorLabel(*this)), FView(new THtPanel(this))
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lbError);
  layout->addWidget(FView);
  FView->SetCanvasClass(html::GDICanvasClass());
  FView->SetStyles(u"body{ cursor: text; }");
  FView->UserScaling = true;
  FView->SetSelectionEnabled(true);
  FView->OnDblClick = [this] { DoOpenFile(); };
}

std::shared_ptr<html::IHtDocumentConverter> TMailAttachmentHCLFrame::FindConverter(const String& AFileName,
                                                                                  TStream& AStream)
{
  const String ext = GetFileExtLower(AFileName);
  if (!ext.empty()) return html::THtDocumentConverter::GetConverter(ext);
  AStream.SetPosition(0);
  const String format = html::THtDocumentConverter::GetStreamFormat(AStream);
  return format.empty() ? nullptr : html::THtDocumentConverter::GetConverter(format);
}

void TMailAttachmentHCLFrame::Open(const IMailAttachPtr& Attach, html::IHtDocumentConverter& Converter)
{
  TStream* content = Attach ? Attach->Content() : nullptr;
  if (!content) return ShowError();
  const TWaitCursor wait;
  try {
    content->SetPosition(0);
    const String html = Converter.StreamtoHTML(*content);
    FView->LoadFromString((ShownOnGrey(Converter) ? u"<style>body {background: #909095}</style>"
                                                           : u"<style>body {background: white; margin: 16px}</style>") +
                          html);
  } catch (const std::exception&) {
    // A document the converter cannot read, or the engine cannot lay out,
    // is simply not previewed.
    return ShowError();
  }
  lbError->hide();
  FView->show();
}

void TMailAttachmentHCLFrame::ShowError()
{
  FView->hide();
  lbError->show();
}

}  // namespace qvx::gui
