#include "import/hostile/HostileInputs.h"

namespace qvx::hostile {

std::vector<THostileInput> HostileSheetInputs() { return {}; }

}  // namespace qvx::hostile
