// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module SUBJECT
// Subject selection and entry, and the program setup screen.
#pragma once

#include "datafiles/datafiles.h"
#include "datafiles/testkinds.h"
#include "session/session.h"

// The operator picks or adds a subject and fills in the session's
// particulars; true when committed. The form starts from the session's
// values and keeps what was typed in it, committed or not; the subject's
// name and code change only on commit.
bool SelectSubject(const Settings& settings, TestKind kind, Session& session);
// The setup screen: the setup file read again, edited and, when committed,
// written and taken as the program's settings.
void ProgramSetup(Settings& settings);
