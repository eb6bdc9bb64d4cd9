#pragma once
// The start-up list of the core library: each unit's registration, in order.
// The program calls it once before it creates its modules.

namespace qvx {

void InitCoreUnits();

}  // namespace qvx
