# The 8 x 16 console font of the text screen, taken from Debian's Terminus
# console fonts (SIL Open Font License) and turned into a source of 256
# glyphs in code page 437 order.
set(ZED_CONSOLE_FONT /usr/share/consolefonts/Uni2-Terminus16.psf.gz
  CACHE FILEPATH "Gzip'd PSF console font (8 x 16, with a Unicode table) for the text screen")
if(NOT EXISTS ${ZED_CONSOLE_FONT})
  message(FATAL_ERROR "The console font ${ZED_CONSOLE_FONT} is missing: install the Debian package "
    "console-setup-linux (scripts/deps.sh does), or set ZED_CONSOLE_FONT to another 8 x 16 PSF font.")
endif()

add_executable(make_console_font make_console_font.cpp)
target_compile_options(make_console_font PRIVATE ${ZED_TOOL_WARNINGS})
# The code page 437 table is the program's own.
target_sources(make_console_font PRIVATE ${CMAKE_SOURCE_DIR}/src/core/cp437.cpp)
target_include_directories(make_console_font PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(make_console_font PRIVATE ZLIB::ZLIB)

set(ZED_CONSOLE_FONT_CPP ${CMAKE_BINARY_DIR}/generated/console_font.cpp)
add_custom_command(
  OUTPUT ${ZED_CONSOLE_FONT_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND make_console_font ${ZED_CONSOLE_FONT} ${ZED_CONSOLE_FONT_CPP}
  DEPENDS make_console_font ${ZED_CONSOLE_FONT}
  COMMENT "Converting the console font")
add_custom_target(zed_console_font DEPENDS ${ZED_CONSOLE_FONT_CPP})
set(ZED_CONSOLE_FONT_SOURCES ${ZED_CONSOLE_FONT_CPP})
