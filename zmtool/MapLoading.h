#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zmtool/MapDrawing.h"

// The points a drawing subcommand (plot, view) takes from a map file or raw
// map text: a map file's points as stored, raw text's as the converter
// stores them in a ZM3 file (single values, derived fields), so a raw file
// draws as its conversion does.

// Reads every point of `name`; false after complaining ("NAME: ...") when
// it is not a map file or raw text or cannot be read to its end.
// `subcommand` names who refuses another kind of file.
bool LoadMapPoints(const std::string& name, std::string_view subcommand,
                   std::vector<PlotPoint>& points);
