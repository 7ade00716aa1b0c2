/*
 * Looks the code up in the standard library's system error category.
 */
#include "system/error_text.hpp"

#include <system_error>

namespace marovane {

std::string system_error_text(int code) { return std::system_category().message(code); }

}  // namespace marovane
