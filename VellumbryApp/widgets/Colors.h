#pragma once

#include "widgets/ThemeColor.h"

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::app {

// The system colours the app's palettes are made of, each with its light and dark variant.
namespace SystemColor {
inline constexpr SRGB darkGreen { 0.188F, 0.820F, 0.345F };
inline constexpr SRGB darkOrange { 1.0F, 0.624F, 0.039F };
inline constexpr SRGB darkTeal { 0.251F, 0.784F, 0.878F };

inline constexpr ThemeColor red = ThemeColor::adaptive({ 1.0F, 0.231F, 0.188F }, { 1.0F, 0.271F, 0.227F });
inline constexpr ThemeColor orange = ThemeColor::adaptive({ 1.0F, 0.584F, 0.0F }, darkOrange);
inline constexpr ThemeColor green = ThemeColor::adaptive({ 0.204F, 0.780F, 0.349F }, darkGreen);
inline constexpr ThemeColor teal = ThemeColor::adaptive({ 0.188F, 0.690F, 0.780F }, darkTeal);
inline constexpr ThemeColor blue = ThemeColor::adaptive({ 0.0F, 0.478F, 1.0F }, { 0.039F, 0.518F, 1.0F });
inline constexpr ThemeColor purple = ThemeColor::adaptive({ 0.686F, 0.322F, 0.871F }, { 0.749F, 0.353F, 0.949F });
} // namespace SystemColor

// The app's shared colours of failures, warnings and passes.
inline constexpr ThemeColor errorColor = ThemeColor::adaptive({ 0.75F, 0.12F, 0.10F }, { 1.0F, 0.45F, 0.42F });
inline constexpr ThemeColor warningColor = ThemeColor::adaptive({ 0.62F, 0.28F, 0.0F }, SystemColor::darkOrange);
inline constexpr ThemeColor successColor = ThemeColor::adaptive({ 0.10F, 0.46F, 0.18F }, SystemColor::darkGreen);

// The badge colour of a request's method ("GET", "POST", …) or of the badge of another request
// kind ("GQL", "WS", "MCP"). Compared exactly; any other text is drawn in the secondary colour.
ThemeColor methodColor(std::string_view method);

// The colour of an HTTP status code: 2xx green, 3xx blue, 4xx orange, anything else red. The
// same in light and dark.
ThemeColor statusColor(std::int64_t status);

// The status colour of the history rows: the colours of "GET" for 2xx, "PUT" for 3xx, "POST" for
// 4xx and "DELETE" for anything else, so that unlike statusColor it follows light and dark.
ThemeColor adaptiveStatusColor(std::int64_t status);

// An environment's stored colour: "#" and exactly six hex digits, white space around allowed.
// Anything else gives no colour.
std::optional<QColor> colorFromHex(const std::optional<std::string>& text);

} // namespace vellumbry::app
