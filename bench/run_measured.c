/* Runs a program and prints what it cost: "CPU_US MAXRSS_KB STATUS" (user+system CPU in
 * microseconds, peak resident set in KiB, exit status) on standard output; the program's own
 * output goes to /dev/null. Kept in C and small: the child's peak resident set counts the pages
 * it had before exec, so a large parent (a Python interpreter) would inflate every figure.
 *
 *   run_measured PROGRAM [ARG...]
 */

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: run_measured PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 2;
  }
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("wait4");
    return 2;
  }
  const long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L +
                   usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (printf("%ld %ld %d\n", cpu, usage.ru_maxrss, code) < 0 || fflush(stdout) != 0) return 2;
  return 0;
}
