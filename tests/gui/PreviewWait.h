#pragma once
// Waits, in a window test, for the document pane's conversion to come back
// from its worker: the results posted to the window dispatcher are run until
// the pane shows one (bounded; sanitized builds convert slowly).
#include <QCoreApplication>
#include <chrono>
#include <functional>

#include "Common/xDispatcher.h"
#include "gui/frMailAttachmentHCL.h"

namespace qvx::testing {

// Pump runs what was posted, waiting a little for it; by default the
// window dispatcher's queue when it is the hand-pumped one.
inline bool WaitForPreview(const gui::TMailAttachmentHCLFrame& Pane, const std::function<void()>& Pump = {})
{
  for (int round = 0; round < 1200 && Pane.Loading(); ++round) {
    if (Pump)
      Pump();
    else if (auto* queued = dynamic_cast<TQueuedDispatcher*>(WindowDispatcher().get()))
      queued->Pump(std::chrono::milliseconds(25));
    QCoreApplication::processEvents();
  }
  return !Pane.Loading();
}

}  // namespace qvx::testing
