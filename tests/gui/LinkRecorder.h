#pragma once
// Records the links of one scheme the desktop is asked to open, instead of opening them.
#include <QObject>
#include <QUrl>
#include <vector>

namespace qvx::testing {

class TLinkRecorder final : public QObject {
  Q_OBJECT
public:
  explicit TLinkRecorder(const QString& Scheme);
  ~TLinkRecorder() override;
  std::vector<QUrl> Links;

public slots:
  void Open(const QUrl& Link);

private:
  QString FScheme;
};

}  // namespace qvx::testing
