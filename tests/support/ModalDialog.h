#pragma once
// Drives a modal dialog from inside its own event loop: Act runs once the
// dialog is the active modal window.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace qvx::testing {

inline void WhenModalShows(std::function<void(QDialog&)> Act, int Tries = 200)
{
  QTimer::singleShot(5, [Act = std::move(Act), Tries]() mutable {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      Act(*dialog);
    else if (Tries > 0)
      WhenModalShows(std::move(Act), Tries - 1);
  });
}

}  // namespace qvx::testing
