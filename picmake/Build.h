#pragma once

#include "picmake/Tool.h"

// Making a PIC file from the IMAGEs of the command line.

// Folders and patterns among the IMAGEs become the picture files they name.
void ExpandImages(Request& request);
// An OUTPUT that is one of the IMAGEs, or a picture already, is refused.
void RefuseToReplaceAnInput(const Request& request);
// The PIC file's bytes: the pictures of every IMAGE in order.
std::vector<std::uint8_t> BuildPicFile(const Request& request);
