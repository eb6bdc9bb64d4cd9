#pragma once
// Compiled HTML Help as a document: a CHM file's default topic as HTML, its
// style sheets and pictures taken from the file, scripts removed and links
// turned into "doc?name=" addresses of the file's other topics.
#include "import/base/htOfficeDocument.h"
#include "import/htCHMDocument.h"

namespace html {

class TCHMContainer : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TCHMContainer";
  String ClassName() const override { return kClassName; }
  // A stream that begins with "ITSF" is a CHM file: its default topic (the
  // one #SYSTEM names, else the first .htm or .html file) is converted. Other
  // streams give nothing.
  bool OpenContainer() override;
  bool IsPaged() override { return false; }

  // One topic of the file, converted.
  void WriteTopic(const TCHMDocument& Document, const TCHMContentObject& Topic);
  // The address a link of a topic of the CHM file at ChmPath gets.
  static String RewriteLink(String Link, StringView ChmPath);
};

using TCHMConverterInt = TOfficeConverterInt<TCHMContainer>;

}  // namespace html
