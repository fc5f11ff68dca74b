#include "platform/media/recorder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/retrace_clock.hpp"
#include "display/dac_colour.hpp"
#include "platform/media/temporary_file.hpp"
#include "text/text_renderer.hpp"

namespace zed {
namespace {

// One retrace: 800 x 449 dots of the 25.175 MHz clock.
constexpr AVRational retrace_time_base{359200, 25175000};
constexpr AVRational retrace_rate{25175000, 359200};
constexpr int channels = 2;

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool ends_with(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[s.size() - n + i];
    if (static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != tail[i]) return false;
  }
  return true;
}

std::string format_clock(double seconds) {
  const auto whole = static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// floor((a + b) / 2) in each of the three colour bytes.
constexpr std::uint32_t average(std::uint32_t a, std::uint32_t b) {
  return (a & b) + (((a ^ b) & 0x00FEFEFEu) >> 1);
}

struct Container {
  const char* format;
  const char* video_encoder;
  const char* audio_encoder;
  AVPixelFormat pixels;
  AVSampleFormat samples;
};

constexpr Container mp4{"mp4", "libx264", "aac", AV_PIX_FMT_YUV420P, AV_SAMPLE_FMT_FLTP};
constexpr Container mkv{"matroska", "ffv1", "flac", AV_PIX_FMT_BGR0, AV_SAMPLE_FMT_S16};

// The outcome of the recording so far.
Result<> outcome(const std::string& error) {
  if (error.empty()) return {};
  return Failure{error};
}

}  // namespace

void scale_frame(const Frame& frame, std::span<std::uint32_t> out, std::size_t stride) {
  if (frame.is_text()) {
    static thread_local std::vector<std::uint8_t> text;
    text.resize(static_cast<std::size_t>(text_pixels_wide) * text_pixels_high);
    render_text_colours(frame, text);
    std::array<std::uint32_t, 16> colour{};
    for (std::size_t c = 0; c < colour.size(); ++c) {
      colour[c] = xrgb(text_colour_rgb(frame, static_cast<std::uint8_t>(c)));
    }
    for (std::size_t y = 0; y < static_cast<std::size_t>(text_pixels_high); ++y) {
      const std::uint8_t* src = text.data() + y * text_pixels_wide;
      std::uint32_t* dst = out.data() + 3 * y * stride;
      for (std::size_t x = 0; x < static_cast<std::size_t>(text_pixels_wide); x += 2) {
        const std::uint32_t a = colour[src[x] & 0x0Fu];
        const std::uint32_t b = colour[src[x + 1] & 0x0Fu];
        std::uint32_t* d = dst + x / 2 * 5;
        d[0] = a;
        d[1] = a;
        d[2] = average(a, b);
        d[3] = b;
        d[4] = b;
      }
      std::copy_n(dst, record_width, dst + stride);
      std::copy_n(dst, record_width, dst + 2 * stride);
    }
    return;
  }
  const std::array<Rgb, 256> rgb = palette_rgb(frame.dac);
  std::array<std::uint32_t, 256> colour{};
  for (std::size_t i = 0; i < colour.size(); ++i) colour[i] = xrgb(rgb[i]);
  for (std::size_t y = 0; y < 200; ++y) {
    const std::uint8_t* src = frame.pixels.data() + y * 320;
    std::uint32_t* dst = out.data() + 6 * y * stride;
    for (std::size_t x = 0; x < 320; ++x) std::fill_n(dst + 5 * x, 5, colour[src[x]]);
    for (std::size_t r = 1; r < 6; ++r) std::copy_n(dst, record_width, dst + r * stride);
  }
}

struct Recorder::State {
  std::string path;
  std::string temp_path;
  RecorderOptions options;
  const Container* container = nullptr;

  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  SwsContext* to_yuv = nullptr;
  AVFrame* canvas = nullptr;  // bgr0, what the run shows
  AVFrame* coded = nullptr;   // what the video encoder takes (the canvas for mkv)
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  bool temp_exists = false;
  bool done = false;

  std::uint64_t next_retrace = 0;  // frames written so far
  std::uint64_t samples_received = 0;
  std::int64_t samples_encoded = 0;
  std::vector<std::int16_t> pending;  // interleaved, not yet a whole audio frame
  std::size_t audio_frame_samples = 0;
  std::string error;

  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_progress{};

  ~State() { release(); }

  void release() {
    sws_freeContext(to_yuv);
    to_yuv = nullptr;
    if (coded != canvas) av_frame_free(&coded);
    coded = nullptr;
    av_frame_free(&canvas);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format != nullptr) {
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
      format = nullptr;
    }
    if (temp_exists) {
      discard_temporary(temp_path);
      temp_exists = false;
    }
  }

  bool fail(const std::string& what) {
    if (error.empty()) error = what;
    return false;
  }

  bool check(int code, const char* what) {
    if (code >= 0) return true;
    return fail(std::string(what) + " " + path + ": " + av_error_text(code));
  }

  // Sends one frame (or null to drain) and writes what comes out.
  bool encode(AVCodecContext* ctx, AVStream* stream, AVFrame* frame) {
    if (!check(avcodec_send_frame(ctx, frame), "cannot encode")) return false;
    for (;;) {
      const int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (!check(r, "cannot encode")) return false;
      // Every picture lasts exactly one retrace.
      if (ctx == video) packet->duration = 1;
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (!check(av_interleaved_write_frame(format, packet), "cannot write")) return false;
    }
  }

  bool encode_picture(std::uint64_t retrace) {
    if (coded != canvas) {
      if (!check(av_frame_make_writable(coded), "cannot encode")) return false;
      sws_scale(to_yuv, canvas->data, canvas->linesize, 0, record_height, coded->data, coded->linesize);
    }
    coded->pts = static_cast<std::int64_t>(retrace);
    return encode(video, video_stream, coded);
  }

  // Encodes whole audio frames from pending; with last, also the rest.
  bool encode_sound(bool last) {
    std::size_t offset = 0;
    for (;;) {
      const std::size_t left = (pending.size() - offset) / channels;
      if (left == 0 || (left < audio_frame_samples && !last)) break;
      const std::size_t n = std::min(left, audio_frame_samples);
      if (!check(av_frame_make_writable(sound), "cannot encode")) return false;
      sound->nb_samples = static_cast<int>(n);
      const std::int16_t* src = pending.data() + offset;
      if (container->samples == AV_SAMPLE_FMT_S16) {
        std::copy_n(src, n * channels, reinterpret_cast<std::int16_t*>(sound->data[0]));
      } else {
        auto* l = reinterpret_cast<float*>(sound->data[0]);
        auto* r = reinterpret_cast<float*>(sound->data[1]);
        for (std::size_t i = 0; i < n; ++i) {
          l[i] = static_cast<float>(src[2 * i]) / 32768.0f;
          r[i] = static_cast<float>(src[2 * i + 1]) / 32768.0f;
        }
      }
      sound->pts = samples_encoded;
      samples_encoded += static_cast<std::int64_t>(n);
      offset += n * channels;
      if (!encode(audio, audio_stream, sound)) return false;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
  }

  void pad_sound_to(std::uint64_t samples) {
    if (samples_received >= samples) return;
    pending.resize(pending.size() + static_cast<std::size_t>(samples - samples_received) * channels, 0);
    samples_received = samples;
  }

  void show_progress(bool final_line) {
    if (options.progress == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (!final_line && now - last_progress < std::chrono::milliseconds(250)) return;
    last_progress = now;
    const double shown = static_cast<double>(next_retrace) / RetraceClock::retraces_per_second;
    const double wall = std::chrono::duration<double>(now - started).count();
    std::string line = "\rrecording ";
    if (options.expected_retraces > 0) {
      const double part = 100.0 * static_cast<double>(std::min(next_retrace, options.expected_retraces)) /
                          static_cast<double>(options.expected_retraces);
      char percent[16];
      std::snprintf(percent, sizeof percent, "%3.0f%%  ", part);
      line += percent + format_clock(shown) + " of " +
              format_clock(static_cast<double>(options.expected_retraces) / RetraceClock::retraces_per_second);
    } else {
      line += format_clock(shown);
    }
    char speed[48];
    std::snprintf(speed, sizeof speed, "  at %.1fx real time ", wall > 0.0 ? shown / wall : 0.0);
    line += speed;
    if (final_line) line += "\n";
    std::fputs(line.c_str(), options.progress);
    std::fflush(options.progress);
  }

  bool open_video(const Container& c) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.video_encoder);
    if (codec == nullptr) return fail(std::string("this FFmpeg has no ") + c.video_encoder + " encoder");
    video = avcodec_alloc_context3(codec);
    if (video == nullptr) return fail("out of memory");
    video->width = record_width;
    video->height = record_height;
    video->pix_fmt = c.pixels;
    video->time_base = retrace_time_base;
    video->framerate = retrace_rate;
    video->sample_aspect_ratio = AVRational{1, 1};
    video->thread_count = 0;
    if (c.pixels == AV_PIX_FMT_YUV420P) {
      video->color_primaries = AVCOL_PRI_BT709;
      video->color_trc = AVCOL_TRC_BT709;
      video->colorspace = AVCOL_SPC_BT709;
      video->color_range = AVCOL_RANGE_MPEG;
      video->profile = FF_PROFILE_H264_HIGH;
      av_opt_set(video->priv_data, "crf", "16", 0);
      av_opt_set(video->priv_data, "preset", "medium", 0);
    } else {
      // Intra-only, with checksummed slices coded in parallel.
      video->gop_size = 1;
      video->level = 3;
      av_opt_set_int(video->priv_data, "slices", 16, 0);
      av_opt_set_int(video->priv_data, "slicecrc", 1, 0);
    }
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!check(avcodec_open2(video, codec, nullptr), "cannot start the video encoder for")) return false;
    video_stream = avformat_new_stream(format, nullptr);
    if (video_stream == nullptr) return fail("out of memory");
    video_stream->time_base = retrace_time_base;
    video_stream->avg_frame_rate = retrace_rate;
    video_stream->r_frame_rate = retrace_rate;
    video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
    return check(avcodec_parameters_from_context(video_stream->codecpar, video), "cannot set up");
  }

  bool open_audio(const Container& c) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.audio_encoder);
    if (codec == nullptr) return fail(std::string("this FFmpeg has no ") + c.audio_encoder + " encoder");
    audio = avcodec_alloc_context3(codec);
    if (audio == nullptr) return fail("out of memory");
    audio->sample_fmt = c.samples;
    audio->sample_rate = sample_rate;
    av_channel_layout_default(&audio->ch_layout, channels);
    audio->time_base = AVRational{1, sample_rate};
    if (c.samples == AV_SAMPLE_FMT_FLTP) audio->bit_rate = 256000;
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!check(avcodec_open2(audio, codec, nullptr), "cannot start the audio encoder for")) return false;
    audio_frame_samples = audio->frame_size > 0 ? static_cast<std::size_t>(audio->frame_size) : 4096u;
    audio_stream = avformat_new_stream(format, nullptr);
    if (audio_stream == nullptr) return fail("out of memory");
    audio_stream->time_base = audio->time_base;
    return check(avcodec_parameters_from_context(audio_stream->codecpar, audio), "cannot set up");
  }

  bool open_frames() {
    packet = av_packet_alloc();
    canvas = av_frame_alloc();
    sound = av_frame_alloc();
    if (packet == nullptr || canvas == nullptr || sound == nullptr) return fail("out of memory");
    canvas->format = AV_PIX_FMT_BGR0;
    canvas->width = record_width;
    canvas->height = record_height;
    if (!check(av_frame_get_buffer(canvas, 0), "cannot set up")) return false;
    if (container->pixels == AV_PIX_FMT_BGR0) {
      coded = canvas;
    } else {
      coded = av_frame_alloc();
      if (coded == nullptr) return fail("out of memory");
      coded->format = container->pixels;
      coded->width = record_width;
      coded->height = record_height;
      coded->color_primaries = AVCOL_PRI_BT709;
      coded->color_trc = AVCOL_TRC_BT709;
      coded->colorspace = AVCOL_SPC_BT709;
      coded->color_range = AVCOL_RANGE_MPEG;
      if (!check(av_frame_get_buffer(coded, 0), "cannot set up")) return false;
      to_yuv = sws_getContext(record_width, record_height, AV_PIX_FMT_BGR0, record_width, record_height,
                              container->pixels, SWS_POINT, nullptr, nullptr, nullptr);
      if (to_yuv == nullptr) return fail("cannot set up the colour conversion");
      // Full-range RGB in, BT.709 studio range out: what HD players assume.
      const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
      sws_setColorspaceDetails(to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    sound->format = container->samples;
    sound->sample_rate = sample_rate;
    av_channel_layout_default(&sound->ch_layout, channels);
    sound->nb_samples = static_cast<int>(audio_frame_samples);
    return check(av_frame_get_buffer(sound, 0), "cannot set up");
  }
};

Result<std::unique_ptr<Recorder>> Recorder::open(const std::string& path, const RecorderOptions& options) {
  // The libraries' own chatter would break the progress line; their
  // errors reach the user through the messages below.
  av_log_set_level(AV_LOG_ERROR);
  auto s = std::make_unique<State>();
  s->path = path;
  s->options = options;
  if (ends_with(path, ".mp4")) {
    s->container = &mp4;
  } else if (ends_with(path, ".mkv")) {
    s->container = &mkv;
  } else {
    return Failure{"cannot record to " + path + ": the file name must end in .mp4 (H.264) or .mkv (lossless)"};
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return Failure{"cannot record to " + path + ": it is a directory"};
  }

  // The temporary file sits beside the target so that the final rename
  // stays on one file system and is atomic.
  Result<std::string> temporary = create_temporary_beside(path);
  if (!temporary) return Failure{"cannot record to " + path + ": " + temporary.error().substr(temporary.error().find(": ") + 2)};
  s->temp_path = temporary.value();
  s->temp_exists = true;

  const Container& c = *s->container;
  if (avformat_alloc_output_context2(&s->format, nullptr, c.format, s->temp_path.c_str()) < 0 ||
      s->format == nullptr) {
    return Failure{std::string("this FFmpeg cannot write ") + c.format + " files"};
  }
  if (!s->open_video(c) || !s->open_audio(c) || !s->open_frames() ||
      !s->check(avio_open(&s->format->pb, s->temp_path.c_str(), AVIO_FLAG_WRITE), "cannot write")) {
    return Failure{s->error};
  }
  AVDictionary* muxer_options = nullptr;
  // The index in front lets a browser start playing before the download ends.
  if (&c == &mp4) av_dict_set(&muxer_options, "movflags", "+faststart", 0);
  const int r = avformat_write_header(s->format, &muxer_options);
  av_dict_free(&muxer_options);
  if (!s->check(r, "cannot write")) {
    return Failure{s->error};
  }
  return std::unique_ptr<Recorder>(new Recorder(std::move(s)));
}

Recorder::Recorder(std::unique_ptr<State> state) : s_(std::move(state)) {}

Recorder::~Recorder() { abort(); }

void Recorder::set_expected_retraces(std::uint64_t retraces) { s_->options.expected_retraces = retraces; }

void Recorder::on_audio(std::span<const std::int16_t> interleaved_stereo) {
  if (s_->done) return;
  if (!s_->error.empty()) throw QuitRequest{};
  s_->pending.insert(s_->pending.end(), interleaved_stereo.begin(), interleaved_stereo.end());
  s_->samples_received += interleaved_stereo.size() / channels;
  if (!s_->encode_sound(false)) throw QuitRequest{};
}

void Recorder::on_frame(const Frame& frame) {
  State& s = *s_;
  if (s.done) return;
  if (!s.error.empty()) throw QuitRequest{};
  if (frame.retrace < s.next_retrace) return;
  // The speed is that of the recording itself, not of what came before it.
  if (s.next_retrace == 0) s.started = std::chrono::steady_clock::now();
  // A retrace without a frame of its own shows the picture before it.
  while (s.next_retrace > 0 && s.next_retrace < frame.retrace) {
    s.pad_sound_to(samples_before_retrace(s.next_retrace + 1));
    if (!s.encode_picture(s.next_retrace)) throw QuitRequest{};
    ++s.next_retrace;
  }
  s.next_retrace = frame.retrace;
  scale_frame(frame,
              std::span<std::uint32_t>(reinterpret_cast<std::uint32_t*>(s.canvas->data[0]),
                                       static_cast<std::size_t>(s.canvas->linesize[0]) / 4u * record_height),
              static_cast<std::size_t>(s.canvas->linesize[0]) / 4u);
  s.pad_sound_to(samples_before_retrace(frame.retrace + 1));
  if (!s.encode_picture(frame.retrace) || !s.encode_sound(false)) throw QuitRequest{};
  ++s.next_retrace;
  s.show_progress(false);
}

// What the recording ended early is called: the target's name with
// ".partial" before its extension (the first free one of ".partial",
// ".partial-2", ...), the name cut short where the directory could not
// hold a name so long.
std::string partial_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string ext = path.substr(dot);
  std::string stem = path.substr(dir.size(), dot - dir.size());
  constexpr std::size_t longest_name = 255;
  for (int n = 1;; ++n) {
    const std::string tag = n == 1 ? ".partial" : ".partial-" + std::to_string(n);
    const std::size_t room = longest_name - std::min(longest_name, tag.size() + ext.size());
    const std::string name = dir + stem.substr(0, std::min(stem.size(), room)) + tag + ext;
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 && errno == ENOENT) return name;
  }
}

Result<> Recorder::complete() {
  State& s = *s_;
  const std::uint64_t target = samples_before_retrace(s.next_retrace);
  s.pad_sound_to(target);
  // Sound beyond the last picture would outlast it.
  const std::uint64_t excess = s.samples_received - target;
  const std::size_t drop = std::min<std::size_t>(static_cast<std::size_t>(excess) * channels, s.pending.size());
  s.pending.resize(s.pending.size() - drop);
  if (s.encode_sound(true) && s.encode(s.video, s.video_stream, nullptr) && s.encode(s.audio, s.audio_stream, nullptr)) {
    s.check(av_write_trailer(s.format), "cannot complete");
    s.check(avio_closep(&s.format->pb), "cannot write");
  }
  return outcome(s.error);
}

Result<> Recorder::finish() {
  State& s = *s_;
  if (s.done) return outcome(s.error);
  // The containers have no way to say "empty": a file without a frame
  // would not play, so none is made.
  if (s.next_retrace == 0) s.fail("nothing recorded to " + s.path + ": the run ended before its first frame");
  if (s.error.empty() && complete()) {
    const Result<> committed = commit_temporary(s.temp_path, s.path);
    if (!committed) s.fail("cannot record to " + s.path + committed.error().substr(committed.error().find(": ")));
  }
  if (s.error.empty()) {
    s.temp_exists = false;
    s.show_progress(true);
  } else if (s.options.progress != nullptr) {
    std::fputs("\n", s.options.progress);
  }
  s.release();
  s.done = true;
  return outcome(s.error);
}

Result<std::string> Recorder::finish_partial() {
  State& s = *s_;
  if (s.done) return Failure{s.error};
  if (s.options.progress != nullptr && s.next_retrace > 0) std::fputs("\n", s.options.progress);
  std::string name;
  if (s.next_retrace > 0 && s.error.empty() && complete()) {
    name = partial_name(s.path);
    const Result<> committed = commit_temporary(s.temp_path, name);
    if (committed) s.temp_exists = false;
    if (!committed) s.fail("cannot record to " + name + committed.error().substr(committed.error().find(": ")));
  }
  s.release();
  s.done = true;
  if (!s.error.empty()) return Failure{s.error};
  return name;
}

void Recorder::end_progress_line() {
  State& s = *s_;
  if (s.done || s.options.progress == nullptr || s.next_retrace == 0) return;
  std::fputs("\n", s.options.progress);
  std::fflush(s.options.progress);
}

void Recorder::abort() {
  if (s_ == nullptr || s_->done) return;
  if (s_->options.progress != nullptr && s_->next_retrace > 0) std::fputs("\n", s_->options.progress);
  s_->release();
  s_->done = true;
}

}  // namespace zed
