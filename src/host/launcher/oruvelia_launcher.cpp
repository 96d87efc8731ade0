// The program the desktop starts. It links no library of Qt or of the app, so
// it costs a first launch next to nothing: when nothing answers on the running
// instance's socket it becomes the host program at once. Otherwise (or when it
// cannot tell where the socket is) it becomes the forwarder, which hands the
// arguments over exactly as the running instance reads them. A guess that
// misses costs only time: the host program forwards too before it starts.

#include "platform/single_instance_socket.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <limits.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Something accepts connections on the socket in $XDG_RUNTIME_DIR; true as
// well when that directory is not set (the forwarder then looks for itself).
bool instanceMayAnswer() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return true;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const int length = std::snprintf(address.sun_path, sizeof(address.sun_path), "%s/%s", runtime, kSingleInstanceSocketName);
  if (length < 0 || size_t(length) >= sizeof(address.sun_path)) return true;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

int main(int, char** argv) {
  // Plain C calls only: the C++ runtime library alone would double this program's start.
  char program[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", program, sizeof(program) - 1);
  if (n <= 0) return 1;
  program[n] = '\0';
  char* slash = std::strrchr(program, '/');
  const char* name = instanceMayAnswer() ? "oruvelia-forward" : "oruvelia-host";
  if (!slash || size_t(slash + 1 - program) + std::strlen(name) >= sizeof(program)) return 1;
  std::strcpy(slash + 1, name);
  ::execv(program, argv);
  std::fprintf(stderr, "oruvelia: cannot start %s: %s\n", program, std::strerror(errno));
  return 1;
}
