# The music tests build small modules with the composer's writer, and
# check our player's timeline against a second player, libopenmpt.
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
target_sources(zedoriay_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/music/mod_file.cpp)
target_include_directories(zedoriay_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(zedoriay_tests PRIVATE PkgConfig::OPENMPT)
add_dependencies(zedoriay_tests zed_module)
