// Draws the six pictures for a few greetings' texts into OUTDIR as
// CASE-PICTURE.bmp; built natively against the program's art library and
// as WebAssembly, the two folders must hold the same bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "art/greeting_pictures.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_pictures OUTDIR\n");
    return 2;
  }
  struct Case {
    const char* name;
    zed::PictureTexts texts;
  };
  const std::vector<Case> cases = {
      {"default", zed::default_picture_texts()},
      {"long", {"maximilienne", "JOYEUX ANNIVERSAIRE MAMI", "HAPPY BIRTHDAY MAXIMILIA", {"Bon annivers", "Maximilienne"}}},
      {"wide", {"mmmwww", std::string(24, 'M'), std::string(24, 'W'), {"MMMMMMMMMMMM", "wwwwwwwwwwww"}}},
      {"marks", {"anne o'neill", "LE 3/05 A 10:30, OK ?", "C'EST L'ETE - !", {"Jean-Luc", "O'Neill"}}},
  };
  const char* pictures[] = {"font", "date", "zedoriay", "name", "backdrop", "cake"};
  for (const Case& c : cases) {
    const zed::PictureSet set = zed::draw_pictures(c.texts);
    for (std::size_t k = 0; k < set.bmp.size(); ++k) {
      const std::string path = std::string(argv[1]) + "/" + c.name + "-" + pictures[k] + ".bmp";
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr || std::fwrite(set.bmp[k].data(), 1, set.bmp[k].size(), f) != set.bmp[k].size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "draw_pictures: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
