// The web display: presents through the page's hooks and gives the browser its turn once per
// main-loop pass (asyncify), so the page stays live and the loop runs at its animation-frame rate.
#include "platform/display/web.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/display/web_keys.h"
#include "platform/display/window_picture.h"
#include "platform/machine.h"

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
  void present();

  std::string canvas_;
  bool listening_ = false;
  std::vector<std::string> newKeys_;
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
  return true;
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
