#pragma once

namespace selvane {

// The version the update check compares and the CLI prints.
inline constexpr const char* APP_VERSION = SELVANE_APP_VERSION;
inline constexpr const char* APP_NAME = "Selvane";
inline constexpr const char* APP_MAKER = "Vantorel";

}  // namespace selvane
