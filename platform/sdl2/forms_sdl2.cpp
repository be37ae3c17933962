// Form toolkit backend for Linux: SDL2 windows with a software back buffer, SDL2_ttf text and
// fontconfig font lookup.
//
// Implements: one window per form (hidden at creation; sizable or borderless by the form's
//   border style; centred when it asks), caption, a 32-bit back buffer blitted to the window
//   surface (SDL's software framebuffer, no GL), filled rectangles, pictures and anti-aliased
//   text (SDL2_ttf) on it, waiting for window events (close box and SDL_QUIT as Close,
//   exposure, size changes with a new back buffer), a monotonic clock, off-screen canvases that
//   draw as the window does; input (platform/sdl2/input_sdl2.h): keys as Windows virtual-key
//   codes with the Shift state, the mouse wheel where the pointer is, the left button's press,
//   moves and release, fingers on a touch screen (SDL's touch events, in the window's pixels)
//   and joysticks' buttons and hats.
// Emulates: a form without a maximise button (Motif hints through forms_x11_sdl2.cpp, and a
//   window manager's maximise undone); the Windows font mapper's nearest face for a family the
//   machine lacks (fontconfig).
// Leaves out: more than one form at a time; the mouse that SDL makes up from a finger (the
//   finger comes itself).
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/program_name.h"
#include "forms/forms_os.h"
#include "forms/offscreen.h"
#include "platform/sdl2/input_sdl2.h"
#include "platform/sdl2/monitors_sdl2.h"

// In forms_x11_sdl2.cpp (it needs the X11 headers, whose macros clash with ours).
void DropMaximiseSdl2(SDL_Window* window);

namespace {

SDL_Rect ToSdl(const PixelRect& r) { return {r.x, r.y, r.w, r.h}; }

// The font file fontconfig gives for a face. When the machine lacks the family, the nearest
// bold sans is the family without its weight word ("Arial Black" -> "Arial", which fontconfig
// maps to its metric twin), as the Windows font mapper does.
struct FontFile {
  std::string path;
  int weight = FC_WEIGHT_REGULAR;  // of the face found
};

FontFile FindFontFile(const FontDesc& face) {
  static bool fc_ready = FcInit() == FcTrue;
  if (!fc_ready) return {};
  auto match = [&face](const std::string& family, bool& exact) -> FontFile {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, face.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FontFile file;
    exact = false;
    if (found != nullptr) {
      FcChar8* path = nullptr;
      FcChar8* got_family = nullptr;
      if (FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch) {
        file.path = reinterpret_cast<const char*>(path);
      }
      FcPatternGetInteger(found, FC_WEIGHT, 0, &file.weight);
      if (FcPatternGetString(found, FC_FAMILY, 0, &got_family) == FcResultMatch) {
        exact = strcasecmp(reinterpret_cast<const char*>(got_family), family.c_str()) == 0;
      }
      FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return file;
  };
  bool exact = false;
  FontFile file = match(face.name, exact);
  if (exact) return file;
  const std::string family = FamilyWithoutWeightWord(face.name);
  if (!family.empty()) {
    bool near_exact = false;
    FontFile near = match(family, near_exact);
    if (!near.path.empty()) return near;
  }
  return file;
}

class FontCacheSdl2 {
 public:
  ~FontCacheSdl2() {
    for (auto& [key, font] : fonts_) {
      if (font != nullptr) TTF_CloseFont(font);
    }
  }
  TTF_Font* Get(const FontDesc& face) {
    const auto key = std::make_tuple(face.name, face.size_pt, face.bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* font = nullptr;
    if (TTF_WasInit() != 0 || TTF_Init() == 0) {
      const FontFile file = FindFontFile(face);
      // A point is 1/72 inch; at 96 dpi 8.25 pt is an 11-pixel em. SDL_ttf sizes in whole
      // points, so ask for the pixel size at 72 dpi.
      const int em_px = FontEmPixels(face.size_pt);
      if (!file.path.empty()) font = TTF_OpenFontDPI(file.path.c_str(), em_px, 72, 72);
      if (font == nullptr) {
        ErrorLine("font '" + face.name + "': " +
                  (file.path.empty() ? std::string("fontconfig found no file") : TTF_GetError()));
      } else if (face.bold && file.weight < FC_WEIGHT_BOLD) {
        // No bold face of the family: embolden the regular one.
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
      }
    }
    fonts_[key] = font;
    return font;
  }

 private:
  std::map<std::tuple<std::string, double, bool>, TTF_Font*> fonts_;
};

FontCacheSdl2& Fonts() {
  static FontCacheSdl2 cache;
  return cache;
}

// Draws into an SDL surface.
class PainterSdl2 : public Painter {
 public:
  void Target(SDL_Surface* surface) { surface_ = surface; }

  void FillRect(const PixelRect& rect, Colour colour) override {
    if (surface_ == nullptr) return;
    const Uint32 pixel =
        SDL_MapRGB(surface_->format, RedOf(colour), GreenOf(colour), BlueOf(colour));
    if (surface_->format->BytesPerPixel != 4) {
      SDL_Rect r = ToSdl(rect);
      SDL_FillRect(surface_, &r, pixel);
      return;
    }
    // SDL's own fill streams past the cache, which is slow for the small areas a repaint fills
    // and then draws over at once; a plain loop keeps them in the cache.
    const PixelRect area = Intersect(rect, {0, 0, surface_->w, surface_->h});
    if (area.Empty()) return;
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
    for (int row = area.y; row < area.y + area.h; ++row) {
      Uint32* to = RowOf(row) + area.x;
      std::fill(to, to + area.w, pixel);
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  }

  void DrawPicture(const Picture& picture, int x, int y, const PixelRect& clip) override {
    if (surface_ == nullptr || picture.width <= 0) return;
    if (surface_->format->format == SDL_PIXELFORMAT_XRGB8888) {
      CopyPictureXrgb(picture, x, y, clip);
      return;
    }
    // Wraps the picture's own pixels: nothing is copied until the blit.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(picture.rgb.data()), picture.width, picture.height, 24,
        picture.width * 3, SDL_PIXELFORMAT_RGB24);
    if (src == nullptr) return;
    Blit(src, x, y, clip);
    SDL_FreeSurface(src);
  }

  void DrawText(const std::string& text, const FontDesc& font, Colour colour, Alignment alignment,
                const PixelRect& box, const PixelRect& clip) override {
    if (surface_ == nullptr || text.empty()) return;
    TTF_Font* f = Fonts().Get(font);
    if (f == nullptr) return;
    const SDL_Color c{static_cast<Uint8>(RedOf(colour)), static_cast<Uint8>(GreenOf(colour)),
                      static_cast<Uint8>(BlueOf(colour)), 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(f, text.c_str(), c);
    if (rendered == nullptr) return;
    Blit(rendered, box.x + AlignedTextLeft(alignment, box.w, rendered->w), box.y, clip);
    SDL_FreeSurface(rendered);
  }

 private:
  // The back buffer's own format: the clipped part of the picture is packed straight into it,
  // a few times faster than a general blit between the two formats (a label's repaint shows
  // the picture around it, every tick).
  void CopyPictureXrgb(const Picture& picture, int x, int y, const PixelRect& clip) {
    const PixelRect area = Intersect(Intersect(clip, {x, y, picture.width, picture.height}),
                                     {0, 0, surface_->w, surface_->h});
    if (area.Empty()) return;
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
    for (int row = area.y; row < area.y + area.h; ++row) {
      const std::uint8_t* from =
          &picture.rgb[(static_cast<std::size_t>(row - y) * picture.width + (area.x - x)) * 3];
      Uint32* to = RowOf(row) + area.x;
      for (int i = 0; i < area.w; ++i, from += 3) {
        to[i] = (Uint32{from[0]} << 16) | (Uint32{from[1]} << 8) | from[2];
      }
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  }

  Uint32* RowOf(int row) const {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface_->pixels) +
                                     static_cast<std::ptrdiff_t>(row) * surface_->pitch);
  }

  void Blit(SDL_Surface* src, int x, int y, const PixelRect& clip) {
    SDL_Rect clip_rect = ToSdl(clip);
    SDL_SetClipRect(surface_, &clip_rect);
    SDL_Rect dst{x, y, src->w, src->h};
    SDL_BlitSurface(src, nullptr, surface_, &dst);
    SDL_SetClipRect(surface_, nullptr);
  }

  SDL_Surface* surface_ = nullptr;
};

SDL_Surface* MakeSurface(int w, int h) {
  return SDL_CreateRGBSurfaceWithFormat(0, w > 0 ? w : 1, h > 0 ? h : 1, 32,
                                        SDL_PIXELFORMAT_XRGB8888);
}

class FormsOsSdl2 : public FormsOs {
 public:
  bool CreateFormWindow(const Form& form) override {
    // The window's surface straight on the window system (shared memory on X11), not through a
    // GL texture: the forms draw in software, and a GL driver would only cost memory and start-up
    // time. SDL_FRAMEBUFFER_ACCELERATION in the environment still decides over this.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      ErrorLine(std::string("SDL_InitSubSystem(SDL_INIT_VIDEO) failed: ") + SDL_GetError());
      return false;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (form.Border == BorderStyle::Sizable) flags |= SDL_WINDOW_RESIZABLE;
    if (form.Border == BorderStyle::None) flags |= SDL_WINDOW_BORDERLESS;
    int x = form.CentreOnFirstShow ? SDL_WINDOWPOS_CENTERED : SDL_WINDOWPOS_UNDEFINED;
    int y = x;
    if (form.Placement) {
      PlaceOnMonitorSdl2(form.Placement->monitor, form.Placement->x, form.Placement->y, x, y);
    }
    width_ = form.DevicePixelWidth();
    height_ = form.DevicePixelHeight();
    window_ = SDL_CreateWindow(form.Caption().c_str(), x, y, width_, height_, flags);
    if (window_ == nullptr) {
      ErrorLine(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
      return false;
    }
    max_button_ = form.MaxButton;
    StartJoysticksSdl2();
    back_ = MakeSurface(width_, height_);
    painter_.Target(back_);
    return back_ != nullptr;
  }

  int MonitorCount() override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    const int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 1;
  }

  void ShowFormWindow() override {
    if (window_ == nullptr) return;
    SDL_ShowWindow(window_);
    // SDL writes its own hints while it creates and maps the window: ours go on top.
    if (!max_button_) DropMaximiseSdl2(window_);
  }

  void DestroyFormWindow() override {
    painter_.Target(nullptr);
    if (back_ != nullptr) SDL_FreeSurface(back_);
    back_ = nullptr;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  void SetWindowCaption(const std::string& caption) override {
    if (window_ != nullptr) SDL_SetWindowTitle(window_, caption.c_str());
  }

  Painter& BackBuffer() override { return painter_; }

  bool WindowScreenRect(ScreenRect& rect) override {
    return window_ != nullptr && WindowPlaceSdl2(window_, rect.monitor, rect.x, rect.y,
                                                 rect.width, rect.height);
  }

  void Present(const std::vector<PixelRect>& rects) override {
    if (window_ == nullptr || back_ == nullptr) return;
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (screen == nullptr) return;
    std::vector<SDL_Rect> shown;
    shown.reserve(rects.size());
    for (const PixelRect& rect : rects) {
      SDL_Rect r = ToSdl(Intersect(rect, {0, 0, back_->w, back_->h}));
      if (r.w <= 0 || r.h <= 0) continue;
      SDL_Rect dst = r;
      SDL_BlitSurface(back_, &r, screen, &dst);
      shown.push_back(r);
    }
    // One update for all of them: the window system is asked once.
    if (!shown.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
      if (!first_frame_shown_) {
        first_frame_shown_ = true;
        ReportFirstFrame();
      }
    }
  }

  // ZERAFIN_LAUNCHED_NS (CLOCK_REALTIME nanoseconds at the program's launch): benchmarks learn
  // when the first frame reached the window system.
  static void ReportFirstFrame() {
    const char* launched = std::getenv("ZERAFIN_LAUNCHED_NS");
    if (launched == nullptr) return;
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::fprintf(stderr, "first_frame_ms %.1f\n",
                 static_cast<double>(now - std::atoll(launched)) / 1e6);
  }

  WindowEventInfo WaitEvent(int timeout_ms) override {
    SDL_Event e;
    PollVirtualJoystickSdl2();
    const int got = timeout_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout_ms);
    if (got == 0) return {};
    WindowEventInfo input{WindowEvent::Input};
    InputEvent& in = input.input;
    if (JoystickInputSdl2(e, in)) return input;
    if (PointerInputSdl2(e, [this](bool width) { return width ? width_ : height_; }, in)) {
      return input;
    }
    switch (e.type) {
      case SDL_KEYDOWN:
        in.kind = InputKind::KeyDown;
        in.code = VirtualKeyOfSdl2(e.key.keysym.sym);
        in.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        if (in.code < 0) return {};
        return input;
    }
    switch (e.type) {
      case SDL_QUIT:
        return {WindowEvent::Close};
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            return {WindowEvent::Close};
          case SDL_WINDOWEVENT_EXPOSED:
            return {WindowEvent::Expose};
          case SDL_WINDOWEVENT_MAXIMIZED:
            // The form has no maximise button: a window manager's maximise is undone.
            if (!max_button_) SDL_RestoreWindow(window_);
            return {};
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            if (w == width_ && h == height_) return {};
            width_ = w;
            height_ = h;
            SDL_Surface* bigger = MakeSurface(w, h);
            if (bigger == nullptr) return {};
            SDL_FreeSurface(back_);
            back_ = bigger;
            painter_.Target(back_);
            return {WindowEvent::Resized, w, h};
          }
          default:
            return {};
        }
      default:
        return {};
    }
  }

  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Surface* back_ = nullptr;
  PainterSdl2 painter_;
  int width_ = 0, height_ = 0;
  bool first_frame_shown_ = false;
  bool max_button_ = true;
};

class OffscreenCanvasSdl2 : public OffscreenCanvas {
 public:
  explicit OffscreenCanvasSdl2(SDL_Surface* surface) : surface_(surface) {
    painter_.Target(surface_);
  }
  ~OffscreenCanvasSdl2() override { SDL_FreeSurface(surface_); }
  Painter& Paint() override { return painter_; }
  Picture Pixels() const override {
    Picture p;
    p.width = surface_->w;
    p.height = surface_->h;
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(
          static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch);
      for (int x = 0; x < p.width; ++x) {
        Uint8 r, g, b;
        SDL_GetRGB(row[x], surface_->format, &r, &g, &b);
        std::uint8_t* q = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
        q[0] = r;
        q[1] = g;
        q[2] = b;
      }
    }
    return p;
  }

 private:
  SDL_Surface* surface_;
  PainterSdl2 painter_;
};

}  // namespace

FormsOs& PlatformFormsOs() {
  static FormsOsSdl2 os;
  return os;
}

std::unique_ptr<OffscreenCanvas> MakeOffscreenCanvas(int width_px, int height_px) {
  SDL_Surface* s = MakeSurface(width_px, height_px);
  if (s == nullptr) return nullptr;
  return std::make_unique<OffscreenCanvasSdl2>(s);
}
