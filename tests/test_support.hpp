#pragma once
// What several test suites need: running the built program, a file kept
// in memory, a private X server, and reading a trace as JSON.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zed::test {

// What each 6-bit DAC level shows as in 8 bits, (v x 255 + 31) / 63 worked
// out by hand: the expected colours of every test that looks at pixels.
inline constexpr std::array<std::uint8_t, 64> dac_level_8bit = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  45,  49,  53,  57,  61,
    65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
    130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
    194, 198, 202, 206, 210, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

struct ProgramRun {
  int code = -1;     // the exit code; -1 when the program did not exit by itself
  std::string out;   // standard output (the trace with --trace -)
  std::string err;   // standard error
};

// Runs the built program with args, in dir as its current directory.
// prefix goes before the program (e.g. "taskset -c 0"). With timeout_s,
// a run that has not ended by then is a hang: it is ended and its code
// becomes 124.
inline ProgramRun run_zedoriay(const std::string& args, const std::string& dir = ZED_BINARY_DIR,
                               const std::string& prefix = "", int timeout_s = 0) {
  std::string err_path = (std::filesystem::temp_directory_path() / "zedoriay-stderr-XXXXXX").string();
  const int err_fd = mkstemp(err_path.data());
  if (err_fd < 0) return {};
  close(err_fd);
  const std::string limit = timeout_s > 0 ? "timeout -k 5 " + std::to_string(timeout_s) + " " : "";
  const std::string command = "cd '" + dir + "' && " + limit + prefix + " '" ZED_BINARY_DIR "/zedoriay' " + args +
                              " 2>'" + err_path + "'";
  ProgramRun r;
  if (FILE* p = popen(command.c_str(), "r"); p != nullptr) {
    std::array<char, 65536> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream in(err_path, std::ios::binary);
  std::ostringstream err;
  err << in.rdbuf();
  r.err = err.str();
  std::filesystem::remove(err_path);
  return r;
}

// A FILE* whose bytes stay in memory, for a trace or a console.
class MemoryFile {
 public:
  MemoryFile() : file_(open_memstream(&buffer_, &size_)) {}
  ~MemoryFile() {
    std::fclose(file_);
    std::free(buffer_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return {buffer_, size_};
  }
  std::vector<std::string> lines() {
    const std::string all = text();
    std::vector<std::string> out;
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      out.push_back(all.substr(start, end - start));
    }
    return out;
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// A private X server for the life of the object; Xvfb picks a free
// display number and tells it through a pipe.
class XServer {
 public:
  explicit XServer(const std::string& screen = "1024x768x24") {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() { stop(); }
  // Ends the server now, as when a user's X session ends.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  [[nodiscard]] const std::string& display() const { return display_; }
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The events of a JSON Lines trace, one object per line; lines that are
// not JSON (the console's output, when it shares the stream) are left out.
inline std::vector<nlohmann::json> trace_events(const std::string& trace) {
  std::vector<nlohmann::json> events;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
    if (e.is_object() && e.contains("ev")) events.push_back(std::move(e));
  }
  return events;
}

// The events of one kind ("scene", "order", ...), in order.
inline std::vector<nlohmann::json> events_of(const std::vector<nlohmann::json>& events, const std::string& ev) {
  std::vector<nlohmann::json> out;
  for (const auto& e : events) {
    if (e["ev"] == ev) out.push_back(e);
  }
  return out;
}

}  // namespace zed::test
