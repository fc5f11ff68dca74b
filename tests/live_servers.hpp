#pragma once
// A private sound server for tests that run the program as a user would
// (PulseAudio with a null sink and no hardware), beside test_support's X
// server. It lives as long as its object, listens only on a socket of its
// own, and is stopped by its process id.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace zed::test {

// Runs argv in dir with stdout and stderr going to log (or /dev/null);
// the environment gets `env` ("NAME=value") on top of the test's own.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                   const std::string& log = "/dev/null", int keep_fd = -1, const std::string& dir = "") {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keep_fd) close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Ends a child by its id: `sig` first, SIGKILL if it has not gone after
// `patience_s` seconds. Returns its wait status.
inline int stop_child(pid_t pid, int sig = SIGTERM, int patience_s = 5) {
  if (pid <= 0) return -1;
  kill(pid, sig);
  int status = 0;
  for (int i = 0; i < 100 * patience_s; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

// Our children other than `except`, from /proc: a process the program
// left behind would be re-parented to us, the sub-reaper.
inline std::vector<pid_t> other_children(pid_t except) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close_paren + 1, " %c %d", &state, &ppid) != 2) continue;
    const pid_t p = static_cast<pid_t>(std::stoi(name));
    if (ppid == getpid() && p != except) found.push_back(p);
  }
  return found;
}

inline bool have_command(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A private PulseAudio server run by the test's own user (root in CI,
// hence --system=no): no default script, only the native protocol on a
// socket in `dir` and one null sink, "speaker", whose monitor source
// carries what a listener would hear. It never exits by itself and never
// meets a user's desktop server: its runtime, state and configuration
// all live in `dir`.
class SoundServer {
 public:
  explicit SoundServer(const std::filesystem::path& dir) : dir_(dir) {
    if (!have_command("pulseaudio")) return;
    std::filesystem::create_directories(dir_ / "runtime");
    const std::string socket = (dir_ / "native").string();
    std::ofstream(dir_ / "server.pa") << "load-module module-native-protocol-unix socket=" << socket
                                      << " auth-anonymous=1\n"
                                         "load-module module-null-sink sink_name=speaker\n"
                                         "set-default-sink speaker\n";
    std::ofstream(dir_ / "client.conf") << "autospawn = no\n";
    pid_ = spawn({"pulseaudio", "--system=no", "-n", "--file=" + (dir_ / "server.pa").string(), "--exit-idle-time=-1",
                  "--daemonize=no", "--use-pid-file=no", "--log-target=stderr", "--log-level=error"},
                 own_environment(), (dir_ / "pulseaudio.log").string());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(socket) && std::chrono::steady_clock::now() < give_up) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ready_ = accepts(socket);
  }
  ~SoundServer() { stop(); }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  // What a client needs to reach this server and no other.
  [[nodiscard]] std::vector<std::string> client_environment() const {
    std::vector<std::string> env = own_environment();
    env.push_back("PULSE_SERVER=unix:" + (dir_ / "native").string());
    env.push_back("PULSE_CLIENTCONFIG=" + (dir_ / "client.conf").string());
    return env;
  }
  // Kills the server at once, as a crash would.
  void kill_now() {
    if (pid_ > 0) stop_child(pid_, SIGKILL);
    pid_ = -1;
  }
  void stop() {
    if (pid_ > 0) stop_child(pid_);
    pid_ = -1;
  }

 private:
  [[nodiscard]] std::vector<std::string> own_environment() const {
    const std::string runtime = (dir_ / "runtime").string();
    return {"HOME=" + dir_.string(), "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + dir_.string(),
            "PULSE_RUNTIME_PATH=" + runtime, "PULSE_STATE_PATH=" + dir_.string(),
            "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  }
  static bool accepts(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace zed::test
