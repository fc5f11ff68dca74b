// zedoriay: the birthday intro. The command line only; the run itself is
// the session's.
#include <cstdio>

#include "app/options.hpp"
#include "app/session.hpp"

int main(int argc, char** argv) {
  const zed::Result<zed::Options> parsed = zed::parse_options(argc, argv);
  if (!parsed) {
    std::fprintf(stderr, "zedoriay: %s\n%s", parsed.error().c_str(), zed::usage_text().c_str());
    return 2;
  }
  const zed::Options& options = parsed.value();
  if (options.help) {
    std::fputs(zed::usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("zedoriay %s\n", ZED_VERSION);
    return 0;
  }
  return zed::run_session(options, argc, argv);
}
