// The card tests: Clairvoyance (type 2), Precognition (1) and Telepathy (3).
#pragma once

#include <cstdint>

void CardTest(int testType);
// The session of a card test once its subject is chosen (SubjectChosen 1
// and the session variables set): preparation, recording, the sets.
void RunCardSession(int testType);
void DrawCard(int place, int picture);
void MarkCard(int place, int color);
void SelectTarget(std::int32_t& seed1, std::int32_t& seed2, std::int32_t& seed3, int& target);
void ChooseCard(int& call);
