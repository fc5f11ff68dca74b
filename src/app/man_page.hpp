#pragma once
// The manual page, section 6, made from the same option table as --help,
// so that the two never disagree.
#include <string>
#include <string_view>

namespace zed {

// The page in roff (man macros); date as YYYY-MM-DD, the release's.
std::string man_page(std::string_view version, std::string_view date);

}  // namespace zed
