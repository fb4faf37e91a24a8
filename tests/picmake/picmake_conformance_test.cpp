// Public conformance suites, read by picmake and by ImageMagick.
//
// conformance/png holds the PNG suite: every file whose name begins with
// "x" is corrupt and must be refused; every other one must give the light
// ImageMagick gives. conformance/bmp holds BMP suite files: those under b/
// are bad (refused, or read without a crash), those under g/ good, and the
// q/ ones are RLE files that skip pixels, which the suite leaves undefined
// and every reader may show as it likes. ImageMagick's reading of each of
// these BMPs was checked once against the suite's reference pictures: the
// same to an 8-bit step (its 16-bit ones round 5-bit samples up or down
// one), the skipped pixels painted in the palette's first colour as in one
// of the suite's renderings of them.
//
// The figures, printed by the test: PNG suite 155 of 161 good files agree,
// 6 differ (listed below, with why), 14 of 14 bad files refused; BMP suite
// 27 of 27 good files agree, the 4 skipping RLE files differ (listed), of
// 20 bad files 7 refused and 13 read without harm (listed).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "picmake/ImageReader.h"
#include "tests/picmake/picmake_run.h"
#include "tests/support/Run.h"

namespace flikka_test {
namespace {

const fs::path kSuites = CONFORMANCE_DIR;

// A file the suites call good that picmake reads otherwise, and why.
struct KnownDifference {
  const char* file;
  const char* reason;
};

// Bad files that picmake may read all the same, as other readers do: the
// fault does not touch the pixels picmake needs.
struct Tolerated {
  const char* file;
  const char* reason;
};

// libpng composes 8-bit samples with their alpha in steps of 1/255 of full
// light, so the darkest part-covered pixels land a step of light apart.
constexpr const char* kAlphaSteps = "8-bit alpha composed in 1/255 steps of light";
// The suite leaves the pixels an RLE file skips undefined; picmake shows
// them as transparent over its dark screen, the suite's own transparent
// rendering, where ImageMagick paints them in the palette's first colour.
constexpr const char* kSkippedPixels = "skipped RLE pixels dark, not palette colour 0";

const KnownDifference kKnownDifferences[] = {
    {"basi4a08.png", kAlphaSteps},
    {"basn4a08.png", kAlphaSteps},
    {"bgai4a08.png", kAlphaSteps},
    {"bgbn4a08.png", kAlphaSteps},
    {"pp0n6a08.png", kAlphaSteps},
    // libpng's 16-bit gamma table drops the low bits of a sample: one dark
    // pixel of this 0.4 gamma file is half a percent of full light off.
    {"g04n0g16.png", "16-bit gamma table of libpng"},
    {"q/pal4rlecut.bmp", kSkippedPixels},
    {"q/pal4rletrns.bmp", kSkippedPixels},
    {"q/pal8rlecut.bmp", kSkippedPixels},
    {"q/pal8rletrns.bmp", kSkippedPixels},
};

// Header fields no pixel depends on, odd bit fields, and RLE runs that pass the end of a
// row or of the picture (clipped), as other readers take them.
const Tolerated kToleratedBad[] = {
    {"b/badbitssize.bmp", "wrong size of the pixel data, unused"},
    {"b/baddens1.bmp", "absurd pixel density, unused"},
    {"b/baddens2.bmp", "absurd pixel density, unused"},
    {"b/badfilesize.bmp", "wrong file size, unused"},
    {"b/badplanes.bmp", "planes other than 1, unused"},
    {"b/badrle.bmp", "runs past a row's end, clipped"},
    {"b/badrlebis.bmp", "runs past a row's end, clipped"},
    {"b/badrleter.bmp", "runs past the picture's end, clipped"},
    {"b/badrle4.bmp", "runs past a row's end, clipped"},
    {"b/badrle4bis.bmp", "runs past a row's end, clipped"},
    {"b/badrle4ter.bmp", "runs past the picture's end, clipped"},
    {"b/pal8badindex.bmp", "a colour past the palette, shown dark"},
    {"b/rgb16-880.bmp", "bit fields of 8, 8 and 0 bits, taken as they are"},
};

// Bad files whose refusal must name their fault.
struct Refusal {
  const char* file;
  const char* names;
};

const Refusal kRefusals[] = {
    {"b/badbitcount.bmp", "bits a pixel"},
    {"b/badwidth.bmp", "negative width"},
    {"b/reallybig.bmp", "larger than"},
    {"b/shortfile.bmp", "ends early"},
    {"xcsn0g01.png", "CRC"},
};

template <typename Entry, std::size_t N>
const Entry* Lookup(const Entry (&table)[N], const std::string& file) {
  for (const Entry& entry : table)
    if (file == entry.file) return &entry;
  return nullptr;
}

std::vector<fs::path> FilesOf(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The suite's name of a file: its path under the suite's folder.
std::string SuiteName(const fs::path& suite, const fs::path& file) {
  return fs::relative(file, suite).generic_string();
}

// The gamma a PNG's gAMA chunk states, in 1/100000 steps; 0 without one.
std::uint32_t PngGamma(const Bytes& data) {
  for (std::size_t at = 8; at + 12 <= data.size();) {
    const std::uint32_t length = static_cast<std::uint32_t>(data[at]) << 24 | data[at + 1] << 16 |
                                 data[at + 2] << 8 | data[at + 3];
    const std::string type(data.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           data.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (type == "gAMA" && length == 4 && at + 12 <= data.size())
      return static_cast<std::uint32_t>(data[at + 8]) << 24 | data[at + 9] << 16 |
             data[at + 10] << 8 | data[at + 11];
    if (type == "IDAT") break;
    at += 12 + std::size_t{length};
  }
  return 0;
}

bool NearSrgbGamma(std::uint32_t gamma) {
  return gamma == 0 || (gamma > 44000 && gamma < 47000);
}

// ImageMagick's reading of each file, written as PAM files (colour and
// alpha as the file has them) under `out`, one run for them all.
void ImageMagickReadings(const std::vector<fs::path>& files, const fs::path& out) {
  if (files.empty()) return;
  std::vector<std::string> args = {"-depth", "16", "-format", "pam", "-path", out.string()};
  for (const fs::path& file : files) args.push_back(file.string());
  const test_support::RunResult run =
      test_support::Run(test_support::Command{"/usr/bin/mogrify", args, out});
  // A cut RLE file makes ImageMagick complain and fail, after it has
  // written its reading; every reading is looked for on its own.
  for (const fs::path& file : files)
    EXPECT_TRUE(fs::exists(out / (file.stem().string() + ".pam"))) << file << run.error;
}

// ImageMagick keeps a PNG's samples as they stand; a file of another gamma
// than sRGB's is taken to linear light by its gamma and then to sRGB, so
// that its PAM holds what the screen should show.
void ImageMagickReadingOfGamma(const fs::path& file, std::uint32_t gamma, const fs::path& out) {
  const std::string exponent = std::to_string(100000.0 / gamma);
  const test_support::RunResult run = test_support::Run(test_support::Command{
      "/usr/bin/convert",
      {file.string(), "-depth", "16", "-evaluate", "pow", exponent, "-set", "colorspace", "RGB",
       "-colorspace", "sRGB", (out / file.stem()).string() + ".pam"},
      out});
  ASSERT_EQ(run.exit_code, 0) << run.error << run.output;
}

// How far apart two readings are, in steps of 8-bit sRGB at the worst
// pixel; -1 when their sizes differ.
double WorstStep(const LightImage& got, const LightImage& expected) {
  if (got.width != expected.width || got.height != expected.height) return -1;
  auto encoded = [](std::uint16_t light) {
    const double linear = light / 65535.0;
    return 255 * (linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
  };
  double worst = 0;
  for (std::size_t i = 0; i < got.light.size(); ++i)
    worst = std::max(worst, std::abs(encoded(got.light[i]) - encoded(expected.light[i])));
  return worst;
}

struct Figures {
  int agree = 0;
  int refused = 0;
  int differ = 0;
};

// Reads every file of a suite and checks it against ImageMagick's reading
// (good files, to within `steps`) or for a refusal with a message (bad
// ones). Every outcome is printed, with the figures at the end.
Figures CheckSuite(const fs::path& suite, const std::string& extension,
                   bool (*is_bad)(const std::string&), double steps) {
  TempDir dir;
  std::vector<fs::path> good;
  std::vector<fs::path> plain;
  for (const fs::path& file : FilesOf(suite, extension)) {
    if (is_bad(SuiteName(suite, file))) continue;
    good.push_back(file);
    const std::uint32_t gamma = extension == ".png" ? PngGamma(ReadFileBytes(file)) : 0;
    if (NearSrgbGamma(gamma))
      plain.push_back(file);
    else
      ImageMagickReadingOfGamma(file, gamma, dir.path());
  }
  ImageMagickReadings(plain, dir.path());

  Figures figures;
  for (const fs::path& file : FilesOf(suite, extension)) {
    const std::string name = SuiteName(suite, file);
    SCOPED_TRACE(name);
    LightImage image;
    std::string error;
    const bool read = DecodeImage(ReadFileBytes(file), kMaxImagePixels, image, error);
    if (is_bad(name)) {
      const Tolerated* tolerated = Lookup(kToleratedBad, name);
      if (!read) {
        EXPECT_FALSE(error.empty());
        if (const Refusal* refusal = Lookup(kRefusals, name)) {
          EXPECT_NE(error.find(refusal->names), std::string::npos) << error;
        }
        EXPECT_EQ(tolerated, nullptr) << "now refused: " << error;
        std::printf("%-28s refused: %s\n", name.c_str(), error.c_str());
      } else {
        EXPECT_NE(tolerated, nullptr)
            << "a bad file read as " << image.width << "x" << image.height;
        std::printf("%-28s read (%s)\n", name.c_str(), tolerated ? tolerated->reason : "?");
      }
      ++figures.refused;
      continue;
    }
    const KnownDifference* known = Lookup(kKnownDifferences, name);
    double worst = -2;
    if (read) {
      LightImage reference;
      std::string reference_error;
      const fs::path reading = dir / (file.stem().string() + ".pam");
      if (fs::exists(reading)) {
        EXPECT_TRUE(
            DecodeImage(ReadFileBytes(reading), kMaxImagePixels, reference, reference_error))
            << reference_error;
        worst = WorstStep(image, reference);
      }
    }
    const bool agrees = read && worst >= 0 && worst <= steps;
    if (agrees) {
      EXPECT_EQ(known, nullptr) << "now agrees";
      ++figures.agree;
      std::printf("%-28s agrees (worst %.2f steps)\n", name.c_str(), worst);
    } else {
      EXPECT_NE(known, nullptr) << (read ? "differs by " + std::to_string(worst) + " steps"
                                         : "refused: " + error);
      ++figures.differ;
      std::printf("%-28s differs: %s (%s)\n", name.c_str(),
                  read ? std::to_string(worst).c_str() : error.c_str(),
                  known ? known->reason : "?");
    }
  }
  return figures;
}

void Print(const char* suite, const Figures& figures) {
  std::printf("%s suite: %d agree, %d bad files refused or read, %d differ\n", suite, figures.agree,
              figures.refused, figures.differ);
}

TEST(ConformanceTest, PngSuite) {
  // A bad file's name begins with "x".
  const Figures figures = CheckSuite(
      kSuites / "png", ".png", [](const std::string& name) { return name[0] == 'x'; }, 1.05);
  Print("PNG", figures);
}

TEST(ConformanceTest, BmpSuite) {
  const Figures figures = CheckSuite(
      kSuites / "bmp", ".bmp", [](const std::string& name) { return name.rfind("b/", 0) == 0; },
      1.05);
  Print("BMP", figures);
}

}  // namespace
}  // namespace flikka_test
