// The wall time of one run of a program, timed around its fork, exec and wait alone, so that the
// shell that drives the benchmark adds nothing to it. Runs PROGRAM in DIR with INPUT as standard
// input and standard output and error on /dev/null, and prints the microseconds.
//   perf_wall DIR INPUT PROGRAM [ARGS...]
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long NowUs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: perf_wall DIR INPUT PROGRAM [ARGS...]\n");
    return 2;
  }
  int input = open(argv[2], O_RDONLY);
  int null = open("/dev/null", O_WRONLY);
  if (input < 0 || null < 0 || chdir(argv[1]) != 0) {
    perror("perf_wall");
    return 2;
  }
  long long start = NowUs();
  pid_t child = fork();
  if (child == 0) {
    dup2(input, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0) {
    perror("perf_wall");
    return 2;
  }
  long long end = NowUs();
  printf("%lld\n", end - start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? 2 : 0;
}
