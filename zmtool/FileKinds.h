#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/InputFile.h"
#include "common/TrigTableFormat.h"
#include "mapdata/MapFormat.h"

// The kinds of file zmtool looks into: the three map data forms, the two
// trigonometric table files, PIC screen files and raw map text.

enum class FileKind { kUnknown, kZm3, kZm2, kZm0, kTrig3, kTrig2, kPic, kRawText };

const char* FileKindName(FileKind kind);  // "ZM3", "TRIG2", "PIC", "ZM1" (raw text), ...
bool IsMapKind(FileKind kind);
mapdata::MapForm MapFormOf(FileKind kind);  // only for map kinds

// Recognises the kind from content and size. The name's extension only
// settles what the content leaves open (a ZM0 file has no signature, so a
// truncated one is recognised by its name alone; under another name it must
// fit the form exactly), and a name ending in .ZM1 is raw map text, never a
// map file. Under another name, a file that is none of the binary kinds is
// raw map text when it is text with a line that begins with a number. For
// kUnknown, `why` says what the file looked like; for kRawText, what reads
// it (for the subcommands that do not).
FileKind DetectFileKind(const common::InputFile& file, std::string& why);
