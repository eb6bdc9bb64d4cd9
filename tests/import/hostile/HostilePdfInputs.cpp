#include "import/hostile/HostileInputs.h"

namespace qvx::hostile {

std::vector<THostileInput> HostilePdfInputs() { return {}; }

}  // namespace qvx::hostile
