# Read by cpack before it brings the build up to date: the version is taken from the source as it is
# now, so a commit made since the last build gives the package and its program that commit's version.
execute_process(COMMAND ${CPACK_LEDORA_VERSION_COMMAND} COMMAND_ERROR_IS_FATAL ANY)
include("${CPACK_LEDORA_VERSION_FILE}")
set(CPACK_PACKAGE_VERSION "${LEDORA_BUILD_VERSION}")
