// The floor of normal mode's access pattern: for every line and every node,
// open the node's file, make sure it is still a regular file, read once at
// the saved position, close it, and move the position past the line feed.
// Nothing is compared or reported; what is left is the cost of the four
// system calls.
//
// usage: syscall_floor DIR NODES LINES   (DIR/NODEn/PCBOARD.DAT)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int nodes = std::atoi(argv[2]);
  int lines = std::atoi(argv[3]);
  std::vector<std::string> names;
  for (int i = 1; i <= nodes; ++i) names.push_back(std::string(argv[1]) + "/NODE" + std::to_string(i) + "/PCBOARD.DAT");
  std::vector<off_t> pos(static_cast<size_t>(nodes), 0);
  char buf[512];
  long bytes = 0;
  for (int line = 0; line <= lines; ++line) {
    for (int i = 0; i < nodes; ++i) {
      int fd = open(names[static_cast<size_t>(i)].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return 1;
      struct stat st;
      if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
      ssize_t n = pread(fd, buf, sizeof buf, pos[static_cast<size_t>(i)]);
      const char* lf = n > 0 ? static_cast<const char*>(std::memchr(buf, '\n', static_cast<size_t>(n))) : nullptr;
      if (lf != nullptr) pos[static_cast<size_t>(i)] += lf - buf + 1;
      bytes += n;
      close(fd);
    }
  }
  std::printf("%ld\n", bytes);
  return 0;
}
