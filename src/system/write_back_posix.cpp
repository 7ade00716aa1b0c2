/*
 * On this platform both write-back calls do nothing, whatever their arguments.
 */
#include "system/write_back.hpp"

namespace marovane {

void start_write_back(int, std::uint64_t, std::uint64_t, std::uint64_t) {}

void write_back_volume(int) {}

}  // namespace marovane
