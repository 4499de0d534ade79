// The web display: presents through the page's hooks and gives the browser its turn once per
// main-loop pass (asyncify), so the page stays live and the loop runs at its animation-frame rate.
// The mouse, the wheel and the fingers on the canvas go through the pointer's keys, and never
// scroll, zoom or navigate the page.
#include "platform/display/web.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/display/web_keys.h"
#include "platform/display/window_picture.h"
#include "platform/machine.h"
#include "platform/pointer_keys.h"

// The page's side: what its hooks do is in web/page.js.
// clang-format off
EM_JS(void, pagePresent, (const std::uint8_t* rgba, int width, int height), {
  Module.page.present(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});
EM_ASYNC_JS(void, pageNextFrame, (), { await Module.page.nextFrame(); });
EM_ASYNC_JS(void, pageYield, (), { await Module.page.yieldToBrowser(); });
EM_JS(void, pageEnded, (int status), { Module.page.ended(status); });
// clang-format on

namespace sv {
namespace {

// The start-up text is shown at most this often, so loading runs on between the browser's turns.
constexpr double textPeriodMillis = 1000.0 / 60.0;

class WebDisplay final : public Display {
 public:
  explicit WebDisplay(std::string canvasSelector) : canvas_(std::move(canvasSelector)) {}
  ~WebDisplay() override { restore(); }
  bool open(std::string& whyNot);

  void screenChanged(Machine& machine) override;
  void keyPoll(Machine& machine) override;
  void restore() override;

 private:
  static EM_BOOL onKeyDown(int eventType, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL onMouse(int eventType, const EmscriptenMouseEvent* event, void* self);
  static EM_BOOL onWheel(int eventType, const EmscriptenWheelEvent* event, void* self);
  static EM_BOOL onTouch(int eventType, const EmscriptenTouchEvent* event, void* self);
  void listen(bool on);
  void screenPoint(double canvasX, double canvasY, double& x, double& y) const;
  void pointerKeys(Machine& machine);
  void present();

  std::string canvas_;
  bool listening_ = false;
  std::vector<std::string> newKeys_;
  PointerKeys pointer_;
  double wheelDelta_ = 0;  // in steps, of which the whole ones are handed on
  ScreenPicture picture_;  // the machine's screen as last drawn
  ScreenPicture shown_;    // what the page shows
  std::vector<std::uint8_t> rgba_;
  double lastTextLook_ = 0;
};

bool WebDisplay::open(std::string& whyNot) {
  const EMSCRIPTEN_RESULT result = emscripten_set_keydown_callback(canvas_.c_str(), this, EM_TRUE, &onKeyDown);
  if (result != EMSCRIPTEN_RESULT_SUCCESS) {
    whyNot = "the page has no canvas \"" + canvas_ + "\" for the screen";
    return false;
  }
  listening_ = true;
  listen(true);
  return true;
}

void WebDisplay::listen(bool on) {
  const char* target = canvas_.c_str();
  void* self = on ? this : nullptr;
  emscripten_set_mousedown_callback(target, self, EM_TRUE, on ? &onMouse : nullptr);
  emscripten_set_mousemove_callback(target, self, EM_TRUE, on ? &onMouse : nullptr);
  emscripten_set_mouseup_callback(target, self, EM_TRUE, on ? &onMouse : nullptr);
  emscripten_set_wheel_callback(target, self, EM_TRUE, on ? &onWheel : nullptr);
  emscripten_set_touchstart_callback(target, self, EM_TRUE, on ? &onTouch : nullptr);
  emscripten_set_touchmove_callback(target, self, EM_TRUE, on ? &onTouch : nullptr);
  emscripten_set_touchend_callback(target, self, EM_TRUE, on ? &onTouch : nullptr);
  emscripten_set_touchcancel_callback(target, self, EM_TRUE, on ? &onTouch : nullptr);
}

// The canvas shows the whole screen, stretched to its size.
void WebDisplay::screenPoint(double canvasX, double canvasY, double& x, double& y) const {
  double width = 0, height = 0;
  emscripten_get_element_css_size(canvas_.c_str(), &width, &height);
  x = width > 0 ? canvasX * screenWidth / width : 0;
  y = height > 0 ? canvasY * screenHeight / height : 0;
}

// The left button; the page holds the pointer on the canvas while it is down, so the drag goes
// on past its edge.
EM_BOOL WebDisplay::onMouse(int eventType, const EmscriptenMouseEvent* event, void* self) {
  auto& display = *static_cast<WebDisplay*>(self);
  double x = 0, y = 0;
  display.screenPoint(event->targetX, event->targetY, x, y);
  const PointerMillis now = static_cast<PointerMillis>(emscripten_get_now());
  if (eventType == EMSCRIPTEN_EVENT_MOUSEDOWN && event->button == 0) display.pointer_.down(0, x, y, now);
  if (eventType == EMSCRIPTEN_EVENT_MOUSEDOWN && event->button == 2) display.pointer_.wayBack();
  if (eventType == EMSCRIPTEN_EVENT_MOUSEMOVE && (event->buttons & 1)) display.pointer_.move(0, x, y, now);
  if (eventType == EMSCRIPTEN_EVENT_MOUSEUP && event->button == 0) display.pointer_.up(0, x, y, now);
  return eventType != EMSCRIPTEN_EVENT_MOUSEMOVE;  // a press selects nothing and takes no text
}

// A notch of a mouse wheel is 100 pixels, or 3 lines, in every browser; a touchpad's glide
// comes in many small deltas, which add up to the same steps.
EM_BOOL WebDisplay::onWheel(int, const EmscriptenWheelEvent* event, void* self) {
  auto& display = *static_cast<WebDisplay*>(self);
  const double perStep = event->deltaMode == DOM_DELTA_PIXEL ? 100.0 : event->deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0;
  display.wheelDelta_ -= event->deltaY / perStep;
  const double whole = std::trunc(display.wheelDelta_);
  if (whole != 0) {
    display.pointer_.wheel(static_cast<int>(whole));
    display.wheelDelta_ -= whole;
  }
  return EM_TRUE;  // the page does not scroll
}

EM_BOOL WebDisplay::onTouch(int eventType, const EmscriptenTouchEvent* event, void* self) {
  auto& display = *static_cast<WebDisplay*>(self);
  const PointerMillis now = static_cast<PointerMillis>(emscripten_get_now());
  if (eventType == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
    display.pointer_.cancel();
    return EM_TRUE;
  }
  for (int i = 0; i < event->numTouches; ++i) {
    const EmscriptenTouchPoint& touch = event->touches[i];
    if (!touch.isChanged) continue;
    double x = 0, y = 0;
    display.screenPoint(touch.targetX, touch.targetY, x, y);
    // The mouse is pointer 0; fingers are told apart by their identifiers.
    const int id = 1 + static_cast<int>(touch.identifier & 0x3FFFFFFF);
    if (eventType == EMSCRIPTEN_EVENT_TOUCHSTART) display.pointer_.down(id, x, y, now);
    if (eventType == EMSCRIPTEN_EVENT_TOUCHMOVE) display.pointer_.move(id, x, y, now);
    if (eventType == EMSCRIPTEN_EVENT_TOUCHEND) display.pointer_.up(id, x, y, now);
  }
  return EM_TRUE;  // no scrolling, no zooming of the page, no going back, no mouse events made of it
}

void WebDisplay::pointerKeys(Machine& machine) {
  const int room = keyBufferCapacity - machine.keys().size() - static_cast<int>(newKeys_.size());
  pointer_.keys(static_cast<PointerMillis>(emscripten_get_now()), std::max(room, 0), machine.mode() == VideoMode::text,
                newKeys_);
}

EM_BOOL WebDisplay::onKeyDown(int, const EmscriptenKeyboardEvent* event, void* self) {
  std::string key = machineKeyFromWeb(event->key, {event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0});
  if (key.empty()) return EM_FALSE;
  static_cast<WebDisplay*>(self)->newKeys_.push_back(std::move(key));
  return EM_TRUE;  // taken: no scrolling, no browser action
}

void WebDisplay::screenChanged(Machine& machine) {
  // In graphics mode the main loop's key poll shows every frame.
  if (!listening_ || machine.mode() != VideoMode::text) return;
  // Kept up to date, so that restore can show the last text even when an error ends the program.
  drawScreen(machine, picture_);
  const double now = emscripten_get_now();
  if (now - lastTextLook_ < textPeriodMillis) return;
  lastTextLook_ = now;
  present();
  pageYield();
}

void WebDisplay::keyPoll(Machine& machine) {
  if (!listening_) return;
  drawScreen(machine, picture_);
  present();
  pageNextFrame();
  // Keys pressed while the frame was on show count in this pass already.
  pointerKeys(machine);
  for (std::string& key : newKeys_) machine.keys().push(std::move(key));  // a full buffer drops the key
  newKeys_.clear();
}

void WebDisplay::present() {
  if (picture_.width == shown_.width && picture_.height == shown_.height && picture_.pixels == shown_.pixels) return;
  rgba_.resize(picture_.pixels.size() * 4);
  std::uint8_t* out = rgba_.data();
  for (const std::uint32_t pixel : picture_.pixels) {
    *out++ = static_cast<std::uint8_t>(pixel >> 16);
    *out++ = static_cast<std::uint8_t>(pixel >> 8);
    *out++ = static_cast<std::uint8_t>(pixel);
    *out++ = 0xFF;
  }
  pagePresent(rgba_.data(), picture_.width, picture_.height);
  shown_ = picture_;
}

void WebDisplay::restore() {
  if (!listening_) return;
  listening_ = false;
  emscripten_set_keydown_callback(canvas_.c_str(), nullptr, EM_TRUE, nullptr);
  listen(false);
  newKeys_.clear();
  present();  // the last text before an error, which may not have had its turn
}

}  // namespace

std::unique_ptr<Display> openWebDisplay(const std::string& canvasSelector, std::string& whyNot) {
  auto display = std::make_unique<WebDisplay>(canvasSelector);
  if (!display->open(whyNot)) return nullptr;
  return display;
}

void announceProgramEnd(int status) { pageEnded(status); }

}  // namespace sv
