#pragma once
// Lua's io library closes a file when it collects its handle, unless the
// handle is one of the standard files, which it marks as it opens: tests of
// failed openings check that the process's own files survived.
#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#endif

namespace zelk::testing {

inline bool StandardFilesOpen() {
  for (int fd : {0, 1, 2}) {
#if defined(_WIN32)
    if (_get_osfhandle(fd) == -1) return false;
#else
    if (fcntl(fd, F_GETFD) == -1) return false;
#endif
  }
  return true;
}

}  // namespace zelk::testing
