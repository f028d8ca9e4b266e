// Opening the launcher page, URLs, folders and the Explorer on the desktop.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/utf8_path.h"

namespace kestro {

// Opens the launcher page in an application window (Edge's --app mode on Windows; $BROWSER,
// an installed Chromium-family browser in --app mode, or xdg-open here).
status openInterface(const std::string& url);

// Asks the desktop shell to open a path or URL with its default handler.
status shellOpen(const std::string& target);

// Starts the Windows Explorer with one argument and does not wait for it.
status explorer(const std::string& argument);

// Intent-named forms of shellOpen.
inline status openURL(const std::string& url) { return shellOpen(url); }
inline status openFolder(const std::filesystem::path& folder) { return shellOpen(utf8Path(folder)); }

// The text every failure to open something on the desktop reports.
inline constexpr std::string_view openFailedText = "Windows에서 해당 항목을 열지 못했습니다.";

}  // namespace kestro
