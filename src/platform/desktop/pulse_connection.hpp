#pragma once
// A connection to the PulseAudio server (or PipeWire's PulseAudio server)
// with a main loop thread of its own, for the window's sound stream and
// for the side connection that asks after SDL's stream. Never starts a
// server, and gives up within `patience_ms` when none answers.
//
// The main loop's lock guards everything reached from its callbacks;
// callers take it with Lock around every call into libpulse.
#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>

namespace zed {

class PulseConnection {
 public:
  static constexpr double patience_ms = 1000.0;

  // Null when no server answers in time.
  static std::unique_ptr<PulseConnection> open(const char* client_name);
  // True once a server took a connection and then left a wait
  // unanswered for patience_ms (a server stopped with SIGSTOP, or hung):
  // every other way to it (SDL's PulseAudio driver, ALSA's default
  // device) would wait on it without a limit, so none is tried.
  static bool server_unanswering();
  // Stops the thread (waiting for a running callback) and disconnects.
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  [[nodiscard]] pa_threaded_mainloop* loop() const { return loop_; }
  [[nodiscard]] pa_context* context() const { return context_; }
  [[nodiscard]] bool ready() const { return pa_context_get_state(context_) == PA_CONTEXT_READY; }

  // With the lock held: waits until `settled` says 1 (done) or -1 (failed),
  // or until patience_ms have gone; true when done. Whatever `settled`
  // waits for must signal the loop (signal()) when its state changes.
  bool wait_for(const std::function<int()>& settled);
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }

  class Lock {
   public:
    explicit Lock(const PulseConnection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

 private:
  PulseConnection() = default;
  bool connect(const char* client_name);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool running_ = false;
  bool late_ = false;  // guarded by the loop's lock
};

}  // namespace zed
