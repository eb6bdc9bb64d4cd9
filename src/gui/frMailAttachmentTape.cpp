/*
 * Shows one attachment as a card beside a small toolbar and runs the toolbar's saving and
 * printing. Build stores the attachment and replaces the card; the click handlers later act on
 * that stored attachment and do not ask the grid. Printing goes in steps: the extension picks a
 * MIME type, a picture is redrawn as a one-page PDF, and title, bytes and type go to PrintSink,
 * which the constructor points at the program's printer.
 */
#include "gui/frMailAttachmentTape.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QToolBar>
#include <QVBoxLayout>
#include <array>
#include <string_view>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/PrinterList.h"
#include "Converter/Core/dmProject.h"
#include "gui/MailAttachFiles.h"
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
    // With a pen two pixels wide the line lies along the bottom edge and stops 8 pixels short of
    // the right side.
    painter.drawLine(0, height() - 1, width() - 8, height() - 1);
  }
};

// What the printer's filters take, by extension; none for other files.
const char* PrintableMimeType(const String& FileName)
{
  // Keys are lower case because the extension is lower-cased before the comparison; an upper-case
  // key would match nothing.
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

// A picture on one page of the program's paper (A4 when none is chosen), at
// its size (its resolution, 96 DPI when it has none) from the top left
// margin, made smaller only when it does not fit; the print system would
// stretch the picture file itself over the page. Empty when Qt cannot read
// the picture.
RawByteString PicturePdf(const RawByteString& Picture, const TPrinterSettings& Printer)
{
  // PNG and similar files give resolution in dots per metre, so 0.0254 turns it into dots per
  // inch: 11811 per metre is about 300 DPI.
  constexpr double kMarginMM = 10, kDefaultDPI = 96, kInchPerMetre = 0.0254;
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(Picture.data()), static_cast<int>(Picture.size())))
    return {};
  // The settings hold paper sizes in tenths of a millimetre: 2100 by 2970 becomes 210 by 297 mm.
  // One missing side is enough to fall back to A4.
  const QSizeF paper = Printer.PaperWidth > 0 && Printer.PaperHeight > 0
                           ? QSizeF(Printer.PaperWidth / 10.0, Printer.PaperHeight / 10.0)
                           : QSizeF(210, 297);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  // Page size and margins are set before anything is measured: writer.width() and writer.height()
  // below give the area inside the margins.
  writer.setPageSize(QPageSize(paper, QPageSize::Millimeter));
  writer.setPageMargins(QMarginsF(kMarginMM, kMarginMM, kMarginMM, kMarginMM), QPageLayout::Millimeter);
  // 960 pixels without a resolution make 960 / 96 = 10 inches; at 11811 dots per metre they make
  // about 3.2. Width and height use their own resolution, so a picture with non-square pixels
  // keeps its shape.
  const auto inches = [](int Pixels, int DotsPerMetre) {
    return Pixels / (DotsPerMetre > 0 ? DotsPerMetre * kInchPerMetre : kDefaultDPI);
  };
  QSizeF size(inches(image.width(), image.dotsPerMeterX()) * writer.resolution(),
              inches(image.height(), image.dotsPerMeterY()) * writer.resolution());
  // Both sides shrink by one factor: 2000 by 1000 units in an area of 1000 by 1400 become 1000 by
  // 500. A picture that fits is never enlarged.
  if (size.width() > writer.width() || size.height() > writer.height())
    size.scale(writer.width(), writer.height(), Qt::KeepAspectRatio);
  QPainter painter(&writer);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(0, 0), size), image);
  // Ending the painter writes out the rest of the PDF; the buffer read before this would hold an
  // unfinished document.
  painter.end();
  return RawByteString(buffer.data().constData(), static_cast<std::size_t>(buffer.data().size()));
}

}  // namespace

void TFormatColors::AddFormat(const QColor& Color, const std::vector<String>& Exts)
{
  // Formats refer to a colour by its index, so colours are only ever appended. A format added
  // twice takes the later colour.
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
  // As wide as the toolbar's buttons ask (whatever their language), so Print
  // never goes into the overflow menu; at least 152 pixels.
  pnToolbar->setMinimumWidth(152);
  pnToolbar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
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
  // The strip is exactly as high as the grid, so the page below keeps the remaining height.
  setFixedHeight(View->height());

  // The printer settings are read at each print, not here, so a printer chosen later is used. The
  // copy count of that job is set to one whatever the settings say.
  PrintSink = [](const String& Title, const TBytes& Data, const char* MimeType) {
    TPrintJob job{CurrentPrinterSettings(), Title, {}, MimeType};
    job.Settings.Copies = 1;
    PrintPdf(job, RawByteString(Data.begin(), Data.end()));
  };
}

void TMailAttachmentTapeFrame::Build(const IMailAttachPtr& Attach)
{
  FAttach = Attach;
  // The old card goes first, so the new one is cell 0, which is focused below. A null attachment
  // still gives a card, with an empty name.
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
  // A missing attachment, missing contents and an unprintable extension all leave the type null
  // and end in the same message.
  TStream* content = FAttach ? FAttach->Content() : nullptr;
  const char* type = content ? PrintableMimeType(FAttach->FileName()) : nullptr;
  if (!type) return ShowTypedMessage(TranslateText(u"Can not print document"), mtInformation);
  // The stream is shared with other readers and may stand anywhere, so it is rewound before the
  // rest is read.
  content->SetPosition(0);
  RawByteString bytes = content->ReadRest();
  // When no page can be made of the picture, its own bytes go to the sink under the original image
  // type.
  if (std::string_view(type).starts_with("image/"))
    if (RawByteString page = PicturePdf(bytes, CurrentPrinterSettings()); !page.empty()) {
      bytes = std::move(page);
      type = "application/pdf";
    }
  try {
    PrintSink(FAttach->FileName(), TBytes(bytes.begin(), bytes.end()), type);
  } catch (const Exception& e) {
    ShowTypedMessage(e.Message(), mtError);
  }
}

}  // namespace qvx::gui
