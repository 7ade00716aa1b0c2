// A fixed set of equal buffers that circulate between the stages of a
// pipeline: memory stays the same however much data flows through.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace marovane {

// Allocated once; not locked: the owner guards take() and give_back() with
// its own lock.
class BufferPool {
 public:
  BufferPool(std::size_t count, std::size_t bytes)
      : bytes_(bytes), storage_(new char[count * bytes]) {
    free_.reserve(count);
    for (std::size_t i = count; i > 0; --i) free_.push_back(i - 1);
  }

  std::size_t buffer_bytes() const { return bytes_; }
  char* data(std::size_t index) const { return storage_.get() + index * bytes_; }

  bool empty() const { return free_.empty(); }
  std::size_t free_count() const { return free_.size(); }
  // The index of a free buffer; only when !empty().
  std::size_t take() {
    const std::size_t index = free_.back();
    free_.pop_back();
    return index;
  }
  void give_back(std::size_t index) { free_.push_back(index); }

 private:
  std::size_t bytes_;
  std::unique_ptr<char[]> storage_;
  std::vector<std::size_t> free_;
};

}  // namespace marovane
