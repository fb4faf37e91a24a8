// Making a PIC file: each IMAGE read, fitted, made two levels and placed.

#include "picmake/Build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/HelpVersion.h"
#include "common/OutputFile.h"
#include "common/Progress.h"
#include "pic/PicFormat.h"
#include "pic/PicWalker.h"
#include "pic/PicWriter.h"
#include "picmake/GifFrames.h"
#include "picmake/ImageList.h"
#include "picmake/ImageReader.h"
#include "picmake/PicReader.h"
#include "picmake/Slides.h"

using common::Complain;
using common::EndProgress;
using common::IsInputFile;
using common::kExitFailed;
using common::kExitUsage;
using common::StartProgress;
using common::StepProgress;
using pic::AdapterGeometry;
using pic::AppendPicture;
using pic::Bitmap;
using pic::CheckPictureFits;
using pic::kHerculesGeometry;
using pic::kHighestPicVersion;
using pic::kPicHeaderSize;
using pic::PictureSettings;
using pic::PixelAspect;
using pic::StartsLikePic;

namespace {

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

// The box an image is fitted to or centred in: the --size box at the
// position, or the screen from the position to its right and bottom edges.
PixelBox PlacementBox(const AdapterGeometry& adapter, const ImageSettings& settings,
                      const std::string& path) {
  if (settings.size) return *settings.size;
  int room_x = adapter.width - settings.picture.x;
  int room_y = adapter.height - settings.picture.y;
  if (settings.picture.x < 0 || settings.picture.y < 0 || room_x <= 0 || room_y <= 0) {
    Fail(kExitFailed, path + ": no room on the " + adapter.name + " screen at " +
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

// `own_size` is the picture's size in its file, which a scaled SVG is
// drawn at its target size from.
Bitmap MakeBitmap(const LightImage& source, const ImageSize& own_size,
                  const ImageSettings& settings, const AdapterGeometry& adapter,
                  const std::string& path) {
  bool two_levels = HasTwoLevels(source);
  const LightImage* scaled = &source;
  LightImage resized;
  if (IsScaled(settings)) {
    PixelBox target = TargetSize(adapter, settings, own_size, path);
    if (target.width != source.width || target.height != source.height) {
      if (!Resample(source, target, resized)) Fail(kExitFailed, path + ": out of memory");
      scaled = &resized;
      two_levels = false;
    }
  }
  const LightImage& light = *scaled;
  // Two levels pass as they are unless a dither is asked for by name.
  if (two_levels && settings.dither.value_or(Dither::kNone) == Dither::kNone)
    return TakeTwoLevels(light, settings.invert);
  ToneSettings tone;
  tone.dither =
      settings.dither.value_or(HasTwoLevels(light) ? Dither::kNone : Dither::kFloydSteinberg);
  tone.threshold = settings.threshold;
  tone.invert = settings.invert;
  tone.srgb_light = settings.srgb_light;
  return MakeTwoLevels(light, tone);
}

// One picture of the show: an image's bitmap and where it is drawn.
struct Slide {
  Bitmap image;
  PictureSettings picture;
};

Slide MakeSlide(const LightImage& light, const ImageSize& own_size, const ImageSettings& settings,
                const AdapterGeometry& adapter, const std::string& path) {
  Slide slide;
  slide.image = MakeBitmap(light, own_size, settings, adapter, path);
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

// The size a picture is scaled to, if it is: an SVG is drawn at it rather
// than its pixels scaled, and a large JPEG decoded at a fraction of its size.
ImageSize TargetImageSize(const ImageArgument& argument, const AdapterGeometry& adapter,
                          const ImageSize& size) {
  if (!IsScaled(argument.settings) || size.width == 0 || size.height == 0) return {};
  const PixelBox target = TargetSize(adapter, argument.settings, size, argument.path);
  return {target.width, target.height};
}

// Said after a picture that does not fit: most are photographs taken at
// their own size by mistake.
constexpr const char* kFitHint = " (--fit scales it to fill the screen)";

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
    Fail(kExitFailed, path + ": " + error);
  }
  return data;
}

// Checks, from an image's header, that it can be taken: an image that
// cannot fit is refused before its pixels are decoded.
ImageSize CheckImageHeader(const std::vector<std::uint8_t>& data, const ImageArgument& argument,
                           const AdapterGeometry& adapter) {
  const std::string& path = argument.path;
  const ImageSettings& settings = argument.settings;
  std::string error;
  ImageSize size;
  if (!ProbeImage(data, size, error)) Fail(kExitFailed, path + ": " + error);
  if (!IsScaled(settings) && size.width > 0 && size.height > 0) {
    Bitmap outline;
    outline.width = size.width;
    outline.height = size.height;
    error = CheckPictureFits(adapter, outline,
                             PlaceImage(adapter, settings, size.width, size.height, path));
    if (!error.empty()) Fail(kExitFailed, path + ": " + error + kFitHint);
  }
  return size;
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
  if (settings.srgb_light) names.emplace_back("--light");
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
    Fail(kExitFailed, path + ": a PIC file for " + other.name + ", and OUTPUT is for " +
                          adapter.name + " (" + AdapterOption(other) + " makes a " + other.name +
                          " file)");
  }
  if (!contents.damage.empty()) Fail(kExitFailed, path + ": " + contents.damage);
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
  const ImageSize size = CheckImageHeader(data, argument, adapter);
  const ImageFormat format = SniffImageFormat(data);
  bool first = true;
  Slide slide;
  auto append = [&](const LightImage& light, bool repeats) {
    // A frame that repeats the one before is the same slide again.
    if (!repeats || first) {
      // A picture's size is the one in its file, whatever size it was
      // decoded or drawn at; only the pages of a TIFF have sizes of their own.
      const ImageSize own_size = settings.frames ? ImageSize{light.width, light.height} : size;
      slide = MakeSlide(light, own_size, settings, adapter, path);
      std::string error = CheckPictureFits(adapter, slide.image, slide.picture);
      if (!error.empty()) Fail(kExitFailed, path + ": " + error + (settings.fit ? "" : kFitHint));
    }
    if (first && settings.clear && !CoversScreen(slide.picture, slide.image, adapter))
      AppendBlankScreen(pic, adapter, settings);
    first = false;
    AppendPicture(pic, adapter, settings.version, slide.picture, slide.image);
  };
  std::string error;
  const std::size_t frames = CountFrames(data);
  if (settings.frames) {
    if (!CheckFrameWork(frames, size, error) || !DecodeFrames(data, kMaxImagePixels, append, error))
      Fail(kExitFailed, path + ": " + error);
    return;
  }
  if (frames > 1) {
    const bool pages = format == ImageFormat::kTiff;
    Complain(kTool, path + ": " + (pages ? "a " : "an animated ") + ImageFormatName(format) +
                        " of " + std::to_string(frames) + (pages ? " pages" : " frames") +
                        ": only the first is taken (--frames takes every " +
                        (pages ? "page)" : "frame)"));
  }
  LightImage light;
  std::string warning;
  if (!DecodeImage(data, kMaxImagePixels, light, error, &warning,
                   TargetImageSize(argument, adapter, size)))
    Fail(kExitFailed, path + ": " + error);
  if (!warning.empty())
    Complain(kTool, path + ": " + ImageFormatName(format) + " warning: " + warning +
                        " (the picture is taken)");
  data = {};
  append(light, false);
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

}  // namespace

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
  StartProgress("picmake: making " + request.files[0], "images", request.images.size());
  for (std::size_t i = 0; i < request.images.size(); ++i) {
    AppendImage(pic, request.images[i], *request.adapter);
    StepProgress(i + 1);
  }
  EndProgress();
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
    std::vector<std::string> skipped;
    std::string error;
    const bool found = ExpandImageName(argument.path, paths, skipped, error);
    for (const std::string& line : skipped) Complain(kTool, line);
    if (!found) Fail(kExitFailed, argument.path + ": " + error);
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
    if (taken == 0) Fail(kExitFailed, argument.path + ": holds no picture but OUTPUT");
  }
  request.images = std::move(images);
}
