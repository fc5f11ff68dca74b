#include "platform/desktop/server_latency.hpp"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zed {
namespace {

class PulseLatency final : public ServerLatency {
 public:
  explicit PulseLatency(Answer answer) : answer_(std::move(answer)), pid_(std::to_string(::getpid())) {}
  ~PulseLatency() override {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_stop(loop_);
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
  }
  PulseLatency(const PulseLatency&) = delete;
  PulseLatency& operator=(const PulseLatency&) = delete;

  bool open() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "zedoriay latency");
    if (context_ == nullptr) return false;
    pa_context_set_state_callback(context_, &PulseLatency::on_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    if (pa_threaded_mainloop_start(loop_) < 0) return false;
    pa_threaded_mainloop_lock(loop_);
    for (;;) {
      const pa_context_state_t s = pa_context_get_state(context_);
      if (s == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(s)) {
        pa_threaded_mainloop_unlock(loop_);
        return false;
      }
      pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
    return true;
  }

  void query() override {
    pa_threaded_mainloop_lock(loop_);
    if (pa_context_get_state(context_) == PA_CONTEXT_READY && !asking_) {
      if (pa_operation* op = pa_context_get_sink_input_info_list(context_, &PulseLatency::on_info, this)) {
        asking_ = true;
        pa_operation_unref(op);
      }
    }
    pa_threaded_mainloop_unlock(loop_);
  }

 private:
  static void on_state(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseLatency*>(self)->loop_, 0);
  }
  // Our stream is the one whose client runs in this process.
  static void on_info(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
    auto* self = static_cast<PulseLatency*>(userdata);
    if (eol != 0) {
      self->asking_ = false;
      return;
    }
    if (info == nullptr || info->corked != 0) return;
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (pid == nullptr || self->pid_ != pid) return;
    self->answer_(static_cast<double>(info->buffer_usec) + static_cast<double>(info->sink_usec));
  }

  Answer answer_;
  std::string pid_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool asking_ = false;  // guarded by the main loop's lock
};

}  // namespace

std::unique_ptr<ServerLatency> ServerLatency::connect(Answer answer) {
  auto p = std::make_unique<PulseLatency>(std::move(answer));
  if (!p->open()) return nullptr;
  return p;
}

}  // namespace zed
