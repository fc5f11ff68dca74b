#include "media_reader.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace zed {
namespace {

DecodedPicture to_picture(const AVFrame* f) {
  DecodedPicture p;
  p.width = f->width;
  p.height = f->height;
  p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t v = 0;
      switch (f->format) {
        case AV_PIX_FMT_BGR0:
        case AV_PIX_FMT_BGRA:
          v = static_cast<std::uint32_t>(row[4 * x + 2]) << 16 | static_cast<std::uint32_t>(row[4 * x + 1]) << 8 | row[4 * x];
          break;
        case AV_PIX_FMT_RGB24:
          v = static_cast<std::uint32_t>(row[3 * x]) << 16 | static_cast<std::uint32_t>(row[3 * x + 1]) << 8 | row[3 * x + 2];
          break;
        case AV_PIX_FMT_PAL8:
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

}  // namespace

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
      vi = static_cast<int>(i);
      m.video_codec = avcodec_get_name(par->codec_id);
      const char* pf = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
      m.pixel_format = pf != nullptr ? pf : "";
      m.width = par->width;
      m.height = par->height;
      m.frame_rate = av_q2d(fmt->streams[i]->avg_frame_rate);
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
    if (avcodec_open2(ctx, nullptr, nullptr) < 0) avcodec_free_context(&ctx);
    return ctx;
  };
  AVCodecContext* vdec = wanted_frames.empty() ? nullptr : open_decoder(vi);
  AVCodecContext* adec = decode_audio ? open_decoder(ai) : nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::int64_t decoded_pictures = 0;
  auto drain = [&](AVCodecContext* ctx) {
    while (avcodec_receive_frame(ctx, frame) >= 0) {
      if (ctx == vdec) {
        if (wanted_frames.count(decoded_pictures) != 0) m.pictures[decoded_pictures] = to_picture(frame);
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
    const double end = static_cast<double>(pkt->pts + pkt->duration) * av_q2d(st->time_base) -
                       (st->start_time != AV_NOPTS_VALUE ? static_cast<double>(st->start_time) * av_q2d(st->time_base) : 0.0);
    if (pkt->stream_index == vi) {
      ++m.video_frames;
      m.video_end = std::max(m.video_end, end);
      if (vdec != nullptr && avcodec_send_packet(vdec, pkt) >= 0) drain(vdec);
    } else if (pkt->stream_index == ai) {
      m.audio_end = std::max(m.audio_end, end);
      if (adec != nullptr && avcodec_send_packet(adec, pkt) >= 0) drain(adec);
    }
    av_packet_unref(pkt);
  }
  for (AVCodecContext* ctx : {vdec, adec}) {
    if (ctx == nullptr) continue;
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


}  // namespace zed
