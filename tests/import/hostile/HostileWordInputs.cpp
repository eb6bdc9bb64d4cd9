#include "import/hostile/HostileInputs.h"

namespace qvx::hostile {

std::vector<THostileInput> HostileWordInputs() { return {}; }

}  // namespace qvx::hostile
