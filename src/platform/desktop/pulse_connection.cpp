/*
 * Opens a PulseAudio context on a threaded main loop and turns its asynchronous state changes into
 * bounded waits. The context callback signals the loop, which wakes wait_for to test its condition
 * again. A failed connect leaves a partly built object, which the destructor unwinds by checking
 * how far it got.
 */
#include "platform/desktop/pulse_connection.hpp"

#include <atomic>

namespace zed {
namespace {

// Shared by all connections and not cleared again, so one timeout counts for the rest of the
// process.
std::atomic<bool> unanswered{false};

}  // namespace

bool PulseConnection::server_unanswering() { return unanswered.load(); }

std::unique_ptr<PulseConnection> PulseConnection::open(const char* client_name) {
  std::unique_ptr<PulseConnection> c(new PulseConnection());
  if (!c->connect(client_name)) return nullptr;
  return c;
}

bool PulseConnection::connect(const char* client_name) {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return false;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), client_name);
  if (context_ == nullptr) return false;
  pa_context_set_state_callback(
      context_, [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); }, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  if (pa_threaded_mainloop_start(loop_) < 0) return false;
  running_ = true;
  Lock lock(*this);
  return wait_for([this] {
    const pa_context_state_t s = pa_context_get_state(context_);
    return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
  });
}

bool PulseConnection::wait_for(const std::function<int()>& settled) {
  late_ = false;
  const auto usec = static_cast<pa_usec_t>(patience_ms * 1000.0);
  // pa_threaded_mainloop_wait has no time limit, so this timer sets late_ and signals to end the
  // wait.
  pa_time_event* timer = pa_context_rttime_new(
      context_, pa_rtclock_now() + usec,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* c = static_cast<PulseConnection*>(self);
        c->late_ = true;
        c->signal();
      },
      this);
  int state = settled();
  while (state == 0 && !late_) {
    pa_threaded_mainloop_wait(loop_);
    state = settled();
  }
  if (timer != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  // Still 0 means the time ran out; a refusal (-1) does not mark the server.
  if (state == 0) unanswered.store(true);
  return state == 1;
}

PulseConnection::~PulseConnection() {
  if (loop_ == nullptr) return;
  // Called without the lock, since stopping joins the loop's thread; afterwards the context can be
  // torn down without it.
  if (running_) pa_threaded_mainloop_stop(loop_);
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  pa_threaded_mainloop_free(loop_);
}

}  // namespace zed
