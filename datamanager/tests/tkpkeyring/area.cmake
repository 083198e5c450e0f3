# These tests need a desktop session with a Secret Service: the program runs itself again under
# the keyring wrapper of support/ (a private session bus and keyring) unless it already runs
# there. Its own main replaces gtest_main's.
target_compile_definitions(${exe} PRIVATE
  UBO_DM_KEYRING_WRAPPER="${CMAKE_CURRENT_SOURCE_DIR}/support/run-with-keyring.sh")
