#include <modelinfo.h>

int main() {
  char name[21] = {};
  char serial[3] = {};
  GetModelInfo(name, serial);
  return name[0] == '\0';
}
