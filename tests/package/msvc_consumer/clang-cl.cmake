# clang-cl and lld-link for 64-bit Windows programs of the MSVC ABI, on Linux,
# with no Windows SDK or MSVC run-time: the consumer check's own programs
# bring their entry point and KERNEL32's import library.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-lib)
set(CMAKE_MT llvm-mt-14)
set(CMAKE_RC_COMPILER llvm-rc-14)
# No run-time to link a test program with: the compiler checks build a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "/GS- /Zl")
set(CMAKE_EXE_LINKER_FLAGS_INIT "/entry:entry /nodefaultlib /manifest:no")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "No system libraries but those the program names")
