// <stdio.h> as macOS declares it: the C library's, plus renamex_np(2) and its
// flags (macOS 10.12).
#pragma once

#include_next <stdio.h>

#define RENAME_SWAP 0x00000002
#define RENAME_EXCL 0x00000004

#ifdef __cplusplus
extern "C" {
#endif
int renamex_np(const char* from, const char* to, unsigned int flags);
#ifdef __cplusplus
}
#endif
