// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's body.
#pragma once

namespace vssetup3 {

void InstallerMain();

}  // namespace vssetup3
