// A WMI session for hostwin's tests: COM, a locator, the services of one
// namespace and the instances of one class, all given back at the end.
#pragma once

#include <memory>
#include <vector>

#include "com_test_support.h"

namespace hostwin_test {

class wmi_session {
 public:
  wmi_session() {
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator_.put_void()),
              S_OK);
  }

  HRESULT connect(const char16_t* path) {
    bstr name(path);
    return locator_->ConnectServer(name.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services_.put());
  }
  IWbemServices* services() const { return services_.get(); }

  HRESULT query(const char16_t* text, ref<IEnumWbemClassObject>* result, const char16_t* language = u"WQL") {
    bstr wql(language), query(text);
    return services_->ExecQuery(wql.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                result->put());
  }

  // Every instance of `class_name`, one Next at a time.
  std::vector<std::unique_ptr<ref<IWbemClassObject>>> instances(const std::u16string& class_name) {
    std::vector<std::unique_ptr<ref<IWbemClassObject>>> all;
    ref<IEnumWbemClassObject> result;
    std::u16string text = u"SELECT * FROM " + class_name;
    EXPECT_EQ(query(text.c_str(), &result), S_OK);
    if (result.get() == nullptr) return all;
    while (true) {
      auto instance = std::make_unique<ref<IWbemClassObject>>();
      ULONG returned = 0;
      result->Next(WBEM_INFINITE, 1, instance->put(), &returned);
      if (returned == 0) break;
      all.push_back(std::move(instance));
    }
    return all;
  }

 private:
  com_scope com_;
  ref<IWbemLocator> locator_;
  ref<IWbemServices> services_;
};

}  // namespace hostwin_test
