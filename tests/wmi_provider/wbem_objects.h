// The provider's COM objects: the WBEM locator and what it leads to, over the
// data of a repository file.
#pragma once

#include <windows.h>

namespace modelinfo_provider {

// A new class factory of the locator, as the interface `riid`.
HRESULT create_class_factory(REFIID riid, void** object);

// The provider's objects alive now, class factories included, and the locks
// that IClassFactory::LockServer holds.
long live_objects();
long server_locks();

}  // namespace modelinfo_provider
