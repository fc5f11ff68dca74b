#include "platform/desktop/x11_presenter.hpp"

#include <cstring>
#include <string>

#if defined(ZED_HAVE_XRENDER) && defined(SDL_VIDEO_DRIVER_X11)

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/desktop/x11_watch.hpp"

namespace zed {
namespace {

// Whether the server could attach a shared segment (it cannot when it runs
// on another machine); its refusal comes as an error, caught here.
bool shm_refused = false;
int on_shm_error(Display*, XErrorEvent*) {
  shm_refused = true;
  return 0;
}

// How long the server may take to carry out a put before it counts as
// no longer answering: a busy server takes milliseconds.
constexpr auto answer_patience = std::chrono::milliseconds(2000);

// One colour channel of 8 bits where the visual's mask puts it, at the
// mask's width (5, 6, 8 or 10 bits), rounded to the nearest level.
std::uint32_t channel(std::uint32_t value, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long levels = mask >> shift;
  return static_cast<std::uint32_t>(((value * levels + 127) / 255) << shift);
}

// The bits per pixel of the server's images of this depth (16 or 32 are
// drawn; 0 for any other).
int bits_per_pixel(Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  int bits = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  }
  if (formats != nullptr) XFree(formats);
  return bits == 16 || bits == 32 ? bits : 0;
}

template <typename Pixel>
void convert_rows(const std::uint8_t* picture, int w, int first, int last, const std::array<std::uint32_t, 256>& colours,
                  std::uint8_t* pixels) {
  for (int y = first; y <= last; ++y) {
    const std::uint8_t* in = picture + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    auto* out = reinterpret_cast<Pixel*>(pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) out[x] = static_cast<Pixel>(colours[in[x]]);
  }
}

class RenderPresenter final : public X11Presenter {
 public:
  RenderPresenter(Display* display, ::Window window, Visual* visual, int depth, int bits, XRenderPictFormat* picture_format,
                  SDL_PixelFormat* format)
      : display_(display),
        window_(window),
        visual_(visual),
        depth_(depth),
        bytes_per_pixel_(bits / 8),
        picture_format_(picture_format),
        format_(format),
        target_(XRenderCreatePicture(display, window, picture_format, 0, nullptr)),
        completion_(XShmQueryExtension(display) != 0 ? XShmGetEventBase(display) + ShmCompletion : -1) {
    watch_x11_drawing(target_);
  }

  // Never called once the display is gone (see Window): nothing can be
  // given back to it then.
  ~RenderPresenter() override {
    drop_source();
    // A destroyed window took its picture with it.
    if (x11_window_loss() == WindowLoss::none) XRenderFreePicture(display_, target_);
    XFlush(display_);
    SDL_FreeFormat(format_);
  }

  [[nodiscard]] const SDL_PixelFormat* format() const override { return format_; }

  bool answers() override {
    if (shared_ == nullptr || x11_window_loss() != WindowLoss::none) return true;
    // A put of one pixel, which the server confirms once carried out.
    put_serial_ = NextRequest(display_);
    XShmPutImage(display_, pixmap_, gc_, image_, 0, 0, 0, 0, 1, 1, True);
    return put_done();
  }

  bool nothing_arrived() override {
    if (x11_window_loss() != WindowLoss::none) return false;
    if (XEventsQueued(display_, QueuedAfterReading) == 0) return true;
    XEvent event;
    while (XEventsQueued(display_, QueuedAlready) != 0) {
      XPeekEvent(display_, &event);
      if (event.type != completion_ || completion_ < 0) return false;
      XNextEvent(display_, &event);
    }
    return true;
  }

  [[nodiscard]] int connection() const override { return ConnectionNumber(display_); }
  [[nodiscard]] bool holds_events() const override { return XEventsQueued(display_, QueuedAlready) != 0; }

  void show(const std::uint8_t* picture, int w, int h, const std::array<std::uint32_t, 256>& colours, int first,
            int last, const SDL_Rect& area, int win_w, int win_h, bool whole) override {
    if (x11_window_loss() != WindowLoss::none || w <= 0 || h <= 0 || area.w <= 0 || area.h <= 0) return;
    if (w != source_w_ || h != source_h_) {
      make_source(w, h);
      whole = true;
    }
    if (area.x != area_.x || area.y != area_.y) whole = true;
    if (area.w != area_.w || area.h != area_.h) {
      // Window pixel (x, y) shows the source pixel under its centre:
      // (x + 1/2) w / area.w, (y + 1/2) h / area.h, rounded down.
      XTransform scale{};
      scale.matrix[0][0] = XDoubleToFixed(static_cast<double>(w) / area.w);
      scale.matrix[1][1] = XDoubleToFixed(static_cast<double>(h) / area.h);
      scale.matrix[2][2] = XDoubleToFixed(1.0);
      XRenderSetPictureTransform(display_, source_, &scale);
      whole = true;
    }
    area_ = area;
    if (whole) {
      first = 0;
      last = h - 1;
    }
    first = std::max(first, 0);
    last = std::min(last, h - 1);
    if (first <= last) {
      // The server reads the shared pixels when it carries the last put
      // out; it says so in an event (which the window's event pump reads),
      // and only where that has not come yet is it waited for.
      if (!put_done()) {
        x11_display_silent();
        return;
      }
      // The colours in the visual's own layout and widths.
      std::array<std::uint32_t, 256> pixel_of{};
      for (std::size_t i = 0; i < pixel_of.size(); ++i) {
        const std::uint32_t c = colours[i];
        pixel_of[i] = channel(c >> 16 & 0xFFu, visual_->red_mask) | channel(c >> 8 & 0xFFu, visual_->green_mask) |
                      channel(c & 0xFFu, visual_->blue_mask);
      }
      std::uint8_t* pixels = shared_ != nullptr ? shared_ : pixels_.data();
      if (bytes_per_pixel_ == 2) {
        convert_rows<std::uint16_t>(picture, w, first, last, pixel_of, pixels);
      } else {
        convert_rows<std::uint32_t>(picture, w, first, last, pixel_of, pixels);
      }
      const auto rows = static_cast<unsigned>(last - first + 1);
      if (shared_ != nullptr) {
        put_serial_ = NextRequest(display_);
        XShmPutImage(display_, pixmap_, gc_, image_, 0, first, 0, first, static_cast<unsigned>(w), rows, True);
      } else {
        XPutImage(display_, pixmap_, gc_, image_, 0, first, 0, first, static_cast<unsigned>(w), rows);
      }
    }
    if (whole) paint_borders(area, win_w, win_h);
    if (first <= last) {
      // The window rows whose centres fall on source rows first..last,
      // with a row to spare at each end.
      const long top = std::max(0L, static_cast<long>(first) * area.h / h - 1);
      const long bottom = std::min(static_cast<long>(area.h), (static_cast<long>(last) + 1) * area.h / h + 2);
      XRenderComposite(display_, PictOpSrc, source_, None, target_, 0, static_cast<int>(top), 0, 0, area.x,
                       area.y + static_cast<int>(top), static_cast<unsigned>(area.w),
                       static_cast<unsigned>(bottom - top));
    }
    XFlush(display_);
  }

 private:
  // Whether the server has carried out the last shared put, waiting for
  // its confirmation at most answer_patience. A server that keeps its
  // connection but no longer answers (stopped, hung) would hold XSync,
  // and the whole run, for ever.
  bool put_done() {
    if (shared_ == nullptr || LastKnownRequestProcessed(display_) >= put_serial_) return true;
    XFlush(display_);
    const auto give_up = std::chrono::steady_clock::now() + answer_patience;
    XEvent event;
    while (LastKnownRequestProcessed(display_) < put_serial_) {
      // Reads what the server sent, and takes the confirmation out of the
      // queue (nothing else wants it).
      if (completion_ >= 0 && XCheckTypedEvent(display_, completion_, &event) != 0) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
    return true;
  }

  void make_source(int w, int h) {
    drop_source();
    source_w_ = w;
    source_h_ = h;
    area_ = SDL_Rect{};  // the new picture needs its transform
    pixmap_ = XCreatePixmap(display_, window_, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            static_cast<unsigned>(depth_));
    gc_ = XCreateGC(display_, pixmap_, 0, nullptr);
    source_ = XRenderCreatePicture(display_, pixmap_, picture_format_, 0, nullptr);
    XRenderSetPictureFilter(display_, source_, FilterNearest, nullptr, 0);
    if (attach_shared(w, h)) return;
    pixels_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(bytes_per_pixel_), 0);
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                          reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(w),
                          static_cast<unsigned>(h), bytes_per_pixel_ * 8, w * bytes_per_pixel_);
    // The pixels are in this machine's byte order; Xlib swaps them for a
    // server of the other order.
    image_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  }

  // The picture's pixels in memory shared with a server on this machine,
  // which then reads them in place: nothing goes through the socket.
  bool attach_shared(int w, int h) {
    if (XShmQueryExtension(display_) == 0) return false;
    XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_,
                                    static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (image == nullptr) return false;
    if (image->bits_per_pixel != bytes_per_pixel_ * 8 || image->bytes_per_line != w * bytes_per_pixel_) {
      XDestroyImage(image);
      return false;
    }
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(h),
                        IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
      XDestroyImage(image);
      return false;
    }
    void* at = shmat(shm_.shmid, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
      shmctl(shm_.shmid, IPC_RMID, nullptr);
      XDestroyImage(image);
      return false;
    }
    shm_.shmaddr = image->data = static_cast<char*>(at);
    shm_.readOnly = True;
    XSync(display_, False);
    shm_refused = false;
    XErrorHandler before = XSetErrorHandler(on_shm_error);
    const bool attached = XShmAttach(display_, &shm_) != 0;
    XSync(display_, False);
    XSetErrorHandler(before);
    // Once both sides hold it, the segment goes when the last lets go.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!attached || shm_refused) {
      shmdt(at);
      image->data = nullptr;
      XDestroyImage(image);
      return false;
    }
    image_ = image;
    shared_ = static_cast<std::uint8_t*>(at);
    return true;
  }

  void drop_source() {
    if (shared_ != nullptr) {
      XShmDetach(display_, &shm_);
      XSync(display_, False);
      shmdt(shared_);
      shared_ = nullptr;
    }
    if (image_ != nullptr) {
      image_->data = nullptr;  // the pixels are ours
      XDestroyImage(image_);
      image_ = nullptr;
    }
    if (source_ != 0) XRenderFreePicture(display_, source_);
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    if (pixmap_ != 0) XFreePixmap(display_, pixmap_);
    source_ = 0;
    gc_ = nullptr;
    pixmap_ = 0;
    pixels_.clear();
    source_w_ = source_h_ = 0;
  }

  // Black around the 4:3 area.
  void paint_borders(const SDL_Rect& area, int win_w, int win_h) {
    const auto span = [](int n) { return static_cast<unsigned short>(std::clamp(n, 0, 65535)); };
    const auto at = [](int n) { return static_cast<short>(std::clamp(n, -32768, 32767)); };
    XRectangle sides[4] = {
        {0, 0, span(win_w), span(area.y)},
        {0, at(area.y + area.h), span(win_w), span(win_h - area.y - area.h)},
        {0, at(area.y), span(area.x), span(area.h)},
        {at(area.x + area.w), at(area.y), span(win_w - area.x - area.w), span(area.h)},
    };
    const XRenderColor black{0, 0, 0, 0xFFFF};
    XRenderFillRectangles(display_, PictOpSrc, target_, &black, sides, 4);
  }

  Display* display_;
  ::Window window_;
  Visual* visual_;
  int depth_;
  int bytes_per_pixel_;  // 2 or 4
  XRenderPictFormat* picture_format_;
  SDL_PixelFormat* format_;
  Picture target_;
  Pixmap pixmap_ = 0;
  GC gc_ = nullptr;
  Picture source_ = 0;
  XImage* image_ = nullptr;
  int completion_;  // the type of the server's event "put carried out"; -1 without it
  std::vector<std::uint8_t> pixels_;
  XShmSegmentInfo shm_{};
  std::uint8_t* shared_ = nullptr;  // the shared pixels, or null: pixels_
  unsigned long put_serial_ = 0;      // the request that last read them
  int source_w_ = 0, source_h_ = 0;
  SDL_Rect area_{};  // where the picture was last shown, stretched to it
};

}  // namespace

std::unique_ptr<X11Presenter> X11Presenter::open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = info.info.x11.display;
  const ::Window x_window = info.info.x11.window;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Filters and transforms came with RENDER 0.6.
  if (XRenderQueryExtension(display, &event_base, &error_base) == 0 ||
      XRenderQueryVersion(display, &major, &minor) == 0 || (major == 0 && minor < 6)) {
    return nullptr;
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, x_window, &attributes) == 0) return nullptr;
  // Colours by value (16, 24, 30 or 32 bits), in any layout of their
  // channels; a visual of colour numbers (8 bits) has none to give. SDL
  // takes a DirectColor visual where there is one and loads its colour
  // map with straight ramps: the same colours as TrueColor.
  if (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor) return nullptr;
  const int bits = bits_per_pixel(display, attributes.depth);
  if (bits == 0) return nullptr;
  XRenderPictFormat* picture_format = XRenderFindVisualFormat(display, attributes.visual);
  if (picture_format == nullptr) return nullptr;
  // The window's colours are worked out as 8-bit red, green and blue and
  // put into the visual's layout by show().
  SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_RGB888);
  if (format == nullptr) return nullptr;
  return std::make_unique<RenderPresenter>(display, x_window, attributes.visual, attributes.depth, bits, picture_format,
                                           format);
}

int X11Presenter::depth_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return 0;
  return attributes.depth;
}

}  // namespace zed

#else

namespace zed {

std::unique_ptr<X11Presenter> X11Presenter::open(SDL_Window*) { return nullptr; }
int X11Presenter::depth_of(SDL_Window*) { return 0; }

}  // namespace zed

#endif

namespace zed {

Result<> find_drawing(SDL_Window* window, std::unique_ptr<X11Presenter>& server) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) server = X11Presenter::open(window);
  if (server) return {};
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface != nullptr && surface->format->BytesPerPixel == 4) return {};
  const int depth = X11Presenter::depth_of(window);
  const int bits = depth != 0 ? depth : static_cast<int>(SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(window)));
  if (bits != 0 && bits < 16) {
    return Failure{"cannot draw into the window: the display is in " + std::to_string(bits) +
                   "-bit colour, and the window needs 16, 24, 30 or 32"};
  }
  if (surface == nullptr) return Failure{std::string("cannot draw into the window: ") + SDL_GetError()};
  return Failure{"cannot draw into the window: the display's colours are not in 16, 24, 30 or 32 bits"};
}

}  // namespace zed
