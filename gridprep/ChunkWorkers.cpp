#include "gridprep/ChunkWorkers.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

ChunkWorkers::ChunkWorkers(int threads, std::size_t slots, Job job)
    : job_(std::move(job)), done_(slots, 0) {
  sigset_t interrupt;
  sigset_t previous;
  sigemptyset(&interrupt);
  // The stop signals are taken on the writing thread only: their handlers
  // write out the buffered records, which only that thread may touch.
  sigaddset(&interrupt, SIGINT);
  sigaddset(&interrupt, SIGTERM);
  sigaddset(&interrupt, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ChunkWorkers::~ChunkWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ChunkWorkers::Submit(std::size_t slot) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[slot] = 0;
    queue_.push_back(slot);
  }
  work_ready_.notify_one();
}

void ChunkWorkers::WaitFor(std::size_t slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  work_done_.wait(lock, [&] { return done_[slot] != 0; });
}

void ChunkWorkers::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const std::size_t slot = queue_.front();
    queue_.pop_front();
    lock.unlock();
    job_(slot);
    lock.lock();
    done_[slot] = 1;
    work_done_.notify_all();
  }
}

namespace {

long PositiveSetting(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return (*end == '\0' && value > 0) ? value : 0;
}

// The processors this process may run on, which a container or taskset
// can make fewer than the machine has.
long UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<long>(std::thread::hardware_concurrency());
}

}  // namespace

// One thread reads the text, cuts it and writes the records; the workers
// split the lines, read the numbers and derive the points. Measured on five
// copies of the intermediate coastline (2.3 million points, /3): the pool
// takes the processor time of the single loop (0.74 s against 0.75 s), so
// a worker per processor costs nothing where the processors are busy and
// wins where they are not. The writing thread takes 14% of it (9% in ZM0,
// 16% in ZM2), most of that in the system's read and write calls, so about
// seven processors' worth of workers keep it busy and more cannot help;
// eight leaves a margin and bounds the memory (the pool and two in
// chunks of 64 KiB).
constexpr long kMaxDefaultThreads = 8;
// Below this size a file is done in a few milliseconds, before a pool pays
// for starting its threads.
constexpr long long kMinPooledFileBytes = 1 << 20;

namespace {

long long FileBytes(const common::TextInput& raw_file) {
  struct stat info {};
  if (!raw_file.open || fstat(raw_file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<long long>(info.st_size);
}

}  // namespace

int ConversionThreads(const common::TextInput& raw_file) {
  constexpr long kMaxThreads = 64;
  long threads = PositiveSetting("GRIDPREP_THREADS");
  if (threads == 0) {
    threads = UsableProcessors();
    if (threads > kMaxDefaultThreads) threads = kMaxDefaultThreads;
    if (FileBytes(raw_file) < kMinPooledFileBytes) threads = 1;
  }
  if (threads < 1) threads = 1;
  return static_cast<int>(threads < kMaxThreads ? threads : kMaxThreads);
}

std::size_t ChunkBytes() {
  constexpr long kDefaultChunkBytes = 64 * 1024;
  constexpr long kMaxChunkBytes = 64L << 20;
  const long bytes = PositiveSetting("GRIDPREP_CHUNK_BYTES");
  if (bytes == 0) return kDefaultChunkBytes;
  return static_cast<std::size_t>(bytes < kMaxChunkBytes ? bytes : kMaxChunkBytes);
}
