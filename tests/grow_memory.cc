// A program that takes memory in blocks of 64 MiB, each written to, until
// it has 1536 MiB or no more is given, and says how many MiB it got: what a
// reader that loops while it allocates would do, to show that the limit of
// the programs the tests start holds.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

int main() {
  const size_t kBlock = size_t{64} << 20;
  std::vector<char*> blocks;
  while (blocks.size() * 64 < 1536) {
    char* block = new (std::nothrow) char[kBlock];
    if (block == nullptr) break;
    std::memset(block, 1, kBlock);
    blocks.push_back(block);
  }
  std::printf("%zu\n", blocks.size() * 64);
  for (char* block : blocks) delete[] block;
  return 0;
}
