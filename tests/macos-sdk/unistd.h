// <unistd.h> as macOS declares it: the C library's, plus the confstr(3) name
// of the per-user temporary folder.
#pragma once

#include_next <unistd.h>

#define _CS_DARWIN_USER_TEMP_DIR 65537
