/* Identifies this computer and prints the settings a configuration file holds
 * for it, through the C interface: modelinfo_c_example CONFIG.json KEY...
 * Exits 1 when a setting is missing or cannot be read. */
#include <stdio.h>

#include "modelinfo_c.h"

/* The release this program is built against, at compile time. */
#if MODELINFO_VERSION < 200
#  error "this program needs modelinfo 0.2.0 or later"
#endif

int main(int argc, char** argv) {
  char name[MODELINFO_NAME_SIZE];
  char serial[MODELINFO_SERIAL_SIZE];
  modelinfo_error error;
  int status = 0;
  int i;
  if (argc < 3) {
    fprintf(stderr, "usage: modelinfo_c_example CONFIG.json KEY...\n");
    return 2;
  }
  /* The release of the header; modelinfo_version() is the loaded library's. */
  printf("modelinfo %s\n", MODELINFO_VERSION_STRING);
  fflush(stdout);

  if (modelinfo_identify(name, sizeof name, serial, sizeof serial, &error) != MODELINFO_OK) {
    fprintf(stderr, "identify: %s\n", error.text);
    return 1;
  }
  printf("system configuration: %s\nserial number: %s\n", name, serial);
  fflush(stdout);

  for (i = 2; i < argc; ++i) {
    int32_t value = 0;
    if (modelinfo_get_int(argv[i], argv[1], &value, &error) == MODELINFO_OK) {
      printf("%s: %ld\n", argv[i], (long)value);
    } else {
      /* error.text is the JSON library's message, UTF-8. */
      printf("%s: %s\n", argv[i], error.text);
      status = 1;
    }
  }
  return status;
}
