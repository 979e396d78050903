// Identifies this computer and prints the settings a configuration file holds
// for it: modelinfo CONFIG.json KEY...
#include <cstdio>

#include <modelinfo.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: modelinfo_consumer CONFIG.json KEY...\n");
    return 2;
  }
  std::printf("modelinfo %s\n", MODELINFO_VERSION_STRING);

  char name[21] = {};
  char serial[3] = {};
  GetModelInfo(name, serial);
  std::printf("system configuration: %s\nserial number: %s\n", name, serial);

  int status = 0;
  for (int i = 2; i < argc; ++i) {
    try {
      std::printf("%s: %d\n", argv[i], GetIntJson(argv[i], argv[1]));
    } catch (const nlohmann::json::exception& error) {
      std::printf("%s: %s\n", argv[i], error.what());
      status = 1;
    }
  }
  return status;
}
