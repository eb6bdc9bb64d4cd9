#pragma once
// The document pane of an attachment: the engine's document converters turn
// it into HTML (word processing, spreadsheets, presentations, PDF, text...)
// and an HTML panel shows it.
//
// The conversion runs on a worker thread of its own under the work budget of
// the attachment's size, so a large or hostile file never holds the window:
// the HTML comes back through the window dispatcher and is shown only while
// the pane exists and the load is still the current one. Parsing, styles and
// layout stay on the window thread (the panel's document shares its font and
// style caches), bounded by the pane's cap.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "Converter/Mail/MailMsgIntf.h"
#include "gui/frInfo.h"

class QLabel;

namespace html {
class IHtDocumentConverter;
}

namespace qvx {
class THtPanel;
class TWorkBudget;
}

namespace qvx::gui {

// The large grey "Can not preview attachment" filling the parent, hidden.
QLabel* NewErrorLabel(QWidget& Parent);

// The texts of the pane's label.
inline constexpr char16_t kLoadingPreview[] = u"Loading preview\u2026";
inline constexpr char16_t kCannotPreview[] = u"Can not preview attachment";
inline constexpr char16_t kTooLargeToPreview[] = u"Can not preview attachment: the file is too large";

// What the pane shows of a converted document at most: the layout of more
// cells or text would hold the window thread for seconds.
inline constexpr std::size_t kPaneMaxTableCells = 12000;
inline constexpr std::size_t kPaneMaxHTMLLength = std::size_t{4} << 20;  // UTF-16 code units

// The HTML as the pane shows it: past the cap (or with Shortened) the first
// part, without a tag cut in half, its tables and pictures closed, then
// the kShortened line. Answers whether it cut or marked it.
bool FitHTMLToPane(String& Html, bool Shortened);

// The document the pane loads for Html, which Converter made: the pane's
// page rules (grey or white, the text cursor), then the HTML.
String PaneDocument(const html::IHtDocumentConverter& Converter, const String& Html);

// The HTML of the stream by Converter, the one of the file's name. When it
// raises and the bytes' own format has another converter (a DOCX named
// ".doc"), that one is tried, once, from the stream's start, and Converter
// becomes it; what the second raises passes. A stop request or a spent
// budget passes at once.
String ConvertByNameOrContent(std::shared_ptr<html::IHtDocumentConverter>& Converter, TStream& Stream);

class TMailAttachmentHCLFrame : public TInfoFrame {
public:
  explicit TMailAttachmentHCLFrame(QWidget* Parent = nullptr);
  // Stops the running conversion without waiting for it; its result is dropped.
  ~TMailAttachmentHCLFrame() override;

  // The converter of the file's extension; a name without extension, or
  // with one no converter has, has its content asked for its format. None
  // when there is none.
  static std::shared_ptr<html::IHtDocumentConverter> FindConverter(const String& AFileName, TStream& AStream);
  // Starts converting a copy of the attachment's contents on a worker; the
  // pane then shows the converter's HTML, or "Can not preview attachment"
  // (with "the file is too large" when nothing fitted the budget). A load
  // that takes longer than kLoadingDelay shows "Loading preview…" meanwhile.
  void Open(const IMailAttachPtr& Attach, std::shared_ptr<html::IHtDocumentConverter> Converter);
  void ShowError();
  // A conversion is running (or was stopped while the pane was hidden and
  // runs again when it shows).
  bool Loading() const { return FLoad != FShown; }

  static constexpr int kLoadingDelay = 50;  // ms

  // Runs on each worker, under its budget, before it converts (tests hold a
  // load with it, there or mid-conversion through the budget's OnCharge, and
  // read the units it charged).
  using TWorkerStartEvent = std::function<void(std::stop_token Stop, std::shared_ptr<TWorkBudget> Budget)>;
  TWorkerStartEvent OnWorkerStart;

  QLabel* lbError;
  THtPanel* FView;

protected:
  // A pane hidden while it loads stops its conversion (another attachment
  // or message was selected) and starts it again when shown.
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  struct TPreview;
  void StartLoad();
  void StopLoad();
  void Deliver(std::uint64_t Load, TPreview& Preview);
  void ShowMessage(const char16_t* Text);
  void ShowLoading();

  RawByteString FBytes;  // the attachment's contents while a load needs them
  std::shared_ptr<html::IHtDocumentConverter> FConverter;
  std::uint64_t FLoad = 0;   // the load started last
  std::uint64_t FShown = 0;  // the load whose result shows
  bool FStopped = false;     // the current load was stopped while hidden
  std::jthread FWorker;
  // Results posted after the pane is gone find it expired.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

}  // namespace qvx::gui
