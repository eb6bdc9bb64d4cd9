#pragma once
// The installed fonts as the PDF writer's font source: families and files as
// fontconfig knows them, through the process's font cache.
#include <map>
#include <memory>

#include "pdf/pdfFonts.h"

namespace pdf {

class TPdfSystemFonts : public IPdfFontSource {
public:
  // A font a document loaded (@font-face): served under its family name
  // before any installed font, so it embeds as itself.
  void AddDocumentFont(const String& family, std::shared_ptr<const TFontBytes> bytes);
  // Every installed family, and the Windows names the documents ask for most
  // (Arial, Times New Roman, Courier New) where the configuration gives them a
  // metric-compatible face (Liberation on Debian).
  std::vector<String> FamilyNames() const override;
  // The face fontconfig found, with its index in a collection.
  TPdfFontFile FontFile(const String& family, bool bold, bool italic) const override;
  // A document's own font by its name, else the installed face layout measures the name with.
  String ResolveFamily(const String& name) const override;

private:
  std::map<String, std::shared_ptr<const TFontBytes>> FDocumentFonts;
};

}  // namespace pdf
