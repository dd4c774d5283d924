# Compiler and linker settings shared by every target.

find_program(ZINDLE_CCACHE ccache)
if(ZINDLE_CCACHE)
  # ccache sees the paths below the project as relative ones, so that a fresh clone or worktree reuses what a build
  # folder at the same place in another compiled. A compilation with the precompiled header (ZINDLE_PCH) is cached
  # only when its macros and time stamps may be ignored.
  set(ZINDLE_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true ${ZINDLE_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${ZINDLE_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZINDLE_CCACHE_LAUNCHER})
endif()

find_program(ZINDLE_MOLD mold)
if(ZINDLE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

set(ZINDLE_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter -Wno-gnu-zero-variadic-macro-arguments
  -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The precompiled header must not carry a time stamp, or ccache can never reuse what includes it.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Xclang> $<$<COMPILE_LANGUAGE:CXX>:-fno-pch-timestamp>)
endif()
