#include "import/hostile/HostileInputs.h"

namespace qvx::hostile {

std::vector<THostileInput> HostilePictureInputs() { return {}; }

}  // namespace qvx::hostile
