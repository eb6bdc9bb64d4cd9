#pragma once
// A borderless dialog whose whole look is an SVG picture from the program's
// resources, with buttons laid over named elements of the picture, and the
// close button drawn as an X.
#include <QAbstractButton>
#include <QDialog>
#include <QSvgRenderer>
#include <functional>
#include <map>
#include <memory>

#include "Common/xTypes.h"

class QPushButton;

namespace qvx::gui {

// How a button laid over an SVG element looks (FontSize: pixel height at scale 1).
struct TButtonSettings {
  QColor Color{};
  QColor Hot{};
  QColor Down{};
  QColor Font{};
  int FontSize = 12;
  bool Bold = false;
  bool Italic = false;
  String Caption{};
  std::function<void()> OnClick{};
};

class TCustomSVGMessageDialog : public QDialog {
public:
  // Makes a dialog of class T and loads its picture; EResNotFound when the
  // picture's resource is missing.
  template <class T>
  static std::unique_ptr<T> Create()
  {
    auto dialog = std::make_unique<T>();
    dialog->FormCreate();
    return dialog;
  }

  // The button over element Id, made once and laid out anew on each call;
  // none when the picture has no such element.
  QPushButton* AddButton(const String& Id, const TButtonSettings& Settings);
  QRect CaptionRect() const { return FCaption; }
  // The element's bounds in the dialog (transforms applied); empty when there is none.
  virtual QRect GetElementRect(const String& Id) const;
  // Screen pixels per inch x 1.5 / 96.
  virtual double GetScale() const;

protected:
  TCustomSVGMessageDialog();
  virtual String GetSVGResourceName() const = 0;
  // Places the descendant's buttons (on every layout).
  virtual void AddButtons() = 0;
  virtual void SetCaptionRect(const QRect& Rect) { FCaption = Rect; }
  // Where the picture lies in the dialog: all of it unless a descendant frames it.
  virtual QRect PictureRect() const { return rect(); }
  QSvgRenderer& Picture() { return FImg; }

  void resizeEvent(QResizeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  void FormCreate();
  void LayOut();

  QSvgRenderer FImg;
  std::map<String, QPushButton*> FBtns;
  QRect FCaption;
};

// The close button: an X, blue when idle, white on orange when hot or pressed.
class TCloseButton : public QAbstractButton {
public:
  explicit TCloseButton(QWidget* Parent = nullptr);

protected:
  void paintEvent(QPaintEvent* Event) override;
};

}  // namespace qvx::gui
