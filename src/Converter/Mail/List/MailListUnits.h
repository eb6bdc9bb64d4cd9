#pragma once
// The start-up list of the mail list rows: each unit's registration, in order.
// The program calls it after the mail library's list (InitMailUnits).

namespace qvx {

void InitMailListUnits();

}  // namespace qvx
