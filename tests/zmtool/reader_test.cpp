// The map file reader shared by the subcommands: recognising a file's kind,
// the two readings of a ZM0 latitude field, block reading and the order
// keys the box and range scans compare by.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ZmtoolRun.h"
#include "common/RecordStream.h"
#include "mapdata/RecordDecoding.h"
#include "zmtool/FileKinds.h"
#include "zmtool/PicFiles.h"

using common::CloseInputFile;
using common::GetU32Le;
using common::InputFile;
using common::kTrig3Size;
using common::OpenInputFile;
using common::ReadRecordBlock;
using common::Real6;
using common::Real6ToExtended;
using common::RecordStream;
using common::StartRecordStream;
using mapdata::kZm3RecordSize;
using mapdata::MapForm;
using mapdata::MapHeader;
using mapdata::ReadZm0Latitude;
using mapdata::Real6OrderKey;
using mapdata::Real6ToDouble;
using mapdata::SingleOrderKey;
using mapdata::Zm0Latitude;

namespace {

// Opens the file on construction and closes it on destruction. A failed open is recorded as a test
// failure, with the path and the error, but the test goes on.
struct Opened {
  InputFile file;
  explicit Opened(const std::string& path) {
    std::string error;
    EXPECT_TRUE(OpenInputFile(file, path, error)) << path << ": " << error;
  }
  ~Opened() { CloseInputFile(file); }
};

// The optional why receives DetectFileKind's reason, for example "is empty".
FileKind KindOf(const std::string& path, std::string* why = nullptr) {
  Opened opened(path);
  std::string reason;
  const FileKind kind = DetectFileKind(opened.file, reason);
  if (why) *why = reason;
  return kind;
}

// Two bytes, low byte first: -2 gives 0xFE then 0xFF.
std::string Le16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// A ZM0 file from its fields: (lon, lat) pairs, header first.
std::string Zm0Bytes(const std::vector<std::pair<int, int>>& records) {
  // Each record is four bytes, the longitude field and then the latitude field. The first pair or
  // pairs make up the header.
  std::string bytes;
  for (const auto& [lon, lat] : records) bytes += Le16(lon) + Le16(lat);
  return bytes;
}

// One picture: the lead bytes 2 and 0, then the driver, mode, image size and two zero words, then
// image_size zero bytes, 12 + image_size bytes in all. Concatenated pictures form a chain.
std::string PicPicture(int driver, int mode, int image_size) {
  std::string bytes = {2, 0};
  bytes += Le16(driver) + Le16(mode) + Le16(image_size) + Le16(0) + Le16(0);
  bytes += std::string(static_cast<std::size_t>(image_size), '\0');
  return bytes;
}

class ReaderTest : public ::testing::Test {
 protected:
  // A.ZM1 is converted to ZM3, ZM2 and ZM0. tabulon runs /2 and /3 in the same directory, and the
  // cases later read TRIG2.BIN and TRIG3.BIN from it.
  static void SetUpTestSuite() {
    scratch_ = new TempDir;
    WriteFile(*scratch_ / "A.ZM1", "47.3769 8.5417\r\n47.4 8.6\r\n\r\n-33.8688 -70.6693\r\n");
    for (int form : {3, 2, 0}) ASSERT_EQ(Gridprep(scratch_->path(), form, "A.ZM1").exit_code, 0);
    ASSERT_EQ(RunProgram(TABULON_BIN, scratch_->path(), {"/2"}).exit_code, 0);
    ASSERT_EQ(RunProgram(TABULON_BIN, scratch_->path(), {"/3"}).exit_code, 0);
  }
  static void TearDownTestSuite() { delete scratch_; }
  static std::string Path(const std::string& name) { return *scratch_ / name; }
  static std::string Bytes(const std::string& name) { return ReadFile(Path(name)); }
  // Writes the bytes and returns the full path, so one call both creates a case's file and names
  // it.
  static std::string Make(const std::string& name, const std::string& bytes) {
    WriteFile(Path(name), bytes);
    return Path(name);
  }
  static TempDir* scratch_;
};

TempDir* ReaderTest::scratch_ = nullptr;

TEST_F(ReaderTest, RecognisesEveryKindByContent) {
  const std::string zm3 = Bytes("A.ZM3"), zm2 = Bytes("A.ZM2"), zm0 = Bytes("A.ZM0");
  struct Case {
    std::string name;
    std::string bytes;
    FileKind kind;
    const char* why;
  };
  const Case cases[] = {
      {"a.bin", zm3, FileKind::kZm3, "flag 254 and zero header slots, whatever the name"},
      {"b.dat", zm2, FileKind::kZm2, "flag 255 and zero header slots"},
      {"c", zm0, FileKind::kZm0, "no signature: a whole number of records and a box"},
      {"d.ZM3", zm3.substr(0, zm3.size() - 3), FileKind::kZm3, "a truncated ZM3 keeps its header"},
      {"e.ZM0", zm0.substr(0, zm0.size() - 1), FileKind::kZm0, "a truncated ZM0 only by its name"},
      {"e.BIN", zm0.substr(0, zm0.size() - 1), FileKind::kUnknown, "and not without it"},
      {"f.BIN", Bytes("TRIG2.BIN"), FileKind::kTrig2, "exact size and known entries"},
      {"g.BIN", Bytes("TRIG3.BIN"), FileKind::kTrig3, "exact size and known entries"},
      {"h.BIN", std::string(kTrig3Size, '\0'), FileKind::kZm0, "the size alone makes no table"},
      {"i.PIC", PicPicture(1, 4, 8) + PicPicture(1, 4, 20), FileKind::kPic, "a chain of pictures"},
      {"j.PIC", PicPicture(1, 4, 8) + "xyz", FileKind::kUnknown, "a chain that breaks"},
      {"k.txt", "hello, world\n", FileKind::kUnknown, "text"},
      {"l.ZM3", "", FileKind::kUnknown, "empty"},
      // The minimum longitude -0.02 puts 254 in the first byte; only the
      // header slots tell this ZM0 file of 25 records from a ZM3 file.
      {"m",
       Zm0Bytes({{-2, 100}, {2400, 4800}, {-2, 20100}, {2400, 4800}}) + std::string(21 * 4, '\x05'),
       FileKind::kZm0, "a ZM0 file that starts like a ZM3 one"},
      // Raw text was taken for ZM0: "1 2\n3 4\n" reads as a plausible box.
      {"n.ZM1", zm0, FileKind::kRawText, "a .ZM1 name is raw text, whatever it holds"},
      {"o.zm1", "1 2\n3 4\n5 6\n", FileKind::kRawText, "in any case"},
      {"p", "1 2\n3 4\n5 6\n", FileKind::kRawText, "a box its points do not fit is no ZM0"},
      {"s.txt", "\xEF\xBB\xBF> seg\r\n\t-47.5\t8\r\n", FileKind::kRawText,
       "text with a line that begins with a number"},
      {"t.txt", "47 8\r\n\x01\x02", FileKind::kUnknown, "control bytes are no text"},
      {"q", Zm0Bytes({{100, 100}, {200, 200}, {150, 20150}}), FileKind::kUnknown,
       "nor is a box wider than its points"},
      {"r", Zm0Bytes({{100, 100}, {200, 12800}, {100, 20100}, {200, 12800}}), FileKind::kUnknown,
       "nor a latitude beyond what the writer takes"},
  };
  // Each case writes under its own name, so kinds that depend on the extension, such as the
  // truncated .ZM0 and the .ZM1 names, are decided by that name.
  for (const Case& c : cases) {
    EXPECT_EQ(KindOf(Make(c.name, c.bytes)), c.kind) << c.name << ": " << c.why;
  }
}

TEST_F(ReaderTest, RefusesWhatIsNoFile) {
  InputFile file;
  std::string error;
  // The suite's directory itself cannot be opened, and the error says why. A missing file fails
  // too, and its error text is not checked.
  EXPECT_FALSE(OpenInputFile(file, scratch_->path().string(), error));
  EXPECT_EQ(error, "is a directory");
  EXPECT_FALSE(OpenInputFile(file, Path("missing.ZM3"), error));
  std::string why;
  // An empty file opens, but its kind is unknown and the reason is "is empty".
  EXPECT_EQ(KindOf(Make("empty", ""), &why), FileKind::kUnknown);
  EXPECT_EQ(why, "is empty");
}

// Between -12768 and 12000 a latitude field reads as a point or as a
// polyline start 200 degrees lower; the header's latitude range decides.
TEST(Zm0Latitude, ReadingsAreSettledByTheHeaderRange) {
  struct Case {
    // Fields, in order: the latitude field, the header's minimum and maximum latitude in
    // hundredths, whether it is the file's first point, the expected start flag, and the expected
    // latitude in hundredths. For example, 24738 as a start is 24738 - 20000 = 4738.
    int field, header_min, header_max;
    bool first, starts;
    int hundredths;
    const char* why;
  };
  const Case cases[] = {
      {24738, -4000, 8000, false, true, 4738, "above 12000 only a start fits"},
      {-13000, -20000, 8000, false, false, -13000, "below -12768 only a point fits"},
      {11500, -8500, 8000, false, true, -8500, "115 lies outside the range, -85 inside"},
      {11500, 0, 12000, false, false, 11500, "-85 lies outside the range, 115 inside"},
      {-9000, -32768, 9000, false, false, -9000, "both fit: the one on the earth"},
      {12000, -7000, 12000, false, false, 12000, "the highest field a point can have"},
      {-12768, -32768, 0, true, true, -32768, "the lowest start"},
      {11500, 11500, 11500, true, false, 11500, "the range of a one-point file"},
      {10000, -15000, 15000, true, true, -10000,
       "neither on the earth alone: the first point starts"},
      {10000, -15000, 15000, false, false, 10000, "and a later one continues"},
  };
  for (const Case& c : cases) {
    MapHeader header;
    header.form = MapForm::kZm0;
    header.zm0_fields[1] = static_cast<std::int16_t>(c.header_min);
    // Slots 1 and 3 of the ZM0 header hold the minimum and maximum latitude that settle the
    // reading.
    header.zm0_fields[3] = static_cast<std::int16_t>(c.header_max);
    const Zm0Latitude reading =
        ReadZm0Latitude(static_cast<std::int16_t>(c.field), header, c.first);
    EXPECT_EQ(reading.starts_polyline, c.starts) << c.why;
    EXPECT_EQ(reading.hundredths, c.hundredths) << c.why;
  }
}

// Records cross block boundaries and a cut record at the end is counted,
// not read.
TEST_F(ReaderTest, StreamsEveryRecordOnceAndCountsTheRest) {
  // Each ZM3 record holds its index little-endian in bytes 1 to 4. The seven extra bytes are less
  // than one record.
  constexpr std::size_t kRecords = 10000;
  std::string bytes;
  for (std::size_t i = 0; i < kRecords; ++i) {
    std::string record(kZm3RecordSize, '\0');
    for (int k = 0; k < 4; ++k) record[1 + k] = static_cast<char>(i >> (8 * k));
    bytes += record;
  }
  Opened opened(Make("stream", bytes + "1234567"));
  RecordStream stream;
  // The stream is started at record 3, so the first record read carries index 3. Each block
  // returns its count n, and r points at the first of them.
  StartRecordStream(stream, opened.file, kZm3RecordSize, 3);
  std::size_t expected = 3;
  const unsigned char* r = nullptr;
  for (std::size_t n; (n = ReadRecordBlock(stream, r)) != 0;) {
    for (std::size_t i = 0; i < n; ++i, r += kZm3RecordSize, ++expected) {
      ASSERT_EQ(GetU32Le(r + 1), expected);
    }
  }
  // Records 3 to 9999 were each seen once, in order, across every block boundary.
  EXPECT_EQ(expected, kRecords);
  // "1234567" is seven bytes: counted as trailing, not read as a record, and not an error.
  EXPECT_EQ(stream.trailing_bytes, 7u);
  EXPECT_EQ(stream.error, 0);
}

TEST(OrderKeys, FollowTheValues) {
  // A fixed seed makes the 100000 random pairs the same on every run.
  std::mt19937_64 random(7);
  auto any_real6 = [&] {
    Real6 r;
    for (auto& b : r) b = static_cast<std::uint8_t>(random());
    if (random() % 8 == 0) r[0] = 0;                            // zeros with any fraction bytes
    if (random() % 4 == 0) r[0] = r[0] % 2 == 0 ? 0x81 : 0x80;  // neighbours
    return r;
  };
  for (int i = 0; i < 100000; ++i) {
    const Real6 a = any_real6(), b = any_real6();
    const long double va = Real6ToExtended(a), vb = Real6ToExtended(b);
    const std::int64_t ka = Real6OrderKey(a.data()), kb = Real6OrderKey(b.data());
    // The keys must order and equal exactly as the extended values do. Real6ToDouble must convert
    // without loss.
    ASSERT_EQ(va < vb, ka < kb);
    ASSERT_EQ(va == vb, ka == kb);
    ASSERT_EQ(static_cast<long double>(Real6ToDouble(a.data())), va);
  }
  // One unit in the last place is one step of the key, across a power of two.
  const Real6 below_one = {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, one = {0x81, 0, 0, 0, 0, 0};
  // below_one is the largest value under one: exponent byte 0x80 with every fraction bit set. Its
  // key lies exactly one below the key of one.
  EXPECT_EQ(Real6OrderKey(one.data()) - Real6OrderKey(below_one.data()), 1);
  EXPECT_EQ(SingleOrderKey(1.0f) - SingleOrderKey(std::nextafter(1.0f, 0.0f)), 1);
  // Unlike their values, which compare equal, -0.0 gets the key just below 0.0.
  EXPECT_EQ(SingleOrderKey(0.0f) - SingleOrderKey(-0.0f), 1);
  EXPECT_LT(SingleOrderKey(-1.0f), SingleOrderKey(-0.5f));
}

}  // namespace
