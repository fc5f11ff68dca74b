#pragma once
// Which characters each place of a greeting can draw, after folding.
namespace zed {

bool logo_draws(char c);          // the metal logo: a..z, space, - and '
bool display_face_draws(char c);  // the announcements: A..Z, 0..9, space and . , ' ! ? - : / ;
bool cake_draws(char c);          // the cake's words: A..Z, a..z, space, - and '
// The letter sheet draws A..Z; every other printable ASCII character
// leaves its gap, as spaces do.
bool letter_sheet_takes(char c);

}  // namespace zed
