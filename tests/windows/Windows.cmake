# The Windows build's own checks, registered by tests/CMakeLists.txt:
# - windows_dll_tables: quillwork.dll imports system DLLs only and exports
#   exactly the six entry points under their plain names (read with objdump);
# - windows_game_driver: game_driver.exe plays Game.exe under Wine: it makes
#   a game folder, keeps the DLL in it, opens a window of the class
#   "RGSS Player", loads the DLL and calls the exports with Marshal bytes that
#   Ruby made (fixtures/make_fixtures.rb), checking replies, drains and the
#   day log;
# - windows_trust_test_ca: trust_test_ca.exe adds the TLS front's test CA to
#   the root store of the run's own Wine prefix (a fixture every test program
#   requires), so WinHTTP takes the local test website for a real one.
set(QW_WINDOWS_TESTS ${CMAKE_CURRENT_LIST_DIR})

find_program(QW_BASH bash REQUIRED)
add_test(NAME windows_dll_tables
  COMMAND ${QW_BASH} ${QW_WINDOWS_TESTS}/check-dll.sh ${QW_OBJDUMP} $<TARGET_FILE:quillwork>)

file(GLOB QW_DRIVER_SOURCES CONFIGURE_DEPENDS ${QW_WINDOWS_TESTS}/*.cpp)
add_executable(game_driver ${QW_DRIVER_SOURCES})
target_link_libraries(game_driver PRIVATE GTest::gtest)
target_include_directories(game_driver PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(game_driver PRIVATE UNICODE _UNICODE NOMINMAX)
# The driver loads the DLL at run time, as the game does; it only has to be built first.
add_dependencies(game_driver quillwork)
add_test(NAME windows_game_driver
  COMMAND game_driver $<TARGET_FILE:quillwork> ${QW_WINDOWS_TESTS}/fixtures)
set_tests_properties(windows_game_driver PROPERTIES ENVIRONMENT "TZ=UTC" TIMEOUT 120
  RESOURCE_LOCK wine_desktop)

add_executable(trust_test_ca ${QW_WINDOWS_TESTS}/site/TrustTestCa.cpp)
target_link_libraries(trust_test_ca PRIVATE crypt32)
add_test(NAME windows_trust_test_ca COMMAND trust_test_ca)
set_tests_properties(windows_trust_test_ca PROPERTIES FIXTURES_SETUP wine_test_ca)
