#pragma once
// The base of every frame of the main window: it listens to "language.change"
// and "frame.notify" on the project's bus, and translates its texts once the
// code that creates it has filled it (the first turn of the event loop after).
#include <QFrame>

#include "Common/MessageBusIntf.h"

namespace qvx::gui {

// The start and the end of a conversion run; on the bus as 0 and 1.
enum TConverterNotify { cnStartConvert, cnStopConvert };

class TCommonFrame : public QFrame {
public:
  explicit TCommonFrame(QWidget* Parent = nullptr);
  ~TCommonFrame() override;

  // A conversion run starts or ends.
  virtual void Notify(TConverterNotify Event);
  // The language changed: refresh texts the translation layer does not reach.
  virtual void Translate();

private:
  void FrameNotify(IMessageBusEx& Sender, const String& Subject, const Variant& Data);
};

}  // namespace qvx::gui
