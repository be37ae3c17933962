#pragma once
// The inih reader over text, for the builds that read their settings with inih.

#include <string>

#include "settings/settings.h"

// Parses INI text; false only when the parser cannot run at all.
bool ParseIniText(const std::string& text, IniContents& contents);
