#pragma once

#include <string>

#include "zmtool/GdalSupport.h"

// GMT multisegment text, as GMT writes it without the header GDAL's GMT
// driver wants ("# @VGMT"): "#" comments, ">" segment headers, and lines
// whose first two columns (blanks or tabs between) are longitude and
// latitude; further columns (a z value, say) are ignored.

// Whether the text starts as GMT text: its first line that is no comment
// or blank begins with ">". Raw map text and other number columns never do.
bool IsGmtText(const std::string& text);

// The file's text, or its first `limit` bytes at most; false when it is no
// regular file or cannot be read.
bool ReadFileText(const std::string& path, std::string& text, std::size_t limit);

// Whether the file at `path` starts as GMT text (only its start is read).
bool StartsAsGmtText(const std::string& path);

// The segments of GMT text as a layer in memory, "segments": one line
// string feature per ">" segment, its header text in the field "header".
// Longitude and latitude on WGS 84, as GMT's geographic data are. A line
// that is no longitude and latitude ends the run (exit 1), naming `source`.
GdalDataset ReadGmtText(const std::string& source, const std::string& text);
