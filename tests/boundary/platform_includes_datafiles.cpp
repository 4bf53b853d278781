// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled with what the platform shows: no application module is in its
// sight.
#include "datafiles/datafiles.h"
