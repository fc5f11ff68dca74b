#include "platform/media/media_encoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <sys/prctl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "platform/media/canvas_scaler.hpp"
#include "platform/media/picture_schedule.hpp"
#include "sound/audio_output.hpp"

namespace zed {
namespace {

// One retrace: 800 x 449 dots of the 25.175 MHz clock.
constexpr AVRational retrace_time_base{359200, 25175000};
constexpr AVRational retrace_rate{25175000, 359200};
constexpr int channels = 2;
// The longest a picture is held in an .mp4 before it is coded again: one
// second (see picture_schedule.hpp).
constexpr std::int64_t longest_hold = 70;

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The settings as FFmpeg takes them: a dictionary from which each
// component removes what it consumes.
class Settings {
 public:
  explicit Settings(const std::vector<MediaSetting>& settings) {
    for (const MediaSetting& s : settings) av_dict_set(&dict_, s.name, s.value, 0);
  }
  ~Settings() { av_dict_free(&dict_); }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  AVDictionary** get() { return &dict_; }
  // The names no component took, or an empty string.
  [[nodiscard]] std::string left_over() const {
    std::string names;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict_, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
      names += names.empty() ? "" : ", ";
      names += e->key;
    }
    return names;
  }

 private:
  AVDictionary* dict_ = nullptr;
};

struct State {
  const MediaFormat* media = nullptr;
  std::string display_name;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  // What the video encoder takes. In bgr0 the frames are drawn into it;
  // in yuv420p into drawn, which becomes coded at the next picture, after
  // the picture held in coded has been sent for the retraces it still
  // has to be coded at.
  AVFrame* coded = nullptr;
  AVFrame* drawn = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  // An encoder of key frames only codes the same picture to the same
  // bytes each time: a repeated picture is written as a copy of the last
  // packet instead of being coded again.
  bool key_frames_only = false;
  AVPacket* last_picture = nullptr;
  std::int64_t pictures_sent = 0;
  std::int64_t pictures_written = 0;
  // Where the container gives each picture its own time, a repeat is
  // not coded: the picture in coded is held until the schedule says.
  std::optional<PictureSchedule> schedule;
  std::vector<std::int16_t> pending;  // interleaved, not yet a whole audio frame
  std::size_t audio_frame_samples = 0;
  std::int64_t samples_encoded = 0;
  std::string error;

  ~State() {
    if (drawn != coded) av_frame_free(&drawn);
    av_frame_free(&coded);
    av_frame_free(&sound);
    av_packet_free(&packet);
    av_packet_free(&last_picture);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format != nullptr) {
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  [[nodiscard]] Result<> outcome() const {
    if (error.empty()) return {};
    return Failure{error};
  }

  bool fail(const std::string& what) {
    if (error.empty()) error = what;
    return false;
  }

  bool check(int code, const char* what) {
    if (code >= 0) return true;
    return fail(std::string(what) + " " + display_name + ": " + av_error_text(code));
  }

  bool all_taken(const Settings& settings, const char* component) {
    const std::string left = settings.left_over();
    if (left.empty()) return true;
    return fail(std::string("cannot record to ") + display_name + ": " + component + " does not take the setting " +
                left);
  }

  // Sends one frame (or null to drain) and writes what comes out.
  bool encode(AVCodecContext* ctx, AVStream* stream, AVFrame* frame) {
    if (!check(avcodec_send_frame(ctx, frame), "cannot encode")) return false;
    for (;;) {
      const int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (!check(r, "cannot encode")) return false;
      if (ctx == video) {
        // Every picture lasts one retrace, or (held) until the next one's time.
        packet->duration = 1;
        ++pictures_written;
        if (key_frames_only) {
          av_packet_unref(last_picture);
          if (!check(av_packet_ref(last_picture, packet), "cannot encode")) return false;
        }
      }
      if (!write(ctx, stream)) return false;
    }
  }

  bool write(AVCodecContext* ctx, AVStream* stream) {
    av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
    packet->stream_index = stream->index;
    return check(av_interleaved_write_frame(format, packet), "cannot write");
  }

  // The picture of retrace k when it repeats the one before.
  bool repeat_picture(std::int64_t retrace) {
    if (!check(av_packet_ref(packet, last_picture), "cannot encode")) return false;
    packet->pts = retrace;
    packet->dts = retrace;
    ++pictures_sent;
    ++pictures_written;
    return write(video, video_stream);
  }

  // The picture in coded, shown from retrace k.
  bool send_coded(std::int64_t k) {
    coded->pts = k;
    ++pictures_sent;
    return encode(video, video_stream, coded);
  }
  bool send_coded(const std::vector<std::int64_t>& retraces) {
    return std::all_of(retraces.begin(), retraces.end(), [this](std::int64_t k) { return send_coded(k); });
  }

  // Encodes whole audio frames from pending; with last, also the rest.
  bool encode_pending_sound(bool last) {
    std::size_t offset = 0;
    for (;;) {
      const std::size_t left = (pending.size() - offset) / channels;
      if (left == 0 || (left < audio_frame_samples && !last)) break;
      const std::size_t n = std::min(left, audio_frame_samples);
      if (!check(av_frame_make_writable(sound), "cannot encode")) return false;
      sound->nb_samples = static_cast<int>(n);
      const std::int16_t* src = pending.data() + offset;
      if (audio->sample_fmt == AV_SAMPLE_FMT_S16) {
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

  // Opens an encoder with its settings; the codec context takes its
  // general ones, the encoder its own.
  AVCodecContext* open_codec(const char* name, const std::vector<MediaSetting>& settings,
                             const std::function<void(AVCodecContext*)>& set_up) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
      fail(std::string("this FFmpeg has no ") + name + " encoder");
      return nullptr;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) {
      fail("out of memory");
      return nullptr;
    }
    set_up(ctx);
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Settings options(settings);
    const int r = avcodec_open2(ctx, codec, options.get());
    if (!check(r, (std::string("cannot start the ") + name + " encoder for").c_str()) ||
        !all_taken(options, (std::string("the ") + name + " encoder").c_str())) {
      avcodec_free_context(&ctx);
      return nullptr;
    }
    return ctx;
  }

  AVStream* add_stream(AVCodecContext* ctx) {
    AVStream* stream = avformat_new_stream(format, nullptr);
    if (stream == nullptr) {
      fail("out of memory");
      return nullptr;
    }
    stream->time_base = ctx->time_base;
    if (!check(avcodec_parameters_from_context(stream->codecpar, ctx), "cannot set up")) return nullptr;
    return stream;
  }

  bool open_video() {
    // x264 asks the kernel for 2 MiB pages (madvise) for each buffer of
    // 1.75 MiB or more, and some of those are written only in part, such
    // as the coded bytes of each frame thread: in 2 MiB pages they took
    // some 25 MiB more at the peak, for no measurable speed.
    if (std::strcmp(media->video_encoder, "libx264") == 0) ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    video = open_codec(media->video_encoder, media->video_settings, [this](AVCodecContext* ctx) {
      ctx->pix_fmt = static_cast<AVPixelFormat>(media->pixel_format);
      ctx->width = record_width;
      ctx->height = record_height;
      ctx->time_base = retrace_time_base;
      ctx->framerate = retrace_rate;
      ctx->sample_aspect_ratio = AVRational{1, 1};
    });
    if (video == nullptr || (video_stream = add_stream(video)) == nullptr) return false;
    key_frames_only = video->gop_size == 1 && video->max_b_frames == 0;
    video_stream->avg_frame_rate = retrace_rate;
    video_stream->r_frame_rate = retrace_rate;
    video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
    return true;
  }

  bool open_audio() {
    audio = open_codec(media->audio_encoder, media->audio_settings, [this](AVCodecContext* ctx) {
      ctx->sample_fmt = static_cast<AVSampleFormat>(media->sample_format);
      ctx->sample_rate = sample_rate;
      av_channel_layout_default(&ctx->ch_layout, channels);
      ctx->time_base = AVRational{1, sample_rate};
    });
    if (audio == nullptr || (audio_stream = add_stream(audio)) == nullptr) return false;
    audio_frame_samples = audio->frame_size > 0 ? static_cast<std::size_t>(audio->frame_size) : 4096u;
    return true;
  }

  AVFrame* new_picture() {
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) {
      fail("out of memory");
      return nullptr;
    }
    frame->format = video->pix_fmt;
    frame->width = record_width;
    frame->height = record_height;
    frame->color_primaries = video->color_primaries;
    frame->color_trc = video->color_trc;
    frame->colorspace = video->colorspace;
    frame->color_range = video->color_range;
    if (!check(av_frame_get_buffer(frame, 0), "cannot set up")) av_frame_free(&frame);
    return frame;
  }

  bool open_frames() {
    packet = av_packet_alloc();
    last_picture = av_packet_alloc();
    sound = av_frame_alloc();
    if (packet == nullptr || last_picture == nullptr || sound == nullptr) return fail("out of memory");
    // The canvas draws bgr0, and yuv420p in BT.709 studio range only.
    const bool yuv = video->pix_fmt == AV_PIX_FMT_YUV420P;
    if (!yuv && video->pix_fmt != AV_PIX_FMT_BGR0) return fail("cannot draw the pictures for " + display_name);
    if (yuv && (video->colorspace != AVCOL_SPC_BT709 || video->color_range != AVCOL_RANGE_MPEG)) {
      return fail("cannot draw the pictures in the colours of " + display_name);
    }
    if ((coded = new_picture()) == nullptr) return false;
    drawn = yuv ? new_picture() : coded;
    if (drawn == nullptr) return false;
    // The encoder's B-frame delay in pictures, and at most a second's hold.
    if (media->repeats_as_durations) schedule.emplace(video->has_b_frames, longest_hold);
    sound->format = audio->sample_fmt;
    sound->sample_rate = sample_rate;
    av_channel_layout_default(&sound->ch_layout, channels);
    sound->nb_samples = static_cast<int>(audio_frame_samples);
    return check(av_frame_get_buffer(sound, 0), "cannot set up");
  }
};

class FfmpegEncoder final : public MediaEncoder {
 public:
  explicit FfmpegEncoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
  Result<Canvas> canvas() override;
  Result<> encode_picture(std::uint64_t retrace, bool changed) override;
  Result<> encode_sound(std::span<const std::int16_t> interleaved_stereo) override;
  Result<> finish() override;

 private:
  std::unique_ptr<State> s_;
};

Result<std::unique_ptr<MediaEncoder>> open_encoder(const MediaFormat& media, const std::string& file_name,
                                                   const std::string& display_name) {
  // The libraries' own chatter would break the progress line; their
  // errors reach the user through the messages below.
  av_log_set_level(AV_LOG_ERROR);
  auto s = std::make_unique<State>();
  s->media = &media;
  s->display_name = display_name;
  if (avformat_alloc_output_context2(&s->format, nullptr, media.muxer, file_name.c_str()) < 0 ||
      s->format == nullptr) {
    return Failure{std::string("this FFmpeg cannot write ") + media.muxer + " files"};
  }
  if (!s->open_video() || !s->open_audio() || !s->open_frames() ||
      !s->check(avio_open(&s->format->pb, file_name.c_str(), AVIO_FLAG_WRITE), "cannot write")) {
    return Failure{s->error};
  }
  Settings muxer_options(media.muxer_settings);
  if (!s->check(avformat_write_header(s->format, muxer_options.get()), "cannot write") ||
      !s->all_taken(muxer_options, (std::string("the ") + media.muxer + " writer").c_str())) {
    return Failure{s->error};
  }
  return std::unique_ptr<MediaEncoder>(new FfmpegEncoder(std::move(s)));
}

Result<Canvas> FfmpegEncoder::canvas() {
  State& s = *s_;
  // The encoder may still hold the last picture sent; drawing must not
  // change it under its feet.
  if (s.error.empty()) s.check(av_frame_make_writable(s.drawn), "cannot encode");
  if (!s.error.empty()) return Failure{s.error};
  Canvas canvas;
  canvas.yuv420 = s.drawn->format == AV_PIX_FMT_YUV420P;
  for (std::size_t i = 0; i < (canvas.yuv420 ? 3u : 1u); ++i) {
    canvas.planes[i] = s.drawn->data[i];
    canvas.strides[i] = static_cast<std::size_t>(s.drawn->linesize[i]);
  }
  return canvas;
}

Result<> FfmpegEncoder::encode_picture(std::uint64_t retrace, bool changed) {
  State& s = *s_;
  const auto k = static_cast<std::int64_t>(retrace);
  if (!s.error.empty()) return s.outcome();
  // The picture held until now goes first: the new one replaces it in coded.
  if (s.schedule && !s.send_coded(s.schedule->arrive(k, changed))) return s.outcome();
  if (changed) std::swap(s.coded, s.drawn);
  if (s.schedule) return s.outcome();
  if (!changed && s.key_frames_only && s.pictures_written == s.pictures_sent && s.last_picture->size > 0) {
    s.repeat_picture(k);
  } else {
    s.send_coded(k);
  }
  return s.outcome();
}

Result<> FfmpegEncoder::encode_sound(std::span<const std::int16_t> interleaved_stereo) {
  State& s = *s_;
  if (s.error.empty()) {
    s.pending.insert(s.pending.end(), interleaved_stereo.begin(), interleaved_stereo.end());
    s.encode_pending_sound(false);
  }
  return s.outcome();
}

Result<> FfmpegEncoder::finish() {
  State& s = *s_;
  if (s.error.empty() && s.schedule) s.send_coded(s.schedule->finish());
  if (s.error.empty() && s.encode_pending_sound(true) && s.encode(s.video, s.video_stream, nullptr) &&
      s.encode(s.audio, s.audio_stream, nullptr) && s.check(av_write_trailer(s.format), "cannot complete")) {
    s.check(avio_closep(&s.format->pb), "cannot write");
  }
  return s.outcome();
}

}  // namespace

}  // namespace zed

// The module's one entry, looked up by name when a recording opens.
extern "C" __attribute__((visibility("default"))) void zed_open_media_encoder(
    const zed::MediaFormat& format, const std::string& file_name, const std::string& display_name,
    zed::Result<std::unique_ptr<zed::MediaEncoder>>& opened) {
  opened = zed::open_encoder(format, file_name, display_name);
}
