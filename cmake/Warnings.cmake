add_library(qvx_warnings INTERFACE)
target_compile_options(qvx_warnings INTERFACE -Wall -Wextra)
# GCC 12 reports -Wrestrict falsely for std::basic_string concatenation at -O2
# (GCC bug 105651); later compilers keep the check.
target_compile_options(qvx_warnings INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
