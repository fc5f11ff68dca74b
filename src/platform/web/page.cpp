/*
 * Yields to the browser on request and tells the page the trace's path.
 */
#include "platform/web/page.hpp"

#include <emscripten.h>

namespace zed {

void yield_to_page() { emscripten_sleep(0); }

}  // namespace zed

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* zed_trace_path() { return zed::page_trace_path; }

}  // extern "C"
