#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/RecordFile.h"
#include "pic/AdapterGeometry.h"
#include "pic/PicFormat.h"

// The PIC file as the slide show reads it. Faults in the file end the
// program through QuitWithMessage with kFlikkaExitPicFault; read failures through
// the I/O error stop.

// Opens the file for reading, or ends the program with kFlikkaExitCannotOpen and
// "Cannot open input file NAME". A directory is refused like a missing file.
void OpenPicFile(common::RecordFile& file, std::string_view name);
// Closes the file and opens it afresh at its start.
void RewindPicFile(common::RecordFile& file, std::string_view name);

// The driver named by the file's first header, -1 when there is no complete
// header. Leaves the file at its start.
int PeekFirstDriver(common::RecordFile& file);
// True when no picture begins at the read position.
bool AtEndOfPics(common::RecordFile& file);
// Reads the next header and checks its version and that it is for `adapter`.
pic::PicHeader ReadPicHeader(common::RecordFile& file, const pic::AdapterGeometry& adapter);
// Reads the header's image block into `buffer` (the adapter's buffer_size
// bytes) and checks that the block fits it, is whole and holds the rows its
// size words describe.
void ReadImageBlock(common::RecordFile& file, const pic::PicHeader& header,
                    const pic::AdapterGeometry& adapter, std::uint8_t* buffer);
