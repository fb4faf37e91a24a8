#include "flikka/platform/AnimationDisplay.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/OutputFile.h"
#include "pic/Animation.h"
#include "pic/PixelScale.h"

namespace platform {

namespace {

struct Screen {
  std::vector<std::uint8_t> memory;
  long long start_ms = 0;
  long long duration_ms = 0;
};

struct RecordingState {
  bool on = false;
  std::string output;
  AnimationFormat format = AnimationFormat::kGif;
  Rgb lit{};
  const AdapterGeometry* geometry = nullptr;
  Animation animation;
  bool have_current = false;
  Screen current;  // on show since current.start_ms
  bool have_held = false;
  Screen held;  // ended, kept back in case the next frame is the same
  long long now_ms = 0;
  std::string failure;  // the first encoder failure
};

RecordingState& R() {
  static RecordingState* state = new RecordingState;  // stops may run late
  return *state;
}

void Encode(const Screen& screen) {
  RecordingState& r = R();
  if (!r.failure.empty()) return;
  const AdapterGeometry& g = *r.geometry;
  const PixelBitmap frame = MonitorView(g, ScreenBitmap(g, screen.memory.data()));
  if (!r.animation) {
    r.animation = StartAnimation(r.format, frame.width, frame.height, r.lit, r.failure);
    if (!r.animation) return;
  }
  AddAnimationFrame(*r.animation, frame, screen.duration_ms, r.failure);
}

// The current screen has ended: it joins the held one when they are the
// same, else the held one goes to the encoder and it is held instead.
// `last`: the show has ended, and the screen it ends on is kept, however
// short.
void EndCurrent(bool last) {
  RecordingState& r = R();
  Screen& c = r.current;
  c.duration_ms = r.now_ms - c.start_ms;
  if (c.duration_ms <= 0 && !last) return;
  if (r.have_held && r.held.memory == c.memory) {
    r.held.duration_ms += c.duration_ms;
    return;
  }
  if (r.have_held) Encode(r.held);
  r.held = c;
  r.have_held = true;
}

}  // namespace

bool CheckRecordingOutput(const PlatformSettings& settings, std::string& message) {
  const std::string& name = settings.output;
  OutputKind kind = OutputKind::kFile;
  std::string error;
  if (!FindOutputKind(name, kind, error)) {
    message = "FLIKKA_OUTPUT: " + name.substr(0, 60) + ": " + error;
    return false;
  }
  if (kind != OutputKind::kFile) return true;
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : name.substr(0, slash);
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    message = "FLIKKA_OUTPUT: " + name.substr(0, 60) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void StartRecording(const PlatformSettings& settings) {
  RecordingState& r = R();
  r = RecordingState{};
  r.on = true;
  r.output = settings.output;
  r.format = settings.output_format;
  r.lit = LitColour(settings.colour);
}

void RecordScreen(const AdapterGeometry& g, const std::uint8_t* screen, long long now_us) {
  RecordingState& r = R();
  if (!r.on) return;
  r.geometry = &g;
  r.now_ms = now_us / 1000;
  if (r.have_current && std::memcmp(r.current.memory.data(), screen, g.memory_size) == 0) return;
  if (r.have_current) {
    const long long started = r.current.start_ms;
    EndCurrent(false);
    // A screen replaced at once was never seen: the new one takes its place.
    if (r.now_ms <= started) {
      r.current.memory.assign(screen, screen + g.memory_size);
      return;
    }
  }
  r.current.memory.assign(screen, screen + g.memory_size);
  r.current.start_ms = r.now_ms;
  r.have_current = true;
}

bool FinishRecording(std::string& message) {
  RecordingState& r = R();
  if (!r.on) return true;
  r.on = false;
  if (!r.have_current) return true;
  EndCurrent(true);
  if (r.have_held) Encode(r.held);
  std::vector<std::uint8_t> file;
  if (r.failure.empty() && r.animation) FinishAnimation(*r.animation, file, r.failure);
  r.animation.reset();
  std::string error = r.failure;
  if (error.empty() && WriteOutputFile(r.output, file, "flikka", error)) return true;
  message = "FLIKKA_OUTPUT: " + r.output + ": " + error;
  return false;
}

}  // namespace platform
