# The effects' suite once more as WebAssembly with its 128-bit lanes, run
# under Node.js, where Emscripten is installed (the web build brings it):
# there the light and ripple tests run on the simd128 path too. The
# sanitizer build leaves it to the normal one.
find_program(ZED_EMCC emcc)
find_program(ZED_NODE node)
if(ZED_EMCC AND ZED_NODE AND NOT ZED_SANITIZE)
  add_test(NAME effects_tests_as_wasm_on_every_path
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wasm/effects_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/wasm-effects)
  set_tests_properties(effects_tests_as_wasm_on_every_path PROPERTIES LABELS web TIMEOUT 600)
endif()
