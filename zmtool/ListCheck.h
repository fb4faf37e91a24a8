#pragma once

#include <string>

#include "zmtool/RawText.h"

// check on a list file (*.LST): each line read and resolved as gridprep's
// batch loop resolves it, each raw file it names checked as raw text, and
// every line that stops the batch or is passed over named. A summary line
// last. False when there is any finding.
bool CheckListFile(const std::string& name, const RawForms& forms);

// Whether check takes `name` for a list file: its extension is LST, as
// gridprep decides it.
bool IsListName(const std::string& name);
