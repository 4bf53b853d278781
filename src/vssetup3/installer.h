// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's body.
#pragma once

void InstallerMain();
