# The cloud-connect client fetches its token from the loopback account service, which needs the
# private keyring session: the program runs itself again under the keyring wrapper like the
# keyring tests, with their main. The area's name puts it under the "stress" label.
target_sources(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tkpkeyring/KeyringTestMain.cpp)
target_compile_definitions(${exe} PRIVATE
  UBO_DM_KEYRING_WRAPPER="${CMAKE_CURRENT_SOURCE_DIR}/support/run-with-keyring.sh")
# The wrapper starts the program with a clean environment, so ThreadSanitizer takes its
# suppressions from the program itself, which must export them.
target_link_options(${exe} PRIVATE -Wl,--export-dynamic-symbol=__tsan_default_suppressions)
