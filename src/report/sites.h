// SPDX-License-Identifier: GPL-3.0-or-later
// The report of a publication repository (or a clone of it): every site's
// own report, whether its journal and files are whole, and per test the
// sites' pooled effect sizes with random effects across sites.
#pragma once

#include <ostream>
#include <vector>

#include "report/directory.h"
#include "report/options.h"

namespace report {

// Gives the exit status: 0 done, 1 an error, told on err.
int RunSitesReport(const Options& options, const std::vector<PublishedSite>& sites, std::ostream& out,
                   std::ostream& err);

}  // namespace report
