// The sub-document of notes and boxes (see the header).
#include "richtext/RVSubData.h"

namespace richtext {

TRVSubData::TRVSubData(TCustomRVItemInfo* AOwner, TCustomRVData* AMainRVData)
  : FFlags(rvflTrim | rvflMouseXYAlwaysCorrect | rvflCanUseCustomPPI), FOwner(AOwner), FMainRVData(AMainRVData)
{
}

}  // namespace richtext
