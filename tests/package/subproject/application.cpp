/*
 * Calls GetModelInfo and exits with 1 if the name is empty.
 */
#include <modelinfo.h>

int main() {
  char name[MODELINFO_NAME_SIZE] = {};
  char serial[MODELINFO_SERIAL_SIZE] = {};
  GetModelInfo(name, serial);
  return name[0] == '\0';
}
