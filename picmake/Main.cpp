// picmake: builds a PIC slide show file for flikka from pictures, and takes
// the pictures of a PIC file out again.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/CommandLine.h"
#include "common/HelpVersion.h"
#include "common/OptionNumbers.h"
#include "common/OutputFile.h"
#include "pic/AdapterGeometry.h"
#include "pic/BitmapEncoders.h"
#include "pic/Phosphor.h"
#include "pic/PicFormat.h"
#include "pic/PicWalker.h"
#include "pic/PicWriter.h"
#include "pic/PixelScale.h"
#include "picmake/Dither.h"
#include "picmake/Fit.h"
#include "picmake/GifFrames.h"
#include "picmake/ImageList.h"
#include "picmake/ImageReader.h"
#include "picmake/PicReader.h"
#include "picmake/Slides.h"

namespace {

// The exit status as --help describes it.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,  // an image cannot be read or does not fit, OUTPUT cannot be written,
                     // a PIC file is damaged
  kExitUsage = 2,    // a fault in the command line
};

constexpr const char* kHelp =
    "Usage: picmake [OPTION]... OUTPUT IMAGE...\n"
    "  or:  picmake --list SHOW.PIC\n"
    "  or:  picmake --extract [--format=png|pbm] [--force] SHOW.PIC OUTDIR\n"
    "  or:  picmake --extract --aspect=monitor [--force] SHOW.PIC OUTDIR\n"
    "Build the PIC slide show file OUTPUT for flikka from pictures, one picture\n"
    "per IMAGE, in the order given; or list or take out the pictures of a PIC file.\n"
    "\n"
    "An IMAGE may be PNG, JPEG, GIF (its first frame; every frame with --frames),\n"
    "BMP or netpbm (P1 to P6), told apart by content. A PBM (P1, P4) is taken bit\n"
    "for bit: black pixels are lit. Other pictures are taken by their light: light\n"
    "parts lit, dark parts and transparent ones dark. A picture of only two levels\n"
    "is taken as it is, the lighter level lit (a single level is lit when at least\n"
    "half light), unless --dither=ordered or fs asks otherwise; others are made two\n"
    "levels by dithering in linear light.\n"
    "\n"
    "An IMAGE may also be a PIC file (told by content, a map slide of 'zmtool plot'\n"
    "say): its pictures are taken in order as they are, byte for byte. The picture\n"
    "options do not apply to them, and a warning names those in force; only\n"
    "--clear draws its blank screen before the first, unless it covers the screen.\n"
    "A PIC file for the other adapter, or a damaged one, is refused.\n"
    "\n"
    "An IMAGE may also be a folder, which gives the picture and PIC files in it\n"
    "(told by content; names beginning with a dot are passed over), or a wildcard\n"
    "pattern (*, ? or [...]) quoted from the shell, which gives the files that match\n"
    "it; either in the byte order of their names (001.png before 002.png, but\n"
    "frame10.png before frame2.png), each with the options of the IMAGE. OUTPUT\n"
    "among them is passed over.\n"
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
    "      --frames           take every frame of an animated GIF, one picture each,\n"
    "                         composed as a browser shows them; without it only the\n"
    "                         first frame is taken, with a warning; --no-frames\n"
    "                         undoes it\n"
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
    "  -h, --help             display this help and exit\n"
    "      --version          output version information and exit\n"
    "\n"
    "Without --fit or --size each image must fit the adapter's screen at its\n"
    "position. OUTPUT is written under a temporary name beside it and renamed into\n"
    "place when complete, keeping the permissions of the file it replaces, so it is\n"
    "never left half-written; on any error it is left as it was. A symbolic link\n"
    "as OUTPUT is followed; a device or FIFO is written into; - is standard output.\n"
    "OUTPUT is never one of the IMAGEs nor an existing picture (PNG, JPEG, GIF, BMP,\n"
    "netpbm): such a command line is refused, as one in the wrong order.\n"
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

constexpr ToolDescription kTool = {"picmake", "1.2", kHelp, kExitFailure};

// A picture file needs no more than this to hold a picture that fits the
// largest screen, in any form picmake reads (plain netpbm colour with 16-bit
// samples takes up to 18 characters a pixel), with room for comments and
// metadata. Larger inputs are for --fit.
constexpr std::size_t kMaxScreenImageBytes =
    static_cast<std::size_t>(kHerculesGeometry.width) * kHerculesGeometry.height * 24 +
    (std::size_t{1} << 20);
// Any picture picmake scales: a photograph of the most pixels it decodes,
// compressed as photographs are.
constexpr std::size_t kMaxScaledImageBytes = std::size_t{256} << 20;
// PIC files of tens of thousands of full screens.
constexpr std::size_t kMaxPicBytes = std::size_t{1} << 30;

enum class Mode { kBuild, kList, kExtract };

struct ImageSettings {
  PictureSettings picture;
  std::uint8_t version = kHighestPicVersion;
  std::optional<Dither> dither;          // unset: chosen by the picture
  const char* tone_option = "--dither";  // the option that set it, for the messages
  int threshold = 128;
  bool invert = false;
  bool fit = false;
  std::optional<PixelBox> size;
  bool clear = false;   // a blank screen drawn before the image
  bool center = false;  // in the middle of its box, not at its top-left corner
  // Lit or dark for the blank screen and the letterbox; set only by
  // --background, which alone asks for a letterbox around a fitted image.
  std::optional<bool> background_lit;
  bool frames = false;  // every frame of an animated GIF
};

struct ImageArgument {
  std::string path;
  ImageSettings settings;
};

struct Request {
  Mode mode = Mode::kBuild;
  const AdapterGeometry* adapter = &kCgaGeometry;
  std::string adapter_name;        // as the command line named it; empty: the default
  std::vector<std::string> files;  // OUTPUT, or SHOW.PIC and OUTDIR
  std::vector<ImageArgument> images;
  bool pbm = false;
  bool force = false;         // --extract replaces files of the names it writes
  bool monitor = false;       // --aspect=monitor: pictures for viewing, not rebuilding
  std::string aspect_option;  // as given, for the messages
};

[[noreturn]] void Fail(ExitCode code, const std::string& message) {
  if (code != kExitUsage) FailRun(kTool, code, message);
  FailRun(kTool, code, message + "\nTry 'picmake --help' for more information.");
}

// A side of a picture in pixels: digits only, no sign.
bool ParseSide(std::string_view text, int& value) {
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
  if (!request.adapter_name.empty() && adapter != request.adapter) {
    Fail(kExitUsage, "a second adapter '" + std::string(name) + "' after '" + request.adapter_name +
                         "' (one file has one adapter)");
  }
  request.adapter = adapter;
  request.adapter_name = name;
}

void SetVersion(ImageSettings& settings, std::string_view text) {
  int version = 0;
  if (!ParseOptionInteger(text, 0, int{kHighestPicVersion}, version)) {
    Fail(kExitUsage, "bad PIC version '" + std::string(text) + "' (0, 1 or 2)");
  }
  settings.version = static_cast<std::uint8_t>(version);
}

void SetPosition(PictureSettings& picture, std::string_view text) {
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos ||
      !ParseOptionInteger(text.substr(0, comma), -32768, 32767, picture.x) ||
      !ParseOptionInteger(text.substr(comma + 1), -32768, 32767, picture.y)) {
    Fail(kExitUsage, "bad position '" + std::string(text) + "' (X,Y)");
  }
}

void SetDither(ImageSettings& settings, std::string_view text) {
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
  if (!ParseOptionInteger(text, 0, 255, settings.threshold)) {
    Fail(kExitUsage, "bad threshold '" + std::string(text) + "' (0 to 255)");
  }
  settings.dither = Dither::kNone;
  settings.tone_option = "--threshold";
}

void SetSize(ImageSettings& settings, std::string_view text) {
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
  if (text != "lit" && text != "unlit") {
    Fail(kExitUsage, "unknown background '" + std::string(text) + "' (lit or unlit)");
  }
  settings.background_lit = text == "lit";
}

void SetFormat(Request& request, std::string_view text) {
  if (text != "png" && text != "pbm") {
    Fail(kExitUsage, "unknown format '" + std::string(text) + "' (png or pbm)");
  }
  request.pbm = text == "pbm";
}

void SetAspect(Request& request, std::string_view text) {
  if (text != "adapter" && text != "monitor") {
    Fail(kExitUsage, "unknown aspect '" + std::string(text) + "' (adapter or monitor)");
  }
  request.monitor = text == "monitor";
  request.aspect_option = "--aspect";
}

bool TakesValue(const std::string& name) {
  return name == "-a" || name == "--adapter" || name == "-V" || name == "--pic-version" ||
         name == "-p" || name == "--position" || name == "--dither" || name == "--threshold" ||
         name == "--size" || name == "--format" || name == "--aspect" || name == "--background";
}

// Applies a picture option; false when `name` is none.
bool ApplyPictureOption(ImageSettings& settings, const CommandArgument& words) {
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
  } else if (name == "--invert" || name == "--no-invert") {
    settings.invert = name == "--invert";
  } else if (name == "--fit") {
    settings.fit = true;
  } else if (name == "--size") {
    SetSize(settings, words.value);
  } else if (name == "--no-fit") {
    settings.fit = false;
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

void CheckFileCount(const Request& request) {
  switch (request.mode) {
    case Mode::kBuild:
      if (request.files.empty()) Fail(kExitUsage, "missing OUTPUT file");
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

Request ParseCommandLine(int argc, char** argv) {
  Request request;
  ImageSettings settings;
  std::string pending_picture_option;  // a picture option not yet followed by an image
  std::string making_option;           // an option only for making a PIC file
  OptionWalk walk = MakeOptionWalk(argc - 1, argv + 1, ShortValues::kAttached);
  CommandArgument words;
  while (NextArgument(walk, words)) {
    if (!words.is_option) {
      if (request.mode != Mode::kBuild || request.files.empty()) {
        request.files.push_back(words.text);
      } else {
        request.images.push_back({words.text, settings});
        pending_picture_option.clear();
      }
      continue;
    }
    if (TakesValue(words.name)) {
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
    } else if (words.name == "-a" || words.name == "--adapter") {
      SetAdapter(request, words.value);
      making_option = words.name;
    } else if (ApplyPictureOption(settings, words)) {
      pending_picture_option = words.name;
      making_option = words.name;
    } else {
      Fail(kExitUsage, "unknown option '" + words.text + "'");
    }
  }
  CheckFileCount(request);
  if (request.force && request.mode != Mode::kExtract) {
    Fail(kExitUsage, "option '--force' is for --extract");
  }
  if (!request.aspect_option.empty() && request.mode != Mode::kExtract) {
    Fail(kExitUsage, "option '--aspect' is for --extract");
  }
  if (request.monitor && request.pbm) {
    Fail(kExitUsage, "--aspect=monitor writes PNG pictures, not --format=pbm");
  }
  if (request.mode != Mode::kBuild && !making_option.empty()) {
    Fail(kExitUsage, "option '" + making_option + "' is for making a PIC file");
  }
  if (request.mode == Mode::kBuild && !pending_picture_option.empty()) {
    Fail(kExitUsage, "option '" + pending_picture_option + "' is not followed by an IMAGE");
  }
  return request;
}

// --- making a PIC file ----------------------------------------------------

// The box an image is fitted to or centred in: the --size box at the
// position, or the screen from the position to its right and bottom edges.
PixelBox PlacementBox(const AdapterGeometry& adapter, const ImageSettings& settings,
                      const std::string& path) {
  if (settings.size) return *settings.size;
  int room_x = adapter.width - settings.picture.x;
  int room_y = adapter.height - settings.picture.y;
  if (settings.picture.x < 0 || settings.picture.y < 0 || room_x <= 0 || room_y <= 0) {
    Fail(kExitFailure, path + ": no room on the " + adapter.name + " screen at " +
                           std::to_string(settings.picture.x) + "," +
                           std::to_string(settings.picture.y));
  }
  return {static_cast<std::size_t>(room_x), static_cast<std::size_t>(room_y)};
}

PixelBox TargetSize(const AdapterGeometry& adapter, const ImageSettings& settings,
                    const ImageSize& image, const std::string& path) {
  if (!settings.fit) return *settings.size;
  return FitSize(image.width, image.height, PlacementBox(adapter, settings, path),
                 PixelAspect(adapter.width, adapter.height));
}

// Where an image of that size goes: at the position, or with --center in
// the middle of its box.
PictureSettings PlaceImage(const AdapterGeometry& adapter, const ImageSettings& settings,
                           std::size_t width, std::size_t height, const std::string& path) {
  PictureSettings picture = settings.picture;
  if (!settings.center) return picture;
  PixelBox box = PlacementBox(adapter, settings, path);
  picture.x = CentredStart(picture.x, box.width, width);
  picture.y = CentredStart(picture.y, box.height, height);
  return picture;
}

bool IsScaled(const ImageSettings& settings) {
  return settings.fit || settings.size.has_value();
}

// A fitted image fills its whole box when a background is named, the rest
// of the box drawn in it. With --clear the blank screen does that already.
bool HasLetterbox(const ImageSettings& settings) {
  return settings.fit && settings.background_lit.has_value() && !settings.clear;
}

Bitmap MakeBitmap(LightImage light, const ImageSettings& settings, const AdapterGeometry& adapter,
                  const std::string& path) {
  bool two_levels = HasTwoLevels(light);
  if (IsScaled(settings)) {
    PixelBox target = TargetSize(adapter, settings, {light.width, light.height}, path);
    if (target.width != light.width || target.height != light.height) {
      LightImage resized;
      if (!Resample(light, target, resized)) Fail(kExitFailure, path + ": out of memory");
      light = std::move(resized);
      two_levels = false;
    }
  }
  // Two levels pass as they are unless a dither is asked for by name.
  if (two_levels && settings.dither.value_or(Dither::kNone) == Dither::kNone)
    return TakeTwoLevels(light, settings.invert);
  ToneSettings tone;
  tone.dither =
      settings.dither.value_or(HasTwoLevels(light) ? Dither::kNone : Dither::kFloydSteinberg);
  tone.threshold = settings.threshold;
  tone.invert = settings.invert;
  return MakeTwoLevels(light, tone);
}

// One picture of the show: an image's bitmap and where it is drawn.
struct Slide {
  Bitmap image;
  PictureSettings picture;
};

Slide MakeSlide(LightImage light, const ImageSettings& settings, const AdapterGeometry& adapter,
                const std::string& path) {
  Slide slide;
  slide.image = MakeBitmap(std::move(light), settings, adapter, path);
  slide.picture = PlaceImage(adapter, settings, slide.image.width, slide.image.height, path);
  if (HasLetterbox(settings)) {
    // A fitted image never exceeds its box, so it lies inside the letterbox.
    PixelBox box = PlacementBox(adapter, settings, path);
    Bitmap filled = FilledBitmap(box.width, box.height, *settings.background_lit);
    PasteBitmap(filled, slide.image, static_cast<std::size_t>(slide.picture.x - settings.picture.x),
                static_cast<std::size_t>(slide.picture.y - settings.picture.y));
    slide.image = std::move(filled);
    slide.picture.x = settings.picture.x;
    slide.picture.y = settings.picture.y;
  }
  return slide;
}

// Reads an image file, or a PIC file.
std::vector<std::uint8_t> ReadImage(const ImageArgument& argument) {
  const std::string& path = argument.path;
  bool scaled = IsScaled(argument.settings);
  std::vector<std::uint8_t> data;
  std::string error;
  if (!ReadInputFile(path, scaled ? kMaxScaledImageBytes : kMaxScreenImageBytes, true, data, error,
                     kMaxPicBytes)) {
    if (!scaled && error.starts_with("larger than the " + std::to_string(kMaxScreenImageBytes)))
      error += " without --fit or --size";
    Fail(kExitFailure, path + ": " + error);
  }
  return data;
}

// Checks, from an image's header, that it can be taken: an image that
// cannot fit is refused before its pixels are decoded.
void CheckImageHeader(const std::vector<std::uint8_t>& data, const ImageArgument& argument,
                      const AdapterGeometry& adapter) {
  const std::string& path = argument.path;
  const ImageSettings& settings = argument.settings;
  std::string error;
  ImageSize size;
  if (!ProbeImage(data, size, error)) Fail(kExitFailure, path + ": " + error);
  if (!IsScaled(settings) && size.width > 0 && size.height > 0) {
    Bitmap outline;
    outline.width = size.width;
    outline.height = size.height;
    error = CheckPictureFits(adapter, outline,
                             PlaceImage(adapter, settings, size.width, size.height, path));
    if (!error.empty()) Fail(kExitFailure, path + ": " + error);
  }
}

// The screen blanked, drawn only: the next picture is drawn over it and
// nothing of the slides before is left. A picture block is the only way a
// PIC file changes the screen, and the whole screen fits one block and the
// show's screen buffer (16004 of 16384 bytes on CGA, 31324 of 32500 on
// Hercules).
void AppendBlankScreen(std::vector<std::uint8_t>& pic, const AdapterGeometry& adapter,
                       const ImageSettings& settings) {
  PictureSettings picture;
  picture.draw_only = true;
  AppendPicture(pic, adapter, settings.version, picture,
                FilledBitmap(static_cast<std::size_t>(adapter.width),
                             static_cast<std::size_t>(adapter.height),
                             settings.background_lit.value_or(false)));
}

bool CoversScreen(const PictureSettings& picture, const Bitmap& image,
                  const AdapterGeometry& adapter) {
  return picture.x == 0 && picture.y == 0 &&
         image.width == static_cast<std::size_t>(adapter.width) &&
         image.height == static_cast<std::size_t>(adapter.height);
}

// The picture options in force that would change a picture made from an
// image. --clear and its --background still apply; --frames is for GIFs.
std::vector<std::string> TransformingOptions(const ImageSettings& settings) {
  std::vector<std::string> names;
  if (settings.picture.x != 0 || settings.picture.y != 0) names.emplace_back("--position");
  if (settings.picture.draw_only) names.emplace_back("--draw-only");
  if (settings.version != kHighestPicVersion) names.emplace_back("--pic-version");
  if (settings.dither) names.emplace_back(settings.tone_option);
  if (settings.invert) names.emplace_back("--invert");
  if (settings.fit) names.emplace_back("--fit");
  if (settings.size) names.emplace_back("--size");
  if (settings.center) names.emplace_back("--center");
  return names;
}

std::string AdapterOption(const AdapterGeometry& adapter) {
  return &adapter == &kHerculesGeometry ? "--adapter=hercules" : "--adapter=cga";
}

// A PIC file's pictures go in as they are, header and block byte for byte:
// they are pictures for the screen already, and making them again could
// only lose what they hold (their own places, flags and versions, bytes
// after their rows). So the picture options do not change them, and a
// warning names those in force; only --clear puts its blank screen before
// the first, as before an image. A damaged file is refused whole, as the
// show would stop at its damage, and so is one for the other adapter.
void AppendPicFile(std::vector<std::uint8_t>& pic, const ImageArgument& argument,
                   const AdapterGeometry& adapter, const std::vector<std::uint8_t>& data) {
  const std::string& path = argument.path;
  const ImageSettings& settings = argument.settings;
  const PicContents contents = ReadPicContents(data);
  if (!contents.pictures.empty() && contents.pictures.front().adapter != &adapter) {
    const AdapterGeometry& other = *contents.pictures.front().adapter;
    Fail(kExitFailure, path + ": a PIC file for " + other.name + ", and OUTPUT is for " +
                           adapter.name + " (" + AdapterOption(other) + " makes a " + other.name +
                           " file)");
  }
  if (!contents.damage.empty()) Fail(kExitFailure, path + ": " + contents.damage);
  const std::vector<std::string> unused = TransformingOptions(settings);
  if (!unused.empty()) {
    std::string names;
    for (const std::string& name : unused) names += (names.empty() ? "" : ", ") + name;
    Complain(kTool, path + ": a PIC file, whose pictures are taken as they are: " + names +
                        (unused.size() == 1 ? " does" : " do") + " not apply to them");
  }
  if (contents.pictures.empty()) return;
  const StoredPicture& first = contents.pictures.front();
  if (settings.clear &&
      !CoversScreen({first.header.x, first.header.y, false}, first.image, adapter))
    AppendBlankScreen(pic, adapter, settings);
  for (const StoredPicture& picture : contents.pictures) {
    const auto from = data.begin() + static_cast<std::ptrdiff_t>(picture.offset);
    pic.insert(pic.end(), from,
               from + static_cast<std::ptrdiff_t>(kPicHeaderSize + picture.header.image_size));
  }
}

// The pictures of one image: one, or one for each frame of an animated GIF
// under --frames. A blank screen goes before the first with --clear (unless
// the picture covers the screen anyway); the frames after it need none, as
// each covers the frame before.
void AppendImage(std::vector<std::uint8_t>& pic, const ImageArgument& argument,
                 const AdapterGeometry& adapter) {
  const std::string& path = argument.path;
  const ImageSettings& settings = argument.settings;
  std::vector<std::uint8_t> data = ReadImage(argument);
  if (SniffImageFormat(data) == ImageFormat::kUnknown && StartsLikePic(data.data(), data.size())) {
    AppendPicFile(pic, argument, adapter, data);
    return;
  }
  CheckImageHeader(data, argument, adapter);
  bool first = true;
  auto append = [&](LightImage light) {
    Slide slide = MakeSlide(std::move(light), settings, adapter, path);
    std::string error = CheckPictureFits(adapter, slide.image, slide.picture);
    if (!error.empty()) Fail(kExitFailure, path + ": " + error);
    if (first && settings.clear && !CoversScreen(slide.picture, slide.image, adapter))
      AppendBlankScreen(pic, adapter, settings);
    first = false;
    AppendPicture(pic, adapter, settings.version, slide.picture, slide.image);
  };
  std::string error;
  const bool gif = SniffImageFormat(data) == ImageFormat::kGif;
  if (gif && settings.frames) {
    if (!DecodeGifFrames(data, kMaxImagePixels, append, error))
      Fail(kExitFailure, path + ": " + error);
    return;
  }
  if (gif) {
    const std::size_t frames = CountGifFrames(data);
    if (frames > 1) {
      Complain(kTool, path + ": an animated GIF of " + std::to_string(frames) +
                          " frames: only the first is taken (--frames takes every frame)");
    }
  }
  LightImage light;
  if (!DecodeImage(data, kMaxImagePixels, light, error)) Fail(kExitFailure, path + ": " + error);
  data = {};
  append(std::move(light));
}

// The format of the regular file at `path` (links followed) when its first
// bytes are a picture's; kUnknown for anything else, a device or FIFO
// included, which is never read here.
ImageFormat ExistingPictureFormat(const std::string& path) {
  struct stat info {};
  if (path == "-" || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return ImageFormat::kUnknown;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ImageFormat::kUnknown;
  std::vector<std::uint8_t> head(kSniffBytes);
  const ssize_t got = read(fd, head.data(), head.size());
  close(fd);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return SniffImageFormat(head);
}

// Other converters take their input first, and a PIC file never starts like
// a picture: an OUTPUT that is an input, or already a picture, is a command
// line in that other order, and writing it would destroy a picture.
void RefuseToReplaceAnInput(const Request& request) {
  const std::string& output = request.files[0];
  constexpr const char* kOrder = "; OUTPUT comes first: picmake [OPTION]... OUTPUT IMAGE...";
  for (const ImageArgument& image : request.images) {
    if (IsInputFile(output, image.path)) {
      Fail(kExitUsage, output + ": is the same file as the input " + image.path + kOrder);
    }
  }
  const ImageFormat format = ExistingPictureFormat(output);
  if (format != ImageFormat::kUnknown) {
    Fail(kExitUsage, output + ": is a " + ImageFormatName(format) +
                         " picture, which picmake does not replace with a PIC file" + kOrder);
  }
}

std::vector<std::uint8_t> BuildPicFile(const Request& request) {
  std::vector<std::uint8_t> pic;
  for (const ImageArgument& argument : request.images) AppendImage(pic, argument, *request.adapter);
  return pic;
}

// Folders and patterns among the IMAGEs become the picture files they name,
// each with the settings of the IMAGE. OUTPUT, a PIC file, may lie among
// them, from an earlier run: it is passed over, not taken (named as an
// IMAGE itself, it is refused).
void ExpandImages(Request& request) {
  std::vector<ImageArgument> images;
  const std::string& output = request.files[0];
  for (const ImageArgument& argument : request.images) {
    std::vector<std::string> paths;
    std::string error;
    if (!ExpandImageName(argument.path, paths, error))
      Fail(kExitFailure, argument.path + ": " + error);
    if (paths.size() == 1 && paths[0] == argument.path) {
      images.push_back(argument);
      continue;
    }
    std::size_t taken = 0;
    for (std::string& path : paths) {
      if (IsInputFile(output, path)) continue;
      images.push_back({std::move(path), argument.settings});
      ++taken;
    }
    if (taken == 0) Fail(kExitFailure, argument.path + ": holds no picture but OUTPUT");
  }
  request.images = std::move(images);
}

// --- taking pictures out ----------------------------------------------------

std::string ImageName(std::size_t index, std::size_t count, bool pbm) {
  std::string number = std::to_string(index + 1);
  std::size_t digits = std::max<std::size_t>(3, std::to_string(count).size());
  return std::string(digits - number.size(), '0') + number + (pbm ? ".pbm" : ".png");
}

PicContents ReadPicFile(const std::string& path) {
  std::vector<std::uint8_t> pic;
  std::string error;
  if (!ReadInputFile(path, kMaxPicBytes, false, pic, error))
    Fail(kExitFailure, path + ": " + error);
  return ReadPicContents(pic);
}

std::string PictureLines(const PicContents& contents, bool pbm) {
  std::string lines;
  std::size_t count = contents.pictures.size();
  for (std::size_t i = 0; i < count; ++i)
    lines += PictureOptions(contents.pictures[i], ImageName(i, count, pbm)) + "\n";
  return lines;
}

void ReportNotes(const std::string& path, const PicContents& contents) {
  for (std::size_t i = 0; i < contents.pictures.size(); ++i) {
    for (const std::string& note : RebuildNotes(contents.pictures[i])) {
      std::fprintf(stderr, "picmake: %s: picture %zu: %s\n", path.c_str(), i + 1, note.c_str());
    }
  }
}

int ListPictures(const Request& request) {
  const std::string& path = request.files[0];
  PicContents contents = ReadPicFile(path);
  const int error = WriteAndCloseStandardOutput(PictureLines(contents, request.pbm));
  if (error != 0) FailStandardOutput(kTool, error);
  ReportNotes(path, contents);
  if (!contents.damage.empty()) Fail(kExitFailure, path + ": " + contents.damage);
  return kExitOk;
}

// The names --extract writes in OUTDIR, in the order it writes them.
std::vector<std::string> ExtractNames(const PicContents& contents, const Request& request) {
  std::vector<std::string> names;
  const std::size_t count = contents.pictures.size();
  for (std::size_t i = 0; i < count; ++i) names.push_back(ImageName(i, count, request.pbm));
  if (!request.monitor) names.push_back("pictures.txt");
  return names;
}

// A picture as the monitor showed it: square pixels, lit ones in the
// phosphor's colour.
bool EncodeMonitorPng(const StoredPicture& picture, Phosphor colour,
                      std::vector<std::uint8_t>& bytes, std::string& error) {
  const Bitmap view = PackBitmap(MonitorView(*picture.adapter, UnpackBitmap(picture.image)));
  const Rgb lit = LitColour(colour);
  return EncodePalettePng(view, {kUnlitColour.r, kUnlitColour.g, kUnlitColour.b},
                          {lit.r, lit.g, lit.b}, bytes, error);
}

// Every name is checked before any is written, so a refusal writes nothing:
// SHOW.PIC itself (under any name, a hard link say) is never replaced, nor
// is anything but a file or link; files and links of those names are
// replaced only with --force.
void CheckExtractNames(const Request& request, const std::vector<std::string>& names) {
  const std::string& path = request.files[0];
  const std::string& folder = request.files[1];
  struct stat input {};
  if (stat(path.c_str(), &input) != 0) Fail(kExitFailure, path + ": " + std::strerror(errno));
  std::vector<std::string> taken;
  for (const std::string& name : names) {
    const std::string full = folder + "/" + name;
    struct stat info {};
    if (lstat(full.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      Fail(kExitFailure, full + ": " + std::strerror(errno));
    }
    if (info.st_dev == input.st_dev && info.st_ino == input.st_ino) {
      Fail(kExitUsage, full + ": is the input " + path + ", which --extract never replaces");
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
      Fail(kExitFailure, full + ": is there and not a file, so nothing is written");
    }
    taken.push_back(full);
  }
  if (taken.empty() || request.force) return;
  const std::string more = taken.size() == 1
                               ? " is there"
                               : " and " + std::to_string(taken.size() - 1) + " more are there";
  Fail(kExitFailure, taken[0] + more + "; nothing is written (--force replaces them)");
}

void WriteExtractedFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  if (!WriteOutputFile(name, bytes, "picmake", error, LinkHandling::kReplace))
    Fail(kExitFailure, name + ": " + error);
}

int ExtractPictures(const Request& request) {
  const std::string& path = request.files[0];
  const std::string& folder = request.files[1];
  // The same setting, and the same message, as the slide show's.
  Phosphor colour = Phosphor::kWhite;
  std::string error;
  if (request.monitor && !ReadColourSetting(std::getenv(kColourSetting), colour, error)) {
    Fail(kExitUsage, error);
  }
  PicContents contents = ReadPicFile(path);
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    Fail(kExitFailure, folder + ": " + std::strerror(errno));
  }
  const std::vector<std::string> names = ExtractNames(contents, request);
  CheckExtractNames(request, names);
  for (std::size_t i = 0; i < contents.pictures.size(); ++i) {
    const Bitmap& image = contents.pictures[i].image;
    std::vector<std::uint8_t> bytes;
    if (request.pbm) {
      bytes = EncodePbm(image);
    } else if (!(request.monitor ? EncodeMonitorPng(contents.pictures[i], colour, bytes, error)
                                 : EncodePng(image, bytes, error))) {
      Fail(kExitFailure, path + ": picture " + std::to_string(i + 1) + ": " + error);
    }
    WriteExtractedFile(folder + "/" + names[i], bytes);
  }
  if (!request.monitor) {
    std::string list = PictureLines(contents, request.pbm);
    WriteExtractedFile(folder + "/" + names.back(),
                       std::vector<std::uint8_t>(list.begin(), list.end()));
  }
  ReportNotes(path, contents);
  if (!contents.damage.empty()) Fail(kExitFailure, path + ": " + contents.damage);
  return kExitOk;
}

int RunPicmake(int argc, char** argv) {
  Request request = ParseCommandLine(argc, argv);
  if (request.mode == Mode::kList) return ListPictures(request);
  if (request.mode == Mode::kExtract) return ExtractPictures(request);
  ExpandImages(request);
  RefuseToReplaceAnInput(request);
  std::vector<std::uint8_t> pic = BuildPicFile(request);
  std::string error;
  if (!WriteOutputFile(request.files[0], pic, "picmake", error)) {
    Fail(kExitFailure, request.files[0] + ": " + error);
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures are held whole; one beyond the memory ends the run with a
  // message, not an abort.
  try {
    FinishRun(kTool, RunPicmake(argc, argv));
  } catch (const std::bad_alloc&) {
    Fail(kExitFailure, "out of memory");
  }
}
