#include "gridprep/ChunkWorkers.h"

#include <pthread.h>
#include <sched.h>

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

// One thread reads the lines and writes the records; per point it does
// about half the work of a worker in the ZM3 form, a third in ZM2 and
// three quarters in ZM0. Two to four workers thus keep it busy; more only
// cost memory (two chunks each) and start-up. Eight leaves a margin for the
// workers' slower extended-precision arithmetic.
constexpr long kMaxDefaultThreads = 8;

int ConversionThreads() {
  constexpr long kMaxThreads = 64;
  long threads = PositiveSetting("GRIDPREP_THREADS");
  if (threads == 0) {
    threads = UsableProcessors();
    if (threads > kMaxDefaultThreads) threads = kMaxDefaultThreads;
  }
  if (threads < 1) threads = 1;
  return static_cast<int>(threads < kMaxThreads ? threads : kMaxThreads);
}

std::size_t ChunkPoints() {
  constexpr long kDefaultChunkPoints = 2048;
  constexpr long kMaxChunkPoints = 1 << 20;
  const long points = PositiveSetting("GRIDPREP_CHUNK_POINTS");
  if (points == 0) return kDefaultChunkPoints;
  return static_cast<std::size_t>(points < kMaxChunkPoints ? points : kMaxChunkPoints);
}
