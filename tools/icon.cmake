# The icon: the lit name logo, drawn by the intro's own light kernel, at
# the sizes of the desktop's icon theme (build/icons/SIZE.png).
add_executable(make_icon ${CMAKE_CURRENT_SOURCE_DIR}/make_icon.cpp)
target_compile_options(make_icon PRIVATE ${ZED_TOOL_WARNINGS})
target_link_libraries(make_icon PRIVATE zed_effects zed_headless PkgConfig::PNG)
set(ZED_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ZED_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(ZED_ICON_FILES)
foreach(size ${ZED_ICON_SIZES})
  list(APPEND ZED_ICON_FILES ${ZED_ICON_DIR}/${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${ZED_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZED_ICON_DIR}
  COMMAND make_icon ${ZED_ICON_DIR} ${ZED_ICON_SIZES}
  DEPENDS make_icon
  COMMENT "Drawing the icon")
add_custom_target(zed_icon ALL DEPENDS ${ZED_ICON_FILES})
set(ZED_ICON_SIZES ${ZED_ICON_SIZES} PARENT_SCOPE)
