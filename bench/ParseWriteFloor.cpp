// The floor a converter of raw map text cannot go below without a faster
// reader: every "lat lon" line parsed with strtold and a 25-byte record
// written per point, with no arithmetic at all.
//
//   bench_floor RAWFILE OUTFILE

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void WriteOut(int fd, const std::vector<unsigned char>& bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes.data() + done, size - done);
    if (n <= 0) {
      std::perror("bench_floor: write");
      std::exit(1);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_floor RAWFILE OUTFILE\n");
    return 2;
  }
  FILE* in = std::fopen(argv[1], "rb");
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in == nullptr || out < 0) {
    std::perror("bench_floor");
    return 1;
  }
  constexpr std::size_t kRecord = 25;
  std::vector<unsigned char> buffer(kRecord * 4096);
  std::size_t fill = 0;
  char line[512];
  long points = 0;
  while (std::fgets(line, sizeof line, in)) {
    char* end = nullptr;
    const long double latitude = std::strtold(line, &end);
    if (end == line) continue;
    const long double longitude = std::strtold(end, nullptr);
    const float values[6] = {static_cast<float>(longitude), static_cast<float>(latitude)};
    buffer[fill] = 0;
    std::memcpy(buffer.data() + fill + 1, values, sizeof values);
    fill += kRecord;
    ++points;
    if (fill == buffer.size()) {
      WriteOut(out, buffer, fill);
      fill = 0;
    }
  }
  WriteOut(out, buffer, fill);
  ::close(out);
  std::fclose(in);
  std::printf("%ld\n", points);
  return 0;
}
