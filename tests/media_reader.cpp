/*
 * Opens recordings with libavformat, decodes them with libavcodec and hands back plain structs, so
 * callers never touch an FFmpeg object. Three independent entry points each open the path, do
 * their work and close it again. One asks how the video was coded, one gathers stream facts plus
 * chosen pictures and sound, and one measures the brightness of the pictures over time. The two
 * that decode share a pattern: send a packet, drain whatever frames come out, and after the last
 * packet send a null one to flush the frames still held back. Failure to open is not thrown but
 * shows as a result left at its defaults.
 */
#include "media_reader.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

namespace zed {
namespace {

// Converts one frame pixel by pixel into 0x00RRGGBB words. For an unlisted format it returns early
// with error set and rgb already sized but zero, so callers should look at error before trusting
// the pixels.
DecodedPicture to_picture(const AVFrame* f) {
  DecodedPicture p;
  p.width = f->width;
  p.height = f->height;
  p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
  for (int y = 0; y < p.height; ++y) {
    // Rows are stepped by linesize, not by width times pixel size, because FFmpeg may pad each
    // row.
    const std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t v = 0;
      switch (f->format) {
        case AV_PIX_FMT_BGR0:
        case AV_PIX_FMT_BGRA:
          // Blue comes first in memory: bytes 10 20 30 (hex) become 0x302010.
          v = static_cast<std::uint32_t>(row[4 * x + 2]) << 16 | static_cast<std::uint32_t>(row[4 * x + 1]) << 8 | row[4 * x];
          break;
        case AV_PIX_FMT_RGB24:
          v = static_cast<std::uint32_t>(row[3 * x]) << 16 | static_cast<std::uint32_t>(row[3 * x + 1]) << 8 | row[3 * x + 2];
          break;
        case AV_PIX_FMT_PAL8:
          // data[0] holds one index per pixel and data[1] the palette of 32-bit ARGB entries; the
          // mask drops the alpha.
          v = reinterpret_cast<const std::uint32_t*>(f->data[1])[row[x]] & 0x00FFFFFFu;
          break;
        default:
          p.error = std::string("unexpected pixel format ") +
                    av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format));
          return p;
      }
      p.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)] = v;
    }
  }
  return p;
}

// FFV1 tells its global header only to the log.
std::mutex log_mutex;
// The log callback has no argument for user data, so its destination has to be a global. It is set
// only while log_mutex is held.
std::string* log_lines = nullptr;

// Takes every level without looking at it, so debug lines arrive without raising FFmpeg's log
// level. Lines longer than the buffer are cut off.
void keep_log_line(void* avcl, int level, const char* format, std::va_list args) {
  char line[1024];
  int prefix = 1;
  av_log_format_line(avcl, level, format, args, line, sizeof line, &prefix);
  if (log_lines != nullptr) *log_lines += line;
}

// Opens a decoder just to make it print its header, decodes nothing, and parses the captured text.
// Fields that aren't found keep their defaults.
void read_ffv1_header(const AVCodecParameters* par, CoderSettings& s) {
  AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
  if (ctx == nullptr) return;
  avcodec_parameters_to_context(ctx, par);
  // Must be set before avcodec_open2, since the header is logged while the decoder opens and only
  // with this flag.
  ctx->debug = FF_DEBUG_PICT_INFO;
  std::string lines;
  {
    const std::lock_guard<std::mutex> lock(log_mutex);
    log_lines = &lines;
    av_log_set_callback(keep_log_line);
    avcodec_open2(ctx, nullptr, nullptr);
    // The default callback goes back in before the pointer is cleared, and both happen before the
    // local string goes out of scope.
    av_log_set_callback(av_log_default_callback);
    log_lines = nullptr;
  }
  avcodec_free_context(&ctx);
  // "global: ver:3.4, coder:0, colorspace: 1 ... slices:4x4 qtabs:2 ec:1 intra:1 ..."
  const std::size_t at = lines.find("global: ");
  if (at == std::string::npos) return;
  const char* g = lines.c_str() + at;
  int minor = 0, across = 0, down = 0;
  std::sscanf(g, "global: ver:%d.%d, coder:%d", &s.ffv1_version, &minor, &s.ffv1_coder);
  if (const char* p = std::strstr(g, "slices:"); p != nullptr && std::sscanf(p, "slices:%dx%d", &across, &down) == 2) {
    // "slices:4x4" gives 16; unless both numbers are read, the count stays 0.
    s.ffv1_slices = across * down;
  }
  if (const char* p = std::strstr(g, "ec:"); p != nullptr) std::sscanf(p, "ec:%d", &s.ffv1_slice_crc);
}

// x264 writes "x264 - core N - ... - options: cabac=1 ref=3 ..." into an
// SEI message of its first packet.
void read_x264_options(AVFormatContext* fmt, int video, CoderSettings& s) {
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index != video) {
      av_packet_unref(pkt);
      continue;
    }
    // Copied because the packet's bytes are released by the unref that follows. The data is
    // binary, hence the explicit size.
    const std::string data(reinterpret_cast<const char*>(pkt->data), static_cast<std::size_t>(pkt->size));
    av_packet_unref(pkt);
    const std::size_t at = data.find("options: ");
    if (at != std::string::npos) {
      // The 9 skips "options: " itself, and the text runs up to the next zero byte. Without one,
      // find gives npos and substr clamps the huge length to the end of the data. "cabac=1 ref=3"
      // then yields cabac -> 1 and ref -> 3.
      std::istringstream words(data.substr(at + 9, data.find('\0', at) - at - 9));
      for (std::string word; words >> word;) {
        const std::size_t eq = word.find('=');
        if (eq != std::string::npos) s.x264[word.substr(0, eq)] = word.substr(eq + 1);
      }
    }
    break;
  }
  av_packet_free(&pkt);
}

}  // namespace

CoderSettings read_coder_settings(const std::string& path) {
  CoderSettings s;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return s;
  // A failed probe is recorded but doesn't stop the function; whatever the streams already tell is
  // still filled in.
  s.opened = avformat_find_stream_info(fmt, nullptr) >= 0;
  const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video >= 0) {
    const AVCodecParameters* par = fmt->streams[video]->codecpar;
    s.codec = avcodec_get_name(par->codec_id);
    s.profile = par->profile;
    if (par->codec_id == AV_CODEC_ID_FFV1) read_ffv1_header(par, s);
    if (par->codec_id == AV_CODEC_ID_H264) read_x264_options(fmt, video, s);
  }
  avformat_close_input(&fmt);
  return s;
}

Media read_media(const std::string& path, const std::set<std::int64_t>& wanted_frames, bool decode_audio) {
  Media m;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return m;
  m.opened = avformat_find_stream_info(fmt, nullptr) >= 0;
  int vi = -1, ai = -1;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters* par = fmt->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      ++m.video_streams;
      // With several video streams the last one wins, for the fields here and for decoding below;
      // the same goes for audio.
      vi = static_cast<int>(i);
      m.video_codec = avcodec_get_name(par->codec_id);
      const char* pf = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
      m.pixel_format = pf != nullptr ? pf : "";
      m.width = par->width;
      m.height = par->height;
      // The rate the pictures' times are laid out on (where a picture may
      // last several retraces, the average is lower).
      m.frame_rate = av_q2d(fmt->streams[i]->r_frame_rate);
      if (fmt->streams[i]->duration != AV_NOPTS_VALUE) {
        m.video_duration = static_cast<double>(fmt->streams[i]->duration) * av_q2d(fmt->streams[i]->time_base);
      }
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      ++m.audio_streams;
      ai = static_cast<int>(i);
      m.audio_codec = avcodec_get_name(par->codec_id);
      m.sample_rate = par->sample_rate;
      m.channels = par->ch_layout.nb_channels;
    }
  }
  auto open_decoder = [&](int index) -> AVCodecContext* {
    if (index < 0) return nullptr;
    const AVCodecParameters* par = fmt->streams[index]->codecpar;
    AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(ctx, par);
    ctx->thread_count = 0;
    // avcodec_free_context also nulls ctx, so a decoder that fails to open is returned as nullptr
    // and its stream is demuxed without decoding.
    if (avcodec_open2(ctx, nullptr, nullptr) < 0) avcodec_free_context(&ctx);
    return ctx;
  };
  AVCodecContext* vdec = wanted_frames.empty() ? nullptr : open_decoder(vi);
  AVCodecContext* adec = decode_audio ? open_decoder(ai) : nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::int64_t decoded_pictures = 0;
  // Empties the decoder of all frames it has ready; a negative result means it wants more input or
  // has ended. Both decoders share the one frame, and comparing ctx with vdec tells which kind it
  // holds.
  auto drain = [&](AVCodecContext* ctx) {
    while (avcodec_receive_frame(ctx, frame) >= 0) {
      if (ctx == vdec) {
        if (wanted_frames.count(decoded_pictures) != 0) m.pictures[decoded_pictures] = to_picture(frame);
        // Counts every picture, wanted or not, because wanted_frames refers to positions in the
        // decoder's output, starting at 0.
        ++decoded_pictures;
      } else {
        m.audio_samples += frame->nb_samples;
        if (frame->format == AV_SAMPLE_FMT_S16) {
          const auto* s = reinterpret_cast<const std::int16_t*>(frame->data[0]);
          m.sound.insert(m.sound.end(), s, s + 2 * frame->nb_samples);
        }
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    const AVStream* st = fmt->streams[pkt->stream_index];
    // When the packet stops being shown or heard, in seconds from the stream's start: pts 40 and
    // duration 40 in a 1/1000 time base with start 0 give 0.08.
    const double end = static_cast<double>(pkt->pts + pkt->duration) * av_q2d(st->time_base) -
                       (st->start_time != AV_NOPTS_VALUE ? static_cast<double>(st->start_time) * av_q2d(st->time_base) : 0.0);
    if (pkt->stream_index == vi) {
      // Counts packets, so the number is right even when no pictures were asked for and no decoder
      // is open.
      ++m.video_frames;
      // A maximum rather than the last value, since packets come in decoding order and the last
      // need not end latest.
      m.video_end = std::max(m.video_end, end);
      // Draining after each packet keeps the decoder ready for the next; a packet it refused would
      // be dropped here.
      if (vdec != nullptr && avcodec_send_packet(vdec, pkt) >= 0) drain(vdec);
    } else if (pkt->stream_index == ai) {
      m.audio_end = std::max(m.audio_end, end);
      if (adec != nullptr && avcodec_send_packet(adec, pkt) >= 0) drain(adec);
    }
    av_packet_unref(pkt);
  }
  for (AVCodecContext* ctx : {vdec, adec}) {
    if (ctx == nullptr) continue;
    // The null packet starts the flush. Without it, pictures held for reordering or by decoder
    // threads would be missing from the end.
    avcodec_send_packet(ctx, nullptr);
    drain(ctx);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&vdec);
  avcodec_free_context(&adec);
  avformat_close_input(&fmt);
  return m;
}

// Yields an empty list when the file can't be opened, has no video stream or its decoder won't
// open.
std::vector<ShownPicture> read_shown_pictures(const std::string& path) {
  std::vector<ShownPicture> shown;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return shown;
  const int vi = avformat_find_stream_info(fmt, nullptr) >= 0
                     ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                     : -1;
  AVCodecContext* dec = nullptr;
  if (vi >= 0) {
    const AVCodecParameters* par = fmt->streams[vi]->codecpar;
    dec = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(dec, par);
    if (avcodec_open2(dec, nullptr, nullptr) < 0) avcodec_free_context(&dec);
  }
  if (dec != nullptr) {
    const AVStream* st = fmt->streams[vi];
    const double start = st->start_time != AV_NOPTS_VALUE ? static_cast<double>(st->start_time) * av_q2d(st->time_base) : 0.0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(dec, frame) >= 0) {
        ShownPicture p;
        // Measured from the stream's start time, so a stream that begins at a nonzero timestamp
        // still has its times counted from 0.
        p.time = static_cast<double>(frame->best_effort_timestamp) * av_q2d(st->time_base) - start;
        double sum = 0;
        for (int y = 0; y < frame->height; ++y) {
          const std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
          for (int x = 0; x < frame->width; ++x) sum += row[x];
        }
        // Divides by the visible size, matching the loops, which leave out row padding. A 2x2
        // picture of 16, 16, 235, 235 gives 502 / 4 = 125.5.
        p.luma = sum / (static_cast<double>(frame->width) * static_cast<double>(frame->height));
        shown.push_back(p);
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == vi && avcodec_send_packet(dec, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
  }
  avformat_close_input(&fmt);
  return shown;
}

}  // namespace zed
