#pragma once
// The sample header and footer texts offered for mail jobs.
#include "Converter/Core/Formats/cmPageTitle.h"

namespace qvx {

class TMailCommentHelper final : public TCommentHelper {
public:
  // The general samples, then the attachment's name and the date received.
  String MacroList() const override;
};

}  // namespace qvx
