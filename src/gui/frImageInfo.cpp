/*
 * Shows a picture next to a panel of facts about it. FileChanged picks the detail frame that suits
 * the file's extension, hands it the file, and then fills the fact labels from the file's header.
 * In the main detail frame a timer and the loader race: the timer puts up a placeholder, and the
 * finished picture cancels the timer and takes the view. A double click on the picture travels
 * from the view through the detail frame to the pane's own open request. The pane's resizeEvent
 * decides whether the facts stand to the right or below.
 */
#include "gui/frImageInfo.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <array>

#include "Common/Timers.h"
#include "Common/xDateFormat.h"
#include "Common/xDateTime.h"
#include "Common/xFileUtil.h"
#include "Common/xFormatSettings.h"
#include "Common/xStrUtils.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/dmProject.h"
#include "gui/AboutDlg.h"
#include "gui/UIHelpers.h"
#include "html/layout/htDocument.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieIOParams.h"
#include "platform/ui/uiHtLabel.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

constexpr int kLoadingDelay = 50;  // ms before the placeholder shows
// Ties the timer that Open starts to the one ImageReady cancels; both must use this name.
const String kLoadingTimer = u"LoadingTimer";
constexpr int kFrameMargin = 16;
// The width holds while the facts stand to the right, the height while they stand below; the other
// dimension follows the pane.
constexpr int kInfoWidth = 400, kInfoHeight = 300;
// The facts go right of the picture only while it keeps this width beside them.
constexpr int kMinPictureWidth = 240;

// The tables from here on are indexed directly by numbers out of TIOParams, so the order of their
// entries matters: compression 0 reads "Uncompressed", 5 reads "LZW".
constexpr std::array<const char16_t*, 12> kTIFFCompression{
    u"Uncompressed", u"CCITT1D", u"G3FAX1D", u"G3FAX2D", u"G4FAX", u"LZW",
    u"Old JPEG",     u"JPEG",    u"PACKBITS", u"ZIP",    u"Deflate", u"Unknown"};
constexpr std::array<const char16_t*, 2> kBMPCompression{u"Uncompressed", u"RLE"};
constexpr std::array<const char16_t*, 8> kPhotometric{u"White is Zero",    u"Black is Zero", u"RGB",   u"RGB Palette",
                                                      u"Transparent mask", u"CMYK",          u"YCbCr", u"CIELab"};
constexpr std::array<const char16_t*, 5> kJPEGColorSpace{u"RGB", u"Gray levels", u"YCbCr", u"CMYK", u"YCbCrK"};

template <std::size_t N>
String NameOf(const std::array<const char16_t*, N>& Names, int Index)
{
  // A number outside the table gives an empty text, so an odd value in a file leaves its label
  // blank. With kBMPCompression, 1 gives "RLE", while 2 and -1 give nothing.
  return Index >= 0 && static_cast<std::size_t>(Index) < N ? String(Names[static_cast<std::size_t>(Index)]) : String();
}

// The notice; a link opens the ImageMagick site.
constexpr char16_t kIMInstall[] =
    u"<style>body{font-family:sans-serif;font-size:16px;color:#404040;text-align:center}</style>"
    u"<body><p>To show files of this type,<br>you need<br>to install the "
    u"<a href=\"https://imagemagick.org/\">ImageMagic</a> (free)</p></body>";

// "YYYY:MM:DD HH:MM:SS"; none when it does not read.
std::optional<TDateTime> ReadEXIFDate(StringView Text)
{
  // Reads six runs of digits, skipping colons and blanks before each: "2021:03:04 05:06:07" gives
  // 2021, 3, 4, 5, 6, 7. Text after the sixth run is not looked at.
  int parts[6] = {};
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    while (at < Text.size() && (Text[at] == u':' || Text[at] == u' ')) ++at;
    const std::size_t start = at;
    while (at < Text.size() && Text[at] >= u'0' && Text[at] <= u'9' && at - start < 4) ++at;
    // An empty run means the text ended early or holds another character. Runs stop at four
    // digits, so "20210304" splits into 2021 and 304 and then fails here for want of a third
    // number.
    if (at == start || !TryStrToInt(Text.substr(start, at - start), parts[i])) return std::nullopt;
  }
  // Digits alone make no date: a month of 13 gets this far and is turned down here.
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(parts[0], parts[1], parts[2], date) || !TryEncodeTime(parts[3], parts[4], parts[5], 0, time))
    return std::nullopt;
  // A TDateTime counts days with the time as a fraction, so noon adds 0.5 to the date.
  return date + time;
}

String DateTimeText(TDateTime Value)
{
  return FormatDateTime(FormatSettings().ShortDateFormat + u" " + FormatSettings().LongTimeFormat, Value);
}

}  // namespace

// ---------------------------------------------------------------- picture area

void TImageDetailFrame::DoOpenFile()
{
  // Calling an empty std::function throws, hence the test; a frame without a host ignores the
  // request.
  if (OnOpenFile) OnOpenFile(*this);
}

void TPictureView::SetPicture(QImage Picture)
{
  FPicture = std::move(Picture);
  update();
}

void TPictureView::paintEvent(QPaintEvent*)
{
  if (FPicture.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QSize size = FPicture.size();
  // Only shrinks: in a view of 400 x 400 a picture of 800 x 600 becomes 400 x 300, while one of
  // 100 x 50 keeps its size. The target below centres the result, here with 50 pixels above and
  // below.
  if (size.width() > width() || size.height() > height()) size.scale(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.drawImage(target, FPicture);
}

void TPictureView::mouseDoubleClickEvent(QMouseEvent*)
{
  if (OnDblClick) OnDblClick();
}

TImageDetailMainFrame::TImageDetailMainFrame(QWidget* Parent)
    : TImageDetailFrame(Parent), Image(new TPictureView(this)), FLoader(std::make_unique<TImageLoader>())
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
  layout->addWidget(Image);
  // This callback captures the frame, so the loader must not outlive it; the destructor sees to
  // that.
  FLoader->OnReady = [this](TImageLoader& Sender, QImage Png, bool Success) { ImageReady(Sender, std::move(Png), Success); };
  Image->OnDblClick = [this] { DoOpenFile(); };
  DrawPlaceholder();
}

TImageDetailMainFrame::~TImageDetailMainFrame()
{
  // The timer event and the loader's callback both point at this frame, so both are dropped while
  // its members still exist.
  if (GlobalTimers) GlobalTimers->DelTimers(this);
  FLoader.reset();
}

void TImageDetailMainFrame::Open(const String& FileName)
{
  // The timer starts before the loader, so that ImageReady finds it to cancel even if the picture
  // comes at once. The other way round, a late timer could cover the finished picture.
  if (GlobalTimers)
    GlobalTimers->AddTimer(kLoadingDelay, TTimerEvent(this, &TImageDetailMainFrame::ShowPlaceholder), kLoadingTimer,
                           toReset);
  FLoader->Open(FileName);
}

void TImageDetailMainFrame::ShowPlaceholder()
{
  Image->SetPicture(FLoading);
}

void TImageDetailMainFrame::ImageReady(TImageLoader&, QImage Png, bool)
{
  // A timer still pending would replace the picture with the placeholder.
  if (GlobalTimers) GlobalTimers->DelTimer(kLoadingTimer);
  // The image's width decides, not the success flag. Without a usable picture the view is emptied,
  // which also removes the placeholder or the previous picture.
  Image->SetPicture(Png.width() > 0 ? std::move(Png) : QImage());
}

void TImageDetailMainFrame::DrawPlaceholder()
{
  // The placeholder has the proportions 4:3, so a width of 400 gives a height of 300. The lower
  // limit of 1 keeps the image paintable before the view has a size.
  const int width = std::max(1, Image->width()), height = std::max(1, width * 3 / 4);
  FLoading = QImage(width, height, QImage::Format_RGB32);
  FLoading.fill(ToQColor(0xFFF8F0));
  QPainter painter(&FLoading);
  painter.setPen(QPen(ToQColor(GetSkinPanelColor()), 1, Qt::DashLine));
  // A one-pixel outline reaches one pixel beyond the given width and height, so both are reduced
  // to keep the right and bottom edges inside the image.
  painter.drawRect(0, 0, width - 1, height - 1);
}

void TImageDetailMainFrame::FrameResize()
{
  if (!FLoader) return;
  FLoader->SetSize(Image->width(), Image->height());
  // Replaces only the stored placeholder; one already on screen stays until ShowPlaceholder runs
  // again.
  DrawPlaceholder();
}

void TImageDetailMainFrame::resizeEvent(QResizeEvent* Event)
{
  TImageDetailFrame::resizeEvent(Event);
  FrameResize();
}

TImageDetailIMFrame::TImageDetailIMFrame(QWidget* Parent) : TImageDetailFrame(Parent), FLabel(new THtLabel(this))
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
  layout->addWidget(FLabel);
  FLabel->LoadFromString(kIMInstall);
  FLabel->OnURLClick = [](html::TElement* Link) {
    if (Link) OpenLinkWithFallback(Link->GetAttribute(u"href"));
  };
}

bool TImageDetailIMFrame::IsImageMagic(const String& FileName)
{
  // Semicolons enclose the entries, the first and last included, so that the search matches whole
  // extensions: "M2" becomes ";M2;" and does not hit "M2V". A new entry needs its semicolon and
  // upper case, because the extension is upper-cased first.
  static const String kFormats =
      u";FITS;FTS;PCD;PCDS;BIE;CIN;DDS;DFONT;DPX;JBIG;JBG;JNG;M2V;MOV;MPEG;MPG;MAT;MIFF;MNG;MP4;M4V;MSVG;PES;PSB;"
      u"PTIF;TIFF64;XCF;HEIC;FPX;";
  const String ext = AsciiUpper(GetFileExtLower(FileName));
  return !ext.empty() && kFormats.find(u";" + ext + u";") != String::npos;
}

// ---------------------------------------------------------------- the pane

TImageInfoFrame::TImageInfoFrame(QWidget* Parent) : TInfoFrame(Parent)
{
  // The base's pnToolbar stays out of this layout; FrameResize of the base places it and keeps it
  // in front.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget(this);
  outer->addWidget(body);
  FLayout = new QBoxLayout(QBoxLayout::LeftToRight, body);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  pnImage = new QWidget(body);
  auto* imageLayout = new QVBoxLayout(pnImage);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->addWidget(pnImage, 1);
  shpBorder = new QWidget(body);
  shpBorder->setAutoFillBackground(true);
  shpBorder->setStyleSheet(QStringLiteral("background-color: #DCDCDC"));
  FLayout->addWidget(shpBorder);
  pnInfo = new QWidget(body);
  FLayout->addWidget(pnInfo);
  auto* grid = new QGridLayout(pnInfo);
  grid->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
  lbFileName = new QLabel(pnInfo);
  lbFileType = new QLabel(pnInfo);
  QFont bold = lbFileName->font();
  bold.setBold(true);
  lbFileName->setFont(bold);
  grid->addWidget(lbFileName, 0, 0, 1, 2);
  grid->addWidget(lbFileType, 1, 0, 1, 2);
  int row = 2;
  // Creates a caption and its value label and stores them in the members passed by reference. It
  // moves row on by one, so the order of the calls below is the order on screen.
  const auto pair = [&](QLabel*& Caption, QLabel*& Value, const char16_t* Text) {
    Caption = new QLabel(ToQString(TranslateText(Text)), pnInfo);
    Value = new QLabel(pnInfo);
    Value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(Caption, row, 0);
    grid->addWidget(Value, row++, 1);
  };
  pair(lbImageSizeCaption, lbImageSize, u"Image size:");
  pair(lbFileSizeCaption, lbFileSize, u"File size:");
  pair(lbDPICaption, lbDPI, u"Pixel per inch:");
  pair(lbDateTakenCaption, lbDateTaken, u"Date taken:");
  pair(lbCompressionCaption, lbCompression, u"Compression:");
  pair(lbPagesCaption, lbPages, u"Pages:");
  pair(lbBitsPerSampleCaption, lbBitsPerSample, u"Bits per Sample:");
  pair(lbSamplesPerPixelCaption, lbSamplesPerPixel, u"Samples per pixel:");
  pair(lbColorModelCaption, lbColorModel, u"Color model:");
  pair(lbBitsPerPixelCaption, lbBitsPerPixel, u"Bits per Pixel:");
  pair(lbCameraCaption, lbCamera, u"Camera:");
  // After eleven pairs row is 13, an empty row that takes the spare height and keeps the facts
  // together at the top.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  ClearValues();
}

void TImageInfoFrame::ClearValues()
{
  // Captions stay. The values must go, because ShowFacts sets a label only when the file has that
  // fact, and the previous file's value would remain.
  for (QLabel* label : {lbFileName, lbFileType, lbImageSize, lbFileSize, lbDPI, lbDateTaken, lbCompression, lbPages,
                        lbBitsPerSample, lbSamplesPerPixel, lbColorModel, lbBitsPerPixel, lbCamera})
    label->clear();
}

void TImageInfoFrame::FileChanged(const String& FileName)
{
  TInfoFrame::FileChanged(FileName);
  // Holds back repainting while the labels are emptied and filled, so the blank state does not
  // flash up.
  pnInfo->setUpdatesEnabled(false);
  ClearValues();
  // ImageMagick never loads here: its formats get the notice.
  const bool notice = TImageDetailIMFrame::IsImageMagic(FileName);
  // The cast tells whether the present frame is the notice. If that differs from what the file
  // needs, the frame is replaced; otherwise it is kept and reused.
  const bool wrongClass = FDetailFrame && (dynamic_cast<TImageDetailIMFrame*>(FDetailFrame) != nullptr) != notice;
  if (!FDetailFrame || wrongClass) {
    // Deleting null on the first call does nothing; later, Qt takes the deleted widget out of its
    // parent and layout.
    delete FDetailFrame;
    if (notice) FDetailFrame = new TImageDetailIMFrame(pnImage);
    else FDetailFrame = new TImageDetailMainFrame(pnImage);
    pnImage->layout()->addWidget(FDetailFrame);
    FDetailFrame->OnOpenFile = [this](TImageDetailFrame&) { DoOpenFile(); };
  }
  FDetailFrame->Open(FileName);
  ShowFacts(FileName);
  pnInfo->setUpdatesEnabled(true);
  pnInfo->update();
}

void TImageInfoFrame::ShowFacts(const String& FileName)
{
  lbFileName->setText(ToQString(DisplayName().empty() ? ExtractFileNameAny(FileName) : DisplayName()));
  imaging::TImgKitIO io;
  // Type 0 stands for a file that gives no facts: an unknown format, a header that cannot be read,
  // or an exception on the way.
  int type = 0;
  try {
    type = imaging::FindFileFormat(FileName, false);
    if (type != 0 && !io.ParamsFromFileFormat(FileName, type)) type = 0;
  } catch (const Exception&) {
    type = 0;
  }
  imaging::TIOParams empty;
  // The empty parameters let the lines below read p in either case. Otherwise p refers into io,
  // which therefore has to live to the end of the method.
  const imaging::TIOParams& p = type != 0 ? io.Params() : empty;
  lbFileType->setText(ToQString(p.FileTypeStr()));
  lbFileSize->setText(ToQString(FormatFileSize(false, GetFileSize64(FileName))));
  // Set for each file, as the caption may still read "Frames:" from a GIF shown before.
  lbPagesCaption->setText(ToQString(TranslateText(type == imaging::ioGIF ? u"Frames:" : u"Pages:")));
  // Name, type text and file size are already set; what follows needs a header that was read.
  if (type == 0) return;
  lbImageSize->setText(ToQString(IntToStr(p.Width) + u" x " + IntToStr(p.Height)));
  if (p.DpiX() > 0) lbDPI->setText(ToQString(IntToStr(p.DpiX()) + u" x " + IntToStr(p.DpiY())));
  std::optional<TDateTime> taken;
  if (p.EXIF_HasEXIFData && !p.EXIF_DateTime.empty()) taken = ReadEXIFDate(Trim(Utf8ToString(p.EXIF_DateTime)));
  if (taken) lbDateTaken->setText(ToQString(DateTimeText(*taken)));
  if (p.EXIF_HasEXIFData) lbCamera->setText(ToQString(Utf8ToString(p.EXIF_Model)));
  if (type == imaging::ioTIFF) {
    lbCompression->setText(ToQString(NameOf(kTIFFCompression, p.TIFF_Compression)));
    lbPages->setText(ToQString(IntToStr(p.TIFF_ImageCount())));
    lbColorModel->setText(ToQString(NameOf(kPhotometric, p.TIFF_PhotometInterpret)));
  } else if (type == imaging::ioBMP) {
    lbCompression->setText(ToQString(NameOf(kBMPCompression, p.BMP_Compression)));
  } else if (type == imaging::ioJPEG) {
    lbColorModel->setText(ToQString(NameOf(kJPEGColorSpace, p.JPEG_ColorSpace)));
    // The quality only where the tables tell it (libjpeg's scaling).
    const String quality = p.JPEG_Quality > 0 ? u", " + IntToStr(p.JPEG_Quality) : String();
    lbCompression->setText(ToQString(u"JPEG" + quality + (p.JPEG_Progressive ? u", Progressive" : u"")));
  }
  // Three samples of 8 bits make 24 bits per pixel.
  lbBitsPerPixel->setText(ToQString(IntToStr(p.BitsPerSample * p.SamplesPerPixel)));
  lbBitsPerSample->setText(ToQString(IntToStr(p.BitsPerSample)));
  lbSamplesPerPixel->setText(ToQString(IntToStr(p.SamplesPerPixel)));
}

void TImageInfoFrame::resizeEvent(QResizeEvent* Event)
{
  TInfoFrame::resizeEvent(Event);
  // Narrower than high, or too narrow for the picture beside the facts: the
  // facts go to the bottom, else to the right.
  if (width() < height() || width() - kInfoWidth - 1 < kMinPictureWidth) {
    // The facts go right only if 400 for them, 1 for the border and 240 for the picture fit, which
    // takes 641 pixels. A pane 640 wide puts them below; one of 641 x 500 puts them to the right.
    FLayout->setDirection(QBoxLayout::TopToBottom);
    // Both limits are set in both branches, because the size fixed for the other direction has to
    // be released; otherwise the panel would stay 400 wide at the bottom.
    pnInfo->setMinimumSize(0, kInfoHeight);
    pnInfo->setMaximumSize(QWIDGETSIZE_MAX, kInfoHeight);
    shpBorder->setMinimumSize(0, 1);
    shpBorder->setMaximumSize(QWIDGETSIZE_MAX, 1);
  } else {
    FLayout->setDirection(QBoxLayout::LeftToRight);
    pnInfo->setMinimumSize(kInfoWidth, 0);
    pnInfo->setMaximumSize(kInfoWidth, QWIDGETSIZE_MAX);
    shpBorder->setMinimumSize(1, 0);
    shpBorder->setMaximumSize(1, QWIDGETSIZE_MAX);
  }
}

void RegisterImageInfoFrame()
{
  RegisterClassByName(u"ImageView", ClassReference<TImageInfoFrame, TInfoFrame, QWidget*>(u"ImageView"));
  for (const auto& entry : imaging::FileFormats()) {
    if (entry->FileType != imaging::ioJPEG) continue;
    // The entry belongs to the registry, so the change lasts: "jpg;jpeg" would become
    // "jpg;jpeg;thm". The search keeps a second call from adding it again, and the loop ends at
    // the first JPEG entry.
    if (entry->Extensions.find(u"thm") == String::npos) entry->Extensions += u";thm";
    break;
  }
}

}  // namespace qvx::gui
