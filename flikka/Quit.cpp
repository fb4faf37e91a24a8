/*
 * Ends the program with a message: text mode is restored, the message (cut to kMaxStringLength)
 * and a line end are written, then the program stops with `code`.
 */
#include "flikka/Quit.h"

#include "common/Console.h"
#include "common/Stops.h"
#include "common/Strings.h"
#include "flikka/platform/Platform.h"

using common::CheckIo;
using common::kMaxStringLength;
using common::ShortString;
using common::StopProgram;
using common::WriteLineEnd;
using common::WriteText;

void QuitWithMessage(FlikkaExit code, std::string_view message) {
  const ShortString text(message, kMaxStringLength);
  platform::RestoreTextMode();
  WriteText(text.View());
  WriteLineEnd();
  CheckIo();
  StopProgram(code);
}
