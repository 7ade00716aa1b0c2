// The window benchmark's trace body: one line per mark on standard error, the
// monotonic clock's time in microseconds first, so the benchmark can line the
// marks up with its own clock.
#include <time.h>

#include <cstdio>

#include "app/start_trace.hpp"

namespace marovane {

void start_trace(std::string_view mark) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "trace %lld %.*s\n",
               static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000,
               static_cast<int>(mark.size()), mark.data());
}

}  // namespace marovane
