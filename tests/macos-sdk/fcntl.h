// <fcntl.h> as macOS declares it: the C library's, plus the F_FULLFSYNC
// command of fcntl(2) (fsync, then the drive asked to flush its cache to the
// media).
#pragma once

#include_next <fcntl.h>

#define F_FULLFSYNC 51
