# Run by `cmake --install` (and so by cpack) before anything is installed:
# a build that trusts the published test key is a test build and is not
# installed, unless CORVENA_INSTALL_TEST_KEY=1 says this is on purpose.
# Given: CORVENA_BUILD_UPDATE_PUBKEY, CORVENA_TEST_UPDATE_PUBKEY (lower-case hex).
if(CORVENA_BUILD_UPDATE_PUBKEY STREQUAL CORVENA_TEST_UPDATE_PUBKEY
   AND NOT "$ENV{CORVENA_INSTALL_TEST_KEY}" STREQUAL "1")
  message(FATAL_ERROR "This build trusts the published test update key (sim/testkey): anyone "
                      "can sign updates it installs. Configure with your own "
                      "CORVENA_UPDATE_PUBKEY (or an empty one), or set "
                      "CORVENA_INSTALL_TEST_KEY=1 to install a test build on purpose.")
endif()
