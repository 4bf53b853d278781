// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module CARDTEST
// The card tests: Clairvoyance, Precognition and Telepathy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "cards/remote.h"
#include "datafiles/datafiles.h"
#include "datafiles/testkinds.h"
#include "random/random.h"
#include "session/session.h"
#include "values/colors.h"

namespace cards {

// The top left corners of the card places on the card screen: the five
// reference cards, then the target place (entry 0 unused).
struct CardPlace {
  int x = 0, y = 0;
};
inline constexpr std::array<CardPlace, 7> kCardPlaces = {
    {{0, 0}, {0, 12}, {65, 12}, {127, 12}, {189, 12}, {251, 12}, {165, 110}}};

// A card test of the chosen kind: the subject selection, then the session.
// The card symbols are drawn from the run's source. A Telepathy test with
// a sender's station pairs with it before the session is recorded, sends
// it each target and takes the call before the target is shown.
void CardTest(const datafiles::Settings& settings, session::Session& session, datafiles::TestKind kind,
              rnd::RunSource run = {}, const SenderChoice& sender = {});
// The session of a card test once its subject is chosen: preparation,
// recording, the sets.
void RunCardSession(const datafiles::Settings& settings, session::Session& session, datafiles::TestKind kind,
                    rnd::RunSource run = {}, const SenderChoice& sender = {});
// The card screen's frame: the 320 mode in the graphic colours, the title
// at the top left, "ESC-Exit" at the foot; the help key off.
void DrawCardFrame(values::ColorPair graphic, std::string_view title);
void DrawCard(int place, int picture);
void MarkCard(int place, int color);
// Shows "SELECTING...." for a second while `draw` draws the target (or
// takes the one drawn before the set); false when the draw failed.
bool SelectTarget(const std::function<bool()>& draw);
// The card called with the arrows and Enter, 1 to 5; 0 for Esc or Tab.
int ChooseCard();

}  // namespace cards
