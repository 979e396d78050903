/* The C example's program as an MSVC-ABI build makes it: compiled by clang-cl
 * for x86_64-pc-windows-msvc and linked by lld-link against modelinfo_c.lib
 * alone. No C run-time of that ABI is at hand here, so the program has its
 * own entry point, formats its own numbers and writes through KERNEL32:
 *   msvc_consumer CONFIG.json KEY...
 * prints what examples/c/main.c prints, after one line with the layout of
 * modelinfo_error as this compiler lays it out. Exits 1 when a setting is
 * missing or cannot be read. */
#include <stddef.h>

#include "modelinfo_c.h"

/* The few KERNEL32 functions it needs, declared here: no Windows SDK either. */
typedef void* handle;
__declspec(dllimport) handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(handle file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) char* __stdcall GetCommandLineA(void);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

#define STD_OUTPUT (0xFFFFFFF5UL) /* (DWORD)-11 */
#define MAX_ARGUMENTS 16

static void write_text(const char* text) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (text[length] != '\0') ++length;
  WriteFile(GetStdHandle(STD_OUTPUT), text, length, &written, NULL);
}

static void write_number(long long value) {
  char digits[24];
  char* cursor = digits + sizeof digits;
  unsigned long long magnitude = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
  *--cursor = '\0';
  do {
    *--cursor = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--cursor = '-';
  write_text(cursor);
}

/* Splits the command line in place: words apart at blanks, a quoted word
 * taken whole without its quotes (enough for the paths of the check). */
static int split_command_line(char* line, char** words) {
  int count = 0;
  while (*line != '\0' && count < MAX_ARGUMENTS) {
    char* out;
    while (*line == ' ' || *line == '\t') ++line;
    if (*line == '\0') break;
    words[count++] = out = line;
    for (int quoted = 0; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); ++line) {
      if (*line == '"') {
        quoted = !quoted;
      } else {
        *out++ = *line;
      }
    }
    if (*line != '\0') ++line;
    *out = '\0';
  }
  return count;
}

static int run(int argc, char** argv) {
  char name[MODELINFO_NAME_SIZE];
  char serial[MODELINFO_SERIAL_SIZE];
  modelinfo_error error;
  int status = 0;

  write_text("modelinfo_error: size ");
  write_number((long long)sizeof(modelinfo_error));
  write_text(", status ");
  write_number((long long)offsetof(modelinfo_error, status));
  write_text(", json_id ");
  write_number((long long)offsetof(modelinfo_error, json_id));
  write_text(", byte ");
  write_number((long long)offsetof(modelinfo_error, byte));
  write_text(", hresult ");
  write_number((long long)offsetof(modelinfo_error, hresult));
  write_text(", text ");
  write_number((long long)offsetof(modelinfo_error, text));
  write_text("\n");
  if (argc < 3) {
    write_text("usage: msvc_consumer CONFIG.json KEY...\n");
    return 2;
  }
  write_text("modelinfo " MODELINFO_VERSION_STRING "\n");
  if (modelinfo_identify(name, sizeof name, serial, sizeof serial, &error) != MODELINFO_OK) {
    write_text("identify: ");
    write_text(error.text);
    write_text("\n");
    return 1;
  }
  write_text("system configuration: ");
  write_text(name);
  write_text("\nserial number: ");
  write_text(serial);
  write_text("\n");
  for (int i = 2; i < argc; ++i) {
    int32_t value = 0;
    write_text(argv[i]);
    write_text(": ");
    if (modelinfo_get_int(argv[i], argv[1], &value, &error) == MODELINFO_OK) {
      write_number(value);
    } else {
      write_text(error.text);
      status = 1;
    }
    write_text("\n");
  }
  return status;
}

void entry(void) {
  char* argv[MAX_ARGUMENTS];
  int argc = split_command_line(GetCommandLineA(), argv);
  ExitProcess((unsigned int)run(argc, argv));
}
