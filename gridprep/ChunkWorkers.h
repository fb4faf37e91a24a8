#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/TextInput.h"

// A fixed set of threads that run a job on numbered slots, each slot's job
// taken in the order the slots were submitted. The threads never see
// SIGINT: the interrupt is taken on the thread that writes, so it can flush
// the output file as it stands.
class ChunkWorkers {
 public:
  using Job = std::function<void(std::size_t slot)>;
  ChunkWorkers(int threads, std::size_t slots, Job job);
  ~ChunkWorkers();
  ChunkWorkers(const ChunkWorkers&) = delete;
  ChunkWorkers& operator=(const ChunkWorkers&) = delete;

  void Submit(std::size_t slot);
  // Blocks until the job submitted for `slot` has run.
  void WaitFor(std::size_t slot);

 private:
  void Work();

  Job job_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<std::size_t> queue_;
  std::vector<char> done_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The pool size for the open raw file: GRIDPREP_THREADS when it is a
// positive number (at most 64), else the default for this machine and file
// (see ChunkWorkers.cpp). 1 means the single loop.
int ConversionThreads(const common::TextInput& raw_file);
// Bytes of text per chunk: GRIDPREP_CHUNK_BYTES when it is a positive
// number, a knob for tests that need chunk boundaries next to chosen lines
// (1 cuts after every line); else 64 KiB.
std::size_t ChunkBytes();
