#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/CompanionExit.h"
#include "common/HelpVersion.h"
#include "pic/AdapterGeometry.h"
#include "pic/PicFormat.h"
#include "pic/PicWriter.h"
#include "picmake/Dither.h"
#include "picmake/Fit.h"

// What picmake's stages share: its stop, and the command line
// as parsed.

// PIC files of tens of thousands of full screens.
constexpr std::size_t kMaxPicBytes = std::size_t{1} << 30;

// picmake's name, version and --help text.
extern const common::ToolDescription kTool;

// "picmake: " and the message on standard error, and the exit code; a fault
// of the command line adds the pointer to --help.
[[noreturn]] void Fail(common::CompanionExit code, const std::string& message);

enum class Mode { kBuild, kList, kExtract };

struct ImageSettings {
  pic::PictureSettings picture;
  std::uint8_t version = pic::kHighestPicVersion;
  std::optional<Dither> dither;          // unset: chosen by the picture
  const char* tone_option = "--dither";  // the option that set it, for the messages
  int threshold = 128;
  bool invert = false;
  bool srgb_light = false;  // --light=srgb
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
  const pic::AdapterGeometry* adapter = &pic::kCgaGeometry;
  std::string adapter_name;        // as the command line named it; empty: the default
  std::vector<std::string> files;  // OUTPUT, or SHOW.PIC and OUTDIR
  std::vector<ImageArgument> images;
  bool pbm = false;
  bool force = false;         // --extract replaces files of the names it writes
  bool monitor = false;       // --aspect=monitor: pictures for viewing, not rebuilding
  std::string aspect_option;  // as given, for the messages
};

// The command line, checked: a fault ends the run with kExitUsage; --help
// and --version are answered here.
Request ParseCommandLine(int argc, char** argv);
