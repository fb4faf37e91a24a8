#pragma once

#include <string>
#include <vector>

// The picture files an IMAGE of the command line stands for, in the order
// they are taken:
// - a folder: the picture and PIC files in it (told by their first bytes), in the
//   byte order of their names; names beginning with a dot are passed over,
//   subfolders and other files are skipped;
// - a name that is no file but holds a wildcard (*, ? or [): the picture and
//   PIC files that match it, in the byte order of their names (a matching
//   folder gives its pictures), other files skipped; this is for patterns
//   quoted from the shell, or left as they were by a shell that found no
//   match;
// - anything else: itself.
// Each file skipped adds a line to `skipped`: its path and why. False with a
// message (without the name) when a folder holds no picture, cannot be
// read, or a pattern matches no picture.
bool ExpandImageName(const std::string& name, std::vector<std::string>& paths,
                     std::vector<std::string>& skipped, std::string& error);
