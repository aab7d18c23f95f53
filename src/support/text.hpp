#pragma once
#include <string>
#include <string_view>

namespace morva::text {

// Unicode White_Space trimming, as the Parts' "trim" means it.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
bool is_blank(std::string_view s);  // empty after trim

bool starts_with(std::string_view s, std::string_view prefix);
// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view s);

}  // namespace morva::text
