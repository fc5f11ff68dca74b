#pragma once
// What the page's program asks of the browser besides clock, sound,
// keys and picture.
namespace zed {

// Hands the page a turn (its events, timers and drawing run) and comes
// back as soon as the browser lets it; for runs that never wait.
void yield_to_page();

// Where a run's trace is kept in the program's memory for the page to
// show when the run is over.
inline constexpr const char* page_trace_path = "/zedoriay-trace.jsonl";

}  // namespace zed
