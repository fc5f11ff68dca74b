#include "intro/texts.hpp"

namespace zed {

const std::array<SceneText, 4>& opening_texts() {
  static const std::array<SceneText, 4> texts = {{
      {"CETTE CHOSE QUE CERTAINS APPELENT", 30, 40},
      {"INTRO EST ABSOLUMENT SANS PRETENTION", 15, 50},
      {"SON SEUL BUT EST", 70, 110},
      {"DE VOUS FAIRE SAVOIR QUE...", 55, 120},
  }};
  return texts;
}

const std::array<SceneText, 11>& credits_texts() {
  static const std::array<SceneText, 11> texts = {{
      {"LAME CODE BY KIV", 50, 40},
      {"POOR GFX BY KIV", 50, 50},
      {"REMIX OF RAZ MUSIC FROM VIMA BY", 50, 60},
      {"TREMBO AND KIV", 70, 70},
      {"FINAL ANSI BY SPORVIK", 50, 80},
      {"GREETS FLY TO", 70, 110},
      {"FROST VALVES     FENDRO     GRUMPLIN", 10, 120},
      {"OSWALT    KALUMI   BROSKE   VANTROP", 10, 130},
      {"PELLO   SUMKA    DRAXELOR   ZORIMAN", 10, 140},
      {"TWEEB GLIMMERS KROX  WUBDAL MERIQ", 10, 150},
      {"        AND ALL OTHERS", 10, 160},
  }};
  return texts;
}

namespace {

// "Voilà, le message est passé :*)" / "Bon anniversaire Vima !" /
// "   Gros bisous,   et à l'année prochaine pour une nouvelle intro !",
// each line ended by CR LF; à is 0x85 and é is 0x82 in code page 437.
constexpr std::uint8_t end_message_bytes[] =
    "Voil\x85, le message est pass\x82 :*)\r\n"
    "Bon anniversaire Vima !\r\n"
    "   Gros bisous,   et \x85 l'ann\x82" "e prochaine pour une nouvelle intro !\r\n"
    "$";

constexpr std::uint8_t sound_driver_bytes[] = "Cannot initialize sound driver... Need SB,SBPRO, or GUS...\r\n\a$";
constexpr std::uint8_t module_load_bytes[] = "Unable to load ZEDORI.MOD...\r\n\a$";

template <std::size_t N>
std::span<const std::uint8_t> without_nul(const std::uint8_t (&bytes)[N]) {
  return {bytes, N - 1};
}

}  // namespace

std::span<const std::uint8_t> end_message() { return without_nul(end_message_bytes); }
std::span<const std::uint8_t> sound_driver_message() { return without_nul(sound_driver_bytes); }
std::span<const std::uint8_t> module_load_message() { return without_nul(module_load_bytes); }
const char* module_file_name() { return "ZEDORI.MOD"; }

}  // namespace zed
