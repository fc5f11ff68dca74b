/*
 * Feeds a run's sound and pictures to one encoder in step. Sound waits in held_ until a frame
 * arrives; the frame first releases the sound up to the end of its retrace and is then drawn and
 * encoded. next_retrace_ and the two sample counts record how far the file has come. The first
 * error stays in error_ and leaves the sinks as QuitRequest, and the finishing calls return it.
 * Once close() has run, later frames and sound are ignored.
 */
#include "platform/media/recorder.hpp"

#include <algorithm>

#include "platform/media/media_encoder.hpp"
#include "platform/media/output_file.hpp"
#include "core/retrace_clock.hpp"

namespace zed {
namespace {

// Minutes and seconds with the fraction cut off, not rounded: 125.9 gives 2:05. Minutes run on
// past 59.
std::string format_clock(double seconds) {
  const auto whole = static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

// The name is checked before the temporary file is made, so an unknown extension touches nothing
// on disk. If the encoder cannot open, the OutputFile going out of scope discards that file.
Result<std::unique_ptr<Recorder>> Recorder::open(const std::string& path, const RecorderOptions& options) {
  const MediaFormat* format = media_format_for(path);
  if (format == nullptr) {
    return Failure{"cannot record to " + path + ": the file name must end in .mp4 (H.264) or .mkv (lossless)"};
  }
  Result<std::unique_ptr<OutputFile>> file = OutputFile::create(path);
  if (!file) return Failure{"cannot record to " + path + ": " + file.error()};
  Result<std::unique_ptr<MediaEncoder>> encoder = MediaEncoder::open(*format, file.value()->temporary_path(), path);
  if (!encoder) return Failure{encoder.error()};
  return std::unique_ptr<Recorder>(new Recorder(std::move(file.value()), std::move(encoder.value()), options));
}

Recorder::Recorder(std::unique_ptr<OutputFile> file, std::unique_ptr<MediaEncoder> encoder,
                   const RecorderOptions& options)
    : file_(std::move(file)), encoder_(std::move(encoder)), options_(options) {}

Recorder::~Recorder() { abort(); }

void Recorder::set_expected_retraces(std::uint64_t retraces) { options_.expected_retraces = retraces; }

// Hands over the sound up to an absolute sample count, which must not be below samples_released_.
// A sample is a stereo pair, hence two values each. With 1000 received, 700 released and 1100
// asked for, held_ has 600 values, gains 200 zeros, and all 800 are sent.
void Recorder::release_sound_to(std::uint64_t samples) {
  if (samples_received_ < samples) {
    held_.resize(held_.size() + static_cast<std::size_t>(samples - samples_received_) * 2, 0);
    samples_received_ = samples;
  }
  const auto n = static_cast<std::ptrdiff_t>(2 * (samples - samples_released_));
  const Result<> sent = encoder_->encode_sound(std::span<const std::int16_t>(held_.data(), static_cast<std::size_t>(n)));
  held_.erase(held_.begin(), held_.begin() + n);
  samples_released_ = samples;
  stop_on(sent);
}

void Recorder::encode_picture(std::uint64_t retrace, bool changed) {
  // The bound is the start of the next retrace, so the sound covers this picture's whole duration.
  release_sound_to(samples_before_retrace(retrace + 1));
  stop_on(encoder_->encode_picture(retrace, changed));
}

// Does not return on a failure: callers rely on the throw to skip what follows, such as using a
// canvas they did not get.
void Recorder::stop_on(const Result<>& step) {
  if (step) return;
  if (error_.empty()) error_ = step.error();
  throw QuitRequest{};
}

void Recorder::on_audio(std::span<const std::int16_t> interleaved_stereo) {
  if (done_) return;
  if (!error_.empty()) throw QuitRequest{};
  held_.insert(held_.end(), interleaved_stereo.begin(), interleaved_stereo.end());
  samples_received_ += interleaved_stereo.size() / 2;
}

void Recorder::on_frame(const Frame& frame) {
  if (done_) return;
  if (!error_.empty()) throw QuitRequest{};
  // Retraces must rise in the file, so a frame for one already encoded is dropped.
  if (frame.retrace < next_retrace_) return;
  // The speed is that of the recording itself, not of what came before it.
  if (next_retrace_ == 0) started_ = std::chrono::steady_clock::now();
  // A retrace without a frame of its own shows the picture before it.
  while (next_retrace_ > 0 && next_retrace_ < frame.retrace) {
    // After frame 3, a frame for retrace 6 first codes 4 and 5 as unchanged, before the new
    // picture is drawn. A gap before the very first frame is not filled.
    encode_picture(next_retrace_, false);
    ++next_retrace_;
  }
  Result<Canvas> canvas = encoder_->canvas();
  if (!canvas) stop_on(Failure{canvas.error()});
  const bool changed = scaler_.draw(frame, canvas.value());
  encode_picture(frame.retrace, changed);
  next_retrace_ = frame.retrace + 1;
  show_progress(false);
}

void Recorder::show_progress(bool final_line) {
  if (options_.progress == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (!final_line && now - last_progress_ < std::chrono::milliseconds(250)) return;
  last_progress_ = now;
  const double shown = static_cast<double>(next_retrace_) / RetraceClock::retraces_per_second;
  const double wall = std::chrono::duration<double>(now - started_).count();
  std::string line = "\rrecording ";
  if (options_.expected_retraces > 0) {
    // A run longer than expected stays at 100%.
    const double part = 100.0 * static_cast<double>(std::min(next_retrace_, options_.expected_retraces)) /
                        static_cast<double>(options_.expected_retraces);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3.0f%%  ", part);
    line += percent + format_clock(shown) + " of " +
            format_clock(static_cast<double>(options_.expected_retraces) / RetraceClock::retraces_per_second);
  } else {
    line += format_clock(shown);
  }
  char speed[48];
  std::snprintf(speed, sizeof speed, "  at %.1fx real time ", wall > 0.0 ? shown / wall : 0.0);
  line += speed;
  if (final_line) line += "\n";
  std::fputs(line.c_str(), options_.progress);
  std::fflush(options_.progress);
}

// False with error_ still empty means that no frame came; both callers depend on telling this from
// a failure.
bool Recorder::complete() {
  // The containers have no way to say "empty": a file without a frame
  // would not play, so none is made.
  if (!error_.empty() || next_retrace_ == 0) return false;
  // Sound still held came after the last picture and is not kept.
  if (const Result<> encoded = encoder_->finish(); !encoded) {
    error_ = encoded.error();
    return false;
  }
  return true;
}

Result<> Recorder::finish() {
  if (done_) return error_.empty() ? Result<>() : Result<>(Failure{error_});
  if (complete()) {
    if (const Result<> committed = file_->commit(); !committed) {
      error_ = "cannot record to " + file_->path() + ": " + committed.error();
    }
  } else if (error_.empty()) {
    error_ = "nothing recorded to " + file_->path() + ": the run ended before its first frame";
  }
  if (error_.empty()) {
    show_progress(true);
  } else if (options_.progress != nullptr && next_retrace_ > 0) {
    std::fputs("\n", options_.progress);
  }
  close();
  if (!error_.empty()) return Failure{error_};
  return {};
}

Result<std::string> Recorder::finish_partial() {
  if (done_) return Failure{error_};
  end_progress_line();
  std::string name;
  if (complete()) {
    // Without a frame this is skipped and error_ stays empty, so the caller gets an empty name,
    // not a failure.
    Result<std::string> committed = file_->commit_partial();
    if (committed) {
      name = committed.value();
    } else {
      error_ = "cannot record to " + file_->path() + ": " + committed.error();
    }
  }
  close();
  if (!error_.empty()) return Failure{error_};
  return name;
}

void Recorder::end_progress_line() {
  if (done_ || options_.progress == nullptr || next_retrace_ == 0) return;
  std::fputs("\n", options_.progress);
  std::fflush(options_.progress);
}

void Recorder::abort() {
  if (done_) return;
  if (options_.progress != nullptr && next_retrace_ > 0) std::fputs("\n", options_.progress);
  close();
}

// Serves every ending: destroying the OutputFile removes the temporary file only if it was not
// committed.
void Recorder::close() {
  // The encoder closes its file before the temporary name is removed.
  encoder_.reset();
  file_.reset();
  done_ = true;
}

}  // namespace zed
