// Preloaded into a test program by tools/zone_reads.py: records, per gtest
// test, each read of the device zone and of the real clock, with the call
// stack that made it, so the tool can tell which tests read what a run under
// another zone or from a faked moment changes.
//
// Reads of the zone: tzset, localtime(_r), mktime, timelocal, ctime(_r),
// getenv("TZ"), a look at /etc/localtime or /etc/timezone, and the app's own
// device zone (TimeZoneDatabase's getters, which read it once and keep it:
// a breakpoint on each, armed again at every test, sees each test's first
// call). Reads of the clock: clock_gettime on the real-time clocks,
// gettimeofday, time, timespec_get.
//
// The test main tells the probe where each test starts and ends
// (oruvelia_zone_probe_mark); a process the test starts inherits the probe
// and reads the current test from a shared page. With
// ORUVELIA_ZONE_PROBE_WATCH (gtest patterns, ':' between them) only the
// tests it names are watched, and the reads between tests. Each process appends lines
// to $ORUVELIA_ZONE_PROBE_DIR/<pid>.log:
//   S <window> <name>          a test starts (its window is odd; the even one
//                              before it holds the reads between two tests)
//   R <window> <kind> <what> <frame>…   a read with a stack not seen before in
//                              that window; kind Z (libc/Qt zone), D (the
//                              app's device zone) or C (clock); each frame is
//                              <file>+0x<offset>
//   O <window> <kind>          more stacks than the probe keeps for one window
// Never linked into the app: it lives only for the tool's runs.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

enum { kZone, kDevice, kClock, kKinds };
static const char kKindLetter[kKinds] = {'Z', 'D', 'C'};
enum { kMaxFrames = 40, kStacksPerTest = 512 };

static int g_out = -1;
static int g_root;                       // this process marks the tests itself
static _Atomic int g_test;               // the root's current test
static _Atomic int g_watching = 1;       // whether reads of the current test are recorded
static _Atomic int* g_shared;            // the root's page: its test, then whether it is watched
static const char* g_watch;              // the tests to watch (gtest patterns), or all
static __thread int t_inside;            // a read made by the probe's own work
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

// Stacks already written for the current test, per kind (open addressing on a hash).
static uint64_t g_seen[kKinds][kStacksPerTest * 2];
static int g_seen_count[kKinds];
static int g_seen_test = -1;

static int current_test(void) {
  if (g_shared) return atomic_load(&g_shared[0]);
  return atomic_load(&g_test);
}

static int watching(void) {
  if (g_shared) return atomic_load(&g_shared[1]);
  return atomic_load(&g_watching);
}

static void out(const char* text, size_t n) {
  if (g_out >= 0 && write(g_out, text, n) < 0) {
  }
}

// The loaded objects' code, to name a frame's object without dladdr, which
// searches the object's symbols (the app's library has hundreds of thousands).
struct module {
  uintptr_t start, end, base;
  char name[512];
};
enum { kMaxModules = 1024 };
static struct module g_modules[kMaxModules];
static int g_module_count;

static int add_module(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  (void)data;
  for (int i = 0; i < info->dlpi_phnum && g_module_count < kMaxModules; ++i) {
    const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
    if (segment->p_type != PT_LOAD || !(segment->p_flags & PF_X)) continue;
    struct module* m = &g_modules[g_module_count++];
    m->base = info->dlpi_addr;
    m->start = info->dlpi_addr + segment->p_vaddr;
    m->end = m->start + segment->p_memsz;
    const char* name = info->dlpi_name;
    if (!name || !*name) {
      static char exe[512];
      if (!exe[0]) {
        ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (len > 0) exe[len] = 0;
      }
      name = exe;
    }
    snprintf(m->name, sizeof m->name, "%s", name);
  }
  return 0;
}

// Called with g_lock held; a library loaded since the last look is found by looking again.
static const struct module* module_of(uintptr_t address) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < g_module_count; ++i)
      if (address >= g_modules[i].start && address < g_modules[i].end) return &g_modules[i];
    if (pass == 0) {
      g_module_count = 0;
      dl_iterate_phdr(add_module, NULL);
    }
  }
  return NULL;
}

__attribute__((noinline)) static void record(int kind, const char* what, void** frames, int depth) {
  if (g_out < 0 || t_inside || !watching()) return;
  t_inside = 1;
  void* own[kMaxFrames];
  if (!frames) {
    depth = backtrace(own, kMaxFrames);
    frames = own;
  }
  uint64_t hash = 1469598103934665603ull ^ (uint64_t)kind;
  for (int i = 1; i < depth; ++i) hash = (hash ^ (uint64_t)(uintptr_t)frames[i]) * 1099511628211ull;
  if (!hash) hash = 1;
  const int test = current_test();
  pthread_mutex_lock(&g_lock);
  if (test != g_seen_test) {
    memset(g_seen, 0, sizeof g_seen);
    memset(g_seen_count, 0, sizeof g_seen_count);
    g_seen_test = test;
  }
  int fresh = 0;
  if (g_seen_count[kind] <= kStacksPerTest) {
    uint64_t* table = g_seen[kind];
    size_t slot = hash % (kStacksPerTest * 2);
    while (table[slot] && table[slot] != hash) slot = (slot + 1) % (kStacksPerTest * 2);
    if (!table[slot]) {
      if (g_seen_count[kind] == kStacksPerTest) {
        char line[64];
        out(line, (size_t)snprintf(line, sizeof line, "O %d %c\n", test, kKindLetter[kind]));
      } else {
        table[slot] = hash;
        fresh = 1;
      }
      ++g_seen_count[kind];
    }
  }
  if (fresh) {
    char line[8192];
    size_t n = (size_t)snprintf(line, sizeof line, "R %d %c %s", test, kKindLetter[kind], what);
    for (int i = 1; i < depth && n + 600 < sizeof line; ++i) {
      const struct module* m = module_of((uintptr_t)frames[i]);
      if (m)
        n += (size_t)snprintf(line + n, sizeof line - n, " %s+0x%lx", m->name,
                              (unsigned long)((uintptr_t)frames[i] - m->base));
      else
        n += (size_t)snprintf(line + n, sizeof line - n, " ?+0x%lx", (unsigned long)(uintptr_t)frames[i]);
    }
    line[n++] = '\n';
    out(line, n);
  }
  pthread_mutex_unlock(&g_lock);
  t_inside = 0;
}

// --- The app's device zone: a breakpoint on the entry of each getter. ---

static const char* const kDeviceGetters[] = {
    "_ZN16TimeZoneDatabase10deviceZoneEv", "_ZN16TimeZoneDatabase15deviceZoneRulesEv",
    "_ZN16TimeZoneDatabase12deviceZoneIdEv", "_ZN16TimeZoneDatabase17refreshDeviceZoneEv"};
enum { kMaxBreakpoints = 16 };
static unsigned char* g_bp[kMaxBreakpoints];
static unsigned char g_bp_byte[kMaxBreakpoints];
static int g_bp_count;
static int g_armed_test = -1;

static int find_getters(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  (void)data;
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  void* handle = dlopen(info->dlpi_name, RTLD_NOLOAD | RTLD_LAZY);
  if (!handle) return 0;
  for (size_t i = 0; i < sizeof kDeviceGetters / sizeof *kDeviceGetters; ++i) {
    unsigned char* at = dlsym(handle, kDeviceGetters[i]);
    Dl_info where;
    // dlsym also answers from the object's dependencies: keep the object's own.
    if (!at || !dladdr(at, &where) || strcmp(where.dli_fname, info->dlpi_name) != 0) continue;
    int known = 0;
    for (int j = 0; j < g_bp_count; ++j) known |= g_bp[j] == at;
    if (known || g_bp_count == kMaxBreakpoints) continue;
    const uintptr_t page = (uintptr_t)at & ~(uintptr_t)4095;
    if (mprotect((void*)page, 8192, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) continue;
    g_bp[g_bp_count] = at;
    g_bp_byte[g_bp_count] = *at;
    ++g_bp_count;
  }
  dlclose(handle);
  return 0;
}

static void arm(int test) {
  if (test == g_armed_test || !watching()) return;
  g_armed_test = test;
  for (int i = 0; i < g_bp_count; ++i) __atomic_store_n(g_bp[i], (unsigned char)0xCC, __ATOMIC_SEQ_CST);
}

static void on_trap(int sig, siginfo_t* info, void* context) {
  (void)sig;
  (void)info;
  ucontext_t* uc = context;
  unsigned char* at = (unsigned char*)uc->uc_mcontext.gregs[REG_RIP] - 1;
  for (int i = 0; i < g_bp_count; ++i) {
    if (g_bp[i] != at) continue;
    __atomic_store_n(at, g_bp_byte[i], __ATOMIC_SEQ_CST);
    // The getter runs on from its entry; the stack is unwound from there
    // (through the signal frame), so it starts at the getter.
    uc->uc_mcontext.gregs[REG_RIP] = (greg_t)at;
    void* frames[kMaxFrames];
    const int n = backtrace(frames, kMaxFrames);
    int from = 0;
    while (from < n && frames[from] != at) ++from;
    if (from == n) from = 0;
    const char* name = "TimeZoneDatabase";
    Dl_info where;
    if (dladdr(at, &where) && where.dli_sname) name = where.dli_sname;
    record(kDevice, name, frames + from, n - from);
    return;
  }
  // Not ours: as if no handler had been set.
  signal(SIGTRAP, SIG_DFL);
  raise(SIGTRAP);
}

// A child re-arms the breakpoints when the root's test changes.
static void* watch_tests(void* arg) {
  (void)arg;
  for (;;) {
    arm(current_test());
    usleep(2000);
  }
  return NULL;
}

// Whether `test` matches one of the ':'-separated patterns of g_watch.
static int watched(const char* test) {
  if (!g_watch) return 1;
  for (const char* from = g_watch; *from;) {
    const char* end = strchr(from, ':');
    const size_t n = end ? (size_t)(end - from) : strlen(from);
    char pattern[1024];
    if (n < sizeof pattern) {
      memcpy(pattern, from, n);
      pattern[n] = 0;
      if (fnmatch(pattern, test, 0) == 0) return 1;
    }
    if (!end) break;
    from = end + 1;
  }
  return 0;
}

// Reads between two tests (a suite's own set-up and tear-down) fall in the
// even numbers, always watched; a test's own in the odd one it starts.
void oruvelia_zone_probe_mark(const char* name, int starting) {
  if (!g_root) return;
  const int next = atomic_load(&g_test) + 1;
  const int watch = !starting || watched(name);
  atomic_store(&g_watching, watch);
  atomic_store(&g_test, next);
  if (g_shared) {
    atomic_store(&g_shared[1], watch);
    atomic_store(&g_shared[0], next);
  }
  if (starting) {
    char line[1024];
    out(line, (size_t)snprintf(line, sizeof line, "S %d %s\n", next, name));
    arm(next);
  }
}

__attribute__((constructor)) static void start(void) {
  const char* dir = getenv("ORUVELIA_ZONE_PROBE_DIR");
  if (!dir) return;
  t_inside = 1;
  char path[4096];
  // A run's root starts afresh: the logs of an earlier run of it go.
  if (!getenv("ORUVELIA_ZONE_PROBE_ROOT")) {
    DIR* old = opendir(dir);
    for (struct dirent* entry; old && (entry = readdir(old));) {
      const size_t n = strlen(entry->d_name);
      if (n > 4 && strcmp(entry->d_name + n - 4, ".log") == 0) unlinkat(dirfd(old), entry->d_name, 0);
    }
    if (old) closedir(old);
  }
  snprintf(path, sizeof path, "%s/%d.log", dir, (int)getpid());
  g_out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  char line[4200];
  char exe[4096] = "";
  ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len > 0) exe[len] = 0;
  out(line, (size_t)snprintf(line, sizeof line, "P %d %d %s\n", (int)getpid(), (int)getppid(), exe));
  // The root's current test lies in a page every process of the run maps.
  snprintf(path, sizeof path, "%s/test", dir);
  const char* root = getenv("ORUVELIA_ZONE_PROBE_ROOT");
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && ftruncate(fd, 4096) == 0) {
    void* page = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page != MAP_FAILED) g_shared = page;
  }
  if (fd >= 0) close(fd);
  if (!root) {
    g_root = 1;
    g_watch = getenv("ORUVELIA_ZONE_PROBE_WATCH");
    if (g_shared) {
      atomic_store(&g_shared[0], 0);
      atomic_store(&g_shared[1], 1);
    }
    char pid[32];
    snprintf(pid, sizeof pid, "%d", (int)getpid());
    setenv("ORUVELIA_ZONE_PROBE_ROOT", pid, 1);
  }
  dl_iterate_phdr(find_getters, NULL);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = on_trap;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGTRAP, &action, NULL);
  arm(current_test());
  if (!g_root && g_bp_count) {
    pthread_t thread;
    pthread_create(&thread, NULL, watch_tests, NULL);
  }
  t_inside = 0;
}

// --- libc's reads, each passed on to the next definition. ---

#define NEXT(name) \
  static __typeof__(name)* next_##name; \
  if (!next_##name) next_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

void tzset(void) {
  NEXT(tzset);
  record(kZone, "tzset", NULL, 0);
  next_tzset();
}

struct tm* localtime(const time_t* t) {
  NEXT(localtime);
  record(kZone, "localtime", NULL, 0);
  return next_localtime(t);
}

struct tm* localtime_r(const time_t* t, struct tm* tm) {
  NEXT(localtime_r);
  record(kZone, "localtime_r", NULL, 0);
  return next_localtime_r(t, tm);
}

time_t mktime(struct tm* tm) {
  NEXT(mktime);
  record(kZone, "mktime", NULL, 0);
  return next_mktime(tm);
}

time_t timelocal(struct tm* tm) {
  NEXT(timelocal);
  record(kZone, "timelocal", NULL, 0);
  return next_timelocal(tm);
}

char* ctime(const time_t* t) {
  NEXT(ctime);
  record(kZone, "ctime", NULL, 0);
  return next_ctime(t);
}

char* ctime_r(const time_t* t, char* buf) {
  NEXT(ctime_r);
  record(kZone, "ctime_r", NULL, 0);
  return next_ctime_r(t, buf);
}

// Read straight from the environment: looking the next getenv up could itself read it.
extern char** environ;
char* getenv(const char* name) {
  const size_t n = strlen(name);
  if (n == 2 && name[0] == 'T' && name[1] == 'Z') record(kZone, "getenv(TZ)", NULL, 0);
  if (!environ) return NULL;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  return NULL;
}

char* secure_getenv(const char* name) { return getenv(name); }

static int zone_file(const char* path) {
  return path && (strstr(path, "/etc/localtime") || strstr(path, "/etc/timezone"));
}

// The mode that follows the flags of an open that may create its file.
#define MODE_ARGUMENT(flags)                \
  mode_t mode = 0;                          \
  if ((flags) & (O_CREAT | O_TMPFILE)) {    \
    va_list args;                           \
    va_start(args, flags);                  \
    mode = va_arg(args, mode_t);            \
    va_end(args);                           \
  }

#define OPEN_HOOK(name)                                                   \
  int name(const char* path, int flags, ...) {                           \
    NEXT(name);                                                           \
    MODE_ARGUMENT(flags);                                                 \
    if (zone_file(path)) record(kZone, #name "(/etc/localtime)", NULL, 0); \
    return next_##name(path, flags, mode);                                \
  }
OPEN_HOOK(open)
OPEN_HOOK(open64)

#define OPENAT_HOOK(name)                                                 \
  int name(int dirfd, const char* path, int flags, ...) {                \
    NEXT(name);                                                           \
    MODE_ARGUMENT(flags);                                                 \
    if (zone_file(path)) record(kZone, #name "(/etc/localtime)", NULL, 0); \
    return next_##name(dirfd, path, flags, mode);                         \
  }
OPENAT_HOOK(openat)
OPENAT_HOOK(openat64)

FILE* fopen(const char* path, const char* mode) {
  NEXT(fopen);
  if (zone_file(path)) record(kZone, "fopen(/etc/localtime)", NULL, 0);
  return next_fopen(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  NEXT(fopen64);
  if (zone_file(path)) record(kZone, "fopen64(/etc/localtime)", NULL, 0);
  return next_fopen64(path, mode);
}

int stat(const char* path, struct stat* st) {
  NEXT(stat);
  if (zone_file(path)) record(kZone, "stat(/etc/localtime)", NULL, 0);
  return next_stat(path, st);
}

int lstat(const char* path, struct stat* st) {
  NEXT(lstat);
  if (zone_file(path)) record(kZone, "lstat(/etc/localtime)", NULL, 0);
  return next_lstat(path, st);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* st) {
  NEXT(statx);
  if (zone_file(path)) record(kZone, "statx(/etc/localtime)", NULL, 0);
  return next_statx(dirfd, path, flags, mask, st);
}

ssize_t readlink(const char* path, char* buf, size_t size) {
  NEXT(readlink);
  if (zone_file(path)) record(kZone, "readlink(/etc/localtime)", NULL, 0);
  return next_readlink(path, buf, size);
}

char* realpath(const char* path, char* resolved) {
  NEXT(realpath);
  if (zone_file(path)) record(kZone, "realpath(/etc/localtime)", NULL, 0);
  return next_realpath(path, resolved);
}

static int real_time_clock(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE || clock == CLOCK_TAI;
}

int clock_gettime(clockid_t clock, struct timespec* ts) {
  NEXT(clock_gettime);
  if (real_time_clock(clock)) record(kClock, "clock_gettime", NULL, 0);
  return next_clock_gettime(clock, ts);
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz) {
  NEXT(gettimeofday);
  record(kClock, "gettimeofday", NULL, 0);
  return next_gettimeofday(tv, tz);
}

time_t time(time_t* t) {
  NEXT(time);
  record(kClock, "time", NULL, 0);
  return next_time(t);
}

int timespec_get(struct timespec* ts, int base) {
  NEXT(timespec_get);
  record(kClock, "timespec_get", NULL, 0);
  return next_timespec_get(ts, base);
}
