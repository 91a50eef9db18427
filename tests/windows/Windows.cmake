# The Windows build's own checks, registered by tests/CMakeLists.txt:
# - windows_dll_tables: quillwork.dll imports system DLLs only and exports
#   exactly the six entry points under their plain names (read with objdump);
# - windows_game_driver: game_driver.exe plays Game.exe under Wine: it makes
#   a game folder, keeps the DLL in it, opens a window of the class
#   "RGSS Player", loads the DLL and calls the exports with Marshal bytes that
#   Ruby made (fixtures/make_fixtures.rb), checking replies, drains and the
#   day log;
# - windows_mods_session: game_driver.exe plays the mods session both builds
#   play (e2e/mods_session.rb) against the DLL over HTTPS and compares it with
#   the POSIX build's recordings (e2e/mods_session/), then installs over a
#   DLL it has loaded and restarts; its fixtures are made by
#   fixtures/make_mods_session.rb at build time;
# - windows_trust_test_ca: trust_test_ca.exe adds the TLS front's test CA to
#   the root store of the run's own Wine prefix (a fixture every test program
#   requires), so WinHTTP takes the local test website for a real one.
set(QW_WINDOWS_TESTS ${CMAKE_CURRENT_LIST_DIR})

find_program(QW_BASH bash REQUIRED)
add_test(NAME windows_dll_tables
  COMMAND ${QW_BASH} ${QW_WINDOWS_TESTS}/check-dll.sh ${QW_OBJDUMP} $<TARGET_FILE:quillwork>)

file(GLOB QW_DRIVER_SOURCES CONFIGURE_DEPENDS ${QW_WINDOWS_TESTS}/*.cpp)
add_executable(game_driver ${QW_DRIVER_SOURCES})
# The test website of the mods session comes from the shared test support.
target_link_libraries(game_driver PRIVATE qw_test_support GTest::gtest)
target_include_directories(game_driver PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(game_driver PRIVATE UNICODE _UNICODE NOMINMAX)
# The driver loads the DLL at run time, as the game does; it only has to be built first.
add_dependencies(game_driver quillwork)
add_test(NAME windows_game_driver
  COMMAND game_driver $<TARGET_FILE:quillwork> ${QW_WINDOWS_TESTS}/fixtures)
set_tests_properties(windows_game_driver PROPERTIES ENVIRONMENT "TZ=UTC" TIMEOUT 120
  RESOURCE_LOCK wine_desktop)

# The mods session: the Helper mod's DLL, and the fixtures Ruby makes from the session's data.
add_library(session_helper SHARED ${QW_WINDOWS_TESTS}/stub/SessionHelper.cpp)
set_target_properties(session_helper PROPERTIES PREFIX "" OUTPUT_NAME helper)
find_program(QW_RUBY ruby REQUIRED)
set(QW_SESSION_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/mods_session)
file(GLOB QW_SESSION_RECORDED CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/e2e/mods_session/*)
add_custom_command(OUTPUT ${QW_SESSION_FIXTURES}/session.txt
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${QW_RUBY} ${QW_WINDOWS_TESTS}/fixtures/make_mods_session.rb
    ${QW_SESSION_FIXTURES} $<TARGET_FILE:session_helper>
  DEPENDS ${QW_WINDOWS_TESTS}/fixtures/make_mods_session.rb ${CMAKE_SOURCE_DIR}/e2e/mods_session.rb
    ${QW_SESSION_RECORDED} session_helper
  COMMENT "Making the fixtures of the mods session")
add_custom_target(mods_session_fixtures ALL DEPENDS ${QW_SESSION_FIXTURES}/session.txt)
add_dependencies(game_driver mods_session_fixtures)
add_test(NAME windows_mods_session
  COMMAND game_driver $<TARGET_FILE:quillwork> ${QW_WINDOWS_TESTS}/fixtures ${QW_SESSION_FIXTURES})
set_tests_properties(windows_mods_session PROPERTIES ENVIRONMENT "TZ=UTC" TIMEOUT 180
  RESOURCE_LOCK wine_desktop FIXTURES_REQUIRED wine_test_ca)

# A stand-in for Game.exe that writes its command line, working folder and environment to a file; the
# restart tests of test_mods_install start it.
add_executable(game_stub ${QW_WINDOWS_TESTS}/stub/GameStub.cpp)
target_compile_definitions(game_stub PRIVATE UNICODE _UNICODE)
add_dependencies(test_mods_install game_stub)
target_compile_definitions(test_mods_install PRIVATE QW_GAME_STUB="$<TARGET_FILE:game_stub>")

add_executable(trust_test_ca ${QW_WINDOWS_TESTS}/site/TrustTestCa.cpp)
target_link_libraries(trust_test_ca PRIVATE crypt32)
add_test(NAME windows_trust_test_ca COMMAND trust_test_ca)
set_tests_properties(windows_trust_test_ca PROPERTIES FIXTURES_SETUP wine_test_ca)
