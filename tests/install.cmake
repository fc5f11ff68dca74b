# The manual page is compared with the option table it was made from.
add_dependencies(zedoriay_tests zed_man_page)
target_compile_definitions(zedoriay_tests PRIVATE ZED_VERSION="${PROJECT_VERSION}" ZED_RELEASE_DATE="${ZED_RELEASE_DATE}")
# Every build/zedoriay example of the README, from the repository's root.
add_test(NAME readme_examples_work_from_the_root
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/readme_examples.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(readme_examples_work_from_the_root PROPERTIES LABELS "install;program" TIMEOUT 300)
# cmake --install, and the installed tree moved elsewhere.
add_test(NAME install_tree_works_where_it_is_moved
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/relocated_install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install_tree_works_where_it_is_moved PROPERTIES LABELS "install;program" TIMEOUT 120)
