#pragma once

#include "picmake/Tool.h"

// Taking the pictures of a PIC file out: --list and --extract. Each returns
// the exit code.
int ListPictures(const Request& request);
int ExtractPictures(const Request& request);
