/*
 * Turns the texts of one greeting into six BMP files held in memory. draw_pictures first passes
 * each text through drawable with its picture's limit and predicate, then gives the result to the
 * art routine and stores the encoded bytes at the index of the picture's id. default_pictures runs
 * the same path for the built-in texts and keeps the result.
 */
#include "art/greeting_pictures.hpp"

#include <string_view>

#include "art/cake_letters.hpp"
#include "art/canvas.hpp"
#include "art/display_glyphs.hpp"
#include "art/logo_letters.hpp"

namespace zed {

namespace {

// What a picture receives of a text: at most its limit of characters,
// each either one the picture draws or a space.
std::string drawable(std::string_view text, std::size_t limit, bool (*can_draw)(char)) {
  // substr stops at the end of a short text, so an empty one stays empty. Replacing a character
  // instead of removing it keeps the others in place: for the logo, "aB-c" becomes "a -c".
  std::string out(text.substr(0, limit));
  for (char& c : out)
    if (!can_draw(c)) c = ' ';
  return out;
}

}  // namespace

PictureTexts default_picture_texts() {
  return {"vima", "LE 28 AOUT C'EST ...", "L'ANNIVERSAIRE DE ...", {"HAPPY", "Zedoriay"}};
}

// What each picture can draw is what its alphabet holds.
bool logo_can_draw(char c) { return art::logo_letter(c) != nullptr; }
bool display_face_can_draw(char c) { return c == ' ' || art::display_glyph(c) != nullptr; }
bool cake_can_draw(char c) { return art::cake_letter(c) != nullptr; }

PictureSet draw_pictures(const PictureTexts& texts) {
  const std::string name = drawable(texts.name, logo_max_characters, logo_can_draw);
  const std::string date = drawable(texts.date_line, display_line_max_characters, display_face_can_draw);
  const std::string announcement = drawable(texts.announcement, display_line_max_characters, display_face_can_draw);
  const std::string upper = drawable(texts.cake[0], cake_line_max_characters, cake_can_draw);
  const std::string lower = drawable(texts.cake[1], cake_line_max_characters, cake_can_draw);
  PictureSet set;
  // The letter sheet and the backdrop take no text, so they are the same for every greeting.
  set.bmp[static_cast<std::size_t>(PictureId::font)] = art::bmp_bytes(art::draw_font());
  set.bmp[static_cast<std::size_t>(PictureId::date)] = art::bmp_bytes(art::draw_date(date));
  set.bmp[static_cast<std::size_t>(PictureId::zedoriay)] = art::bmp_bytes(art::draw_zedoriay(announcement));
  set.bmp[static_cast<std::size_t>(PictureId::name)] = art::bmp_bytes(art::draw_name(name));
  set.bmp[static_cast<std::size_t>(PictureId::backdrop)] = art::bmp_bytes(art::draw_backdrop());
  set.bmp[static_cast<std::size_t>(PictureId::cake)] = art::bmp_bytes(art::draw_cake(upper, lower));
  return set;
}

const PictureSet& default_pictures() {
  // The static is built on the first call, and the reference stays valid until the program ends.
  static const PictureSet set = draw_pictures(default_picture_texts());
  return set;
}

}  // namespace zed
