#pragma once

#include <string_view>

// flikka's version: the banner and --version show it.
inline constexpr std::string_view kFlikkaVersion = "1.1";
