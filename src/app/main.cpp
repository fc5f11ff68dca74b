// zedoriay: the birthday intro. The command line only; the run itself is
// the session's.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "app/options.hpp"
#include "app/session.hpp"
#include "app/stop_signals.hpp"

namespace {

// Descriptors 0, 1 and 2 are open before any file is: a program started
// with one of them closed would otherwise give that number to the first
// file it opens (a trace), and whatever it prints would land in it.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  zed::handle_stop_signals();
  open_standard_descriptors();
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
  for (const std::string& warning : zed::option_warnings(options)) std::fprintf(stderr, "zedoriay: %s\n", warning.c_str());
  const int code = zed::run_session(options, argc, argv);
  zed::end_if_stopped_twice();
  return code;
}
