#include "flikka/Options.h"

#include "common/Arguments.h"
#include "common/Console.h"
#include "common/NumberSyntax.h"
#include "common/Stops.h"
#include "flikka/Quit.h"
#include "flikka/Version.h"

using common::ArgCount;
using common::ArgText;
using common::ParsedInt;
using common::ParseInt;
using common::ShortString;
using common::StopProgram;
using common::ToUpper;
using common::WriteLineEnd;
using common::WriteText;

namespace {

constexpr std::size_t kNameCapacity = 63;
constexpr std::int32_t kLargestCount = 32767;

// The closing ">" is missing from the usage line as flikka has always
// printed it; /K is not mentioned either.
constexpr char kUsageLine[] = "Usage: flikka <filename>[.<ext>] [/D<delay>][/R<repetitions]";

// The number behind /D or /R: the whole rest of the parameter must be an
// integer from 0 to 32767 ("$" and hexadecimal digits allowed).
bool ReadCount(std::string_view text, std::uint16_t& count) {
  const ParsedInt parsed = ParseInt(text);
  if (parsed.error_position != 0 || parsed.value < 0 || parsed.value > kLargestCount) {
    return false;
  }
  count = static_cast<std::uint16_t>(parsed.value);
  return true;
}

// /D0 waits for a key: 65534 steps are nearly eleven minutes. Other delays
// are milliseconds rounded to the nearest 10, halves up.
std::uint16_t DelayStepsFor(std::uint16_t milliseconds) {
  return milliseconds == 0 ? 65534 : static_cast<std::uint16_t>((milliseconds + 5) / 10);
}

void ReadOption(ShowOptions& options, std::string_view s) {
  if (s.size() >= 3) {
    const std::string_view number = s.substr(2);
    std::uint16_t n = 0;
    switch (ToUpper(s[1])) {
      case 'D':
        if (!ReadCount(number, n)) {
          QuitWithMessage(kFlikkaExitCommandLineFault, "Illegal /D specification");
        }
        options.delay_steps = DelayStepsFor(n);
        return;
      case 'R':
        if (!ReadCount(number, n)) {
          QuitWithMessage(kFlikkaExitCommandLineFault, "Illegal /R specification");
        }
        options.repetitions = n;
        return;
      default:
        break;
    }
  } else if (s.size() == 2 && ToUpper(s[1]) == 'K') {
    options.stop_keys_only = true;
    return;
  }
  QuitWithMessage(kFlikkaExitCommandLineFault, "Illegal command line option");
}

void ReadFileName(ShowOptions& options, std::string_view s) {
  if (!options.input_name.Empty()) {
    QuitWithMessage(kFlikkaExitCommandLineFault, "Multiple input files not supported");
  }
  options.input_name.Assign(s);
}

// No option holds a "/", so an argument that begins with "/" and holds a
// further one is a path from the root, never an option.
bool IsOption(std::string_view s) {
  if (s.empty()) return false;
  if (s[0] == '-') return true;
  return s[0] == '/' && s.find('/', 1) == std::string_view::npos;
}

// Only the file's own name can have an extension: the dots in "..", or in a
// directory name, do not count.
bool HasExtension(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  const std::string_view base =
      separator == std::string_view::npos ? name : name.substr(separator + 1);
  return base.find('.') != std::string_view::npos;
}

}  // namespace

void WriteBanner() {
  WriteText("FLIKKA ");
  WriteText(kFlikkaVersion);
  WriteText("  --  ");
  WriteText("slide show of CGA and Hercules screen files");
  WriteLineEnd();
}

ShowOptions ParseShowOptions() {
  if (ArgCount() == 0) {
    WriteText(kUsageLine);
    WriteLineEnd();
    StopProgram(kFlikkaExitUsage);
  }
  ShowOptions options;
  for (int i = 1; i <= ArgCount(); ++i) {
    const ShortString s(ArgText(i), kNameCapacity);
    if (IsOption(s.View())) {
      ReadOption(options, s.View());
    } else {
      ReadFileName(options, s.View());
    }
  }
  if (options.input_name.Empty())
    QuitWithMessage(kFlikkaExitCommandLineFault, "No input file specified");
  if (!HasExtension(options.input_name.View())) {
    options.input_name.Append(".PIC");
  }
  options.delay_on = options.delay_steps > 0;
  return options;
}
