// The card tests: Clairvoyance (type 2), Precognition (1) and Telepathy (3).
#pragma once

#include <cstdint>

#include "random/random.h"

// The card symbols are drawn from the chosen source (the classic
// generator unless told otherwise).
void CardTest(int testType, const rnd::SourceChoice& choice = {});
// The session of a card test once its subject is chosen (SubjectChosen 1
// and the session variables set): preparation, recording, the sets.
void RunCardSession(int testType, const rnd::SourceChoice& choice = {});
void DrawCard(int place, int picture);
void MarkCard(int place, int color);
// Draws the target (1 to 5) with "SELECTING...." shown; false when the
// source failed.
bool SelectTarget(rnd::Source& source, int& target);
void ChooseCard(int& call);
