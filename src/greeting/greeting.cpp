/*
 * Builds the starting greeting afresh on each call, so a caller such as read_greeting can
 * overwrite its fields one by one. The texts keep their placeholders here, and music stays empty.
 */
#include "greeting/greeting.hpp"

namespace zed {
namespace {

TextLine at(const char* text, std::int64_t x, std::int64_t y) { return TextLine{text, x, y}; }

}  // namespace

Greeting default_greeting() {
  Greeting g;
  g.name = "vima";
  g.nickname = "Zedoriay";
  g.date = "28 AOUT";
  g.date_line = "LE {date} C'EST ...";
  g.announcement = "L'ANNIVERSAIRE DE ...";
  g.cake = {"HAPPY", "{nickname}"};
  // None of the original's lines is centred as a plain string would be,
  // so each keeps its own place.
  g.opening = {
      at("CETTE CHOSE QUE CERTAINS APPELENT", 30, 40),
      at("INTRO EST ABSOLUMENT SANS PRETENTION", 15, 50),
      at("SON SEUL BUT EST", 70, 110),
      at("DE VOUS FAIRE SAVOIR QUE...", 55, 120),
  };
  // Eleven lines, as many as credits_rows has entries, at those same rows. "GREETS FLY TO" has 13
  // characters, so centred_x would put it at (320 - 104) / 2 = 108 instead of 70.
  g.credits = {
      at("LAME CODE BY KIV", 50, 40),
      at("POOR GFX BY KIV", 50, 50),
      at("REMIX OF RAZ MUSIC FROM VIMA BY", 50, 60),
      at("TREMBO AND KIV", 70, 70),
      at("FINAL ANSI BY SPORVIK", 50, 80),
      at("GREETS FLY TO", 70, 110),
      at("FROST VALVES     FENDRO     GRUMPLIN", 10, 120),
      at("OSWALT    KALUMI   BROSKE   VANTROP", 10, 130),
      at("PELLO   SUMKA    DRAXELOR   ZORIMAN", 10, 140),
      at("TWEEB GLIMMERS KROX  WUBDAL MERIQ", 10, 150),
      at("        AND ALL OTHERS", 10, 160),
  };
  // Closing lines carry no x, so the blanks inside the strings are what sets their layout.
  g.closing = {
      "Voil\u00e0, le message est pass\u00e9 :*)",
      "Bon anniversaire {Name} !",
      "   Gros bisous,   et \u00e0 l'ann\u00e9e prochaine pour une nouvelle intro !",
  };
  return g;
}

}  // namespace zed
