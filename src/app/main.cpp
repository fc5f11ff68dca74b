// zedoriay: the birthday intro. The command line only; the run itself is
// the platform's session.
#include <cstdio>

#include "app/options.hpp"
#include "app/session.hpp"

int main(int argc, char** argv) {
  const zed::ParseResult parsed = zed::parse_options(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zedoriay: %s\n%s", parsed.error.c_str(), zed::usage_text());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(zed::usage_text(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("zedoriay %s\n", ZED_VERSION);
    return 0;
  }
  return zed::run_session(parsed.options, argc, argv);
}
