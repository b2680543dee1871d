#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("phone-harvester %s\n", PHONE_HARVESTER_VERSION);
  return 0;
}
