// The program the desktop starts. It links no library of Qt or of the app, so
// it costs a first launch next to nothing: when nothing answers on the running
// instance's socket it becomes the host program at once. Otherwise (or when it
// cannot tell where the socket is) it becomes the forwarder, which hands the
// arguments over exactly as the running instance reads them. A guess that
// misses costs only time: the host program forwards too before it starts.
// "--help" and "--version" are answered here, before either: they start
// nothing and reach no running instance.

#include "build_info.h"
#include "host/launcher/quit_signals.h"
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

// The text of --help; the manual page oruvelia(1) is made from it.
constexpr const char kHelp[] =
    "oruvelia " ORUVELIA_VERSION " — 以农历为中心的日程、待办与提醒\n"
    "\n"
    "用法: oruvelia [选项] [文件.ics | tavurion://链接 ...]\n"
    "\n"
    "打开 Oruvelia 的主窗口。已有实例运行时，把文件和链接交给它后立即退出。\n"
    "\n"
    "选项:\n"
    "  --autostart     登录时启动：不显示窗口\n"
    "  -h, --help      显示本帮助并退出\n"
    "  -v, --version   显示版本并退出\n"
    "\n"
    "参数:\n"
    "  文件.ics        导入日历文件\n"
    "  tavurion://...  打开应用内链接（如桌面小组件的链接）\n"
    "\n"
    "环境变量:\n"
    "  XDG_RUNTIME_DIR  运行中实例的套接字所在目录\n"
    "  QT_LOGGING_RULES 按类别与级别筛选日志（如 \"oruvelia.sync.info=false\"）\n"
    "\n"
    "终端中管理数据: tavuri-cli --help\n";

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

// Puts the first `folderLength` bytes of `folder`, then `name`, into `path`
// (PATH_MAX bytes); false when that does not fit.
bool joinPath(char* path, const char* folder, size_t folderLength, const char* name) {
  const int length = std::snprintf(path, PATH_MAX, "%.*s%s", int(folderLength), folder, name);
  return length >= 0 && length < PATH_MAX;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--version") == 0) {
      std::fputs("oruvelia " ORUVELIA_VERSION "\n", stdout);
      return 0;
    }
  }
  // Plain C calls only: the C++ runtime library alone would double this program's start.
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  const char* slash = std::strrchr(self, '/');
  if (!slash) return 1;
  const size_t folder = size_t(slash + 1 - self);
  const bool forward = instanceMayAnswer();
  const char* name = forward ? "oruvelia-forward" : "oruvelia-host";
  // Installed, the internal programs lie in their own folder; in the build tree, beside this one.
  char installed[PATH_MAX];
  char program[PATH_MAX];
  if (!joinPath(installed, ORUVELIA_PROGRAMS_TO_HELPERS "/", sizeof(ORUVELIA_PROGRAMS_TO_HELPERS), name) ||
      !joinPath(program, self, folder, installed) || ::access(program, X_OK) != 0) {
    if (!joinPath(program, self, folder, name)) return 1;
  }
  if (!forward) holdQuitSignalsForTheHost();
  ::execv(program, argv);
  std::fprintf(stderr, "oruvelia: cannot start %s: %s\n", program, std::strerror(errno));
  return 1;
}
