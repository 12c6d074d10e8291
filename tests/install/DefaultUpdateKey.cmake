# Configures the tree as anyone would, without naming a key, and checks that
# such a build trusts no update key at all (least of all the test key, whose
# private half is in the repository).
# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -P DefaultUpdateKey.cmake
file(REMOVE_RECURSE "${BUILD_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -G Ninja
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the configuration failed: ${err}")
endif()
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" key REGEX "^CORVENA_UPDATE_PUBKEY:")
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" testBuild REGEX "^CORVENA_TEST_KEY_BUILD:")
file(REMOVE_RECURSE "${BUILD_DIR}")
if(NOT key STREQUAL "CORVENA_UPDATE_PUBKEY:STRING=")
  message(FATAL_ERROR "a build configured without a key trusts one: ${key}")
endif()
if(NOT testBuild MATCHES "=OFF$")
  message(FATAL_ERROR "a build configured without a key is a test build: ${testBuild}")
endif()
message(STATUS "no update key by default")
