// Draws the six pictures of the intro and writes them as 8-bit BMP files.
// Usage: make_pictures OUTDIR
// Every picture is drawn with integer maths or with basic IEEE arithmetic
// (no transcendental functions, no randomness), so every build writes the
// same bytes.
#include <cstdio>
#include <cstring>
#include <string>

#include "pictures/canvas.hpp"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: make_pictures OUTDIR\nwrites font, date, zedoriay, name, backdrop and cake .bmp into OUTDIR\n");
    return argc == 2 ? 0 : 2;
  }
  const std::string dir = argv[1];
  struct Entry {
    const char* name;
    pictures::Image (*draw)();
  };
  static constexpr Entry entries[] = {
      {"font", pictures::draw_font},         {"date", pictures::draw_date},
      {"zedoriay", pictures::draw_zedoriay}, {"name", pictures::draw_name},
      {"backdrop", pictures::draw_backdrop}, {"cake", pictures::draw_cake},
  };
  for (const Entry& e : entries) {
    if (!pictures::write_bmp(dir + "/" + e.name + ".bmp", e.draw())) {
      std::fprintf(stderr, "make_pictures: cannot write %s/%s.bmp\n", dir.c_str(), e.name);
      return 1;
    }
  }
  return 0;
}
