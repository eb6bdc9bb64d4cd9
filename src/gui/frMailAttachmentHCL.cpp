#include "gui/frMailAttachmentHCL.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Common/xDispatcher.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "Converter/Core/dmProject.h"
#include "gui/ImageLoader.h"
#include "html/canvas/htDocumentConverter.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/ui/uiHtPanel.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

// Presentations and PDF pages stand on grey like sheets; other documents on
// white. The format is the one of the converter that read it, so a PDF without
// an extension, or named as another format, stands on grey too.
bool ShownOnGrey(const html::IHtDocumentConverter& Converter)
{
  static constexpr StringView kOnGrey[] = {u"pdf", u"ppt", u"pptx", u"pptm", u"ppsx", u"ppsm", u"potx", u"pps", u"pot"};
  for (int i = 0; i < html::THtDocumentConverter::ConverterCount(); ++i) {
    const html::THtDocumentConverterRec& rec = html::THtDocumentConverter::Converters(i);
    if (rec.Converter.get() == &Converter && std::ranges::find(kOnGrey, AsciiLower(rec.FileType)) != std::end(kOnGrey))
      return true;
  }
  return false;
}

// Whether a tag of that name (letter case ignored) starts at At, the
// position of a '<'.
bool TagAt(const String& Html, std::size_t At, StringView Name)
{
  const std::size_t end = At + 1 + Name.size();
  if (end > Html.size()) return false;
  for (std::size_t i = 0; i < Name.size(); ++i)
    if ((Html[At + 1 + i] | 0x20) != Name[i]) return false;
  return end == Html.size() || Html[end] == u'>' || Html[end] == u'/' || Html[end] == u' ' || Html[end] == u'\t' ||
         Html[end] == u'\n' || Html[end] == u'\r';
}

// Where the pane's cap cuts the HTML; its length when it fits. Past the cell
// cap the cut is at the start of the row of the first cell too many.
std::size_t PaneCut(const String& Html)
{
  std::size_t limit = std::min(Html.size(), kPaneMaxHTMLLength);
  std::size_t cells = 0, row = String::npos;
  for (std::size_t i = Html.find(u'<'); i < limit; i = Html.find(u'<', i + 1)) {
    if (TagAt(Html, i, u"tr"))
      row = i;
    else if (TagAt(Html, i, u"/tr"))
      row = String::npos;
    else if ((TagAt(Html, i, u"td") || TagAt(Html, i, u"th")) && ++cells > kPaneMaxTableCells)
      return row == String::npos ? i : row;
  }
  return limit;
}

// How deep the elements of that name are still open at the end of the HTML.
std::size_t OpenDepth(const String& Html, StringView Name)
{
  const String closing = u"/" + String(Name);
  std::size_t depth = 0;
  for (std::size_t i = Html.find(u'<'); i != String::npos; i = Html.find(u'<', i + 1))
    if (TagAt(Html, i, Name))
      ++depth;
    else if (depth > 0 && TagAt(Html, i, closing))
      --depth;
  return depth;
}

}  // namespace

String PaneDocument(const html::IHtDocumentConverter& Converter, const String& Html)
{
  // The pane's rules go before the document, not into the panel's own
  // styles: those would have every element's style computed a second time.
  return (ShownOnGrey(Converter) ? u"<style>body {background: #909095; cursor: text}</style>"
                                 : u"<style>body {background: white; margin: 16px; cursor: text}</style>") +
         Html;
}

bool FitHTMLToPane(String& Html, bool Shortened)
{
  const std::size_t cut = PaneCut(Html);
  if (cut == Html.size() && !Shortened) return false;
  Html.resize(cut);
  // A first part may end inside a tag, whose attributes would take in what
  // follows.
  const std::size_t open = Html.rfind(u'<');
  if (open != String::npos && Html.find(u'>', open) == String::npos) Html.resize(open);
  // Text after an open table or picture would not show below it.
  for (StringView name : {u"svg", u"table"})
    for (std::size_t depth = OpenDepth(Html, name); depth > 0; --depth) Html += u"</" + String(name) + u">";
  Html += u"<p style=\"margin: 16px; color: gray\">" + String(kShortened) + u"</p>";
  return true;
}

QLabel* NewErrorLabel(QWidget& Parent)
{
  auto* label = new QLabel(ToQString(kCannotPreview), &Parent);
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
  FView->DeferLayout = true;
  FView->SetCanvasClass(html::GDICanvasClass());
  FView->UserScaling = true;
  FView->SetSelectionEnabled(true);
  FView->OnDblClick = [this] { DoOpenFile(); };
}

namespace {

// The converter of the format the bytes tell from their start; none when
// they tell none or no converter has it.
std::shared_ptr<html::IHtDocumentConverter> SniffedConverter(TStream& Stream)
{
  Stream.SetPosition(0);
  const String format = html::THtDocumentConverter::GetStreamFormat(Stream);
  return format.empty() ? nullptr : html::THtDocumentConverter::GetConverter(format);
}

}  // namespace

std::shared_ptr<html::IHtDocumentConverter> TMailAttachmentHCLFrame::FindConverter(const String& AFileName,
                                                                                  TStream& AStream)
{
  const String ext = GetFileExtLower(AFileName);
  if (auto converter = ext.empty() ? nullptr : html::THtDocumentConverter::GetConverter(ext)) return converter;
  return SniffedConverter(AStream);
}

String ConvertByNameOrContent(std::shared_ptr<html::IHtDocumentConverter>& Converter, TStream& Stream)
{
  try {
    return Converter->StreamtoHTML(Stream);
  } catch (const EAbort&) {
    throw;
  } catch (const EWorkBudgetExceeded&) {
    throw;
  } catch (const std::exception&) {
    // A file named for another format than it holds: its bytes may name
    // the converter that reads it.
    auto sniffed = SniffedConverter(Stream);
    if (!sniffed || sniffed == Converter) throw;
    Converter = std::move(sniffed);
  }
  Stream.SetPosition(0);
  return Converter->StreamtoHTML(Stream);
}

// A converted attachment as the worker hands it to the window thread.
struct TMailAttachmentHCLFrame::TPreview {
  enum TKind { kShown, kTooLarge, kUnreadable } Kind = kUnreadable;
  String Html;
  std::shared_ptr<html::IHtDocumentConverter> Converter;  // the one that made Html
};

namespace {

// The attachment's HTML for the pane, converted under the budget of its
// bytes; a stop request ends the conversion at its next charge. Start runs
// first, on the worker, under the budget.
void ConvertForPane(std::shared_ptr<html::IHtDocumentConverter>& Converter, RawByteString Bytes, std::stop_token Stop,
                    const TMailAttachmentHCLFrame::TWorkerStartEvent& Start, String& Html, bool& TooLarge)
{
  const auto budget = std::make_shared<TWorkBudget>(Bytes.size(), Stop);
  const TWorkBudgetScope scope(*budget);
  if (Start) Start(Stop, budget);
  TMemoryStream stream(std::move(Bytes));
  try {
    Html = ConvertByNameOrContent(Converter, stream);
  } catch (const EWorkBudgetExceeded&) {
    TooLarge = true;
    return;
  }
  FitHTMLToPane(Html, budget->Shortened());
}

}  // namespace

TMailAttachmentHCLFrame::~TMailAttachmentHCLFrame()
{
  if (GlobalTimers) GlobalTimers->DelTimers(this);
  ReapWorker(std::move(FWorker));
}

void TMailAttachmentHCLFrame::Open(const IMailAttachPtr& Attach, std::shared_ptr<html::IHtDocumentConverter> Converter)
{
  TStream* content = Attach ? Attach->Content() : nullptr;
  if (!content || !Converter) return ShowError();
  try {
    content->SetPosition(0);
    FBytes = content->ReadRest();
  } catch (const std::exception&) {
    return ShowError();
  }
  FConverter = std::move(Converter);
  StartLoad();
}

void TMailAttachmentHCLFrame::StartLoad()
{
  StopLoad();
  FStopped = false;
  const std::uint64_t load = ++FLoad;
  if (GlobalTimers)
    GlobalTimers->AddTimer(kLoadingDelay, TTimerEvent(this, &TMailAttachmentHCLFrame::ShowLoading), String(), 0);
  // The worker converts its own copy: the pane keeps the bytes for a load
  // that is stopped while hidden and runs again when shown.
  FWorker = std::jthread([this, load, bytes = FBytes, converter = FConverter, start = OnWorkerStart,
                          alive = std::weak_ptr<int>(FAlive)](std::stop_token Stop) mutable {
    auto preview = std::make_shared<TPreview>();
    preview->Converter = std::move(converter);
    try {
      bool tooLarge = false;
      ConvertForPane(preview->Converter, std::move(bytes), Stop, start, preview->Html, tooLarge);
      preview->Kind = tooLarge ? TPreview::kTooLarge : TPreview::kShown;
    } catch (const std::exception&) {
      // A document the converter cannot read is simply not previewed; a
      // cancelled one is not wanted.
      preview->Html.clear();
    }
    if (Stop.stop_requested()) return;
    WindowDispatcher()->Post([this, load, alive, preview] {
      if (alive.lock()) Deliver(load, *preview);
    });
  });
}

void TMailAttachmentHCLFrame::StopLoad()
{
  if (GlobalTimers) GlobalTimers->DelTimers(this);
  ReapWorker(std::move(FWorker));
}

void TMailAttachmentHCLFrame::Deliver(std::uint64_t Load, TPreview& Preview)
{
  // A result posted just before a hide asked its worker to stop is whole.
  if (Load != FLoad) return;
  FShown = Load;
  FStopped = false;
  StopLoad();
  FBytes = RawByteString();
  if (Preview.Kind == TPreview::kTooLarge) return ShowMessage(kTooLargeToPreview);
  if (Preview.Kind != TPreview::kShown) return ShowError();
  try {
    lbError->hide();
    FView->show();
    FView->LoadFromString(PaneDocument(*Preview.Converter, Preview.Html));
  } catch (const std::exception&) {
    // A document the engine cannot lay out is not previewed either.
    ShowError();
  }
}

void TMailAttachmentHCLFrame::ShowLoading()
{
  if (Loading() && !FStopped) ShowMessage(kLoadingPreview);
}

void TMailAttachmentHCLFrame::ShowMessage(const char16_t* Text)
{
  FView->hide();
  lbError->setText(ToQString(Text));
  lbError->show();
}

void TMailAttachmentHCLFrame::ShowError()
{
  ShowMessage(kCannotPreview);
}

void TMailAttachmentHCLFrame::showEvent(QShowEvent* Event)
{
  TInfoFrame::showEvent(Event);
  if (FStopped) StartLoad();
}

void TMailAttachmentHCLFrame::hideEvent(QHideEvent* Event)
{
  TInfoFrame::hideEvent(Event);
  if (!Loading() || FStopped) return;
  StopLoad();
  FStopped = true;
}

}  // namespace qvx::gui
