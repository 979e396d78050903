/* One row of cases.txt through the C interface, from plain C99 linked against
 * modelinfo_c alone:
 *
 *   c_api_cases CASES SOURCE_DIR ROW
 *
 * run_c_case.cmake gives the row its board and a fresh identity store, and
 * compares what the library prints on standard output; this program runs the
 * row's calls and compares status and result, telling each difference on
 * standard error. Exit 0 when the row holds, 1 when it does not, 2 on bad use.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "modelinfo_c.h"

#define FIELDS 7
#define LINE_SIZE 1024

struct row {
  char line[LINE_SIZE];
  char* field[FIELDS]; /* name board stored operation status result printed */
};

static int failures = 0;

static void fail(const char* row, const char* what, const char* got, const char* expected) {
  fprintf(stderr, "%s: %s: got [%s], expected [%s]\n", row, what, got, expected);
  ++failures;
}

static char* trim(char* text) {
  char* end;
  while (*text == ' ' || *text == '\t') ++text;
  end = text + strlen(text);
  while (end > text && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
  *end = '\0';
  return text;
}

/* Finds the row named `name`; 1 when found. */
static int read_row(const char* cases, const char* name, struct row* out) {
  FILE* file = fopen(cases, "r");
  if (file == NULL) return 0;
  while (fgets(out->line, sizeof out->line, file) != NULL) {
    char* next = out->line;
    int count = 0;
    if (out->line[0] == '#' || out->line[0] == '\n') continue;
    while (count < FIELDS) {
      char* bar = strchr(next, '|');
      if (bar != NULL) *bar = '\0';
      out->field[count++] = trim(next);
      if (bar == NULL) break;
      next = bar + 1;
    }
    if (count == FIELDS && strcmp(out->field[0], name) == 0) {
      fclose(file);
      return 1;
    }
  }
  fclose(file);
  return 0;
}

static const char* status_name(modelinfo_status status) {
  static const char* const names[] = {"OK",      "ARGUMENT", "OPEN",      "PARSE",    "TYPE",     "RANGE",
                                      "MISSING", "COM",      "NO_MEMORY", "REGISTRY", "MORE_DATA", "INTERNAL"};
  if (status < 0 || status >= (modelinfo_status)(sizeof names / sizeof names[0])) return "UNKNOWN";
  return names[status];
}

/* The row's words: the operation's arguments, split at blanks, in place. */
static int split_words(char* text, char** words, int most) {
  int count = 0;
  char* word = strtok(text, " ");
  while (word != NULL && count < most) {
    words[count++] = word;
    word = strtok(NULL, " ");
  }
  return count;
}

static void project_path(char* target, size_t size, const char* source, const char* relative) {
  snprintf(target, size, "%s/%s", source, relative);
}

/* ASCII text as UTF-16 units, terminator included. */
static void to_utf16(modelinfo_utf16* target, size_t size, const char* text) {
  size_t i;
  for (i = 0; i + 1 < size && text[i] != '\0'; ++i) target[i] = (modelinfo_utf16)(unsigned char)text[i];
  target[i] = 0;
}

static int32_t utf16_length(const modelinfo_utf16* text) {
  int32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

/* What a failure's error structure says, as the table writes it. */
static void failure_result(const modelinfo_error* error, char* result, size_t size) {
  if (error->hresult != 0)
    snprintf(result, size, "hresult 0x%08lx", (unsigned long)(uint32_t)error->hresult);
  else if (error->json_id != 0 && error->byte != 0)
    snprintf(result, size, "json %ld byte %llu", (long)error->json_id, (unsigned long long)error->byte);
  else if (error->json_id != 0)
    snprintf(result, size, "json %ld", (long)error->json_id);
  else
    snprintf(result, size, "-");
}

static modelinfo_status store_identity(const char* stored, modelinfo_error* error) {
  char name[64];
  const char* slash = strchr(stored, '/');
  modelinfo_utf16 wide[64];
  modelinfo_status status;
  if (slash == NULL || (size_t)(slash - stored) >= sizeof name) return MODELINFO_E_ARGUMENT;
  memcpy(name, stored, (size_t)(slash - stored));
  name[slash - stored] = '\0';
  to_utf16(wide, 64, name);
  status = modelinfo_write_identity(MODELINFO_SYSTEM_CONFIGURATION, wide, utf16_length(wide) + 1, error);
  if (status != MODELINFO_OK) return status;
  to_utf16(wide, 64, slash + 1);
  return modelinfo_write_identity(MODELINFO_SERIAL_NUMBER, wide, utf16_length(wide) + 1, error);
}

/* The C interface's id of the identity value a row names as the store does.
 * The header gives the ids as macros only, so the names are mapped here; a
 * name with no id here gives -1, which the interface refuses, and fails the
 * row rather than reading another value. */
static int32_t identity_value(const char* name) {
  if (strcmp(name, "SystemConfiguration") == 0) return MODELINFO_SYSTEM_CONFIGURATION;
  if (strcmp(name, "ModelName") == 0) return MODELINFO_MODEL_NAME;
  if (strcmp(name, "SerialNumber") == 0) return MODELINFO_SERIAL_NUMBER;
  fail("read_identity", "value", name, "an identity value's name");
  return -1;
}

/* Runs the operation; its result (on success) goes to `result`. */
static modelinfo_status run(const char* source, char* operation, char* result, size_t size, modelinfo_error* error) {
  char* words[8];
  char path[1024];
  int count = split_words(operation, words, 8);
  modelinfo_status status = MODELINFO_E_ARGUMENT;
  snprintf(result, size, "-");
  if (count == 1 && strcmp(words[0], "identify") == 0) {
    char name[MODELINFO_NAME_SIZE];
    char serial[MODELINFO_SERIAL_SIZE];
    status = modelinfo_identify(name, sizeof name, serial, sizeof serial, error);
    if (status == MODELINFO_OK) snprintf(result, size, "%s/%s", name, serial);
  } else if (count == 3 && strcmp(words[0], "get_int") == 0) {
    int32_t value = 0;
    project_path(path, sizeof path, source, words[2]);
    status = modelinfo_get_int(words[1], path, &value, error);
    if (status == MODELINFO_OK) snprintf(result, size, "%ld", (long)value);
  } else if (count == 2 && strcmp(words[0], "read_json") == 0) {
    char* text = NULL;
    size_t length = 0;
    project_path(path, sizeof path, source, words[1]);
    status = modelinfo_read_json(path, &text, &length, error);
    if (status == MODELINFO_OK) {
      if (strlen(text) != length) fail("read_json", "length", "differs", "strlen of the text");
      snprintf(result, size, "%s", text);
    }
    modelinfo_free(text);
  } else if (count == 4 && (strcmp(words[0], "wmi") == 0 || strcmp(words[0], "wmi_array") == 0)) {
    char** values = NULL;
    size_t found = 0;
    status = modelinfo_wmi_values(words[1], words[2], words[3], strcmp(words[0], "wmi_array") == 0, &values, &found,
                                  error);
    if (status == MODELINFO_OK && found > 0) {
      size_t i;
      result[0] = '\0';
      for (i = 0; i < found; ++i) {
        if (i > 0) strncat(result, ";", size - strlen(result) - 1);
        strncat(result, values[i], size - strlen(result) - 1);
      }
      if (values[found] != NULL) fail("wmi", "list end", "no NULL", "NULL after the last value");
    }
    modelinfo_free(values);
  } else if (count == 2 && strcmp(words[0], "read_identity") == 0) {
    modelinfo_utf16 buffer[32];
    status = modelinfo_read_identity(identity_value(words[1]), buffer, 32, error);
    if (status == MODELINFO_OK) {
      size_t i;
      for (i = 0; i + 1 < size && i < 32 && buffer[i] != 0; ++i) result[i] = (char)buffer[i];
      result[i] = '\0';
    }
  } else if ((count == 4 && strcmp(words[0], "registry") == 0) ||
             (count == 3 && strcmp(words[0], "registry_read") == 0)) {
    modelinfo_utf16 key[256];
    modelinfo_utf16 name[64];
    uint32_t data = 0;
    uint32_t type = 0;
    uint32_t data_size = sizeof data;
    to_utf16(key, 256, words[1]);
    to_utf16(name, 64, words[2]);
    status = MODELINFO_OK;
    if (count == 4) {
      uint32_t written = (uint32_t)strtoul(words[3], NULL, 10);
      status = modelinfo_registry_write(key, name, &written, 4 /* REG_DWORD */, sizeof written, error);
    }
    if (status == MODELINFO_OK) status = modelinfo_registry_read(key, name, &data, &type, &data_size, error);
    if (status == MODELINFO_OK) {
      if (type != 4 || data_size != sizeof data) fail("registry", "type and size", "other", "REG_DWORD of 4 bytes");
      snprintf(result, size, "%lu", (unsigned long)data);
    }
  } else {
    fprintf(stderr, "unknown operation\n");
  }
  if (status != MODELINFO_OK) failure_result(error, result, size);
  return status;
}

int main(int argc, char** argv) {
  struct row row;
  modelinfo_error error;
  char result[1024];
  modelinfo_status status;
  const char* stored;
  if (argc != 4) {
    fprintf(stderr, "usage: c_api_cases CASES SOURCE_DIR ROW\n");
    return 2;
  }
  if (!read_row(argv[1], argv[3], &row)) {
    fprintf(stderr, "%s: no such row in %s\n", argv[3], argv[1]);
    return 2;
  }
  if (strcmp(modelinfo_version(), "") == 0) fail(argv[3], "version", "", "MAJOR.MINOR.PATCH");

  stored = row.field[2];
  memset(&error, 0x5A, sizeof error); /* poisoned: every call must fill it */
  if (strcmp(stored, "-") != 0 && store_identity(stored, &error) != MODELINFO_OK)
    fail(argv[3], "storing the identity", status_name(error.status), "OK");

  memset(&error, 0x5A, sizeof error);
  status = run(argv[2], row.field[3], result, sizeof result, &error);
  if (strcmp(status_name(status), row.field[4]) != 0) fail(argv[3], "status", status_name(status), row.field[4]);
  if (error.status != status) fail(argv[3], "error.status", status_name(error.status), status_name(status));
  if (strcmp(result, row.field[5]) != 0) fail(argv[3], "result", result, row.field[5]);
  if (status != MODELINFO_OK && error.text[0] == '\0') fail(argv[3], "error text", "", "the failure's text");
  if (memchr(error.text, '\0', sizeof error.text) == NULL) fail(argv[3], "error text", "unterminated", "a NUL");
  if (failures == 0) fprintf(stderr, "%s: %s %s\n", argv[3], status_name(status), result);
  return failures == 0 ? 0 : 1;
}
