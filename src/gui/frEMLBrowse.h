#pragma once
// The message list of mail files: the search also covers the header columns
// and the message body (read off the window thread), messages with attachments show a paper clip, and a
// file outside the listed folder can still be shown.
#include "gui/SVGImages.h"
#include "gui/frListBrowse.h"

namespace qvx::gui {

// Whether the mail readers open the file: the mail project's test (.eml, .msg,
// .vcf, winmail.dat), the other message extensions, and every extension a
// reader is registered for (S/MIME, iCalendar ...).
bool OpensAsMail(const String& FileName);

class TEMLBrowseFrame : public TListBrowseFrame {
public:
  explicit TEMLBrowseFrame(QWidget* Parent = nullptr);

  // A file that exists but is not listed is still reported as the focused file.
  void Locate(const String& FileName) override;

protected:
  TSearchFields GetSearchFields() const override;
  // The message body, read on the list's information worker.
  TWorkerText GetWorkerSearchText() const override;
  // Showing the sender IP column reads the folder again: the store resolves it only while shown.
  void ColumnVisibilityChanged(int Column) override;

private:
  TSVGImages icEML{16, u"", u"SVG"};
  int FAttachImage;
};

// Registers "ListBrowse" and "EMLBrowse" in the class registry.
void RegisterBrowseFrames();

}  // namespace qvx::gui
