/*
 * Writes one probe request to the terminal and takes the terminal's answers out of the keyboard
 * byte stream, so the keyboard decoder only sees typed keys. ProbeTerminal sends the request and
 * feeds what is read through FilterAnswers until the device attributes answer or the time runs
 * out. FilterAnswers stores each recognised answer in the AnswerFilter's ProbeAnswers. It holds an
 * unfinished one in `pending` only while `expecting` is set. StopExpectingAnswers clears
 * `expecting` and hands back what was held. DescribeAnswers turns the collected answers into
 * readable lines.
 */
#include "display/TermProbe.h"

#include <time.h>

#include <vector>

#include "display/KittyGraphics.h"
#include "display/Terminal.h"

namespace display {

const char kProbeRequest[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[14t"
    "\x1b[16t"
    "\x1b[c";

namespace {

constexpr char kEsc = 0x1B;

enum class Scan { kAnswer, kNotAnswer, kIncomplete };

// Every ';' starts a new value and the list starts with one, so empty fields count as 0: "4;;800"
// gives {4, 0, 800}. Other non-digits are skipped, and the 100000 cap keeps a long run of digits
// from overflowing.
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
  // The id must be followed by ';' or ',', so an id that merely begins with ours (one more digit)
  // is not taken for it.
  const bool ours = body.size() > id.size() && body.substr(0, id.size()) == id &&
                    (body[id.size()] == ';' || body[id.size()] == ',');
  if (ours) {
    // For a body of the id then ";OK", the stored reply is "OK".
    answers.graphics_reply = std::string(body.substr(id.size() + 1));
    if (body.ends_with(";OK")) answers.kitty = true;
  }
  // Any complete graphics answer is consumed, ours or not.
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
    answers.attributes = std::string(params);
    const std::vector<int> values = Parameters(params.substr(1));
    // Index 0 is the device class, so only a later 4 means sixel: "?64;4" gives {64, 4} and sets
    // it, "?4;1" does not.
    for (std::size_t k = 1; k < values.size(); ++k) {
      if (values[k] == 4) answers.sixel = true;
    }
    return Scan::kAnswer;
  }
  if (final == 't') {
    const std::vector<int> values = Parameters(params);
    // A 't' report with other numbers is handed on as keys; a zero size is consumed but not
    // stored.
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
      // ESC _ followed by anything but G is not an answer and goes to the keys.
      scan = rest.size() < 3  ? Scan::kIncomplete
             : rest[2] == 'G' ? ScanGraphicsAnswer(rest, length, filter.answers)
                              : Scan::kNotAnswer;
    } else if (rest[1] == '[') {
      scan = ScanControlAnswer(rest, length, filter.answers);
    }
    if (scan == Scan::kIncomplete) {
      // When input is idle, only a start that can still grow into an answer is held, such as ESC _
      // G or ESC [ ?. A lone ESC, or ESC [ not followed by '?', is given back.
      const bool lone_or_key = rest.size() < 3 || (rest[1] == '[' && rest[2] != '?');
      const bool held =
          filter.expecting && rest.size() <= kLongestAnswer && !(input_idle && lone_or_key);
      if (held) {
        filter.pending = std::string(rest);
      } else {
        keys.append(rest);
      }
      // An incomplete scan always runs to the end of the input, so nothing is left to scan.
      break;
    }
    // Not ours: the key decoder sees the control sequence whole, or ESC
    // and what follows it as typed.
    if (scan == Scan::kNotAnswer) {
      keys.append(rest.substr(0, length));
    } else {
      filter.answers.said.append(rest.substr(0, length));
    }
    // For ESC not followed by _ or [, `length` stays 1: only the ESC goes to the keys and scanning
    // resumes after it.
    pos = esc + length;
  }
  return keys;
}

std::string StopExpectingAnswers(AnswerFilter& filter) {
  filter.expecting = false;
  std::string keys;
  // The swap also leaves `pending` empty.
  keys.swap(filter.pending);
  return keys;
}

std::string ProbeTerminal(AnswerFilter& filter, int timeout_ms) {
  std::string keys;
  // If the write fails, `expecting` stays unset and no answers are waited for.
  if (!WriteTerminal(kProbeRequest)) return keys;
  filter.expecting = true;
  const long long start = MonotonicMs();
  for (;;) {
    const long long elapsed = MonotonicMs() - start;
    if (elapsed >= timeout_ms) break;
    // Each wait gets only the time remaining; a wait with no input goes back to the elapsed-time
    // check.
    if (!WaitForTerminalInput(static_cast<int>(timeout_ms - elapsed))) continue;
    // Idle is passed as false, so an answer cut short mid-probe stays held for the next read.
    keys += FilterAnswers(filter, ReadTerminalBytes(), false);
    if (filter.answers.attributes_seen) {
      filter.answers.attributes_after_ms = static_cast<int>(MonotonicMs() - start);
      break;
    }
  }
  return keys;
}

namespace {

// Control characters spelled out, so an answer can be read on the screen.
std::string Visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1B) {
      out += "\\e";
    } else if (byte < 0x20 || byte >= 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string PixelSize(int width, int height) {
  if (width <= 0) return "not told";
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

std::string DescribeAnswers(const ProbeAnswers& a, int timeout_ms) {
  std::string out =
      "Asked the terminal for: graphics protocol, text area and cell size in pixels, device "
      "attributes\n";
  out += "Graphics protocol:      ";
  // An empty reply means no answer carried our query's id.
  out += a.graphics_reply.empty() ? std::string("no answer")
         : a.kitty                ? std::string("answered OK")
                                  : "refused (\"" + Visible(a.graphics_reply) + "\")";
  out += "\nText area:              " + PixelSize(a.text_width, a.text_height);
  out += "\nCell size:              " + PixelSize(a.cell_width, a.cell_height);
  out += "\nDevice attributes:      ";
  if (a.attributes_seen) {
    out += Visible(a.attributes) + (a.sixel ? " (sixel graphics)" : " (no sixel graphics)") +
           ", after " + std::to_string(a.attributes_after_ms) + " ms";
  } else {
    out += "no answer within " + std::to_string(timeout_ms) + " ms";
  }
  out += "\nAnswers as received:    " + (a.said.empty() ? std::string("none") : Visible(a.said));
  out += '\n';
  return out;
}

long long MonotonicMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // If clock_gettime fails, `now` stays zeroed and the result is 0.
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace display
