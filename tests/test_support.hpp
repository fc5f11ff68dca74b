#pragma once
// What several test suites need: running the built program, a file kept
// in memory, and reading a trace as JSON.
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
