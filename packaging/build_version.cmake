# Run at every build (cmake -P): the version of this build, BASE+git<commits>.<hash>, so that each
# commit's package is newer than the one before it, whatever its hash. Without git history it is BASE.
# Writes into OUT_DIR, each file only when its content changes (a rebuild of the same commit
# recompiles nothing):
#   build_version.h      LEDORA_BUILD_VERSION for the program's --version
#   build_version.cmake  the same for cpack
#   changelog.gz         the package's changelog, one entry for this build; the name of a native
#                        package's (this project is its own upstream: no Debian revision)
# Inputs: SOURCE_DIR OUT_DIR BASE PACKAGE MAINTAINER GIT GZIP (GIT and GZIP may be empty)
cmake_minimum_required(VERSION 3.25)

function(write_if_changed file content)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${content}")
endfunction()

function(git_output var)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" ${ARGN}
    OUTPUT_VARIABLE out RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    set(out "")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

set(count "")
set(top "")
if(GIT)
  git_output(top rev-parse --show-toplevel)
endif()
# A source tree unpacked inside another repository does not take that one's history.
if(top)
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${SOURCE_DIR}" source)
endif()
if(top AND top STREQUAL source)
  git_output(count rev-list --count HEAD)
  git_output(hash rev-parse --short HEAD)
  git_output(date log -1 --format=%cD HEAD)
  git_output(shallow rev-parse --is-shallow-repository)
  if(shallow STREQUAL "true")
    message(WARNING "${SOURCE_DIR} is a shallow clone: its commit count, and so the package's version, "
                    "is below that of a full clone's packages (git fetch --unshallow)")
  endif()
endif()
if(count MATCHES "^[0-9]+$" AND hash MATCHES "^[0-9a-f]+$")
  set(version "${BASE}+git${count}.${hash}")
  set(change "Built from commit ${hash}, number ${count} of the history.")
else()
  set(version "${BASE}")
  set(change "Built from a source tree without git history.")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)  # SOURCE_DATE_EPOCH when set
endif()

file(MAKE_DIRECTORY "${OUT_DIR}")
write_if_changed("${OUT_DIR}/build_version.h" "#define LEDORA_BUILD_VERSION \"${version}\"\n")
write_if_changed("${OUT_DIR}/build_version.cmake" "set(LEDORA_BUILD_VERSION \"${version}\")\n")

set(changelog "${PACKAGE} (${version}) unstable; urgency=medium

  * ${change}

 -- ${MAINTAINER}  ${date}
")
write_if_changed("${OUT_DIR}/changelog" "${changelog}")
if(NOT GZIP)
  return()  # no package on this platform
endif()
if(NOT EXISTS "${OUT_DIR}/changelog.gz" OR "${OUT_DIR}/changelog" IS_NEWER_THAN "${OUT_DIR}/changelog.gz")
  execute_process(COMMAND "${GZIP}" -9n -c "${OUT_DIR}/changelog"
    OUTPUT_FILE "${OUT_DIR}/changelog.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${OUT_DIR}/changelog")
  endif()
endif()
