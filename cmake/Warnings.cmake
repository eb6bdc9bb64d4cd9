add_library(qvx_warnings INTERFACE)
target_compile_options(qvx_warnings INTERFACE -Wall -Wextra)
