// picmake with real pictures: what each picture becomes on the screen, how
// it is scaled, how PIC files are taken apart and made again byte for byte,
// and where OUTPUT goes when it is a link, a FIFO or a file with its own
// permissions.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/flikka/engine_support.h"
#include "tests/flikka/graphics_decoders.h"
#include "tests/picmake/picmake_run.h"
#include "tests/picmake/picture_support.h"

namespace flikka_test {
namespace {

// A PNG of `width` x `height` from one 8-bit grey value (and alpha) a pixel.
Bytes GreyPng(int width, int height, const std::function<std::vector<unsigned>(int, int)>& pixel,
              bool alpha = false) {
  picture_test::PngPicture png;
  png.color_type = alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
  png.width = width;
  png.height = height;
  png.samples = pixel;
  return picture_test::MakePng(png);
}

bool BlockLit(const Bytes& block, int x, int y) {
  int row_bytes = (BlockWidth(block) + 7) / 8;
  return (block[4 + y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
}

// What each picture becomes: two-level pictures as they are at any
// threshold; greys by the threshold or dithered; transparency dark.
TEST(PicmakePictures, EachPictureGivesItsPixels) {
  TempDir dir;
  // 1-bit grey PNG: white (1) pixels where x + y is odd.
  picture_test::PngPicture bits;
  bits.bit_depth = 1;
  bits.width = 13;
  bits.height = 3;
  bits.samples = [](int x, int y) { return std::vector<unsigned>{(x + y) % 2 ? 1u : 0u}; };
  WriteFile(dir / "bits.png", picture_test::MakePng(bits));
  auto odd = [](int x, int y) { return (x + y) % 2 == 1; };
  // The same in PBM, black where x + y is odd: black is lit.
  std::string pbm = "P1 13 3\n";
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 13; ++x) pbm += odd(x, y) ? "1 " : "0 ";
  WriteFile(dir / "bits.pbm", Bytes(pbm.begin(), pbm.end()));
  // Every grey once, left to right.
  WriteFile(dir / "ramp.png",
            GreyPng(256, 1, [](int x, int) { return std::vector<unsigned>{unsigned(x)}; }));
  // White, half of it transparent.
  WriteFile(dir / "alpha.png", GreyPng(
                                   8, 2,
                                   [](int x, int) {
                                     return std::vector<unsigned>{255u, x < 4 ? 255u : 0u};
                                   },
                                   true));
  // A flat mid grey (sRGB 188 is half the light).
  WriteFile(dir / "grey.png", GreyPng(64, 64, [](int, int) { return std::vector<unsigned>{188}; }));

  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::function<bool(int, int)> lit;
  } cases[] = {
      {"two levels as they are", {"OUT.PIC", "bits.png"}, odd},
      {"at threshold 0", {"OUT.PIC", "--threshold=0", "bits.png"}, odd},
      {"at threshold 255", {"OUT.PIC", "--threshold=255", "--dither=none", "bits.png"}, odd},
      {"inverted", {"OUT.PIC", "--invert", "bits.png"}, [&](int x, int y) { return !odd(x, y); }},
      {"PBM black is lit", {"OUT.PIC", "--threshold=0", "bits.pbm"}, odd},
      {"greys from the threshold up",
       {"OUT.PIC", "--dither=none", "--threshold=100", "ramp.png"},
       [](int x, int) { return x >= 100; }},
      {"a threshold alone is no dithering, not ignored",
       {"OUT.PIC", "--threshold=100", "ramp.png"},
       [](int x, int) { return x >= 100; }},
      {"a threshold after a dither replaces it",
       {"OUT.PIC", "--dither=fs", "--threshold=100", "ramp.png"},
       [](int x, int) { return x >= 100; }},
      {"inverted threshold",
       {"OUT.PIC", "--dither=none", "--threshold=100", "--invert", "ramp.png"},
       [](int x, int) { return x < 100; }},
      {"transparent parts are dark", {"OUT.PIC", "alpha.png"}, [](int x, int) { return x < 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Made made = Make(dir, c.args);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    ASSERT_EQ(made.pictures.size(), 1u);
    const Bytes& block = made.pictures[0].block;
    for (int y = 0; y < BlockHeight(block); ++y)
      for (int x = 0; x < BlockWidth(block); ++x)
        ASSERT_EQ(BlockLit(block, x, y), c.lit(x, y)) << x << "," << y;
  }
  // Half the light lights half the pixels with either dither asked for.
  for (std::string dither : {"--dither=fs", "--dither=ordered"}) {
    SCOPED_TRACE(dither);
    Made made = Make(dir, {"OUT.PIC", dither, "grey.png"});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    int lit = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) lit += BlockLit(made.pictures[0].block, x, y);
    EXPECT_NEAR(lit, 2048, 64);
  }
  // A --dither after a threshold decides again.
  Made ordered = Make(dir, {"OUT.PIC", "--dither=ordered", "ramp.png"});
  Made overridden = Make(dir, {"OUT.PIC", "--threshold=100", "--dither=ordered", "ramp.png"});
  ASSERT_EQ(ordered.exit_code, 0);
  EXPECT_EQ(overridden.pictures[0].block, ordered.pictures[0].block);
}

TEST(PicmakePictures, FitAndSizeScaleToTheScreen) {
  TempDir dir;
  // 40x30 (4:3) and 30x30 pictures in two greys.
  auto two_greys = [](int x, int) { return std::vector<unsigned>{x % 3 ? 40u : 220u}; };
  WriteFile(dir / "photo.png", GreyPng(40, 30, two_greys));
  WriteFile(dir / "square.png", GreyPng(30, 30, two_greys));
  struct Case {
    std::vector<std::string> args;
    int width, height;
  } cases[] = {
      {{"-a", "hercules", "OUT.PIC", "--fit", "photo.png"}, 720, 348},
      {{"OUT.PIC", "--fit", "photo.png"}, 640, 200},
      {{"-a", "hercules", "OUT.PIC", "--fit", "square.png"}, 540, 348},
      {{"OUT.PIC", "--fit", "square.png"}, 480, 200},
      {{"-a", "hercules", "OUT.PIC", "-p", "360,174", "--fit", "photo.png"}, 360, 174},
      {{"OUT.PIC", "--fit", "--size=100x100", "square.png"}, 100, 42},
      {{"OUT.PIC", "--size=100x17", "square.png"}, 100, 17},
      {{"OUT.PIC", "--size=100x17", "--no-fit", "square.png"}, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    Made made = Make(dir, c.args);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    ASSERT_EQ(made.pictures.size(), 1u);
    EXPECT_EQ(BlockWidth(made.pictures[0].block), c.width);
    EXPECT_EQ(BlockHeight(made.pictures[0].block), c.height);
  }
  // Without --fit a picture too large for the screen is refused from its
  // size, and --fit finds no room past the screen's edge.
  Made refused = Make(dir, {"OUT.PIC", "--size=700x10", "photo.png"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.output,
            "picmake: photo.png: the image of 700x10 pixels at 0,0 does not fit the CGA screen of "
            "640x200 pixels (--fit scales it to fill the screen)\n");
  Made no_room = Make(dir, {"OUT.PIC", "-p", "640,0", "--fit", "photo.png"});
  EXPECT_EQ(no_room.exit_code, 1);
  EXPECT_EQ(no_room.output, "picmake: photo.png: no room on the CGA screen at 640,0\n");
}

// Bad pictures: a message naming the file, exit 1, OUTPUT as it was.
TEST(PicmakePictures, BadPicturesLeaveOutputAsItWas) {
  TempDir dir;
  Bytes png = GreyPng(9, 7, [](int x, int) { return std::vector<unsigned>{unsigned(x * 20)}; });
  WriteFile(dir / "cut.png", Bytes(png.begin(), png.begin() + 60));
  Bytes huge = png;
  huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;  // 100000 wide
  huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;  // 100000 high
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, huge.data() + 12, 17));
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  WriteFile(dir / "huge.png", huge);
  WriteFile(dir / "none.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0x3B});
  fs::create_directory(dir / "folder");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"OUT.PIC", "cut.png"}, "picmake: cut.png: bad PNG: "},
      {{"OUT.PIC", "huge.png"},
       "picmake: huge.png: the image of 100000x100000 pixels at 0,0 does not fit the CGA screen "
       "of 640x200 pixels (--fit scales it to fill the screen)\n"},
      {{"OUT.PIC", "--fit", "huge.png"},
       "picmake: huge.png: the image of 100000x100000 pixels is larger than the 67108864 pixels "
       "picmake reads\n"},
      {{"OUT.PIC", "none.gif"}, "picmake: none.gif: the image has no pixels\n"},
      {{"OUT.PIC", "folder"}, "picmake: folder: a folder without pictures\n"},
      {{"OUT.PIC", "/dev/zero"},
       "picmake: /dev/zero: not a picture picmake reads (PNG, JPEG, GIF, BMP, TIFF, WebP, SVG, "
       "netpbm P1-P7 or PIC)\n"},
  };
  WriteFile(dir / "OUT.PIC", Bytes{'o', 'l', 'd'});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult run = RunPicmake(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.output.starts_with(c.message)) << run.output;
    EXPECT_EQ(ReadFileBytes(dir / "OUT.PIC"), (Bytes{'o', 'l', 'd'}));
  }
}

// --- Taking PIC files apart ---------------------------------------------------

// Extracts SHOW.PIC into `out` in the format, rebuilds from pictures.txt in
// that folder, and expects the same bytes; --list prints the same lines.
void ExpectRoundTrip(const TempDir& dir, const Bytes& show, const std::string& format) {
  WriteFile(dir / "SHOW.PIC", show);
  fs::remove_all(dir / "out");
  RunResult extract =
      RunPicmake(dir.path(), {"--extract", "--format=" + format, "SHOW.PIC", "out"});
  ASSERT_EQ(extract.exit_code, 0) << extract.output;
  EXPECT_EQ(extract.output, "");
  Bytes list = ReadFileBytes(dir / "out" / "pictures.txt");
  std::string text(list.begin(), list.end());
  RunResult listed = RunPicmake(dir.path(), {"--list", "--format", format, "SHOW.PIC"});
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_EQ(listed.output, text);
  std::vector<std::string> args{"../COPY.PIC"};
  std::istringstream words(text);
  for (std::string word; words >> word;) args.push_back(word);
  RunResult rebuilt = RunPicmake(dir / "out", args);
  ASSERT_EQ(rebuilt.exit_code, 0) << rebuilt.output;
  EXPECT_EQ(ReadFileBytes(dir / "COPY.PIC"), show);
}

TEST(PicmakeExtract, PicturesMakeTheFileAgainByteForByte) {
  TempDir dir;
  // Hand-built files: every version, both adapters, draw-only pictures,
  // widths that leave part of a byte, the largest pictures.
  std::vector<Pic> cga = {CgaPic(PatternBlock(640, 200, 1)), CgaPic(PatternBlock(13, 5, 2), 3, 7),
                          CgaPic(PatternBlock(1, 1, 3), 639, 199)};
  std::vector<Pic> hercules = {HercPic(PatternBlock(720, 348, 4)),
                               HercPic(PatternBlock(9, 17, 5), 700, 300),
                               HercPic(MakeBlock(8, 2, [](int, int) { return false; }), 1, 1)};
  for (std::size_t i = 0; i < 3; ++i) {
    cga[i].version = static_cast<std::uint8_t>(i);
    hercules[i].version = static_cast<std::uint8_t>(2 - i);
    cga[i].draw_only = hercules[i].draw_only = i == 1;
  }
  for (const std::string format : {"png", "pbm"}) {
    SCOPED_TRACE(format);
    ExpectRoundTrip(dir, PicBytes(cga), format);
    ExpectRoundTrip(dir, PicBytes(hercules), format);
  }
  // A file picmake made from a photograph, fitted and dithered.
  WriteFile(dir / "photo.png", GreyPng(40, 30, [](int x, int y) {
              return std::vector<unsigned>{unsigned(x * 6 + y)};
            }));
  ASSERT_EQ(RunPicmake(dir.path(),
                       {"-a", "hercules", "MADE.PIC", "--fit", "photo.png", "-d", "-V0",
                        "--dither=ordered", "-p", "5,6", "--no-fit", "--size=50x20", "photo.png"})
                .exit_code,
            0);
  ExpectRoundTrip(dir, ReadFileBytes(dir / "MADE.PIC"), "png");
  EXPECT_EQ(ReadFileBytes(dir / "out" / "pictures.txt"), [] {
    std::string text =
        "--adapter=hercules --pic-version=2 --position=0,0 --size=720x348 --shown "
        "001.png\n"
        "--adapter=hercules --pic-version=0 --position=5,6 --size=50x20 --draw-only "
        "002.png\n";
    return Bytes(text.begin(), text.end());
  }());
}

// A damaged file: the pictures before the damage are written and listed,
// then a message and exit 1.
TEST(PicmakeExtract, DamagedFilesGiveWhatComesBeforeTheDamage) {
  TempDir dir;
  Bytes good = PicBytes({CgaPic(PatternBlock(16, 2, 1)), CgaPic(PatternBlock(9, 3, 2), 1, 1)});
  auto with = [&](Pic damaged) {
    Bytes bytes = good;
    Bytes more = PicBytes({damaged});
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
  };
  Pic version3 = CgaPic(PatternBlock(8, 1, 3));
  version3.version = 3;
  Pic ega = CgaPic(PatternBlock(8, 1, 3));
  ega.driver = 3;
  Pic too_big = CgaPic(Bytes(16385, 0));
  Pic too_small = CgaPic(PatternBlock(16, 4, 3));
  too_small.image_size = 11;
  Bytes cut_block = PicBytes({CgaPic(PatternBlock(8, 3, 3))});
  cut_block.pop_back();
  Bytes cut_block_file = good;
  cut_block_file.insert(cut_block_file.end(), cut_block.begin(), cut_block.end());
  Bytes cut_header_file = good;
  cut_header_file.insert(cut_header_file.end(), {2, 0, 1, 0, 4});
  Bytes mixed_file = with(HercPic(PatternBlock(8, 1, 3)));
  struct Case {
    Bytes file;
    std::string damage;
  } cases[] = {
      {cut_header_file, "picture 3 (at byte 42): the file ends inside its header, 5 of 12 bytes"},
      {cut_block_file, "picture 3 (at byte 42): the file ends inside its block, 6 of 7 bytes"},
      {with(version3), "picture 3 (at byte 42): format version 3 (0 to 2 are known)"},
      {with(ega),
       "picture 3 (at byte 42): made for graphics driver 3, mode 4, neither CGA nor "
       "Hercules"},
      {mixed_file, "picture 3 (at byte 42): made for Hercules in a file for CGA"},
      {with(too_big),
       "picture 3 (at byte 42): its block of 16385 bytes is larger than the "
       "16384-byte CGA screen buffer"},
      {with(too_small),
       "picture 3 (at byte 42): its block of 11 bytes is too small for the 16x4 "
       "pixels it describes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    WriteFile(dir / "SHOW.PIC", c.file);
    fs::remove_all(dir / "out");
    RunResult run = RunPicmake(dir.path(), {"--extract", "SHOW.PIC", "out"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "picmake: SHOW.PIC: " + c.damage + "\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"001.png", "002.png", "pictures.txt"}));
    RunResult list = RunPicmake(dir.path(), {"--list", "SHOW.PIC"});
    EXPECT_EQ(list.exit_code, 1);
    Bytes written = ReadFileBytes(dir / "out" / "pictures.txt");
    EXPECT_EQ(list.output, std::string(written.begin(), written.end()) +
                               "picmake: SHOW.PIC: " + c.damage + "\n");
  }
  // Cut anywhere, no crash: the whole pictures before the cut, exit 1.
  for (std::size_t length = 1; length < good.size(); ++length) {
    if (length == 20) continue;  // the first picture whole
    WriteFile(dir / "SHOW.PIC", Bytes(good.begin(), good.begin() + length));
    RunResult run = RunPicmake(dir.path(), {"--list", "SHOW.PIC"});
    ASSERT_EQ(run.exit_code, 1) << length;
    ASSERT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), length < 20 ? 1 : 2);
  }
}

// What picmake cannot make again is named, and the rest still extracted.
TEST(PicmakeExtract, DetailsThatCannotBeMadeAgainAreNamed) {
  TempDir dir;
  Pic flag = CgaPic(PatternBlock(8, 1, 1));
  flag.draw_only = 5;
  Pic padded = CgaPic(MakeBlock(3, 1, [](int, int) { return true; }));
  padded.block[4] = 0xFF;
  Pic longer = CgaPic(PatternBlock(8, 1, 1));
  longer.block.push_back(0);
  Pic outside = CgaPic(PatternBlock(8, 1, 1), -1, 0);
  WriteFile(dir / "SHOW.PIC", PicBytes({flag, padded, longer, outside}));
  RunResult run = RunPicmake(dir.path(), {"--extract", "SHOW.PIC", "out"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "picmake: SHOW.PIC: picture 1: its draw-only flag 5 is made again as 1\n"
            "picmake: SHOW.PIC: picture 2: the bits past its right edge are not kept\n"
            "picmake: SHOW.PIC: picture 3: the 1 bytes after its rows are not kept\n"
            "picmake: SHOW.PIC: picture 4: it does not lie within the screen, where picmake puts "
            "pictures\n");
  EXPECT_TRUE(fs::exists(dir / "out" / "004.png"));
}

// "picmake --extract SHOW.PIC OUTDIR" wrote through whatever OUTDIR held: a
// link OUTDIR/001.png -> ../S.PIC turned S.PIC into a PNG, "--extract
// 001.png ." overwrote its own input, and files of the names written were
// replaced without a word. Now every name is checked before any is written:
// one that is there refuses the run (exit 1) unless --force, the input is
// never replaced (exit 2), a link is replaced and never followed, and
// anything but a file or link is refused.
TEST(PicmakeExtract, NeverWritesThroughWhatOutdirHolds) {
  const Bytes show =
      PicBytes({CgaPic(PatternBlock(16, 2, 1)), CgaPic(PatternBlock(9, 3, 2), 1, 1)});
  const Bytes old{'o', 'l', 'd'};
  struct Case {
    const char* why;
    std::function<void(const TempDir&)> plant;  // what OUTDIR ("out") holds first
    std::vector<std::string> args;
    int exit_code;
    bool written;  // 001.png, 002.png and pictures.txt hold the pictures
  };
  const Case cases[] = {
      {"a file of a name written is kept without --force",
       [&](const TempDir& dir) { WriteFile(dir / "out" / "002.png", old); },
       {"--extract", "S.PIC", "out"},
       1,
       false},
      {"--force replaces it",
       [&](const TempDir& dir) { WriteFile(dir / "out" / "pictures.txt", old); },
       {"--extract", "--force", "S.PIC", "out"},
       0,
       true},
      {"a link to the input is refused without --force",
       [](const TempDir& dir) { fs::create_symlink("../S.PIC", dir / "out" / "001.png"); },
       {"--extract", "S.PIC", "out"},
       1,
       false},
      {"with --force the link itself is replaced, the input untouched",
       [](const TempDir& dir) { fs::create_symlink("../S.PIC", dir / "out" / "001.png"); },
       {"--extract", "--force", "S.PIC", "out"},
       0,
       true},
      {"a dangling link gets no target made",
       [](const TempDir& dir) { fs::create_symlink("../MADE.PNG", dir / "out" / "001.png"); },
       {"--extract", "--force", "S.PIC", "out"},
       0,
       true},
      {"the input under a name written (a hard link) is never replaced",
       [](const TempDir& dir) { fs::create_hard_link(dir / "S.PIC", dir / "out" / "002.png"); },
       {"--extract", "--force", "S.PIC", "out"},
       2,
       false},
      {"nor is the input extracted into its own folder",
       [&](const TempDir& dir) { WriteFile(dir / "out" / "001.png", show); },
       {"--extract", "--force", "001.png", "."},
       2,
       false},
      {"a folder of a name written is refused even with --force",
       [](const TempDir& dir) { fs::create_directory(dir / "out" / "pictures.txt"); },
       {"--extract", "--force", "S.PIC", "out"},
       1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    WriteFile(dir / "S.PIC", show);
    fs::create_directory(dir / "out");
    c.plant(dir);
    std::vector<std::pair<std::string, fs::file_type>> before;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
      before.emplace_back(entry.path().filename(), entry.symlink_status().type());
    const fs::path run_dir = c.args.back() == "." ? dir / "out" : dir.path();
    RunResult run = RunPicmake(run_dir, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_EQ(ReadFileBytes(dir / "S.PIC"), show);
    EXPECT_FALSE(fs::exists(dir / "MADE.PNG"));
    if (!c.written) {
      // Nothing written: OUTDIR holds what it held.
      std::vector<std::pair<std::string, fs::file_type>> after;
      for (const auto& entry : fs::directory_iterator(dir / "out"))
        after.emplace_back(entry.path().filename(), entry.symlink_status().type());
      std::sort(before.begin(), before.end());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before);
      continue;
    }
    TempDir fresh;
    WriteFile(fresh / "S.PIC", show);
    ASSERT_EQ(RunPicmake(fresh.path(), {"--extract", "S.PIC", "out"}).exit_code, 0);
    for (const char* name : {"001.png", "002.png", "pictures.txt"}) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / name))) << name;
      EXPECT_EQ(ReadFileBytes(dir / "out" / name), ReadFileBytes(fresh / "out" / name)) << name;
    }
  }
}

// --- Where OUTPUT goes --------------------------------------------------------

TEST(PicmakeOutputKinds, LinksFifosAndPermissions) {
  TempDir dir;
  WriteFile(dir / "a.pbm", Bytes{'P', '1', ' ', '1', ' ', '1', ' ', '1'});
  Bytes expected = PicBytes({CgaPic(MakeBlock(1, 1, [](int, int) { return true; }))});

  // A file of mode 600 stays 600.
  WriteFile(dir / "OWN.PIC", Bytes{'o', 'l', 'd'});
  fs::permissions(dir / "OWN.PIC", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(RunPicmake(dir.path(), {"OWN.PIC", "a.pbm"}).exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir / "OWN.PIC"), expected);
  EXPECT_EQ(fs::status(dir / "OWN.PIC").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A link through a link to a file in another folder: the target is
  // replaced, keeping its mode; the links stay links.
  fs::create_directory(dir / "shows");
  WriteFile(dir / "shows" / "REAL.PIC", Bytes{'o', 'l', 'd'});
  fs::permissions(dir / "shows" / "REAL.PIC", fs::perms::owner_all | fs::perms::group_read);
  fs::create_symlink("REAL.PIC", dir / "shows" / "NEXT.PIC");
  fs::create_symlink("shows/NEXT.PIC", dir / "LINK.PIC");
  ASSERT_EQ(RunPicmake(dir.path(), {"LINK.PIC", "a.pbm"}).exit_code, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "LINK.PIC"));
  EXPECT_TRUE(fs::is_symlink(dir / "shows" / "NEXT.PIC"));
  EXPECT_EQ(ReadFileBytes(dir / "shows" / "REAL.PIC"), expected);
  EXPECT_EQ(fs::status(dir / "shows" / "REAL.PIC").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read);
  // A dangling link gets its target made.
  fs::create_symlink("shows/NEW.PIC", dir / "DANGLING.PIC");
  ASSERT_EQ(RunPicmake(dir.path(), {"DANGLING.PIC", "a.pbm"}).exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir / "shows" / "NEW.PIC"), expected);

  // A FIFO is written into and stays a FIFO.
  ASSERT_EQ(mkfifo((dir / "PIPE.PIC").c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] { received = ReadFileBytes(dir / "PIPE.PIC"); });
  RunResult run = RunPicmake(dir.path(), {"PIPE.PIC", "a.pbm"});
  reader.join();
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(fs::is_fifo(dir / "PIPE.PIC"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DANGLING.PIC", "LINK.PIC", "OWN.PIC", "PIPE.PIC",
                                             "a.pbm", "shows"}))
      << "no temporary file left";
}

// "picmake a.pbm a.pbm" and "picmake p2.jpg wizard.png" (the input first, as
// other converters take it) used to replace the picture with a PIC file and
// exit 0. An OUTPUT that is an IMAGE, or already a picture by its content,
// is refused with exit 2 before anything is written.
TEST(PicmakeOutputKinds, APictureIsNeverReplaced) {
  TempDir dir;
  const Bytes pbm{'P', '1', ' ', '1', ' ', '1', ' ', '1'};
  WriteFile(dir / "a.pbm", pbm);
  fs::create_hard_link(dir / "a.pbm", dir / "same.pbm");
  struct Case {
    const char* output;
    Bytes content;
    const char* message;
  };
  const Case cases[] = {
      {"a.pbm", pbm, "a.pbm: is the same file as the input a.pbm; OUTPUT comes first"},
      {"same.pbm", pbm, "same.pbm: is the same file as the input a.pbm; OUTPUT comes first"},
      {"p2.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}, "p2.jpg: is a JPEG picture"},
      {"x.dat", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "x.dat: is a PNG picture"},
      {"x.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, "x.gif: is a GIF picture"},
      {"x.bmp", {'B', 'M', 0x3A, 0, 0, 0, 0, 0}, "x.bmp: is a BMP picture"},
      {"x.pgm", {'P', '5', '\n', '1', ' ', '1', '\n', '2'}, "x.pgm: is a netpbm picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    WriteFile(dir / c.output, c.content);
    RunResult run = RunPicmake(dir.path(), {"--fit", c.output, "a.pbm"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(ReadFileBytes(dir / c.output), c.content);
  }
  // A PIC file made before is replaced as ever.
  ASSERT_EQ(RunPicmake(dir.path(), {"OLD.PIC", "a.pbm"}).exit_code, 0);
  EXPECT_EQ(RunPicmake(dir.path(), {"OLD.PIC", "-p", "1,1", "a.pbm"}).exit_code, 0);
}

// "-" is standard output, as for other tools; no file named "-" is made.
TEST(PicmakeOutputKinds, DashIsStandardOutput) {
  TempDir dir;
  WriteFile(dir / "a.pbm", Bytes{'P', '1', ' ', '1', ' ', '1', ' ', '1'});
  RunResult run = RunPicmake(dir.path(), {"-", "a.pbm"});
  EXPECT_EQ(run.exit_code, 0);
  const Bytes expected = PicBytes({CgaPic(MakeBlock(1, 1, [](int, int) { return true; }))});
  EXPECT_EQ(run.output, std::string(expected.begin(), expected.end()));
  EXPECT_FALSE(fs::exists(dir / "-"));
}

// --extract --aspect=monitor: each picture as the monitor showed it, in
// square pixels (its width kept, a whole screen 4:3), lit pixels in the
// FLIKKA_COLORS colour; no pictures.txt, as such pictures make no PIC file
// again.
TEST(PicmakeExtract, MonitorAspectForViewing) {
  TempDir dir;
  const Pic cga_screen = CgaPic(PatternBlock(640, 200, 1));
  const Pic cga_part = CgaPic(PatternBlock(13, 5, 2), 3, 7);
  WriteFile(dir / "CGA.PIC", PicBytes({cga_screen, cga_part}));
  WriteFile(dir / "HERC.PIC",
            PicBytes({HercPic(PatternBlock(720, 348, 3)), HercPic(PatternBlock(9, 17, 4), 1, 1)}));
  struct Case {
    const char* file;
    const char* colour;  // FLIKKA_COLORS; empty: unset
    flikka_graphics_test::Colour lit;
    int sizes[2][2];
  };
  const Case kCases[] = {
      {"CGA.PIC", "amber", {0xFF, 0xB0, 0x00}, {{640, 480}, {13, 12}}},
      {"HERC.PIC", "", {0xFF, 0xFF, 0xFF}, {{720, 540}, {9, 26}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(dir / "out");
    std::vector<std::string> settings;
    if (*c.colour != '\0') settings.push_back(std::string("FLIKKA_COLORS=") + c.colour);
    RunResult run = RunProgram(PICMAKE_BIN, dir.path(),
                               {"--extract", "--aspect=monitor", c.file, "out"}, settings);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(fs::exists(dir / "out" / "pictures.txt"));
    for (int i = 0; i < 2; ++i) {
      const Bytes png = ReadFileBytes(dir / "out" / (i == 0 ? "001.png" : "002.png"));
      flikka_graphics_test::Image image;
      ASSERT_TRUE(flikka_graphics_test::DecodePng(std::string(png.begin(), png.end()), image));
      EXPECT_EQ(image.width, c.sizes[i][0]);
      EXPECT_EQ(image.height, c.sizes[i][1]);
    }
  }
  // Row y of the CGA screen's picture shows scan line y * 200 / 480, in amber.
  Frame screen = BlankFrame(kCgaWidth, kCgaHeight);
  DrawInto(screen, cga_screen);
  RunResult run =
      RunProgram(PICMAKE_BIN, dir.path(), {"--extract", "--aspect=monitor", "CGA.PIC", "amber"},
                 {"FLIKKA_COLORS=AMBER"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const Bytes png = ReadFileBytes(dir / "amber" / "001.png");
  flikka_graphics_test::Image image;
  ASSERT_TRUE(flikka_graphics_test::DecodePng(std::string(png.begin(), png.end()), image));
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool lit = screen.pixels[static_cast<std::size_t>(y * 200 / 480) * 640 + x] != 0;
      const flikka_graphics_test::Colour want = lit ? flikka_graphics_test::Colour{0xFF, 0xB0, 0x00}
                                                    : flikka_graphics_test::Colour{0, 0, 0};
      if (!(image.At(x, y) == want)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PicmakeExtract, MonitorAspectCommandLineFaults) {
  TempDir dir;
  WriteFile(dir / "S.PIC", PicBytes({CgaPic(PatternBlock(16, 2, 1))}));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> settings;
    const char* message;
  };
  const Case kCases[] = {
      {{"--extract", "--aspect=square", "S.PIC", "out"}, {}, "unknown aspect 'square'"},
      {{"--extract", "--aspect=monitor", "--format=pbm", "S.PIC", "out"},
       {},
       "--aspect=monitor writes PNG pictures, not --format=pbm"},
      {{"--list", "--aspect=monitor", "S.PIC"}, {}, "option '--aspect' is for --extract"},
      {{"--extract", "--aspect=monitor", "S.PIC", "out"},
       {"FLIKKA_COLORS=purple"},
       "FLIKKA_COLORS: \"purple\" is not white, green or amber"},
  };
  for (const Case& c : kCases) {
    RunResult run = RunProgram(PICMAKE_BIN, dir.path(), c.args, c.settings);
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace flikka_test
