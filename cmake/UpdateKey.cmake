# The Ed25519 public key (64 hex digits) that update packages must be signed
# with. Empty (the default): the client asks the user before an unsigned
# package is installed, default no. The stand-in's test key (sim/testkey,
# private half published) is for test builds only: scripts/demo passes it
# explicitly, and `cmake --install` and cpack refuse such a build (see
# RefuseTestKey.cmake). The tests hand the key to the code they test
# themselves, so they pass with any setting.
set(CORVENA_UPDATE_PUBKEY "" CACHE STRING
    "Ed25519 public key (64 hex digits) update packages must be signed with; empty: ask the user")
# Set with the test key on purpose (scripts/demo): then the tests accept a
# build that trusts it; otherwise such a build fails them.
option(CORVENA_TEST_KEY_BUILD "The update key given is the stand-in's test key, on purpose" OFF)
file(READ ${CMAKE_CURRENT_LIST_DIR}/../sim/testkey/update-test-key.pub CORVENA_TEST_UPDATE_PUBKEY)
string(STRIP "${CORVENA_TEST_UPDATE_PUBKEY}" CORVENA_TEST_UPDATE_PUBKEY)
string(TOLOWER "${CORVENA_TEST_UPDATE_PUBKEY}" CORVENA_TEST_UPDATE_PUBKEY)

# A key that cannot be read must never turn into "no key".
if(NOT CORVENA_UPDATE_PUBKEY STREQUAL "" AND NOT CORVENA_UPDATE_PUBKEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "CORVENA_UPDATE_PUBKEY is not 32 bytes of hex (64 hex digits): it holds "
                      "characters other than hex digits")
endif()
string(LENGTH "${CORVENA_UPDATE_PUBKEY}" corvena_key_length)
if(NOT corvena_key_length EQUAL 0 AND NOT corvena_key_length EQUAL 64)
  message(FATAL_ERROR "CORVENA_UPDATE_PUBKEY is not 32 bytes of hex (64 hex digits): it has "
                      "${corvena_key_length} digits")
endif()
string(TOLOWER "${CORVENA_UPDATE_PUBKEY}" CORVENA_UPDATE_PUBKEY_HEX)
if(CORVENA_UPDATE_PUBKEY_HEX STREQUAL CORVENA_TEST_UPDATE_PUBKEY)
  message(WARNING "Update packages are checked against the published TEST key (sim/testkey): "
                  "a test build. `cmake --install` and cpack refuse it unless "
                  "CORVENA_INSTALL_TEST_KEY=1 is set in their environment.")
elseif(CORVENA_UPDATE_PUBKEY_HEX STREQUAL "")
  message(STATUS "No update key: the user is asked before an unsigned update is installed")
endif()
