#pragma once
// Which characters each place of a greeting can draw, after folding: the
// pictures' own answer (art's logo_can_draw and the rest), so that what is
// accepted is exactly what is drawn.
#include <string>

namespace zed {

bool logo_draws(char c);          // the metal logo
bool display_face_draws(char c);  // the announcements
bool cake_draws(char c);          // the cake's words
// The letter sheet draws A..Z; every other printable ASCII character
// leaves its gap, as spaces do.
bool letter_sheet_takes(char c);

// What a place draws, for a message: "A..Z, 0..9, spaces and . , ' ! ? - : /".
std::string alphabet_in_words(bool (*draws)(char));

}  // namespace zed
