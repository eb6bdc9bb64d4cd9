/*
 * Registers the Open slot by name as the scheme's URL handler for the object's lifetime, keeping
 * links in order.
 */
#include "LinkRecorder.h"

#include <QDesktopServices>

namespace qvx::testing {

TLinkRecorder::TLinkRecorder(const QString& Scheme) : FScheme(Scheme)
{
  QDesktopServices::setUrlHandler(Scheme, this, "Open");
}

TLinkRecorder::~TLinkRecorder()
{
  QDesktopServices::unsetUrlHandler(FScheme);
}

void TLinkRecorder::Open(const QUrl& Link)
{
  Links.push_back(Link);
}

}  // namespace qvx::testing
