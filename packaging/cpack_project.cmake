# Read by cpack: the package takes the version of the build it packs, which grows with every commit.
if(NOT EXISTS "${CPACK_LEDORA_VERSION_FILE}")
  message(FATAL_ERROR "${CPACK_LEDORA_VERSION_FILE} is missing: build before packaging")
endif()
include("${CPACK_LEDORA_VERSION_FILE}")
set(CPACK_PACKAGE_VERSION "${LEDORA_BUILD_VERSION}")
