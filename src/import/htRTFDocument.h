#pragma once
// The RTF importer: RTF attachments and the RTF bodies of attached messages
// become HTML (or text) through the RTF processor.
#include <vector>

#include "import/base/htOfficeDocument.h"

namespace html {

class TRTFDocument : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TRTFDocument";
  static constexpr bool SupportsTextMode() { return true; }
  String ClassName() const override { return kClassName; }

  bool OpenContainer() override;
  String GetStyle() override { return StyleText; }
  bool IsPaged() override { return false; }
  // In text mode the text written; otherwise the HTML's inner text.
  String GetText(const THtTextCallback& OnText) override;
  // A picture kept when images are not embedded; empty outside them.
  TBytes GetImageData(int Index) override;

  String StyleText;
  std::int32_t MarginTop = 48, MarginRight = 48, MarginBottom = 48, MarginLeft = 48;  // px
  std::vector<RawByteString> Pictures;
};

using TRTFConverterInt = TOfficeConverterInt<TRTFDocument>;

}  // namespace html
