# Use ccache when it is installed; scripts/test sets CCACHE_BASEDIR so a fresh
# clone in another folder reuses the cache.
find_program(QVX_CCACHE ccache)
if(QVX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${QVX_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${QVX_CCACHE}")
endif()
