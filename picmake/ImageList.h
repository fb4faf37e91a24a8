#pragma once

#include <string>
#include <vector>

// The picture files an IMAGE of the command line stands for, in the order
// they are taken:
// - a folder: the picture and PIC files in it (told by their first bytes), in the
//   byte order of their names; names beginning with a dot, subfolders and
//   other files are passed over;
// - a name that is no file but holds a wildcard (*, ? or [): the files that
//   match it, in the byte order of their names, each taken as if named
//   itself (so a matching folder gives its pictures); this is for patterns
//   quoted from the shell, or left as they were by a shell that found no
//   match;
// - anything else: itself.
// False with a message (without the name) when a folder holds no picture,
// cannot be read, or a pattern matches nothing.
bool ExpandImageName(const std::string& name, std::vector<std::string>& paths, std::string& error);
