// Calls that the Linux C library declares but macOS lacks, marked unavailable
// so that the syntax check fails on them as Apple's SDK would. Included
// before everything else; the Linux headers' own declarations then inherit
// the mark.
#pragma once

#ifdef __cplusplus
extern "C" {
#define MAROVANE_NOEXCEPT noexcept
#else
#define MAROVANE_NOEXCEPT
#endif

int pipe2(int fds[2], int flags) MAROVANE_NOEXCEPT
    __attribute__((unavailable("macOS has no pipe2: use pipe, then FD_CLOEXEC")));
int accept4(int fd, struct sockaddr* address, unsigned int* length, int flags)
    __attribute__((unavailable("macOS has no accept4")));
int statvfs(const char* path, struct statvfs* buffer) MAROVANE_NOEXCEPT
    __attribute__((unavailable("statvfs counts blocks in 32 bits on macOS: use statfs")));

#ifdef __cplusplus
}
#endif
#undef MAROVANE_NOEXCEPT
