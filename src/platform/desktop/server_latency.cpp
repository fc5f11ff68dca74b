#include "platform/desktop/server_latency.hpp"

#include <unistd.h>

#include <string>

#include "platform/desktop/pulse_connection.hpp"

namespace zed {
namespace {

class PulseLatency final : public ServerLatency {
 public:
  PulseLatency(std::unique_ptr<PulseConnection> connection, Answer answer)
      : answer_(std::move(answer)), pid_(std::to_string(::getpid())), connection_(std::move(connection)) {}

  void query() override {
    const PulseConnection::Lock lock(*connection_);
    if (!connection_->ready() || asking_) return;
    if (pa_operation* op = pa_context_get_sink_input_info_list(connection_->context(), &PulseLatency::on_info, this)) {
      asking_ = true;
      pa_operation_unref(op);
    }
  }

 private:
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
  bool asking_ = false;  // guarded by the main loop's lock
  // Last, so that it goes first: its thread stops before what it calls.
  std::unique_ptr<PulseConnection> connection_;
};

}  // namespace

std::unique_ptr<ServerLatency> ServerLatency::connect(Answer answer) {
  auto connection = PulseConnection::open("zedoriay latency");
  if (!connection) return nullptr;
  return std::make_unique<PulseLatency>(std::move(connection), std::move(answer));
}

}  // namespace zed
