#pragma once
#include <cstdint>
#include <string>

#include "settings/JobSettings.h"

namespace dravonel {

// Drops the last "." not followed by "/" and everything after it, then appends `extension`.
std::string ChangeExtension(const std::string& name, const std::string& extension);

// The lower-case extension of an output format, with its dot.
std::string FormatExtension(OutputFormat format);
// The extension of what is written: ".webp" or ".avif" when `extra` replaces
// the format window's choice, otherwise that format's.
std::string OutputExtension(OutputTarget target);

// The output file name, without folder, by the naming rule.
std::string OutputFileName(const JobSettings& settings, const std::string& sourceName, int32_t sequenceNumber,
                           const std::string& extension);

// True when a settings text may become part of a file name: no path separator
// and no NUL, so that no output lands outside the destination folder.
bool IsSafeNameText(const std::string& text);
// True when a complete output name is a plain file name in the destination folder.
bool IsSafeOutputName(const std::string& name);

// Parses a decimal whole number with an optional leading sign; false when the
// text is not one or does not fit 32 bits.
bool ParseWholeNumber(const std::string& text, int32_t& value);

}  // namespace dravonel
