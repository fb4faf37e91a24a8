#include "flikka/platform/AnimationDisplay.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/OutputFile.h"
#include "pic/Animation.h"
#include "pic/PixelScale.h"

using common::FindOutputKind;
using common::OutputKind;
using common::WriteOutputFile;
using pic::AdapterGeometry;
using pic::AddAnimationFrame;
using pic::Animation;
using pic::AnimationFormat;
using pic::AnimationSize;
using pic::FinishAnimation;
using pic::LitColour;
using pic::MonitorView;
using pic::PixelBitmap;
using pic::Rgb;
using pic::ScreenBitmap;
using pic::StartAnimation;

namespace platform {

namespace {

using ScreenMemory = std::vector<std::uint8_t>;

// A screen on show from `start_ms` to `end_ms`, by its place among the
// distinct screens.
struct Segment {
  std::size_t screen = 0;
  long long start_ms = 0;
  long long end_ms = 0;
};

// kOpening: screens before the first pass; kFirstPass, kSecondPass: held
// for the comparison; kPlain: encoded as they come; kLooped: the file is
// the first pass, and what follows is not recorded.
enum class Phase { kOpening, kFirstPass, kSecondPass, kPlain, kLooped, kEnded };

struct RecordingState {
  bool on = false;
  std::string output;
  AnimationFormat format = AnimationFormat::kGif;
  Rgb lit{};
  std::size_t frame_limit = 0;
  const AdapterGeometry* geometry = nullptr;
  long long now_ms = 0;

  bool have_current = false;
  ScreenMemory current;  // on show since current_start_ms
  long long current_start_ms = 0;

  Phase phase = Phase::kOpening;
  bool may_loop = true;  // nothing came before the first pass
  bool keys_may_come = false;
  unsigned repetitions = 1;
  unsigned plays = 1;
  long long pass_start_ms[3] = {};
  std::vector<ScreenMemory> screens;  // the distinct screens of the held segments
  std::unordered_multimap<std::size_t, std::size_t> screen_index;  // hash -> place
  std::vector<Segment> held_segments;
  std::size_t second_pass_begin = 0;

  // The encoder: the last frame is held back in case the next is the same.
  Animation animation;
  bool have_held = false;
  ScreenMemory held;
  long long held_duration_ms = 0;
  std::size_t frames = 0;
  bool complete = false;  // the show may end
  std::string notice;     // why a limit ended the recording
  std::string failure;    // the first encoder failure
};

RecordingState& R() {
  static RecordingState* state = new RecordingState;  // stops may run late
  return *state;
}

void Encode(const ScreenMemory& memory, long long duration_ms) {
  RecordingState& r = R();
  if (!r.failure.empty() || !r.notice.empty()) return;
  const AdapterGeometry& g = *r.geometry;
  const PixelBitmap frame = MonitorView(g, ScreenBitmap(g, memory.data()));
  if (!r.animation) {
    r.animation = StartAnimation(r.format, frame.width, frame.height, r.lit, r.failure, r.plays);
    if (!r.animation) return;
  }
  AddAnimationFrame(*r.animation, frame, duration_ms, r.failure);
  ++r.frames;
  if (r.frames >= r.frame_limit) {
    r.notice = "the recording ends at its limit of " + std::to_string(r.frame_limit) + " frames";
  } else if (AnimationSize(*r.animation) >= kMaxRecordingBytes) {
    r.notice =
        "the recording ends at its limit of " + std::to_string(kMaxRecordingBytes >> 20) + " MiB";
  }
  if (!r.notice.empty()) {
    r.complete = true;
    r.phase = Phase::kEnded;
  }
}

// A screen seen for `duration_ms`: it joins the held frame when they are the
// same, else the held frame goes to the encoder and this one is held.
void AddFrame(const ScreenMemory& memory, long long duration_ms) {
  RecordingState& r = R();
  if (r.phase == Phase::kEnded) return;
  if (r.have_held && r.held == memory) {
    r.held_duration_ms += duration_ms;
    return;
  }
  if (r.have_held) Encode(r.held, r.held_duration_ms);
  r.held = memory;
  r.held_duration_ms = duration_ms;
  r.have_held = true;
}

std::size_t StoreScreen(const ScreenMemory& memory) {
  RecordingState& r = R();
  const std::size_t hash = std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(memory.data()), memory.size()));
  const auto [first, last] = r.screen_index.equal_range(hash);
  for (auto at = first; at != last; ++at) {
    if (r.screens[at->second] == memory) return at->second;
  }
  r.screen_index.emplace(hash, r.screens.size());
  r.screens.push_back(memory);
  return r.screens.size() - 1;
}

// The held segments go to the encoder, in order; from now on every
// segment does at once.
void EncodeHeldSegments() {
  RecordingState& r = R();
  for (const Segment& s : r.held_segments) AddFrame(r.screens[s.screen], s.end_ms - s.start_ms);
  r.held_segments.clear();
  r.screens.clear();
  r.screen_index.clear();
  if (r.phase != Phase::kEnded) r.phase = Phase::kPlain;
}

// The current screen was on show from current_start_ms to `end_ms`.
void AddSegment(const ScreenMemory& memory, long long end_ms) {
  RecordingState& r = R();
  const long long start = r.current_start_ms;
  switch (r.phase) {
    case Phase::kOpening:
      r.may_loop = false;
      [[fallthrough]];
    case Phase::kPlain:
      AddFrame(memory, end_ms - start);
      break;
    case Phase::kFirstPass:
    case Phase::kSecondPass:
      r.held_segments.push_back({StoreScreen(memory), start, end_ms});
      // A first pass too long to hold is recorded as it comes.
      if (r.held_segments.size() >= r.frame_limit) EncodeHeldSegments();
      break;
    case Phase::kLooped:
    case Phase::kEnded:
      break;
  }
}

// The current screen's time up to now becomes a segment, and it goes on
// from now.
void SplitCurrent() {
  RecordingState& r = R();
  if (!r.have_current || r.now_ms <= r.current_start_ms) return;
  AddSegment(r.current, r.now_ms);
  r.current_start_ms = r.now_ms;
}

bool SameSegments(std::size_t first_begin, std::size_t first_end, long long first_start,
                  std::size_t second_begin, std::size_t second_end, long long second_start) {
  const RecordingState& r = R();
  if (first_end - first_begin != second_end - second_begin) return false;
  for (std::size_t i = 0; i < first_end - first_begin; ++i) {
    const Segment& a = r.held_segments[first_begin + i];
    const Segment& b = r.held_segments[second_begin + i];
    if (a.screen != b.screen || a.start_ms - first_start != b.start_ms - second_start ||
        a.end_ms - first_start != b.end_ms - second_start) {
      return false;
    }
  }
  return true;
}

// The second pass has ended at now_ms: if it showed what the first did,
// the file is the first pass, played as often as the show.
void ComparePasses(unsigned repetitions) {
  RecordingState& r = R();
  const long long first = r.pass_start_ms[0], second = r.pass_start_ms[1];
  const bool same = r.now_ms - second == second - first &&
                    SameSegments(0, r.second_pass_begin, first, r.second_pass_begin,
                                 r.held_segments.size(), second);
  if (!same) {
    EncodeHeldSegments();
    return;
  }
  r.held_segments.resize(r.second_pass_begin);
  r.plays = repetitions;
  EncodeHeldSegments();
  r.phase = Phase::kLooped;
  if (repetitions == 0) r.complete = true;
}

// The screen on show has ended at now_ms; `last`: the show has ended, and
// the screen it ends on is kept, however short.
void EndCurrent(bool last) {
  RecordingState& r = R();
  if (r.now_ms > r.current_start_ms || (last && r.phase != Phase::kLooped)) {
    AddSegment(r.current, r.now_ms);
  }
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
  r.frame_limit = settings.frame_limit;
}

void RecordScreen(const AdapterGeometry& g, const std::uint8_t* screen, long long now_us) {
  RecordingState& r = R();
  if (!r.on) return;
  r.geometry = &g;
  r.now_ms = now_us / 1000;
  if (r.have_current && std::memcmp(r.current.data(), screen, g.memory_size) == 0) return;
  if (r.have_current) {
    // A screen replaced at once was never seen: the new one takes its place.
    if (r.now_ms <= r.current_start_ms) {
      r.current.assign(screen, screen + g.memory_size);
      return;
    }
    EndCurrent(false);
  }
  r.current.assign(screen, screen + g.memory_size);
  r.current_start_ms = r.now_ms;
  r.have_current = true;
}

void RecordPassStart(long long now_us, unsigned repetitions, bool keys_may_come) {
  RecordingState& r = R();
  if (!r.on) return;
  r.now_ms = now_us / 1000;
  r.repetitions = repetitions;
  r.keys_may_come = keys_may_come;
  SplitCurrent();
  switch (r.phase) {
    case Phase::kOpening:
      r.pass_start_ms[0] = r.now_ms;
      r.phase =
          r.may_loop && !keys_may_come && repetitions != 1 ? Phase::kFirstPass : Phase::kPlain;
      break;
    case Phase::kFirstPass:
      r.pass_start_ms[1] = r.now_ms;
      r.second_pass_begin = r.held_segments.size();
      r.phase = Phase::kSecondPass;
      if (keys_may_come) EncodeHeldSegments();
      break;
    case Phase::kSecondPass:
      if (keys_may_come) {
        EncodeHeldSegments();
      } else {
        ComparePasses(repetitions);
      }
      break;
    default:
      break;
  }
}

bool RecordingComplete() {
  const RecordingState& r = R();
  return r.on && r.complete;
}

bool FinishRecording(std::string& message, std::string& notice) {
  RecordingState& r = R();
  notice.clear();
  if (!r.on) return true;
  r.on = false;
  if (!r.have_current) return true;
  EndCurrent(true);
  // A show that ends with its second pass (/R2) may have repeated its
  // first; one ended sooner is recorded as it was.
  if (r.phase == Phase::kSecondPass && !r.keys_may_come) ComparePasses(r.repetitions);
  if (r.phase == Phase::kFirstPass || r.phase == Phase::kSecondPass) EncodeHeldSegments();
  if (r.have_held && r.notice.empty()) Encode(r.held, r.held_duration_ms);
  r.have_held = false;
  // The frame that reached the limit is in the file; the limit only stops
  // what would follow.
  if (!r.notice.empty()) notice = "FLIKKA_OUTPUT: " + r.output + ": " + r.notice;
  std::vector<std::uint8_t> file;
  if (r.failure.empty() && r.animation) FinishAnimation(*r.animation, file, r.failure);
  r.animation.reset();
  std::string error = r.failure;
  if (error.empty() && WriteOutputFile(r.output, file, "flikka", error)) return true;
  message = "FLIKKA_OUTPUT: " + r.output + ": " + error;
  return false;
}

}  // namespace platform
