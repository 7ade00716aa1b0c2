// posix_spawn as macOS declares it, with its POSIX_SPAWN_CLOEXEC_DEFAULT
// extension (posix_spawnattr_setflags(3)).
#pragma once

#include <sys/types.h>

// A child process is described in two objects before it starts: attributes for its group, signals
// and flags, and file actions for its descriptors. Each is initialized, filled, passed to
// posix_spawn and then destroyed.
typedef void* posix_spawnattr_t;
typedef void* posix_spawn_file_actions_t;

#define POSIX_SPAWN_SETPGROUP 0x0002
#define POSIX_SPAWN_SETSIGMASK 0x0008
#define POSIX_SPAWN_SETSIGDEF 0x0004
// Closes every descriptor in the child except those the file actions set up or inherit.
#define POSIX_SPAWN_CLOEXEC_DEFAULT 0x4000

#ifdef __cplusplus
extern "C" {
#endif
// Returns the error number itself, or 0, rather than -1 with errno.
int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* file_actions,
                const posix_spawnattr_t* attrp, char* const argv[], char* const envp[]);
int posix_spawnattr_init(posix_spawnattr_t* attr);
int posix_spawnattr_destroy(posix_spawnattr_t* attr);
// Replaces the whole set, so combine flags with a bitwise or.
int posix_spawnattr_setflags(posix_spawnattr_t* attr, short flags);
int posix_spawnattr_getflags(const posix_spawnattr_t* attr, short* flags);
int posix_spawnattr_setpgroup(posix_spawnattr_t* attr, pid_t pgroup);
int posix_spawn_file_actions_init(posix_spawn_file_actions_t* file_actions);
int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t* file_actions);
int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* file_actions, int filedes,
                                     const char* path, int oflag, mode_t mode);
int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t* file_actions, int filedes,
                                     int newfiledes);
int posix_spawn_file_actions_addinherit_np(posix_spawn_file_actions_t* file_actions, int filedes);
#ifdef __cplusplus
}
#endif
