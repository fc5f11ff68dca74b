# The module: compose_mod synthesises the instruments and writes the song
# from its score into the build tree, where the program is run.
add_executable(compose_mod
  ${CMAKE_CURRENT_SOURCE_DIR}/compose_mod.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/music/mod_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/music/instruments.cpp)
target_include_directories(compose_mod PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_features(compose_mod PRIVATE cxx_std_20)
target_compile_options(compose_mod PRIVATE ${ZED_TOOL_WARNINGS})
set(ZED_SCORE ${CMAKE_SOURCE_DIR}/assets/zedori_score.txt)
set(ZED_MODULE ${CMAKE_BINARY_DIR}/ZEDORI.MOD)
add_custom_command(
  OUTPUT ${ZED_MODULE}
  COMMAND compose_mod ${ZED_SCORE} ${ZED_MODULE}
  DEPENDS compose_mod ${ZED_SCORE}
  COMMENT "Composing ZEDORI.MOD")
add_custom_target(zed_module ALL DEPENDS ${ZED_MODULE})

# A developer's look at the song: render_song ZEDORI.MOD OUT.WAV SECONDS.
# Built on demand; it plays through the same player as the program.
add_executable(render_song EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/music/render_song.cpp)
target_compile_options(render_song PRIVATE ${ZED_WARNINGS})
target_link_libraries(render_song PRIVATE zed_song zed_headless)
