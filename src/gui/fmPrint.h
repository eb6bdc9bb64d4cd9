#pragma once
// The print form: the checked messages become one temporary PDF through the
// conversion engine, shown page by page beside the print settings, built
// again when a setting changes the layout, and printed on request. Its print
// options are kept under "desktop\print" of the desktop settings.
#include <memory>

#include <QDialog>

#include "Converter/Core/Formats/cmPaperProp.h"

namespace qvx {
class TCustomProperties;
class TFileList;
}

namespace qvx::gui {

class TPrintSettingsFrame;
class TPrintPreviewFrame;
struct TPageSettings;

// A dialog rather than the converter forms' widget base: only a dialog runs
// modally. It takes their font and translation.
class TPrintForm : public QDialog {
public:
  explicit TPrintForm(QWidget* Parent = nullptr);
  ~TPrintForm() override;

  // Runs the form modally over the job (which it changes: combining on, the
  // paper, full font embedding, the temporary file as destination); returns
  // when the form closes. Without printers it says so and shows nothing.
  void Open(TCustomProperties& SourceProperties);

  TPrintProperties& Properties() { return *FProperties; }
  // The temporary PDF last built; empty before the first build.
  const String& TempFileName() const { return FTempFileName; }

  TPrintSettingsFrame* PrintSettingsFrame;
  TPrintPreviewFrame* PrintPreviewFrame;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void RebuildPreview();
  void ReleaseTempFile();
  void PreviewPrintRequest();
  void PreviewAdjustSettings(const TPageSettings& Settings);

  std::unique_ptr<TPrintProperties> FProperties;
  TCustomProperties* FSourceProperties = nullptr;
  String FTempFileName;
  bool FSettingsChanged = false;
  bool FTranslated = false;
};

// Converts the job's messages into one PDF file for printing: combining on,
// no information dropped between files, the paper, fonts embedded in full.
void BuildPrintPdf(TCustomProperties& Job, const TPaperProperties& Paper, const String& FileName);

// The title the print system shows for a job of these messages: the
// message's subject when there is one message with a subject, else
// "n messages".
String PrintJobTitle(const TFileList& Messages);

// Shows the print form for the job and returns when it is closed.
void ShowPrintPreview(TCustomProperties& SourceProperties);

}  // namespace qvx::gui
