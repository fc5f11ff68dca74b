// make_man_page VERSION DATE OUT: the manual page zedoriay(6), from the
// program's own option table.
#include <cstdio>
#include <fstream>

#include "app/man_page.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: make_man_page VERSION DATE OUT\n", stderr);
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << zed::man_page(argv[1], argv[2]);
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_man_page: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
