#include "support/PopplerLeaks.h"
