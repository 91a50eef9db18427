# quillwork.dll: the game loads it by this name. Statically linked (the
# toolchain links with -static), so no other DLL travels beside it. The six
# exports are __stdcall, the convention of the scripts' Win32API calls, and
# leave the DLL under their plain names only: quillwork.def names them, and
# --kill-at drops the @n that __declspec(dllexport) would export as well.
# Without stdcall fix-ups an export whose arguments drift from the .def file
# fails the link.
set_target_properties(quillwork PROPERTIES PREFIX "" OUTPUT_NAME quillwork IMPORT_PREFIX "lib")
target_link_options(quillwork PRIVATE -static -Wl,--no-undefined -Wl,--kill-at -Wl,--disable-stdcall-fixup)
target_sources(quillwork PRIVATE ${CMAKE_SOURCE_DIR}/cmake/quillwork.def)
set_target_properties(quillwork PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/quillwork.def)
