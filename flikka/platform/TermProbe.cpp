#include "flikka/platform/TermProbe.h"

#include <time.h>

#include <vector>

#include "flikka/platform/KittyGraphics.h"
#include "flikka/platform/Terminal.h"

namespace platform {

const char kProbeRequest[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[14t"
    "\x1b[16t"
    "\x1b[c";

namespace {

constexpr char kEsc = 0x1B;
// An answer longer than this is not one of ours; its bytes are dropped.
constexpr std::size_t kLongestAnswer = 512;

enum class Scan { kAnswer, kNotAnswer, kIncomplete };

std::vector<int> Parameters(std::string_view text) {
  std::vector<int> values(1, 0);
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9' && values.back() < 100000) {
      values.back() = values.back() * 10 + (c - '0');
    }
  }
  return values;
}

// ESC _ G ... ESC \ : answers to graphics commands. Only the query's id
// with OK counts as support; an error answer means the protocol is known
// but the query failed, which is as good as no support here.
Scan ScanGraphicsAnswer(std::string_view in, std::size_t& length, ProbeAnswers& answers) {
  const std::size_t end = in.find("\x1b\\", 2);
  if (end == std::string_view::npos) return Scan::kIncomplete;
  length = end + 2;
  const std::string_view body = in.substr(2, end - 2);
  const std::string id = "Gi=" + std::to_string(kKittyQueryId);
  const bool ours = body.size() > id.size() && body.substr(0, id.size()) == id &&
                    (body[id.size()] == ';' || body[id.size()] == ',');
  if (ours && body.ends_with(";OK")) answers.kitty = true;
  return Scan::kAnswer;
}

// ESC [ ? ... c (device attributes) and ESC [ 4 ; h ; w t, ESC [ 6 ; h ; w t
// (sizes in pixels). Any other control sequence is a key.
Scan ScanControlAnswer(std::string_view in, std::size_t& length, ProbeAnswers& answers) {
  std::size_t i = 2;
  while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x3F) ++i;
  if (i >= in.size()) return Scan::kIncomplete;
  const std::string_view params = in.substr(2, i - 2);
  const char final = in[i];
  length = i + 1;
  if (final == 'c' && !params.empty() && params[0] == '?') {
    answers.attributes_seen = true;
    const std::vector<int> values = Parameters(params.substr(1));
    for (std::size_t k = 1; k < values.size(); ++k) {
      if (values[k] == 4) answers.sixel = true;
    }
    return Scan::kAnswer;
  }
  if (final == 't') {
    const std::vector<int> values = Parameters(params);
    if (values.size() == 3 && (values[0] == 4 || values[0] == 6)) {
      if (values[1] > 0 && values[2] > 0) {
        (values[0] == 4 ? answers.text_height : answers.cell_height) = values[1];
        (values[0] == 4 ? answers.text_width : answers.cell_width) = values[2];
      }
      return Scan::kAnswer;
    }
  }
  return Scan::kNotAnswer;
}

}  // namespace

std::string FilterAnswers(AnswerFilter& filter, std::string_view bytes, bool input_idle) {
  const std::string input = filter.pending + std::string(bytes);
  filter.pending.clear();
  std::string keys;
  std::size_t pos = 0;
  while (pos < input.size()) {
    const std::size_t esc = input.find(kEsc, pos);
    if (esc == std::string::npos) {
      keys.append(input, pos, std::string::npos);
      break;
    }
    keys.append(input, pos, esc - pos);
    const std::string_view rest = std::string_view(input).substr(esc);
    std::size_t length = 1;
    Scan scan = Scan::kNotAnswer;
    if (rest.size() < 2) {
      scan = Scan::kIncomplete;
    } else if (rest[1] == '_') {
      scan = rest.size() < 3  ? Scan::kIncomplete
             : rest[2] == 'G' ? ScanGraphicsAnswer(rest, length, filter.answers)
                              : Scan::kNotAnswer;
    } else if (rest[1] == '[') {
      scan = ScanControlAnswer(rest, length, filter.answers);
    }
    if (scan == Scan::kIncomplete) {
      const bool lone_or_key = rest.size() < 3 || (rest[1] == '[' && rest[2] != '?');
      if (input_idle && lone_or_key) {
        keys.append(rest);
      } else if (rest.size() <= kLongestAnswer) {
        filter.pending = std::string(rest);
      }
      break;
    }
    // Not ours: the key decoder sees the control sequence whole, or ESC
    // and what follows it as typed.
    if (scan == Scan::kNotAnswer) keys.append(rest.substr(0, length));
    pos = esc + length;
  }
  return keys;
}

std::string ProbeTerminal(AnswerFilter& filter, int timeout_ms) {
  std::string keys;
  if (!WriteTerminal(kProbeRequest)) return keys;
  struct timespec start = {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeout_ms) break;
    if (!WaitForTerminalInput(static_cast<int>(timeout_ms - elapsed))) continue;
    keys += FilterAnswers(filter, ReadTerminalBytes(), false);
    if (filter.answers.attributes_seen) break;
  }
  return keys;
}

}  // namespace platform
