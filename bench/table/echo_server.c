/* The echo yardstick: a small C echo server on loopback, one connection, byte for byte. */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  int port = argc > 1 ? atoi(argv[1]) : 0;
  int s = socket(AF_INET, SOCK_STREAM, 0), one = 1;
  struct sockaddr_in a = {0};
  a.sin_family = AF_INET;
  a.sin_port = htons((unsigned short)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  /* The port was free when the table chose it; a short-lived socket of another program on this
     busy machine may hold it for a moment, so the bind is tried again for up to two seconds. */
  int bound = bind(s, (struct sockaddr*)&a, sizeof a);
  for (int tries = 0; bound != 0 && errno == EADDRINUSE && tries < 200; ++tries) {
    usleep(10000);
    bound = bind(s, (struct sockaddr*)&a, sizeof a);
  }
  if (bound || listen(s, 1)) return perror("echo_server"), 1;
  int c = accept(s, 0, 0);
  char buf[4096];
  ssize_t n;
  while ((n = read(c, buf, sizeof buf)) > 0) write(c, buf, (size_t)n);
  return 0;
}
