/* Loads modelinfo_c at run time, looks up the functions it calls, and prints
 * this computer's identity and the settings a configuration file holds for
 * it: modelinfo_dynamic_example CONFIG.json KEY... Exits 1 when a setting is
 * missing or cannot be read, 3 when the library or a function is not there. */
#include <stdio.h>
#include <string.h>

#include "modelinfo_c.h"

typedef void (*any_function)(void);

#if defined(_WIN32)
#  include <windows.h>
typedef HMODULE library_handle;
static library_handle open_library(void) { return LoadLibraryW(L"modelinfo_c.dll"); }
static any_function find_function(library_handle library, const char* name) {
  return (any_function)GetProcAddress(library, name);
}
static void close_library(library_handle library) { FreeLibrary(library); }
#else
#  include <dlfcn.h>
typedef void* library_handle;
/* The versioned name: the runtime package has it, the unversioned link comes
 * with the development files only. */
static library_handle open_library(void) { return dlopen("libmodelinfo_c.so.0", RTLD_NOW | RTLD_LOCAL); }
static any_function find_function(library_handle library, const char* name) {
  /* dlsym's object pointer holds a function's address (POSIX): copied. */
  void* found = dlsym(library, name);
  any_function function;
  memcpy(&function, &found, sizeof function);
  return function;
}
static void close_library(library_handle library) { dlclose(library); }
#endif

typedef const char* (*version_function)(void);
typedef modelinfo_status (*identify_function)(char*, size_t, char*, size_t, modelinfo_error*);
typedef modelinfo_status (*get_int_function)(const char*, const char*, int32_t*, modelinfo_error*);

int main(int argc, char** argv) {
  library_handle library;
  version_function version;
  identify_function identify;
  get_int_function get_int;
  char name[MODELINFO_NAME_SIZE];
  char serial[MODELINFO_SERIAL_SIZE];
  modelinfo_error error;
  int status = 0;
  int i;
  if (argc < 3) {
    fprintf(stderr, "usage: modelinfo_dynamic_example CONFIG.json KEY...\n");
    return 2;
  }
  library = open_library();
  if (library == NULL) {
    fprintf(stderr, "modelinfo_c cannot be loaded\n");
    return 3;
  }
  version = (version_function)find_function(library, "modelinfo_version");
  identify = (identify_function)find_function(library, "modelinfo_identify");
  get_int = (get_int_function)find_function(library, "modelinfo_get_int");
  if (version == NULL || identify == NULL || get_int == NULL) {
    fprintf(stderr, "modelinfo_c lacks a function of modelinfo_c.h\n");
    close_library(library);
    return 3;
  }

  printf("modelinfo %s\n", version());
  fflush(stdout);
  if (identify(name, sizeof name, serial, sizeof serial, &error) != MODELINFO_OK) {
    fprintf(stderr, "identify: %s\n", error.text);
    close_library(library);
    return 1;
  }
  printf("system configuration: %s\nserial number: %s\n", name, serial);
  for (i = 2; i < argc; ++i) {
    int32_t value = 0;
    if (get_int(argv[i], argv[1], &value, &error) == MODELINFO_OK) {
      printf("%s: %ld\n", argv[i], (long)value);
    } else {
      printf("%s: %s\n", argv[i], error.text);
      status = 1;
    }
  }
  fflush(stdout);
  close_library(library);
  return status;
}
