#pragma once
// The picture attachment pane: a large view of the picture, scaled into the
// room left of or above a panel of the picture's facts (read from the file's
// header on the window thread). The picture comes as a thumbnail from the
// background loader; a placeholder shows when it takes longer than 50 ms.
// Registered as "ImageView".
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "gui/ImageLoader.h"
#include "gui/frInfo.h"

class QLabel;
class QBoxLayout;

namespace qvx {
class THtLabel;
}

namespace qvx::gui {

// The picture area of the pane.
class TImageDetailFrame : public TCommonFrame {
public:
  using TCommonFrame::TCommonFrame;
  virtual void Open(const String& FileName) = 0;
  std::function<void(TImageDetailFrame& Sender)> OnOpenFile;

protected:
  void DoOpenFile();
};

// A picture drawn scaled into its rectangle, keeping its proportions, centred.
class TPictureView final : public QWidget {
public:
  using QWidget::QWidget;
  void SetPicture(QImage Picture);
  const QImage& Picture() const { return FPicture; }
  std::function<void()> OnDblClick;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
  QImage FPicture;
};

class TImageDetailMainFrame final : public TImageDetailFrame {
public:
  explicit TImageDetailMainFrame(QWidget* Parent = nullptr);
  ~TImageDetailMainFrame() override;
  // The placeholder after 50 ms unless the picture comes first; starts the loader.
  void Open(const String& FileName) override;

  TPictureView* Image;
  TImageLoader& Loader() { return *FLoader; }
  const QImage& Placeholder() const { return FLoading; }

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void FrameResize();
  void DrawPlaceholder();
  void ShowPlaceholder();
  void ImageReady(TImageLoader& Sender, QImage Png, bool Success);

  std::unique_ptr<TImageLoader> FLoader;
  QImage FLoading;
};

// The notice for formats that need ImageMagick, which this program does not load.
class TImageDetailIMFrame final : public TImageDetailFrame {
public:
  explicit TImageDetailIMFrame(QWidget* Parent = nullptr);
  void Open(const String&) override {}
  // The extension is one of the formats only ImageMagick reads.
  static bool IsImageMagic(const String& FileName);

  THtLabel* FLabel;
};

class TImageInfoFrame : public TInfoFrame {
public:
  explicit TImageInfoFrame(QWidget* Parent = nullptr);
  void FileChanged(const String& FileName) override;

  TImageDetailFrame* DetailFrame() const { return FDetailFrame; }
  QWidget* pnImage;
  QWidget* pnInfo;
  QWidget* shpBorder;
  QLabel *lbFileName, *lbFileType;
  QLabel *lbImageSizeCaption, *lbImageSize, *lbFileSizeCaption, *lbFileSize, *lbDPICaption, *lbDPI,
      *lbDateTakenCaption, *lbDateTaken, *lbCompressionCaption, *lbCompression, *lbPagesCaption, *lbPages,
      *lbBitsPerSampleCaption, *lbBitsPerSample, *lbSamplesPerPixelCaption, *lbSamplesPerPixel,
      *lbColorModelCaption, *lbColorModel, *lbBitsPerPixelCaption, *lbBitsPerPixel, *lbCameraCaption, *lbCamera;

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void ShowFacts(const String& FileName);
  void ClearValues();

  QBoxLayout* FLayout;
  TImageDetailFrame* FDetailFrame = nullptr;
};

// Registers the pane as "ImageView" and lets the format registry read ".thm" as JPEG.
void RegisterImageInfoFrame();

}  // namespace qvx::gui
