/* Watches a window program from outside it, as another X client: starts the program, follows the
 * first top-level window it maps, and after every batch of damage to that window reads the
 * window's pixels back from the X server and hashes them. Once the pixels have not changed for
 * the settle time, the last frame is the settled one and the program is stopped.
 *
 * It prints "NAME VALUE" lines:
 *   map_ms       exec to the window's MapNotify
 *   complete_ms  exec to the first frame whose pixels equal the settled frame's
 *   near_ms      exec to the first frame that differs from the settled one in at most one pixel
 *                in 2000, and near_pixels, in how many
 *   last_ms      exec to the last frame that changed
 *   frames       distinct frames seen
 *   after        frames that differed from the settled one after complete_ms (a flicker)
 *   cpu_ms       the program's user+system CPU until it was stopped
 *   peak_rss_kb  the program's peak resident set
 *   shift        T_MS LINES DY: a layout change (LINES scanlines moved by DY pixels) in the
 *                frame at T_MS, one line per change
 *
 *   first_frame_watch [--settle MS] [--timeout MS] [--dump DIR] PROGRAM [ARG...]
 *
 * --dump writes every distinct frame to DIR as frame-NN-MS.ppm, to look at.
 *
 * DISPLAY names the X server. Exit status 0, or 2 when no settled frame was seen.
 */

#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* A layout change moves whole lines of text and borders; fewer moved lines than this are a
 * scroll bar's handle that changed length. The pixels of the first kKeptFrames frames are kept to
 * be compared with the settled frame. */
enum { kMaxFrames = 512, kMaxShift = 64, kMinMovedLines = 12, kKeptFrames = 32 };

typedef struct {
  double ms;
  uint64_t hash;
  int height;
  uint64_t* lines;       /* one hash per scanline */
  unsigned char* pixels; /* 4 bytes a pixel, or NULL past kKeptFrames */
  int width;
  unsigned char* uniform; /* 1 where every pixel of the scanline is the same */
} Frame;

static Frame frames[kMaxFrames];
static int frameCount;

static double NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

static uint64_t Fnv(const unsigned char* data, size_t size, uint64_t hash) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ULL;
  return hash;
}

static const char* dumpDir;

/* Writes the frame as a binary PPM; 24- and 32-bit little-endian TrueColor only. */
static void DumpFrame(XImage* image, int index, double ms) {
  char path[4096];
  snprintf(path, sizeof path, "%s/frame-%02d-%.0f.ppm", dumpDir, index, ms);
  FILE* file = fopen(path, "wb");
  if (file == NULL) {
    perror(path);
    return;
  }
  fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
  const int pixel = image->bits_per_pixel / 8;
  for (int y = 0; y < image->height; ++y) {
    const unsigned char* row =
        (const unsigned char*)image->data + (size_t)y * image->bytes_per_line;
    for (int x = 0; x < image->width; ++x) {
      const unsigned char* p = row + (size_t)x * (size_t)pixel;
      const unsigned char rgb[3] = {p[2], p[1], p[0]};
      fwrite(rgb, 1, 3, file);
    }
  }
  fclose(file);
}

/* Records the image as a frame when it differs from the last one. */
static void AddFrame(XImage* image, double ms) {
  const int height = image->height;
  const size_t rowBytes = (size_t)image->width * (size_t)(image->bits_per_pixel / 8);
  uint64_t* lines = malloc(sizeof *lines * (size_t)height);
  unsigned char* uniform = malloc((size_t)height);
  if (lines == NULL || uniform == NULL) {
    perror("malloc");
    exit(2);
  }
  uint64_t hash = 0xcbf29ce484222325ULL;
  const size_t pixel = (size_t)(image->bits_per_pixel / 8);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row =
        (const unsigned char*)image->data + (size_t)y * image->bytes_per_line;
    lines[y] = Fnv(row, rowBytes, 0xcbf29ce484222325ULL);
    uniform[y] = 1;
    for (size_t x = pixel; x < rowBytes; x += pixel) {
      if (memcmp(row + x, row, pixel) != 0) {
        uniform[y] = 0;
        break;
      }
    }
    hash = Fnv((const unsigned char*)&lines[y], sizeof lines[y], hash);
  }
  hash = Fnv((const unsigned char*)&image->width, sizeof image->width, hash);
  if (frameCount > 0 && frames[frameCount - 1].hash == hash) {
    free(lines);
    free(uniform);
    return;
  }
  if (frameCount == kMaxFrames) {
    fputs("first_frame_watch: too many frames\n", stderr);
    exit(2);
  }
  if (dumpDir != NULL) DumpFrame(image, frameCount, ms);
  unsigned char* pixels = NULL;
  if (frameCount < kKeptFrames && image->bits_per_pixel == 32) {
    pixels = malloc((size_t)image->width * 4 * (size_t)height);
    if (pixels == NULL) {
      perror("malloc");
      exit(2);
    }
    for (int y = 0; y < height; ++y) {
      memcpy(pixels + (size_t)y * (size_t)image->width * 4,
             image->data + (size_t)y * image->bytes_per_line, (size_t)image->width * 4);
    }
  }
  frames[frameCount++] = (Frame){ms, hash, height, lines, pixels, image->width, uniform};
}

/* The vertical move shared by most of the scanlines that changed between two frames, when
 * enough of them moved (rather than being drawn anew) to call it a layout change. */
static int FindShift(const Frame* before, const Frame* after, int* moved) {
  int counts[2 * kMaxShift + 1] = {0};
  int changed = 0;
  for (int y = 0; y < after->height; ++y) {
    if (after->uniform[y]) continue;
    if (y < before->height && before->lines[y] == after->lines[y]) continue;
    ++changed;
    for (int dy = -kMaxShift; dy <= kMaxShift; ++dy) {
      const int from = y - dy;
      if (dy == 0 || from < 0 || from >= before->height) continue;
      if (before->lines[from] == after->lines[y]) ++counts[dy + kMaxShift];
    }
  }
  int best = 0;
  for (int i = 0; i < 2 * kMaxShift + 1; ++i) {
    if (counts[i] > counts[best]) best = i;
  }
  *moved = counts[best];
  if (*moved < kMinMovedLines || *moved * 10 < changed * 3) return 0;
  return best - kMaxShift;
}

static int ParseMs(const char* text) {
  char* end;
  const long value = strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 600000) {
    fprintf(stderr, "first_frame_watch: bad time %s\n", text);
    exit(2);
  }
  return (int)value;
}

int main(int argc, char** argv) {
  int settleMs = 1500;
  int timeoutMs = 20000;
  int arg = 1;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    if (strcmp(argv[arg], "--settle") == 0) {
      settleMs = ParseMs(argv[arg + 1]);
    } else if (strcmp(argv[arg], "--dump") == 0) {
      dumpDir = argv[arg + 1];
    } else if (strcmp(argv[arg], "--timeout") == 0) {
      timeoutMs = ParseMs(argv[arg + 1]);
    } else {
      break;
    }
  }
  if (arg >= argc) {
    fputs("usage: first_frame_watch [--settle MS] [--timeout MS] [--dump DIR] PROGRAM [ARG...]\n",
          stderr);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("first_frame_watch: cannot open the display\n", stderr);
    return 2;
  }
  int damageEvent, damageError;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    fputs("first_frame_watch: the X server has no DAMAGE extension\n", stderr);
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const double start = NowMs();
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 2;
  }
  if (child == 0) {
    close(ConnectionNumber(display));
    execv(argv[arg], argv + arg);
    _exit(127);
  }

  Window window = None;
  Damage damage = None;
  int width = 0, height = 0;
  double mapMs = -1, lastDamageMs = -1;
  int useShm = XShmQueryExtension(display);
  XShmSegmentInfo shm = {0};
  XImage* shmImage = NULL;
  int exited = 0, status = 0;
  struct rusage usage;
  for (;;) {
    const double now = NowMs();
    if (now - start > timeoutMs) break;
    if (lastDamageMs >= 0 && now - lastDamageMs >= settleMs) break;
    if (waitpid(child, &status, WNOHANG) == child) {
      exited = 1;
      break;
    }
    if (XPending(display) == 0) {
      struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 20);
      continue;
    }
    const double eventMs = NowMs() - start;
    int damaged = 0;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && window == None && !event.xmap.override_redirect) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, event.xmap.window, &attributes)) continue;
        window = event.xmap.window;
        width = attributes.width;
        height = attributes.height;
        mapMs = eventMs;
        damage = XDamageCreate(display, window, XDamageReportNonEmpty);
        damaged = 1;
      } else if (event.type == ConfigureNotify && event.xconfigure.window == window) {
        width = event.xconfigure.width;
        height = event.xconfigure.height;
        damaged = 1;
      } else if (event.type == damageEvent + XDamageNotify) {
        damaged = 1;
      }
    }
    if (!damaged || window == None) continue;
    lastDamageMs = NowMs();
    /* Cleared before the read, so drawing during the read brings another event. */
    XDamageSubtract(display, damage, None, None);
    XImage* image = NULL;
    if (useShm && (shmImage == NULL || shmImage->width != width || shmImage->height != height)) {
      if (shmImage != NULL) {
        XShmDetach(display, &shm);
        XDestroyImage(shmImage);
        shmdt(shm.shmaddr);
        shmImage = NULL;
      }
      shmImage = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                 (unsigned)DefaultDepth(display, DefaultScreen(display)), ZPixmap,
                                 NULL, &shm, (unsigned)width, (unsigned)height);
      if (shmImage != NULL) {
        shm.shmid = shmget(IPC_PRIVATE, (size_t)shmImage->bytes_per_line * (size_t)height,
                           IPC_CREAT | 0600);
        shm.shmaddr = shmImage->data = shmat(shm.shmid, NULL, 0);
        shm.readOnly = False;
        XShmAttach(display, &shm);
        XSync(display, False);
        shmctl(shm.shmid, IPC_RMID, NULL);
      } else {
        useShm = 0;
      }
    }
    if (useShm) {
      if (XShmGetImage(display, window, shmImage, 0, 0, AllPlanes)) image = shmImage;
    } else {
      image =
          XGetImage(display, window, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    }
    if (image == NULL) continue; /* unmapped or resized under us: the next event tells */
    AddFrame(image, eventMs);
    if (image != shmImage) XDestroyImage(image);
  }
  if (!exited) {
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
  getrusage(RUSAGE_CHILDREN, &usage);
  if (frameCount == 0 || (lastDamageMs < 0) || NowMs() - start > timeoutMs) {
    fprintf(stderr, "first_frame_watch: no settled frame (%d frames%s)\n", frameCount,
            exited ? ", the program ended" : "");
    return 2;
  }
  const Frame* last = &frames[frameCount - 1];
  int complete = 0;
  while (frames[complete].hash != last->hash) ++complete;
  printf("map_ms %.1f\n", mapMs);
  printf("complete_ms %.1f\n", frames[complete].ms);
  /* The first frame that differs from the settled one in at most one pixel in 2000 (a scroll
   * bar's handle that changed length when rows were added below the fold, say). */
  for (int i = 0; i <= complete; ++i) {
    const Frame* frame = &frames[i];
    if (frame->pixels == NULL || last->pixels == NULL || frame->width != last->width ||
        frame->height != last->height) {
      continue;
    }
    long differing = 0;
    const long count = (long)frame->width * frame->height;
    const uint32_t* a = (const uint32_t*)(const void*)frame->pixels;
    const uint32_t* b = (const uint32_t*)(const void*)last->pixels;
    for (long p = 0; p < count; ++p) differing += (a[p] & 0xFFFFFF) != (b[p] & 0xFFFFFF);
    if (differing * 2000 <= count) {
      printf("near_ms %.1f\n", frame->ms);
      printf("near_pixels %ld\n", differing);
      break;
    }
  }
  printf("last_ms %.1f\n", last->ms);
  printf("frames %d\n", frameCount);
  int after = 0;
  for (int i = complete + 1; i < frameCount; ++i) after += frames[i].hash != last->hash;
  printf("after %d\n", after);
  printf("cpu_ms %.1f\n", (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                              (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
  printf("peak_rss_kb %ld\n", usage.ru_maxrss);
  for (int i = 1; i < frameCount; ++i) {
    int moved = 0;
    const int dy = FindShift(&frames[i - 1], &frames[i], &moved);
    if (dy != 0) printf("shift %.1f %d %d\n", frames[i].ms, moved, dy);
  }
  return 0;
}
