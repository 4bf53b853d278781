// Compiled with what the platform shows: no application module is in its
// sight.
#include "tables/tables.h"
