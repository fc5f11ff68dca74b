# The pictures drawn as WebAssembly against the native build's, byte for
# byte, where Emscripten is installed (the web build brings it).
find_program(ZED_EMCC emcc)
find_program(ZED_NODE node)
if(ZED_EMCC AND ZED_NODE AND NOT ZED_SANITIZE)
  add_test(NAME pictures_as_wasm_are_the_native_bytes
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wasm/pictures_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/wasm-pictures)
  set_tests_properties(pictures_as_wasm_are_the_native_bytes PROPERTIES LABELS web TIMEOUT 300)
endif()
