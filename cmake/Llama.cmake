# llama.cpp's CPU library, compiled from the tree that scripts/install-deps puts
# into .cache/llama.cpp. Only the targets something links are built.
set(KESTRIN_LLAMA_DIR ${CMAKE_SOURCE_DIR}/.cache/llama.cpp
  CACHE PATH "llama.cpp source tree (scripts/install-deps fetches it)")
if(NOT EXISTS ${KESTRIN_LLAMA_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "llama.cpp is missing from ${KESTRIN_LLAMA_DIR}: run scripts/install-deps")
endif()

function(kestrin_add_llama)
  set(BUILD_SHARED_LIBS OFF)
  set(LLAMA_BUILD_COMMON OFF)
  set(LLAMA_BUILD_TESTS OFF)
  set(LLAMA_BUILD_TOOLS OFF)
  set(LLAMA_BUILD_EXAMPLES OFF)
  set(LLAMA_BUILD_SERVER OFF)
  set(LLAMA_BUILD_APP OFF)
  set(LLAMA_OPENSSL OFF)
  set(GGML_NATIVE OFF)
  set(GGML_OPENMP OFF)
  # The same optimised flags without debug information in both presets: inference
  # at -O0 would make the model tests crawl, and objects without debug information
  # do not depend on the build folder, so ccache reuses them across presets and clones.
  foreach(language C CXX)
    set(CMAKE_${language}_FLAGS_DEBUG "-O2")
    set(CMAKE_${language}_FLAGS_RELWITHDEBINFO "-O2")
  endforeach()
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  endif()
  add_subdirectory(${KESTRIN_LLAMA_DIR} ${CMAKE_BINARY_DIR}/llama.cpp EXCLUDE_FROM_ALL SYSTEM)
endfunction()
kestrin_add_llama()
