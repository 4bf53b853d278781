// The installer's body.
#pragma once

void InstallerMain();
