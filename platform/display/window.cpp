// The window display: one SDL2 window for the whole run, the screen scaled crisply into it, the
// keyboard from its events, and the main loop paced by the display's refresh.
#include "platform/display/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

#include "platform/display/displays.h"
#include "platform/display/window_keys.h"
#include "platform/display/window_layout.h"
#include "platform/display/window_picture.h"
#include "platform/display/window_scaling.h"
#include "platform/machine.h"
#include "platform/pointer_keys.h"

namespace sv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration framePeriod = std::chrono::microseconds(1'000'000 / 60);
// Vsync is trusted only where the screen states its refresh rate, and only while the presents
// keep to it: some drivers accept vsync yet never wait, or wait for a timer of their own (a
// virtual X server's runs at about 64 Hz). 30 presents made in less than 90 % of the time that
// 30 refreshes take mean there is no refresh to wait for, and the timer takes over.
constexpr int vsyncCheckPresents = 30;
constexpr double vsyncCheckShare = 0.9;

// GL drawn by the processor (a virtual X server, a machine without a GPU driver).
bool glInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = getString ? reinterpret_cast<const char*>(getString(0x1F01)) : nullptr;  // GL_RENDERER
  if (!name) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (std::strstr(name, software)) return true;
  }
  return false;
}

// Runs as SDL queues each event, before its renderer sees it: a size past largestWindow (without
// a window manager, the window system gives any size another client asks for, up to 32767 x 32767)
// is shrunk back at once, and nothing ever takes the size that was refused.
int SDLCALL keepWithinLargest(void*, SDL_Event* event) {
  if (event->type != SDL_WINDOWEVENT) return 1;
  const SDL_WindowEvent& change = event->window;
  if (change.event != SDL_WINDOWEVENT_RESIZED && change.event != SDL_WINDOWEVENT_SIZE_CHANGED) return 1;
  if (change.data1 <= largestWindow.width && change.data2 <= largestWindow.height) return 1;
  SDL_Window* window = SDL_GetWindowFromID(change.windowID);
  if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return 1;
  SDL_SetWindowSize(window, std::min(change.data1, largestWindow.width), std::min(change.data2, largestWindow.height));
  return 0;
}

class WindowDisplay final : public Display {
 public:
  explicit WindowDisplay(std::string programName, bool paced = true, Size size = {})
      : programName_(std::move(programName)), paced_(paced), askedSize_(size) {}
  ~WindowDisplay() override { restore(); }
  bool open(std::string& whyNot);

  void screenChanged(Machine& machine) override;
  void waiting(Machine& machine) override { screenChanged(machine); }
  void keyPoll(Machine& machine) override;
  void restore() override;

 private:
  void pollEvents(Machine& machine);
  void pointerEvent(const SDL_Event& event);
  bool screenPoint(double windowX, double windowY, double& x, double& y);
  void act(WindowAction action, Machine& machine);
  bool frameChanged(const Machine& machine);
  bool withinLargest();
  void readRefreshRate();
  void present(bool vsync);
  void pace();
  void checkVsync();
  SDL_Texture* scaledByRenderer(Size pictureSize, const PictureLayout& layout);
  SDL_Texture* scaledHere(Size pictureSize, const PictureLayout& layout);
  bool fitTexture(SDL_Texture*& texture, Size& size, Size wanted, SDL_TextureAccess access, SDL_ScaleMode scale,
                  std::uint32_t format = SDL_PIXELFORMAT_ARGB8888);
  void dropTextures();

  std::string programName_;  // the window title and the name in messages
  bool paced_;               // false only to time the display's own work
  Size askedSize_;           // the window's first size; {} for the screen's choice
  bool sdlStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screen_ = nullptr;  // the picture at 1:1
  SDL_Texture* scaled_ = nullptr;  // the picture at the integer scale
  SDL_Texture* fitted_ = nullptr;  // the picture at its size in the window, scaled here
  Size screenSize_, scaledSize_, fittedSize_;
  // SDL's software renderer (no GPU, or GL drawn by the processor) filters pixel by pixel; the
  // same pixels are worked out here in a fraction of the time.
  bool scaleHere_ = false;
  PictureScaler scaler_;
  bool vsyncWorks_ = false;  // presents wait for the display's refresh
  int refreshRate_ = 0;      // per second; 0 when the screen does not say
  bool vsyncOn_ = false;
  bool aspectCorrected_ = true;
  bool dirty_ = true;      // the window needs drawing whatever the screen holds
  ScreenPicture picture_;  // the frame being made
  ScreenPicture shown_;    // the frame in the window
  KeyTranslator translator_;
  PointerKeys pointer_;
  std::vector<std::string> newKeys_;
  Clock::time_point lastPresent_{};
  Clock::time_point lastLook_{};  // at the start-up text
  Clock::time_point nextFrame_{};
  Clock::time_point checkStart_{};
  int checkPresents_ = 0;
};

bool WindowDisplay::open(std::string& whyNot) {
#ifdef __linux__
  // Only a desktop's display server, never the console's graphics device or an invisible
  // off-screen window: without a desktop the terminal display is meant. SDL_VIDEODRIVER overrides.
  if (!std::getenv("SDL_VIDEODRIVER")) {
    std::string servers;
    if (std::getenv("DISPLAY")) servers = "x11";
    if (std::getenv("WAYLAND_DISPLAY")) servers += servers.empty() ? "wayland" : ",wayland";
    if (servers.empty()) {
      whyNot = "no graphical desktop (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, servers.c_str());
  }
#endif
  // Ctrl+C in the terminal that started the program keeps ending it.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    whyNot = std::string("no window can be opened (") + SDL_GetError() + ")";
    return false;
  }
  sdlStarted_ = true;
  SDL_Rect usable{0, 0, 960, 720};
  SDL_GetDisplayUsableBounds(0, &usable);
  const Size size = askedSize_.width > 0 ? askedSize_ : initialWindowSize({usable.w, usable.h});
  window_ = SDL_CreateWindow(programName_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                             size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) {
    SDL_SetWindowMinimumSize(window_, 320, 240);
    SDL_SetWindowMaximumSize(window_, largestWindow.width, largestWindow.height);
    SDL_SetEventFilter(keepWithinLargest, nullptr);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ && glInSoftware(renderer_)) {
      // No GPU to scale on: GL in software keeps buffers of its own at whatever size the server
      // gives the window at the moment of drawing, even one it was never told of (and fails
      // past 4 GB). SDL's own renderer draws the same into one image of the size last announced.
      SDL_DestroyRenderer(renderer_);
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's own image, not GL again
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (!renderer_) {
    whyNot = std::string("no window can be opened (") + SDL_GetError() + ")";
    restore();
    return false;
  }
  SDL_RendererInfo info;
  const bool known = SDL_GetRendererInfo(renderer_, &info) == 0;
  vsyncOn_ = known && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  scaleHere_ = known && std::strcmp(info.name, "software") == 0;
  readRefreshRate();
  vsyncWorks_ = paced_ && vsyncOn_ && refreshRate_ > 0;
  SDL_StartTextInput();
  return true;
}

void WindowDisplay::restore() {
  if (sdlStarted_) SDL_SetEventFilter(nullptr, nullptr);
  dropTextures();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (sdlStarted_) SDL_Quit();
  sdlStarted_ = false;
}

void WindowDisplay::readRefreshRate() {
  SDL_DisplayMode mode;
  const int index = SDL_GetWindowDisplayIndex(window_);
  refreshRate_ = index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? std::max(mode.refresh_rate, 0) : 0;
  if (refreshRate_ == 0) vsyncWorks_ = false;
}

void WindowDisplay::screenChanged(Machine& machine) {
  // Start-up text: shown at the frame rate at most, and never waited for. In graphics mode the
  // main loop's key poll shows every frame.
  if (!window_ || machine.mode() != VideoMode::text) return;
  const Clock::time_point now = Clock::now();
  if (now - lastLook_ < framePeriod) return;
  lastLook_ = now;
  pollEvents(machine);
  if (frameChanged(machine) && withinLargest()) present(false);
  checkPresents_ = 0;
}

void WindowDisplay::keyPoll(Machine& machine) {
  if (!window_) return;
  // The timer's wait comes first, so the frame is drawn for the window as its events say it is now.
  if (!vsyncWorks_) pace();
  pollEvents(machine);
  const bool changed = frameChanged(machine) && withinLargest();
  if (vsyncWorks_) {
    if (changed) {
      present(true);
      nextFrame_ = lastPresent_ + framePeriod;
      checkVsync();
    } else {
      pace();  // nothing new to show (the key wait): one pass each 1/60 s
    }
    return;
  }
  if (changed) present(false);
  checkPresents_ = 0;
}

void WindowDisplay::pace() {
  if (!paced_) return;
  const Clock::time_point now = Clock::now();
  if (now < nextFrame_) std::this_thread::sleep_until(nextFrame_);
  nextFrame_ = std::max(nextFrame_, now) + framePeriod;
}

void WindowDisplay::checkVsync() {
  if (checkPresents_++ == 0) {
    checkStart_ = lastPresent_;
  } else if (checkPresents_ > vsyncCheckPresents) {
    const std::chrono::duration<double> refreshes(vsyncCheckShare * vsyncCheckPresents / refreshRate_);
    if (lastPresent_ - checkStart_ < refreshes) {
      vsyncWorks_ = false;
      nextFrame_ = lastPresent_ + framePeriod;
    }
    checkPresents_ = 0;
  }
}

void WindowDisplay::pollEvents(Machine& machine) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT: machine.endProgram();
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) machine.endProgram();
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) readRefreshRate();
        dirty_ = true;  // shown, exposed, resized
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        const WindowAction action = windowAction(key.sym, key.mod);
        if (action == WindowAction::none) {
          translator_.keyDown(key.sym, key.mod, newKeys_);
        } else {
          act(action, machine);
        }
        break;
      }
      case SDL_TEXTINPUT: translator_.text(event.text.text, newKeys_); break;
      case SDL_RENDER_TARGETS_RESET: dirty_ = true; break;
      case SDL_RENDER_DEVICE_RESET: dropTextures(); break;
      default: pointerEvent(event); break;
    }
  }
  translator_.endOfEvents(newKeys_);
  const int room = keyBufferCapacity - machine.keys().size() - static_cast<int>(newKeys_.size());
  pointer_.keys(SDL_GetTicks64(), std::max(room, 0), machine.mode() == VideoMode::text, newKeys_);
  for (std::string& key : newKeys_) machine.keys().push(std::move(key));  // a full buffer drops the key
  newKeys_.clear();
}

// The mouse's left button and wheel, and the fingers on a touch screen, where SDL reports them.
// SDL also makes mouse events of touches and touches of the mouse: only the real ones count.
void WindowDisplay::pointerEvent(const SDL_Event& event) {
  double x = 0, y = 0;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID) return;
      if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_RIGHT) pointer_.wayBack();
      if (event.button.button != SDL_BUTTON_LEFT) return;
      if (!screenPoint(event.button.x, event.button.y, x, y)) return;
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        pointer_.down(0, x, y, event.button.timestamp);
      } else {
        pointer_.up(0, x, y, event.button.timestamp);
      }
      return;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK)) return;
      if (screenPoint(event.motion.x, event.motion.y, x, y)) pointer_.move(0, x, y, event.motion.timestamp);
      return;
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
      const int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      pointer_.wheel(steps);
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
      int width = 0, height = 0;
      SDL_GetWindowSize(window_, &width, &height);
      if (!screenPoint(event.tfinger.x * width, event.tfinger.y * height, x, y)) return;
      // The mouse is pointer 0; fingers are told apart by their ids.
      const int id = 1 + static_cast<int>(event.tfinger.fingerId & 0x3FFFFFFF);
      if (event.type == SDL_FINGERDOWN) pointer_.down(id, x, y, event.tfinger.timestamp);
      if (event.type == SDL_FINGERMOTION) pointer_.move(id, x, y, event.tfinger.timestamp);
      if (event.type == SDL_FINGERUP) pointer_.up(id, x, y, event.tfinger.timestamp);
      return;
    }
    default: return;
  }
}

// A point of the window (in SDL's points) on the machine's screen, in its pixels, wherever the
// picture is shown in the window and at whatever scale.
bool WindowDisplay::screenPoint(double windowX, double windowY, double& x, double& y) {
  Size points, output;
  SDL_GetWindowSize(window_, &points.width, &points.height);
  SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
  if (points.width <= 0 || points.height <= 0 || output.width <= 0 || output.height <= 0) return false;
  const Size screen = picture_.width > 0 ? Size{picture_.width, picture_.height} : Size{screenWidth, screenHeight};
  const PictureLayout layout = layoutPicture(screen, output, aspectCorrected_);
  if (layout.width <= 0 || layout.height <= 0) return false;
  const double pixelX = windowX * output.width / points.width, pixelY = windowY * output.height / points.height;
  x = (pixelX - layout.x) * screenWidth / layout.width;
  y = (pixelY - layout.y) * screenHeight / layout.height;
  return true;
}

void WindowDisplay::act(WindowAction action, Machine& machine) {
  switch (action) {
    case WindowAction::toggleFullscreen: {
      const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
      SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      dirty_ = true;
      break;
    }
    case WindowAction::toggleAspect:
      aspectCorrected_ = !aspectCorrected_;
      dirty_ = true;
      break;
    case WindowAction::screenshot: {
      drawScreen(machine, picture_);
      std::string whyNot;
      const std::string name = saveScreenshot(picture_, whyNot);
      if (name.empty()) {
        std::cerr << programName_ << ": no screenshot: " << whyNot << '\n';
      } else {
        std::cerr << programName_ << ": screenshot saved as " << name << '\n';
      }
      break;
    }
    case WindowAction::none: break;
  }
}

// Nothing is drawn into more pixels than largestWindow holds: a HiDPI window, whose pixels
// outnumber the points the filter sees, is shrunk by its own ratio; a fullscreen window on a
// larger screen stays as it was.
bool WindowDisplay::withinLargest() {
  Size pixels, points;
  SDL_GetWindowSizeInPixels(window_, &pixels.width, &pixels.height);
  if (pixels.width <= largestWindow.width && pixels.height <= largestWindow.height) return true;
  SDL_GetWindowSize(window_, &points.width, &points.height);
  auto shrink = [](int point, int pixel, int largest) {
    return pixel <= largest ? point : static_cast<int>(static_cast<long long>(point) * largest / pixel);
  };
  if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
    SDL_SetWindowSize(window_, shrink(points.width, pixels.width, largestWindow.width),
                      shrink(points.height, pixels.height, largestWindow.height));
  }
  dirty_ = true;
  return false;
}

bool WindowDisplay::frameChanged(const Machine& machine) {
  drawScreen(machine, picture_);
  return dirty_ || picture_.pixels != shown_.pixels;
}

// Shows picture_, which then becomes shown_.
void WindowDisplay::present(bool vsync) {
  if (vsync != vsyncOn_) {
    SDL_RenderSetVSync(renderer_, vsync ? 1 : 0);
    vsyncOn_ = vsync;
  }
  const Size pictureSize{picture_.width, picture_.height};
  Size output;
  SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);  // pixels, not points, on HiDPI screens
  const PictureLayout layout = layoutPicture(pictureSize, output, aspectCorrected_);
  SDL_Texture* shown = scaleHere_ ? scaledHere(pictureSize, layout) : scaledByRenderer(pictureSize, layout);
  if (!shown) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect where{layout.x, layout.y, layout.width, layout.height};
  SDL_RenderCopy(renderer_, shown, nullptr, &where);
  SDL_RenderPresent(renderer_);
  lastPresent_ = Clock::now();
  std::swap(picture_, shown_);
  dirty_ = false;
}

// Whole pixels by the integer scale with nearest neighbour, then only the fraction that is left
// with linear filtering (in the final copy), so no row or column comes out wider than its neighbours.
SDL_Texture* WindowDisplay::scaledByRenderer(Size pictureSize, const PictureLayout& layout) {
  if (!fitTexture(screen_, screenSize_, pictureSize, SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest)) return nullptr;
  SDL_UpdateTexture(screen_, nullptr, picture_.pixels.data(), picture_.width * 4);
  const Size scaledSize = intermediateSize(pictureSize, layout);
  if (SDL_RenderTargetSupported(renderer_) &&
      fitTexture(scaled_, scaledSize_, scaledSize, SDL_TEXTUREACCESS_TARGET, SDL_ScaleModeLinear) &&
      SDL_SetRenderTarget(renderer_, scaled_) == 0) {
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return scaled_;
  }
  return screen_;
}

// The same pixels, scaled here into a picture of the rectangle's size and copied at 1:1. In the
// format of an X window's image (the alpha byte unused), so that copy moves whole rows.
SDL_Texture* WindowDisplay::scaledHere(Size pictureSize, const PictureLayout& layout) {
  const Size fittedSize{std::max(layout.width, 1), std::max(layout.height, 1)};
  if (!fitTexture(fitted_, fittedSize_, fittedSize, SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest,
                  SDL_PIXELFORMAT_RGB888)) {
    return nullptr;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(fitted_, nullptr, &pixels, &pitch) != 0) return nullptr;
  scaler_.prepare(pictureSize, intermediateSize(pictureSize, layout), {layout.width, layout.height});
  scaler_.scale(picture_.pixels.data(), static_cast<std::uint32_t*>(pixels), pitch / 4);
  SDL_UnlockTexture(fitted_);
  return fitted_;
}

bool WindowDisplay::fitTexture(SDL_Texture*& texture, Size& size, Size wanted, SDL_TextureAccess access,
                               SDL_ScaleMode scale, std::uint32_t format) {
  if (texture && size.width == wanted.width && size.height == wanted.height) return true;
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer_, format, access, wanted.width, wanted.height);
  size = texture ? wanted : Size{};
  if (texture) SDL_SetTextureScaleMode(texture, scale);
  return texture != nullptr;
}

void WindowDisplay::dropTextures() {
  for (SDL_Texture** texture : {&screen_, &scaled_, &fitted_}) {
    if (*texture) SDL_DestroyTexture(*texture);
    *texture = nullptr;
  }
  screenSize_ = scaledSize_ = fittedSize_ = Size{};
  dirty_ = true;
}

}  // namespace

std::unique_ptr<Display> openWindowDisplay(const std::string& programName, std::string& whyNot) {
  auto display = std::make_unique<WindowDisplay>(programName);
  if (!display->open(whyNot)) return nullptr;
  return display;
}

std::unique_ptr<Display> openUnpacedWindowDisplay(const std::string& programName, Size size, std::string& whyNot) {
  auto display = std::make_unique<WindowDisplay>(programName, false, size);
  if (!display->open(whyNot)) return nullptr;
  return display;
}

}  // namespace sv
