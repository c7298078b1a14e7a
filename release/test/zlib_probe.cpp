// A test build for the third-party notices: a program that links a library under another licence
// (zlib, from Debian's libz-mingw-w64-dev), which the notices do not name. The notices script must
// refuse it, and the check against the linker's view must find it.
#include <cstdio>

extern "C" unsigned long crc32(unsigned long crc, const unsigned char* data, unsigned int length);

int main() {
  static const unsigned char kText[] = "notices";
  std::printf("%08lx\n", crc32(0, kText, sizeof kText - 1));
  return 0;
}
