#include "app/stop_signals.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <iterator>

#include "platform/media/temporary_file.hpp"

namespace zed {
namespace {

// How long a run that was told twice to stop may take to close. Closing
// a recording takes 70 to 250 ms (the frame being encoded, the file's
// index); a run stuck in a write that cannot complete never closes, and
// ends when this has passed.
constexpr long closing_grace_ms = 1000;

std::atomic<bool> stop_flag{false};
// An eventfd, written by the first stop signal; made when first asked for.
std::atomic<int> stop_event{-1};
std::atomic<int> second_signal{0};
timer_t grace_timer{};
bool have_grace_timer = false;

// The signals that end the process by default and come from outside.
constexpr int stop_set[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM,
                            SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGPWR, SIGSTKFLT};
// The faults of the program itself, which end it whatever it does.
constexpr int fault_set[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
// The signal of the grace timer: the last real-time signal.
int grace_signal() { return SIGRTMAX; }

void say(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

[[noreturn]] void end_by(int signal_number) {
  remove_temporaries_now();
  std::signal(signal_number, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal_number);
  _exit(128 + signal_number);
}

extern "C" void on_stop_signal(int signal_number) {
  if (!stop_flag.exchange(true)) {
    if (const int fd = stop_event.load(); fd >= 0) {
      const std::uint64_t one = 1;
      const int saved = errno;
      [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
      errno = saved;
    }
    return;
  }
  int expected = 0;
  if (!second_signal.compare_exchange_strong(expected, signal_number)) end_by(signal_number);  // a third
  if (!have_grace_timer) end_by(signal_number);
  itimerspec grace{};
  grace.it_value.tv_sec = closing_grace_ms / 1000;
  grace.it_value.tv_nsec = closing_grace_ms % 1000 * 1000000;
  if (timer_settime(grace_timer, 0, &grace, nullptr) != 0) end_by(signal_number);
}

// The closing took too long: what it had not finished is removed.
extern "C" void on_grace_over(int) {
  static constexpr char line[] = "zedoriay: stopped twice: the run ends without finishing its files\n";
  say(line, sizeof line - 1);
  end_by(second_signal.load());
}

// A signal sent from outside is raised again; a fault recurs by itself
// when its instruction runs again.
extern "C" void on_fault(int signal_number, siginfo_t* info, void*) {
  remove_temporaries_now();
  std::signal(signal_number, SIG_DFL);
  if (info == nullptr || info->si_code <= 0) std::raise(signal_number);
}

bool ignored_at_start(int signal_number) {
  struct sigaction old {};
  return sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

void handle_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (const int s : stop_set) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (const int s : stop_set) {
    if (!ignored_at_start(s)) sigaction(s, &action, nullptr);
  }
  for (int s = SIGRTMIN; s < grace_signal(); ++s) {
    if (!ignored_at_start(s)) sigaction(s, &action, nullptr);
  }

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction fault {};
  fault.sa_sigaction = on_fault;
  sigemptyset(&fault.sa_mask);
  fault.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (const int s : fault_set) sigaction(s, &fault, nullptr);

  struct sigaction grace {};
  grace.sa_handler = on_grace_over;
  sigemptyset(&grace.sa_mask);
  sigaction(grace_signal(), &grace, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = grace_signal();
  have_grace_timer = timer_create(CLOCK_MONOTONIC, &event, &grace_timer) == 0;
}

const std::atomic<bool>& stop_requested() { return stop_flag; }

int stop_descriptor() {
  if (stop_event.load() < 0) stop_event.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  return stop_event.load();
}

void end_if_stopped_twice() {
  if (const int s = second_signal.load(); s != 0) end_by(s);
}

}  // namespace zed
