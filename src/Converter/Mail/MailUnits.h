#pragma once
// The start-up list of the mail library: each unit's registration, in order.
// The program calls it once before it opens its first message.

namespace qvx {

void InitMailUnits();

}  // namespace qvx
