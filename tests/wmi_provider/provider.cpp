// The provider's entry points. With a repository named (MODELINFO_WMI_REPOSITORY
// set), the locator's class object is the provider's own; without one the
// request goes to Wine's own WMI, so the provider can stay registered for the
// locator's class while tests that read Wine's WMI run beside the others.
#include <new>

#include <windows.h>
#include <objbase.h>
#include <wbemcli.h>

#include "repository_file.h"
#include "wbem_objects.h"

namespace modelinfo_provider {
namespace {

using get_class_object = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// Wine's own WMI, loaded once and kept for the rest of the process: objects
// it handed out may outlive this DLL.
HRESULT forward_to_the_platform(REFCLSID clsid, REFIID riid, void** object) {
  static HMODULE platform = LoadLibraryW(L"wbemprox.dll");
  if (platform == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  auto entry =
      reinterpret_cast<get_class_object>(reinterpret_cast<void (*)()>(GetProcAddress(platform, "DllGetClassObject")));
  if (entry == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  return entry(clsid, riid, object);
}

}  // namespace
}  // namespace modelinfo_provider

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  using namespace modelinfo_provider;
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_WbemLocator) return CLASS_E_CLASSNOTAVAILABLE;
  try {
    if (!repository_path()) return forward_to_the_platform(clsid, riid, object);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return create_class_factory(riid, object);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
  using namespace modelinfo_provider;
  return live_objects() == 0 && server_locks() == 0 ? S_OK : S_FALSE;
}

// For tests: the provider's objects still alive, so that a test can check
// that a call gave back every interface it took.
extern "C" long modelinfo_provider_live_objects() { return modelinfo_provider::live_objects(); }
