#include "art/greeting_pictures.hpp"

#include <string_view>

#include "art/canvas.hpp"

namespace zed {

namespace {

// What a picture receives of a text: at most its limit of characters,
// each either one the picture draws or a space.
std::string drawable(std::string_view text, std::size_t limit, bool (*can_draw)(char)) {
  std::string out(text.substr(0, limit));
  for (char& c : out)
    if (!can_draw(c)) c = ' ';
  return out;
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

PictureTexts default_picture_texts() {
  return {"vima", "LE 28 AOUT C'EST ...", "L'ANNIVERSAIRE DE ...", {"HAPPY", "Zedoriay"}};
}

bool logo_can_draw(char c) { return is_lower(c) || c == ' ' || c == '-' || c == '\''; }

bool display_face_can_draw(char c) {
  return is_upper(c) || is_digit(c) || std::string_view(" .,'!?-:/").find(c) != std::string_view::npos;
}

bool cake_can_draw(char c) { return is_upper(c) || is_lower(c) || c == ' ' || c == '-' || c == '\''; }

PictureSet draw_pictures(const PictureTexts& texts) {
  const std::string name = drawable(texts.name, logo_max_characters, logo_can_draw);
  const std::string date = drawable(texts.date_line, display_line_max_characters, display_face_can_draw);
  const std::string announcement = drawable(texts.announcement, display_line_max_characters, display_face_can_draw);
  const std::string upper = drawable(texts.cake[0], cake_line_max_characters, cake_can_draw);
  const std::string lower = drawable(texts.cake[1], cake_line_max_characters, cake_can_draw);
  PictureSet set;
  set.bmp[static_cast<std::size_t>(PictureId::font)] = art::bmp_bytes(art::draw_font());
  set.bmp[static_cast<std::size_t>(PictureId::date)] = art::bmp_bytes(art::draw_date(date));
  set.bmp[static_cast<std::size_t>(PictureId::zedoriay)] = art::bmp_bytes(art::draw_zedoriay(announcement));
  set.bmp[static_cast<std::size_t>(PictureId::name)] = art::bmp_bytes(art::draw_name(name));
  set.bmp[static_cast<std::size_t>(PictureId::backdrop)] = art::bmp_bytes(art::draw_backdrop());
  set.bmp[static_cast<std::size_t>(PictureId::cake)] = art::bmp_bytes(art::draw_cake(upper, lower));
  return set;
}

const PictureSet& default_pictures() {
  static const PictureSet set = draw_pictures(default_picture_texts());
  return set;
}

}  // namespace zed
