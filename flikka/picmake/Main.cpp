// picmake: builds a PIC slide show file for flikka from PBM images.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/HelpVersion.h"
#include "flikka/AdapterGeometry.h"
#include "flikka/PicFormat.h"
#include "flikka/picmake/PbmReader.h"
#include "flikka/picmake/PicWriter.h"

namespace {

// The help text handed to AnswerHelp through kTool; the exit statuses it lists are those of
// ExitCode below.
constexpr const char* kHelp =
    "Usage: picmake [OPTION]... OUTPUT IMAGE...\n"
    "Build the PIC slide show file OUTPUT for flikka from PBM images (plain P1\n"
    "or raw P4), one picture per IMAGE, in the order given. Black PBM pixels\n"
    "become lit screen pixels.\n"
    "\n"
    "File options:\n"
    "  -a, --adapter=NAME     make the file for NAME: cga (640x200, the default)\n"
    "                         or hercules (720x348)\n"
    "  -V, --pic-version=N    write N (0, 1 or 2; default 2) as the format version\n"
    "                         of every picture\n"
    "\n"
    "Picture options, each holding for every IMAGE that follows it:\n"
    "  -p, --position=X,Y     put the image's top-left corner at column X, row Y\n"
    "                         (default 0,0)\n"
    "  -d, --draw-only        only draw the images: each is drawn and the next\n"
    "                         picture drawn over it; the screen is not one of the\n"
    "                         show (not held, counted or waited on)\n"
    "  -s, --shown            make the images shown screens again (the default)\n"
    "\n"
    "  -h, --help             display this help and exit\n"
    "      --version          output version information and exit\n"
    "\n"
    "Each image must fit the adapter's screen at its position. OUTPUT is written\n"
    "under a temporary name beside it and renamed into place when complete, so it\n"
    "is never left half-written; on any error it is left as it was.\n"
    "\n"
    "Exit status: 0 if OK, 1 if an image cannot be read or does not fit or OUTPUT\n"
    "cannot be written, 2 for a fault in the command line.\n"
    "\n"
    "Example: a frame drawn once, then two charts shown inside it:\n"
    "  picmake -a hercules show.pic -d frame.pbm -s -p 80,40 chart1.pbm chart2.pbm\n";

constexpr ToolDescription kTool = {"picmake", "1.1", kHelp};

// One IMAGE argument with a copy of the picture settings that held when it was met, so later -p,
// -d or -s options do not change it.
struct ImageArgument {
  std::string path;
  PictureSettings picture;
};

// Adapter and version hold for the whole file: the last -a or -V wins wherever it stands, even
// after the images. Defaults are CGA and kHighestPicVersion.
struct Request {
  const AdapterGeometry* adapter = &kCgaGeometry;
  std::uint8_t version = kHighestPicVersion;
  std::string output;
  std::vector<ImageArgument> images;
};

// The exit status as --help describes it.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,  // an image cannot be read or does not fit, OUTPUT cannot be written
  kExitUsage = 2,    // a fault in the command line
};

// Writes "picmake: MESSAGE" to standard error and exits with `code`; only command-line faults add
// the pointer to --help.
[[noreturn]] void Fail(ExitCode code, const std::string& message) {
  std::fprintf(stderr, "picmake: %s\n", message.c_str());
  if (code == kExitUsage) std::fprintf(stderr, "Try 'picmake --help' for more information.\n");
  std::exit(code);
}

// Reads an optional sign and decimal digits, nothing else, and sets `value` only when the number
// lies in [low, high]; e.g. "-5" with low 0 fails and leaves `value` untouched.
bool ParseNumber(std::string_view text, int low, int high, int& value) {
  if (text.empty()) return false;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // A sign alone, as in "+", is no number.
  if (i == text.size()) return false;
  long result = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
    // The magnitude is capped at 100000 so a long digit string cannot overflow `long`; every range
    // asked for lies well inside it.
    if (result > 100000) return false;
  }
  // The sign is applied after the digits, so "-32768" passes through magnitude 32768 first.
  if (text[0] == '-') result = -result;
  if (result < low || result > high) return false;
  value = static_cast<int>(result);
  return true;
}

void SetAdapter(Request& request, std::string_view name) {
  if (name == "cga") {
    request.adapter = &kCgaGeometry;
  } else if (name == "hercules") {
    request.adapter = &kHerculesGeometry;
  } else {
    Fail(kExitUsage, "unknown adapter '" + std::string(name) + "' (cga or hercules)");
  }
}

// Accepts 0 to kHighestPicVersion; the value then stands for every picture in the file.
void SetVersion(Request& request, std::string_view text) {
  int version = 0;
  if (!ParseNumber(text, 0, kHighestPicVersion, version)) {
    Fail(kExitUsage, "bad PIC version '" + std::string(text) + "' (0, 1 or 2)");
  }
  request.version = static_cast<std::uint8_t>(version);
}

// Split at the first comma, each part signed and within -32768 to 32767: "80,40" gives x 80 and y
// 40, while "80" or "80," is refused.
void SetPosition(PictureSettings& picture, std::string_view text) {
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos ||
      !ParseNumber(text.substr(0, comma), -32768, 32767, picture.x) ||
      !ParseNumber(text.substr(comma + 1), -32768, 32767, picture.y)) {
    Fail(kExitUsage, "bad position '" + std::string(text) + "' (X,Y)");
  }
}

// Splits "--name=value", "--name value", "-n value" and "-nvalue" forms;
// the value is taken from the next argument when not attached.
struct OptionWords {
  std::string name;
  std::string value;
  bool has_value = false;
};

// A long option ends at '='; a short option is always its first two characters, so "-p80,40"
// splits into "-p" and "80,40", and "-dx" gives "-d" with value "x", which ParseCommandLine then
// refuses.
OptionWords SplitOption(std::string_view arg) {
  OptionWords words;
  if (arg.substr(0, 2) == "--") {
    std::size_t equals = arg.find('=');
    words.name = std::string(arg.substr(0, equals));
    if (equals != std::string_view::npos) {
      words.value = std::string(arg.substr(equals + 1));
      words.has_value = true;
    }
  } else {
    words.name = std::string(arg.substr(0, 2));
    if (arg.size() > 2) {
      words.value = std::string(arg.substr(2));
      words.has_value = true;
    }
  }
  return words;
}

// Only these options may take their value from the next argument; any other option given a value
// is refused.
bool TakesValue(const std::string& name) {
  return name == "-a" || name == "--adapter" || name == "-V" || name == "--pic-version" ||
         name == "-p" || name == "--position";
}

// Scans the arguments once, left to right: picture options change `picture`, which each IMAGE
// copies as it is met; the first non-option argument is OUTPUT, every later one an IMAGE.
Request ParseCommandLine(int argc, char** argv) {
  Request request;
  PictureSettings picture;
  bool output_seen = false;
  bool options_ended = false;
  std::string pending_picture_option;  // a picture option not yet followed by an image
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Only the first "--" ends the options; a later one is taken as a file name.
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    // "-" alone and any word not starting with '-' is a file name.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (!output_seen) {
        request.output = std::string(arg);
        output_seen = true;
      } else {
        request.images.push_back({std::string(arg), picture});
        // An image uses up the pending picture option, so only an option left after the last image
        // is an error.
        pending_picture_option.clear();
      }
      continue;
    }
    OptionWords words = SplitOption(arg);
    // The "-p 80,40" form: the next argument is taken as the value whatever it holds, even when it
    // starts with '-'.
    if (TakesValue(words.name) && !words.has_value) {
      if (i + 1 >= argc) Fail(kExitUsage, "option '" + words.name + "' needs a value");
      words.value = argv[++i];
    } else if (!TakesValue(words.name) && words.has_value) {
      Fail(kExitUsage, "unknown option '" + std::string(arg) + "'");
    }
    // Help and version are acted on where they are met, so any fault in an earlier argument has
    // already ended the program.
    if (words.name == "-h" || words.name == "--help") {
      AnswerHelp(kTool);
    } else if (words.name == "--version") {
      AnswerVersion(kTool);
    } else if (words.name == "-a" || words.name == "--adapter") {
      SetAdapter(request, words.value);
    } else if (words.name == "-V" || words.name == "--pic-version") {
      SetVersion(request, words.value);
    } else if (words.name == "-p" || words.name == "--position") {
      SetPosition(picture, words.value);
      pending_picture_option = words.name;
    } else if (words.name == "-d" || words.name == "--draw-only") {
      picture.draw_only = true;
      pending_picture_option = words.name;
    } else if (words.name == "-s" || words.name == "--shown") {
      picture.draw_only = false;
      pending_picture_option = words.name;
    } else {
      Fail(kExitUsage, "unknown option '" + std::string(arg) + "'");
    }
  }
  if (!output_seen) Fail(kExitUsage, "missing OUTPUT file");
  // OUTPUT comes first, so a command line with a single file name takes it as OUTPUT and fails
  // here.
  if (request.images.empty()) Fail(kExitUsage, "missing IMAGE file after '" + request.output + "'");
  // E.g. "picmake out.pic a.pbm -d" fails here, since "-d" would apply to no image.
  if (!pending_picture_option.empty()) {
    Fail(kExitUsage, "option '" + pending_picture_option + "' is not followed by an IMAGE");
  }
  return request;
}

// Reads, checks and appends each image in command-line order into one in-memory file; the first
// image that cannot be read or does not fit the adapter at its position ends the program with
// kExitFailure.
std::vector<std::uint8_t> BuildPicFile(const Request& request) {
  std::vector<std::uint8_t> pic;
  for (const ImageArgument& image_argument : request.images) {
    Bitmap image;
    std::string error;
    if (!ReadPbmFile(image_argument.path, image, error)) {
      Fail(kExitFailure, image_argument.path + ": " + error);
    }
    error = CheckPictureFits(*request.adapter, image, image_argument.picture);
    if (!error.empty()) Fail(kExitFailure, image_argument.path + ": " + error);
    AppendPicture(pic, *request.adapter, request.version, image_argument.picture, image);
  }
  return pic;
}

}  // namespace

// OUTPUT is written only after every image has been read and checked, so a fault in any image
// leaves it untouched.
int main(int argc, char** argv) {
  Request request = ParseCommandLine(argc, argv);
  std::vector<std::uint8_t> pic = BuildPicFile(request);
  std::string error;
  if (!WriteFileAtomically(request.output, pic, error))
    Fail(kExitFailure, request.output + ": " + error);
  return kExitOk;
}
