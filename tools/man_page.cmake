# The manual page zedoriay(6), made from the option table that makes
# --help (src/app/options.cpp), into build/zedoriay.6.
add_executable(make_man_page ${CMAKE_CURRENT_SOURCE_DIR}/make_man_page.cpp)
target_compile_options(make_man_page PRIVATE ${ZED_TOOL_WARNINGS})
target_link_libraries(make_man_page PRIVATE zed_app)
set(ZED_MAN_PAGE ${CMAKE_BINARY_DIR}/zedoriay.6)
add_custom_command(
  OUTPUT ${ZED_MAN_PAGE}
  COMMAND make_man_page ${PROJECT_VERSION} ${ZED_RELEASE_DATE} ${ZED_MAN_PAGE}
  DEPENDS make_man_page
  COMMENT "Writing the manual page")
add_custom_target(zed_man_page ALL DEPENDS ${ZED_MAN_PAGE})
