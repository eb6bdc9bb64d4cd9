#include "import/hostile/HostileInputs.h"

namespace qvx::hostile {

std::vector<THostileInput> HostileRtfInputs() { return {}; }

}  // namespace qvx::hostile
