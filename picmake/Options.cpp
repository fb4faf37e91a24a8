// picmake's command line: its help text and its options.

#include <string>
#include <string_view>

#include "common/CommandLine.h"
#include "common/OptionNumbers.h"
#include "common/Progress.h"
#include "picmake/Tool.h"

using common::AnswerHelp;
using common::AnswerVersion;
using common::CommandArgument;
using common::CompanionExit;
using common::FailRun;
using common::kExitFailed;
using common::kExitUsage;
using common::MakeOptionWalk;
using common::NextArgument;
using common::OptionWalk;
using common::ParseOptionCount;
using common::ParseOptionInteger;
using common::SetProgressQuiet;
using common::ShortValues;
using common::TakeOptionValue;
using common::ToolDescription;
using pic::AdapterGeometry;
using pic::kCgaGeometry;
using pic::kHerculesGeometry;
using pic::kHighestPicVersion;
using pic::PictureSettings;

namespace {

// The text --help prints through kTool. Every option it names is handled in ParseCommandLine,
// TakesValue or ApplyPictureOption below, so an added option has to be described here and handled
// there too.
constexpr const char* kHelp =
    "Usage: picmake [OPTION]... OUTPUT IMAGE...\n"
    "  or:  picmake --list SHOW.PIC\n"
    "  or:  picmake --extract [--format=png|pbm] [--force] SHOW.PIC OUTDIR\n"
    "  or:  picmake --extract --aspect=monitor [--force] SHOW.PIC OUTDIR\n"
    "Build the PIC slide show file OUTPUT for flikka from pictures, one picture\n"
    "per IMAGE, in the order given; or list or take out the pictures of a PIC file.\n"
    "\n"
    "An IMAGE may be PNG, JPEG (turned as its EXIF orientation says), GIF or WebP\n"
    "(the first frame, as a browser shows it; every frame with --frames), TIFF (the\n"
    "first page; every page with --frames), BMP, SVG (drawn at the size it is placed\n"
    "at) or netpbm (P1 to P7), told apart by content. A PBM (P1, P4) is taken bit\n"
    "for bit: black pixels are lit. Other pictures are taken by their light: light\n"
    "parts lit, dark parts and transparent ones dark. A picture of only two levels\n"
    "is taken as it is, the lighter level lit (a single level is lit when at least\n"
    "half light), unless --dither=ordered or fs asks otherwise; others are made two\n"
    "levels by dithering in linear light (see --light).\n"
    "\n"
    "An IMAGE may also be a PIC file (told by content, a map slide of 'zmtool plot'\n"
    "say): its pictures are taken in order as they are, byte for byte. The picture\n"
    "options do not apply to them, and a warning names those in force; only\n"
    "--clear draws its blank screen before the first, unless it covers the screen.\n"
    "A PIC file for the other adapter, or a damaged one, is refused.\n"
    "\n"
    "An IMAGE may also be a folder, which gives the picture and PIC files in it\n"
    "(told by content; names beginning with a dot are passed over), or a wildcard\n"
    "pattern (*, ? or [...]) quoted from the shell, which gives the picture and PIC\n"
    "files that match it; either in the byte order of their names (001.png before\n"
    "002.png, but frame10.png before frame2.png), each with the options of the\n"
    "IMAGE. Every other file is skipped with a line on standard error naming it and\n"
    "why. OUTPUT among them is passed over.\n"
    "\n"
    "File options:\n"
    "  -a, --adapter=NAME     make the file for NAME: cga (640x200, the default)\n"
    "                         or hercules (720x348); one adapter for the file\n"
    "\n"
    "Picture options, each holding for every IMAGE that follows it (not for the\n"
    "pictures of a PIC file, but for --clear):\n"
    "  -p, --position=X,Y     put the image's top-left corner at column X, row Y\n"
    "                         (default 0,0)\n"
    "  -d, --draw-only        only draw the images: each is drawn and the next\n"
    "                         picture drawn over it; the screen is not one of the\n"
    "                         show (not held, counted or waited on)\n"
    "  -s, --shown            make the images shown screens again (the default)\n"
    "  -V, --pic-version=N    write N (0, 1 or 2; default 2) as the format version\n"
    "      --dither=HOW       none (lit from the threshold up), ordered (an 8x8\n"
    "                         pattern) or fs (error diffusion); default fs, and\n"
    "                         none for a picture that had two levels before scaling\n"
    "      --threshold=N      no dithering: light from sRGB grey N (0-255,\n"
    "                         default 128) up is lit, until a later --dither\n"
    "      --light=LIGHT      what a dither keeps: linear (the default), the\n"
    "                         picture's light, as a CRT gives it off (a mid grey,\n"
    "                         sRGB 128, lights about a fifth of its pixels); or\n"
    "                         srgb, the picture's sRGB values (128 lights half),\n"
    "                         lighter mid tones, as most converters make them\n"
    "      --invert           swap lit and dark; --no-invert undoes it\n"
    "      --fit              scale the image to fill the screen from its position\n"
    "                         (or the --size box), keeping its proportions as the\n"
    "                         monitor shows them (CGA pixels are 2.4 times as tall\n"
    "                         as wide, Hercules pixels about 1.55 times)\n"
    "      --size=WxH         without --fit: scale the image to exactly W by H\n"
    "                         pixels; with it: the box to fill\n"
    "      --no-fit           take the images at their own size again (the default)\n"
    "      --center           put each image in the middle of its box: the --size\n"
    "                         box at the position, or the screen from the position\n"
    "                         to its right and bottom edges; --no-center undoes it\n"
    "      --clear            draw a blank screen before each image, only drawn, so\n"
    "                         no slide leaves anything behind (not needed, and not\n"
    "                         drawn, before an image covering the screen);\n"
    "                         --no-clear undoes it\n"
    "      --background=LIGHT lit or unlit (the default): the blank screen of\n"
    "                         --clear; named, it also fills the rest of the box\n"
    "                         around a --fit image (the letterbox), so the picture\n"
    "                         covers its whole box\n"
    "      --frames           take every frame of an animated GIF or WebP, one\n"
    "                         picture each, composed as a browser shows them, and\n"
    "                         every page of a TIFF; without it only the first is\n"
    "                         taken, with a warning; --no-frames undoes it. Frames\n"
    "                         times the screen's pixels may be at most 268435456\n"
    "                         (a hundred frames of 1600x1600)\n"
    "\n"
    "Taking pictures out:\n"
    "      --list SHOW.PIC    print the options that make each picture again, one\n"
    "                         line per picture, naming NNN.png (or NNN.pbm)\n"
    "      --extract SHOW.PIC OUTDIR\n"
    "                         write each picture at its own size to OUTDIR/NNN.png\n"
    "                         (001 first), and those lines to OUTDIR/pictures.txt;\n"
    "                         in OUTDIR, 'picmake COPY.PIC $(cat pictures.txt)'\n"
    "                         makes the file again byte for byte\n"
    "      --format=FORMAT    png (lit pixels white) or pbm (lit pixels black)\n"
    "      --aspect=ASPECT    adapter (the default): each pixel as stored, as\n"
    "                         above; monitor: for viewing and sharing, each picture\n"
    "                         as the monitor showed it, in square pixels (a whole\n"
    "                         CGA screen 640x480, Hercules 720x540), PNG, lit\n"
    "                         pixels in the FLIKKA_COLORS colour (white, green or\n"
    "                         amber; default white); no pictures.txt is written,\n"
    "                         as such pictures do not make the file again\n"
    "      --force            replace files of those names in OUTDIR; without it\n"
    "                         --extract writes nothing when one is there. A link\n"
    "                         there is replaced, never followed, and SHOW.PIC\n"
    "                         itself is never replaced\n"
    "\n"
    "      --quiet            no progress line on a terminal during long work\n"
    "  -h, --help             display this help and exit\n"
    "      --version          output version information and exit\n"
    "\n"
    "Without --fit or --size each image must fit the adapter's screen at its\n"
    "position. OUTPUT is written under a temporary name beside it and renamed into\n"
    "place when complete, keeping the permissions of the file it replaces, so it is\n"
    "never left half-written; on any error it is left as it was. A symbolic link\n"
    "as OUTPUT is followed; a device or FIFO is written into; - is standard output.\n"
    "OUTPUT is never one of the IMAGEs nor an existing picture (of the formats\n"
    "above): such a command line is refused, as one in the wrong order.\n"
    "\n"
    "Exit status: 0 if OK, 1 if an image cannot be read (a folder without pictures\n"
    "and a pattern matching nothing included) or does not fit, OUTPUT cannot be\n"
    "written, or a PIC file is damaged (its pictures before the damage are listed\n"
    "or written by --list and --extract; OUTPUT is not written) or, as an IMAGE,\n"
    "for the other adapter, 2 for a fault in the command line (OUTPUT an IMAGE or\n"
    "a picture included).\n"
    "\n"
    "Example: a frame drawn once, then two charts shown inside it:\n"
    "  picmake -a hercules show.pic -d frame.pbm -s -p 80,40 chart1.png chart2.png\n";

}  // namespace

// Handed to every Fail, AnswerHelp and AnswerVersion call in this file; the name and version
// strings are what those helpers report.
const ToolDescription kTool = {"picmake", "1.2", kHelp, kExitFailed};

// Ends the run. Fail is [[noreturn]], so the code after any Fail call can rely on its check having
// held.
[[noreturn]] void Fail(CompanionExit code, const std::string& message) {
  // For every code but kExitUsage the message goes out as it is; only a command-line fault adds
  // the pointer to --help.
  if (code != kExitUsage) FailRun(kTool, code, message);
  FailRun(kTool, code, message + "\nTry 'picmake --help' for more information.");
}

namespace {

// A side of a picture in pixels: digits only, no sign.
bool ParseSide(std::string_view text, int& value) {
  // Parsed as a 64-bit count so an over-long number meets the range check rather than wrapping:
  // "640" gives 640, while "0" and "40000" are refused. The upper bound also keeps the int cast
  // exact.
  std::uint64_t side = 0;
  if (!ParseOptionCount(text, side) || side < 1 || side > 32767) return false;
  value = static_cast<int>(side);
  return true;
}

// One file has one adapter: a second -a naming another is a fault, not a
// silent change of the whole file.
void SetAdapter(Request& request, std::string_view name) {
  const AdapterGeometry* adapter = nullptr;
  if (name == "cga") {
    adapter = &kCgaGeometry;
  } else if (name == "hercules") {
    adapter = &kHerculesGeometry;
  } else {
    Fail(kExitUsage, "unknown adapter '" + std::string(name) + "' (cga or hercules)");
  }
  // An empty adapter_name means no -a has been seen yet. Repeating the same adapter, as "-a cga -a
  // cga", passes; "-a cga -a hercules" is refused.
  if (!request.adapter_name.empty() && adapter != request.adapter) {
    Fail(kExitUsage, "a second adapter '" + std::string(name) + "' after '" + request.adapter_name +
                         "' (one file has one adapter)");
  }
  request.adapter = adapter;
  request.adapter_name = name;
}

void SetVersion(ImageSettings& settings, std::string_view text) {
  int version = 0;
  // The range is 0 to kHighestPicVersion, so the uint8_t cast below is exact.
  if (!ParseOptionInteger(text, 0, int{kHighestPicVersion}, version)) {
    Fail(kExitUsage, "bad PIC version '" + std::string(text) + "' (0, 1 or 2)");
  }
  settings.version = static_cast<std::uint8_t>(version);
}

void SetPosition(PictureSettings& picture, std::string_view text) {
  // Splits at the first comma. Each coordinate may be negative, within -32768 to 32767: "-8,40"
  // puts the corner 8 columns left of the screen, row 40.
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos ||
      !ParseOptionInteger(text.substr(0, comma), -32768, 32767, picture.x) ||
      !ParseOptionInteger(text.substr(comma + 1), -32768, 32767, picture.y)) {
    Fail(kExitUsage, "bad position '" + std::string(text) + "' (X,Y)");
  }
}

void SetDither(ImageSettings& settings, std::string_view text) {
  // Records which option last chose the tone handling. SetThreshold records "--threshold", so
  // whichever of the two comes later is the one named.
  settings.tone_option = "--dither";
  if (text == "none") {
    settings.dither = Dither::kNone;
  } else if (text == "ordered") {
    settings.dither = Dither::kOrdered;
  } else if (text == "fs") {
    settings.dither = Dither::kFloydSteinberg;
  } else {
    Fail(kExitUsage, "unknown dither '" + std::string(text) + "' (none, ordered or fs)");
  }
}

// A threshold is only used without dithering, so naming one asks for none;
// a --dither after it decides again.
void SetThreshold(ImageSettings& settings, std::string_view text) {
  // A failed parse ends the run, so the threshold is always 0 to 255 when this returns.
  if (!ParseOptionInteger(text, 0, 255, settings.threshold)) {
    Fail(kExitUsage, "bad threshold '" + std::string(text) + "' (0 to 255)");
  }
  // "--threshold=100 --dither=fs" ends with fs, the threshold kept but unused. "--dither=fs
  // --threshold=100" ends with no dithering.
  settings.dither = Dither::kNone;
  settings.tone_option = "--threshold";
}

void SetLight(ImageSettings& settings, std::string_view text) {
  // Only two words are known, and srgb_light is true only for "srgb", so a later "--light=linear"
  // undoes an earlier srgb.
  if (text != "linear" && text != "srgb") {
    Fail(kExitUsage, "unknown light '" + std::string(text) + "' (linear or srgb)");
  }
  settings.srgb_light = text == "srgb";
}

void SetSize(ImageSettings& settings, std::string_view text) {
  // Splits at the first lowercase 'x': "320x200" gives 320 by 200, while "320X200" is refused.
  // Each side goes through ParseSide, 1 to 32767.
  std::size_t x = text.find('x');
  int width = 0;
  int height = 0;
  if (x == std::string_view::npos || !ParseSide(text.substr(0, x), width) ||
      !ParseSide(text.substr(x + 1), height)) {
    Fail(kExitUsage, "bad size '" + std::string(text) + "' (WxH)");
  }
  settings.size = PixelBox{static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
}

void SetBackground(ImageSettings& settings, std::string_view text) {
  // The last --background before an IMAGE decides it for that image.
  if (text != "lit" && text != "unlit") {
    Fail(kExitUsage, "unknown background '" + std::string(text) + "' (lit or unlit)");
  }
  settings.background_lit = text == "lit";
}

// Held in the request, not in per-image settings, so the last --format on the line decides for the
// whole run.
void SetFormat(Request& request, std::string_view text) {
  if (text != "png" && text != "pbm") {
    Fail(kExitUsage, "unknown format '" + std::string(text) + "' (png or pbm)");
  }
  request.pbm = text == "pbm";
}

// aspect_option is set even for the default "adapter", so "--aspect=adapter" outside --extract is
// still refused after the walk.
void SetAspect(Request& request, std::string_view text) {
  if (text != "adapter" && text != "monitor") {
    Fail(kExitUsage, "unknown aspect '" + std::string(text) + "' (adapter or monitor)");
  }
  request.monitor = text == "monitor";
  request.aspect_option = "--aspect";
}

// Options named here need a value, which TakeOptionValue in ParseCommandLine takes. Any other
// option that arrives with a value, "--fit=1" say, is refused there as unknown, so a new valued
// option has to be added here as well as to its handler.
bool TakesValue(const std::string& name) {
  return name == "-a" || name == "--adapter" || name == "-V" || name == "--pic-version" ||
         name == "-p" || name == "--position" || name == "--dither" || name == "--threshold" ||
         name == "--size" || name == "--format" || name == "--aspect" || name == "--background" ||
         name == "--light";
}

// Applies a picture option; false when `name` is none.
bool ApplyPictureOption(ImageSettings& settings, const CommandArgument& words) {
  // Each change lands in the running settings. ParseCommandLine copies them into every IMAGE named
  // afterwards, so an option holds from its place on. Paired forms such as --invert and
  // --no-invert set the flag from the name given, and the later one wins.
  const std::string& name = words.name;
  if (name == "-p" || name == "--position") {
    SetPosition(settings.picture, words.value);
  } else if (name == "-d" || name == "--draw-only") {
    settings.picture.draw_only = true;
  } else if (name == "-s" || name == "--shown") {
    settings.picture.draw_only = false;
  } else if (name == "-V" || name == "--pic-version") {
    SetVersion(settings, words.value);
  } else if (name == "--dither") {
    SetDither(settings, words.value);
  } else if (name == "--threshold") {
    SetThreshold(settings, words.value);
  } else if (name == "--light") {
    SetLight(settings, words.value);
  } else if (name == "--invert" || name == "--no-invert") {
    settings.invert = name == "--invert";
  } else if (name == "--fit") {
    settings.fit = true;
  } else if (name == "--size") {
    SetSize(settings, words.value);
  } else if (name == "--no-fit") {
    settings.fit = false;
    // Dropping the size as well sends images back to their own size. --fit on its own keeps any
    // earlier --size, which then serves as its box.
    settings.size.reset();
  } else if (name == "--clear" || name == "--no-clear") {
    settings.clear = name == "--clear";
  } else if (name == "--center" || name == "--no-center") {
    settings.center = name == "--center";
  } else if (name == "--background") {
    SetBackground(settings, words.value);
  } else if (name == "--frames" || name == "--no-frames") {
    settings.frames = name == "--frames";
  } else {
    return false;
  }
  return true;
}

// Runs after the walk, once the mode is known; files holds OUTPUT in build mode, and the PIC file
// plus any folder otherwise.
void CheckFileCount(const Request& request) {
  switch (request.mode) {
    case Mode::kBuild:
      if (request.files.empty()) Fail(kExitUsage, "missing OUTPUT file");
      // files is not empty here, since an empty list has already ended the run on the line above.
      if (request.images.empty())
        Fail(kExitUsage, "missing IMAGE file after '" + request.files[0] + "'");
      return;
    case Mode::kList:
      if (request.files.size() != 1) Fail(kExitUsage, "--list takes one PIC file");
      return;
    case Mode::kExtract:
      if (request.files.size() != 2) Fail(kExitUsage, "--extract takes a PIC file and a folder");
      return;
  }
}

}  // namespace

Request ParseCommandLine(int argc, char** argv) {
  Request request;
  ImageSettings settings;
  std::string pending_picture_option;  // a picture option not yet followed by an image
  std::string making_option;           // an option only for making a PIC file
  // Skips the program name. The walk yields plain words and options in command-line order, and
  // that order matters, because settings change as options are met.
  OptionWalk walk = MakeOptionWalk(argc - 1, argv + 1, ShortValues::kAttached);
  CommandArgument words;
  while (NextArgument(walk, words)) {
    if (!words.is_option) {
      // In build mode the first plain word is OUTPUT and each later one is an IMAGE. Under --list
      // or --extract every plain word goes to files, and CheckFileCount judges the count.
      if (request.mode != Mode::kBuild || request.files.empty()) {
        request.files.push_back(words.text);
      } else {
        // The IMAGE takes a copy of the settings as they stand now. Any picture option seen since
        // the last IMAGE has now been used, so it is no longer pending.
        request.images.push_back({words.text, settings});
        pending_picture_option.clear();
      }
      continue;
    }
    if (TakesValue(words.name)) {
      // A valued option without a value, such as a final "--size", is a usage fault.
      if (!TakeOptionValue(walk, words))
        Fail(kExitUsage, "option '" + words.name + "' needs a value");
    } else if (words.has_value) {
      Fail(kExitUsage, "unknown option '" + words.text + "'");
    }
    if (words.name == "-h" || words.name == "--help") {
      AnswerHelp(kTool);
    } else if (words.name == "--version") {
      AnswerVersion(kTool);
    } else if (words.name == "--list" || words.name == "--extract") {
      // A mode other than kBuild means --list or --extract was already given, and a stored file
      // means a name came first. "picmake show.pic --list" and a repeated --extract are both
      // refused.
      if (request.mode != Mode::kBuild || !request.files.empty()) {
        Fail(kExitUsage, "'" + words.name + "' must come before the file names, once");
      }
      request.mode = words.name == "--list" ? Mode::kList : Mode::kExtract;
    } else if (words.name == "--format") {
      SetFormat(request, words.value);
    } else if (words.name == "--aspect") {
      SetAspect(request, words.value);
    } else if (words.name == "--force") {
      request.force = true;
    } else if (words.name == "--quiet") {
      SetProgressQuiet(true);
    } else if (words.name == "-a" || words.name == "--adapter") {
      SetAdapter(request, words.value);
      // -a counts as an option for making only; it is remembered so a later --list or --extract
      // can name it.
      making_option = words.name;
    } else if (ApplyPictureOption(settings, words)) {
      // The last picture option is remembered until an IMAGE follows it, since options after the
      // last IMAGE would have no effect.
      pending_picture_option = words.name;
      making_option = words.name;
    } else {
      Fail(kExitUsage, "unknown option '" + words.text + "'");
    }
  }
  // The count of files is checked before the option checks, so a missing OUTPUT or IMAGE is the
  // fault reported first.
  CheckFileCount(request);
  if (request.force && request.mode != Mode::kExtract) {
    Fail(kExitUsage, "option '--force' is for --extract");
  }
  if (!request.aspect_option.empty() && request.mode != Mode::kExtract) {
    Fail(kExitUsage, "option '--aspect' is for --extract");
  }
  // Monitor-aspect pictures are written only as PNG, so the two can't be combined, whatever their
  // order.
  if (request.monitor && request.pbm) {
    Fail(kExitUsage, "--aspect=monitor writes PNG pictures, not --format=pbm");
  }
  // Under --list or --extract, any -a or picture option is refused by name, the last one given.
  if (request.mode != Mode::kBuild && !making_option.empty()) {
    Fail(kExitUsage, "option '" + making_option + "' is for making a PIC file");
  }
  // In build mode, options after the final IMAGE would be silently ignored, so the line is
  // refused. Before OUTPUT they are fine, because the next IMAGE still clears them.
  if (request.mode == Mode::kBuild && !pending_picture_option.empty()) {
    Fail(kExitUsage, "option '" + pending_picture_option + "' is not followed by an IMAGE");
  }
  return request;
}
