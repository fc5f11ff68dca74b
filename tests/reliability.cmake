# The window-closing test speaks to the X server directly, as a window
# manager would; without libX11 it is skipped.
pkg_check_modules(ZED_X11 IMPORTED_TARGET x11)
if(ZED_X11_FOUND)
  target_link_libraries(zedoriay_tests PRIVATE PkgConfig::ZED_X11)
  target_compile_definitions(zedoriay_tests PRIVATE ZED_HAVE_X11=1)
  # The key tap in a window goes through the X server's test extension.
  pkg_check_modules(ZED_XTST IMPORTED_TARGET xtst)
  if(ZED_XTST_FOUND)
    target_link_libraries(zedoriay_tests PRIVATE PkgConfig::ZED_XTST)
    target_compile_definitions(zedoriay_tests PRIVATE ZED_HAVE_XTEST=1)
  endif()
endif()

# memcheck cannot run a program built with AddressSanitizer.
if(ZED_SANITIZE)
  target_compile_definitions(zedoriay_tests PRIVATE ZED_SANITIZED_BUILD=1)
endif()
