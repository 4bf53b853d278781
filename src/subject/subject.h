// Subject selection and entry, and the program setup screen.
#pragma once

void SelectSubject(int testKind);
void ProgramSetup();
