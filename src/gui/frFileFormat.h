#pragma once
// The option frames of output formats that a wizard destination page shows in
// its panel pnSubType: the PDF frame (the size at which the output is split)
// and the TIFF frame (separate pages). A registry maps format names (any
// letter case) to frame classes. The frames fill no background of their own,
// so the wizard's background shows through.
#include <QFrame>

#include "Common/xTypes.h"
#include "Converter/Core/ClassMan.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qvx {
class TCustomFormatProperties;
class TCustomProperties;
}  // namespace qvx

namespace qvx::gui {

// Moves every sibling of Control whose top lies below Control's bottom by Delta pixels.
void MoveControlsBelow(QWidget& Control, int Delta);

class TCommonFileFormatFrame : public QFrame {
public:
  explicit TCommonFileFormatFrame(QWidget* Parent = nullptr);
  void Open(TCustomFormatProperties* Properties) { FProperties = Properties; }
  virtual void Load() = 0;
  virtual void Save() = 0;

protected:
  TCustomFormatProperties* FProperties = nullptr;
};

using TFileFormatFrameClass = TClassOf<TCommonFileFormatFrame>;

class TFileFormatFrameManager {
public:
  static void RegisterFrame(const String& Format, const TFileFormatFrameClass& Frame);
  static const TFileFormatFrameClass* Get(const String& Format);
  // Puts the frame of the job's format into Parent, which takes the frame's
  // height (the controls below follow); without one, hides Parent and closes the gap.
  static TCommonFileFormatFrame* SetFrame(TCustomProperties& Properties, QWidget& Parent);
};

// The limit at which the output PDF is split (SplitSize, bytes; 0: none).
// Bare numbers in the box are kilobytes.
class TFileFormatPDFFrame : public TCommonFileFormatFrame {
public:
  explicit TFileFormatPDFFrame(QWidget* Parent = nullptr);
  void Load() override;
  void Save() override;
  // The box's text for a size: a bare number of kilobytes below 1 MiB, else a size with its unit.
  static String SizeText(std::int64_t Size);
  // The size the box's text means, held to the 32-bit range; the placeholder is 0.
  static std::int32_t ReadSize(const String& Text);

  QFrame* bv1;
  QLabel* lblFileSize;
  QLineEdit* edFileSize;
  QLabel* lbKb;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void edFileSizeEnter();
  void edFileSizeExit();
};

class TFileFormatTIFFFrame : public TCommonFileFormatFrame {
public:
  explicit TFileFormatTIFFFrame(QWidget* Parent = nullptr);
  void Load() override;
  void Save() override;

  QCheckBox* cbTiffSeparatePages;
};

// "PDF", "TIFF" and "TIF".
void RegisterFormatFrames();

}  // namespace qvx::gui
