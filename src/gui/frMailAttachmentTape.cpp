#include "gui/frMailAttachmentTape.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>
#include <array>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "gui/MailAttachFiles.h"
#include "platform/draw/drPrintSink.h"
#include "platform/ui/uiApplication.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

// The toolbar's panel, drawn as the end of the tape's baseline.
class TToolbarPanel final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent* /*Event*/) override
  {
    QPainter painter(this);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    painter.drawLine(0, height() - 1, width() - 8, height() - 1);
  }
};

// What the printer's filters take, by extension; none for other files.
const char* PrintableMimeType(const String& FileName)
{
  static const std::array<std::pair<StringView, const char*>, 8> types{{
      {u"pdf", "application/pdf"},
      {u"png", "image/png"},
      {u"jpg", "image/jpeg"},
      {u"jpeg", "image/jpeg"},
      {u"tif", "image/tiff"},
      {u"tiff", "image/tiff"},
      {u"gif", "image/gif"},
      {u"txt", "text/plain"},
  }};
  const String ext = GetFileExtLower(FileName);
  for (const auto& [known, type] : types)
    if (ext == known) return type;
  return nullptr;
}

}  // namespace

void TFormatColors::AddFormat(const QColor& Color, const std::vector<String>& Exts)
{
  FColors.push_back(Color);
  for (const String& ext : Exts) FFormats[AsciiUpper(ext)] = FColors.size() - 1;
}

QColor TFormatColors::Color(const String& Format) const
{
  const auto found = FFormats.find(AsciiUpper(Format));
  return found == FFormats.end() ? QColor(0xA9, 0xA9, 0xA9) : FColors[found->second];
}

TMailAttachmentTapeFrame::TMailAttachmentTapeFrame(QWidget* Parent)
    : QFrame(Parent), View(new TTapeGrid), pnToolbar(new TToolbarPanel), tbAttach(new QToolBar(pnToolbar))
{
  pnToolbar->setFixedWidth(152);
  auto* toolbarLayout = new QVBoxLayout(pnToolbar);
  toolbarLayout->setContentsMargins(0, 0, 0, 16);
  toolbarLayout->addStretch(1);
  toolbarLayout->addWidget(tbAttach);
  tbAttach->setFloatable(false);
  tbAttach->setMovable(false);
  tbAttach->setFont(QFont(QStringLiteral("Tahoma"), 10));
  miSave = tbAttach->addAction(QStringLiteral("Save"), this, [this] { RunShowingErrors([this] { miSaveClick(); }); });
  miSaveAll = tbAttach->addAction(QStringLiteral("Save all"));
  tbAttach->addSeparator();
  miPrint = tbAttach->addAction(QStringLiteral("Print"), this, [this] { RunShowingErrors([this] { miPrintClick(); }); });

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(View, 1);
  layout->addWidget(pnToolbar);
  setFixedHeight(View->height());

  PrintSink = [](const String& Title, const TBytes& Data, const char* MimeType) {
    html::TCupsPrintSink().PrintDocumentAs(Title, Data, MimeType, 1);
  };
}

void TMailAttachmentTapeFrame::Build(const IMailAttachPtr& Attach)
{
  FAttach = Attach;
  View->Clear();
  const String name = Attach ? Attach->FileName() : String();
  const String format = GetFileExtLower(name);
  View->Add(name, format, FColors.Color(format));
  View->FocusCell(0);
  View->SetActive(true);
  show();
}

void TMailAttachmentTapeFrame::miSaveClick()
{
  if (FAttach) SaveAttachAs(*this, *FAttach);
}

void TMailAttachmentTapeFrame::miPrintClick()
{
  TStream* content = FAttach ? FAttach->Content() : nullptr;
  const char* type = content ? PrintableMimeType(FAttach->FileName()) : nullptr;
  if (!type) return ShowTypedMessage(TranslateText(u"Can not print document"), mtInformation);
  content->SetPosition(0);
  const RawByteString bytes = content->ReadRest();
  try {
    PrintSink(FAttach->FileName(), TBytes(bytes.begin(), bytes.end()), type);
  } catch (const Exception& e) {
    ShowTypedMessage(e.Message(), mtError);
  }
}

}  // namespace qvx::gui
