#pragma once
// A read-only view of HTML the program builds itself (reports, lists of
// errors). It loads nothing: no image, style sheet or other resource, local or
// remote, and follows no link; Qt's rich text runs no script.
#include <QTextBrowser>

namespace qvx {

class THtmlView final : public QTextBrowser {
public:
  explicit THtmlView(QWidget* Parent = nullptr);
  QVariant loadResource(int Type, const QUrl& Name) override;
};

}  // namespace qvx
