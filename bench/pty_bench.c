/* Start-up side by side: several programs started in turn in pseudo-
 * terminals of the harness's own, each timed from the vfork to its first
 * complete screen, with the processor time it used and its peak memory
 * (VmHWM) by then.
 *
 *   veln_pty_bench [-n ROUNDS] [-t TERM] [-s COLUMNSxROWS] [-d DIR] [-k SIGNAL] \
 *       NAME [VAR=VALUE...] PROGRAM [ARG...] ';' NAME ... ';' ...
 *
 * -d writes each program's first screen to DIR/NAME.screen. -k SIGNAL ends
 * each run with that signal (a number; SIGKILL unless given) and waits for
 * the program to end, so that a wrapper such as perf can report.
 *
 * Each program runs once first with its output read until it has been
 * quiet for 300 ms: those bytes are its first screen. A timed run ends when
 * as many bytes have come, and the bytes are checked against the first
 * run's. An argument "@screen:NAME" is replaced by the first screen of the
 * program called NAME (the limit program writes it back). The rounds
 * rotate the order, so that a change in the machine's load falls on every
 * program alike, and shuffle the rest of it; the first program is compared
 * with each other one round by round (the paired ratios).
 *
 * The terminal behind each pseudo-terminal understands just enough to
 * answer a cursor position report (CSI 6 n) as a terminal would: cursor
 * moves (CUP), CR, LF, BS, REP (CSI n b), and one column per character.
 *
 * Written in C and kept small so that the harness's own costs stay far
 * below the programs' (a harness in a scripting language adds milliseconds).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kMaxPrograms = 8, kQuietMs = 300, kTimeoutMs = 5000 };

typedef struct {
  const char* name;
  char** env;   /* NAME=VALUE, NULL-terminated */
  char** argv;  /* the program and its arguments, NULL-terminated */
  char* screen; /* the first screen, from the first run */
  size_t screen_len;
  double* ms;      /* per round: vfork to the first complete screen */
  double* cpu_ms;  /* per round: processor time by then */
  double* hwm_kb;  /* per round: VmHWM by then */
  int failures;    /* runs that timed out or wrote other bytes */
} Program;

typedef struct {
  int row, col;
  int state; /* 0 text, 1 after ESC, 2 in CSI, 3 in OSC, 4 OSC after ESC, 5 ESC intermediates */
  char params[64];
  size_t nparams;
} Cursor;

static double NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static void Reply(int master, const Cursor* c) {
  char buf[32];
  int n = snprintf(buf, sizeof buf, "\x1B[%d;%dR", c->row, c->col);
  if (write(master, buf, (size_t)n) < 0) perror("write");
}

static int Param(const char* p, int which, int fallback) {
  for (int i = 0; i < which; ++i) {
    p = strchr(p, ';');
    if (!p) return fallback;
    ++p;
  }
  int v = atoi(p);
  return v > 0 ? v : fallback;
}

static void Csi(int master, Cursor* c, char final) {
  c->params[c->nparams] = 0;
  const char* p = c->params;
  switch (final) {
    case 'H':
    case 'f':
      c->row = Param(p, 0, 1);
      c->col = Param(p, 1, 1);
      break;
    case 'b':
      c->col += Param(p, 0, 1);
      break;
    case 'n':
      if (strcmp(p, "6") == 0) Reply(master, c);
      break;
    default:
      break;
  }
}

static void Feed(int master, Cursor* c, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = (unsigned char)bytes[i];
    switch (c->state) {
      case 0:
        if (b == 0x1B) c->state = 1;
        else if (b == '\r') c->col = 1;
        else if (b == '\n') ++c->row;
        else if (b == '\b' && c->col > 1) --c->col;
        else if (b >= 0x20 && (b < 0x80 || b >= 0xC0)) ++c->col; /* not a UTF-8 continuation */
        break;
      case 1:
        c->nparams = 0;
        c->state = b == '[' ? 2 : b == ']' ? 3 : (b >= 0x20 && b <= 0x2F) ? 5 : 0;
        break;
      case 2:
        if (b >= 0x40 && b <= 0x7E) {
          Csi(master, c, (char)b);
          c->state = 0;
        } else if (c->nparams + 1 < sizeof c->params) {
          c->params[c->nparams++] = (char)b;
        }
        break;
      case 3:
        if (b == 0x07) c->state = 0;
        else if (b == 0x1B) c->state = 4;
        break;
      case 4:
        c->state = b == '\\' ? 0 : 3;
        break;
      case 5:
        if (b >= 0x30 && b <= 0x7E) c->state = 0;
        break;
    }
  }
}

static long StatusKb(pid_t pid, const char* field) {
  char path[64], buf[4096];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return -1;
  buf[n] = 0;
  const char* at = strstr(buf, field);
  return at ? atol(at + strlen(field)) : -1;
}

/* Time on the processor in nanoseconds, from the scheduler's own count. */
static double CpuMs(pid_t pid) {
  char path[64], buf[256];
  snprintf(path, sizeof path, "/proc/%d/schedstat", (int)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return -1;
  buf[n] = 0;
  return (double)strtoull(buf, NULL, 10) / 1e6;
}

typedef struct {
  double ms, cpu_ms, hwm_kb;
  char* out;
  size_t len;
  int ok;
} Run;

/* One run: `expect` bytes, or (expect 0) whatever comes until it is quiet. */
static int end_signal = SIGKILL;

static Run RunOnce(const Program* p, size_t expect, const struct winsize* ws) {
  Run r = {0, 0, 0, NULL, 0, 0};
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) || unlockpt(master)) {
    perror("posix_openpt");
    exit(1);
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    perror("ptsname");
    exit(1);
  }
  ioctl(slave, TIOCSWINSZ, ws);
  size_t cap = expect ? expect + 1 : 1 << 16;
  r.out = malloc(cap);
  Cursor cursor = {1, 1, 0, {0}, 0};

  double start = NowMs();
  pid_t pid = vfork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    execve(p->argv[0], p->argv, p->env);
    _exit(127);
  }
  close(slave);
  double last = start;
  for (;;) {
    double now = NowMs();
    if (expect && r.len >= expect) break;
    if (!expect && now - last >= kQuietMs) break;
    if (now - start >= kTimeoutMs) break;
    struct pollfd pfd = {master, POLLIN, 0};
    int wait = expect ? kTimeoutMs : kQuietMs - (int)(now - last);
    if (poll(&pfd, 1, wait < 1 ? 1 : wait) <= 0) continue;
    char buf[65536];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break; /* the program ended */
    if (r.len + (size_t)n > cap) {
      cap = (r.len + (size_t)n) * 2;
      r.out = realloc(r.out, cap);
    }
    memcpy(r.out + r.len, buf, (size_t)n);
    r.len += (size_t)n;
    Feed(master, &cursor, buf, (size_t)n);
    last = NowMs();
  }
  r.ms = NowMs() - start;
  r.cpu_ms = CpuMs(pid);
  r.hwm_kb = (double)StatusKb(pid, "VmHWM:");
  r.ok = expect ? r.len == expect && memcmp(r.out, p->screen, expect) == 0 : r.len > 0;
  kill(-pid, end_signal); /* the whole session: a wrapper and its program */
  if (end_signal != SIGKILL) {
    /* The program's output is read meanwhile, so that it cannot block. */
    double deadline = NowMs() + kTimeoutMs;
    while (waitpid(pid, NULL, WNOHANG) == 0) {
      struct pollfd pfd = {master, POLLIN, 0};
      char buf[4096];
      if (poll(&pfd, 1, 10) > 0 && read(master, buf, sizeof buf) < 0) {
      }
      if (NowMs() > deadline) {
        kill(-pid, SIGKILL);
        waitpid(pid, NULL, 0);
        break;
      }
    }
  } else {
    waitpid(pid, NULL, 0);
  }
  close(master);
  return r;
}

static int Compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

typedef struct {
  double median, min, max;
} Spread;

static Spread SpreadOf(const double* v, int n) {
  double* s = malloc((size_t)n * sizeof *s);
  memcpy(s, v, (size_t)n * sizeof *s);
  qsort(s, (size_t)n, sizeof *s, Compare);
  Spread out = {n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2, s[0], s[n - 1]};
  free(s);
  return out;
}

static void PrintSpread(const char* fmt, Spread s) {
  char buf[64];
  char f[64];
  snprintf(f, sizeof f, "%s (%s-%s)", fmt, fmt, fmt);
  snprintf(buf, sizeof buf, f, s.median, s.min, s.max);
  printf("  %-24s", buf);
}

static void Usage(void) {
  fprintf(stderr,
          "usage: veln_pty_bench [-n ROUNDS] [-t TERM] [-s COLSxROWS] [-d DIR] [-k SIGNAL] "
          "NAME [VAR=VALUE...] PROGRAM [ARG...] ';' NAME ...\n");
  exit(2);
}

static Program* Named(Program* programs, int n, const char* name) {
  for (int i = 0; i < n; ++i)
    if (strcmp(programs[i].name, name) == 0) return &programs[i];
  return NULL;
}

int main(int argc, char** argv) {
  int rounds = 200;
  const char* term = "xterm-256color";
  struct winsize ws = {25, 80, 0, 0};
  const char* dump = NULL;
  int opt;
  while ((opt = getopt(argc, argv, "+n:t:s:d:k:")) != -1) {
    if (opt == 'n') rounds = atoi(optarg);
    else if (opt == 'd') dump = optarg;
    else if (opt == 'k') end_signal = atoi(optarg);
    else if (opt == 't') term = optarg;
    else if (opt == 's') {
      int c = 0, r = 0;
      if (sscanf(optarg, "%dx%d", &c, &r) != 2) Usage();
      ws.ws_col = (unsigned short)c;
      ws.ws_row = (unsigned short)r;
    } else Usage();
  }
  if (rounds < 1 || optind >= argc) Usage();

  Program programs[kMaxPrograms];
  int count = 0;
  static char term_var[256];
  snprintf(term_var, sizeof term_var, "TERM=%s", term);
  for (int i = optind; i < argc;) {
    if (count == kMaxPrograms) Usage();
    Program* p = &programs[count++];
    memset(p, 0, sizeof *p);
    p->name = argv[i++];
    int env_start = i;
    while (i < argc && strchr(argv[i], '=') && argv[i][0] != '/' && argv[i][0] != '.') ++i;
    int env_end = i;
    int args_start = i;
    while (i < argc && strcmp(argv[i], ";") != 0) ++i;
    if (i == args_start) Usage();
    /* A fixed small environment: the terminal, the path, the variables given. */
    p->env = calloc((size_t)(env_end - env_start + 3), sizeof *p->env);
    int e = 0;
    p->env[e++] = term_var;
    p->env[e++] = "PATH=/usr/local/bin:/usr/bin:/bin";
    for (int k = env_start; k < env_end; ++k) p->env[e++] = argv[k];
    p->argv = calloc((size_t)(i - args_start + 1), sizeof *p->argv);
    for (int k = args_start; k < i; ++k) p->argv[k - args_start] = argv[k];
    if (i < argc) ++i; /* the ';' */
    p->ms = calloc((size_t)rounds, sizeof *p->ms);
    p->cpu_ms = calloc((size_t)rounds, sizeof *p->cpu_ms);
    p->hwm_kb = calloc((size_t)rounds, sizeof *p->hwm_kb);
  }

  /* The first screens, in the order given: a later program may write back
   * an earlier one's. */
  for (int k = 0; k < count; ++k) {
    Program* p = &programs[k];
    for (char** a = p->argv; *a; ++a) {
      if (strncmp(*a, "@screen:", 8) != 0) continue;
      Program* from = Named(programs, k, *a + 8);
      if (!from) {
        fprintf(stderr, "veln_pty_bench: %s: no earlier program %s\n", p->name, *a + 8);
        return 2;
      }
      *a = strndup(from->screen, from->screen_len);
    }
    Run r = RunOnce(p, 0, &ws);
    if (!r.ok) {
      fprintf(stderr, "veln_pty_bench: %s wrote nothing\n", p->name);
      return 1;
    }
    p->screen = r.out;
    p->screen_len = r.len;
    if (dump) {
      char path[4096];
      snprintf(path, sizeof path, "%s/%s.screen", dump, p->name);
      FILE* f = fopen(path, "wb");
      if (!f || fwrite(r.out, 1, r.len, f) != r.len || fclose(f) != 0) perror(path);
    }
  }

  /* Each round in another order: rotated by the round's number, the rest
   * shuffled, so that no program always follows the same one (a rotation
   * alone keeps every program after the same neighbour, which showed as a
   * few per cent between two copies of one program). */
  unsigned seed = 12345;
  int order[kMaxPrograms];
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < count; ++k) order[k] = (round + k) % count;
    for (int k = count - 1; k > 1; --k) {
      seed = seed * 1103515245u + 12345u;
      int j = 1 + (int)((seed >> 16) % (unsigned)k);
      int t = order[k];
      order[k] = order[j];
      order[j] = t;
    }
    for (int k = 0; k < count; ++k) {
      Program* p = &programs[order[k]];
      Run r = RunOnce(p, p->screen_len, &ws);
      p->ms[round] = r.ms;
      p->cpu_ms[round] = r.cpu_ms;
      p->hwm_kb[round] = r.hwm_kb;
      if (!r.ok) ++p->failures;
      free(r.out);
    }
  }

  printf("%d rounds, order rotated and shuffled each round; TERM=%s, %dx%d; median (min-max)\n", rounds, term,
         ws.ws_col, ws.ws_row);
  printf("%-18s  %-24s  %-24s  %-24s  %s\n", "", "first screen, ms", "CPU, ms", "VmHWM, kB",
         "bytes");
  for (int k = 0; k < count; ++k) {
    Program* p = &programs[k];
    printf("%-18s", p->name);
    PrintSpread("%.3f", SpreadOf(p->ms, rounds));
    PrintSpread("%.3f", SpreadOf(p->cpu_ms, rounds));
    PrintSpread("%.0f", SpreadOf(p->hwm_kb, rounds));
    printf("  %zu", p->screen_len);
    if (p->failures) printf("  (%d runs failed)", p->failures);
    printf("\n");
  }
  printf("paired ratios, round by round\n");
  double* ratio = calloc((size_t)rounds, sizeof *ratio);
  for (int k = 1; k < count; ++k) {
    char label[64];
    snprintf(label, sizeof label, "%s/%s", programs[0].name, programs[k].name);
    printf("%-18s", label);
    double* sets[3][2] = {{programs[0].ms, programs[k].ms},
                          {programs[0].cpu_ms, programs[k].cpu_ms},
                          {programs[0].hwm_kb, programs[k].hwm_kb}};
    for (int s = 0; s < 3; ++s) {
      for (int i = 0; i < rounds; ++i) ratio[i] = sets[s][0][i] / sets[s][1][i];
      PrintSpread("%.3f", SpreadOf(ratio, rounds));
    }
    printf("\n");
  }
  return 0;
}
