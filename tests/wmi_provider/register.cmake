# Names the test WMI provider as the WBEM locator's in-process server in the
# Wine prefix of this build, with Wine's own reg tool (started directly, not
# looked up through start.exe). Only success counts: anything else stops with
# reg's output. RUNNER is the Wine runner, PROVIDER the built DLL.
string(REPLACE "/" "\\" windows_path "Z:${PROVIDER}")
set(reg "C:\\windows\\system32\\reg.exe")
set(key "HKLM\\Software\\Classes\\CLSID\\{4590F811-1D3A-11D0-891F-00AA004B2E24}\\InprocServer32")
foreach(value IN ITEMS "/ve;/d;${windows_path}" "/v;ThreadingModel;/d;Both")
  execute_process(COMMAND ${RUNNER} ${reg} add ${key} ${value} /f RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "reg add ${key} ${value} failed (${status}): ${out}${err}")
  endif()
endforeach()
execute_process(COMMAND ${RUNNER} ${reg} query ${key} /ve RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "${windows_path}" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "the locator's server is not the provider (reg query exit ${status}): ${out}${err}")
endif()
