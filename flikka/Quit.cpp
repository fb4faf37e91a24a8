#include "flikka/Quit.h"

#include "common/Console.h"
#include "common/Stops.h"
#include "common/Strings.h"
#include "flikka/platform/Platform.h"

void QuitWithMessage(ExitCode code, std::string_view message) {
  const ShortString text(message, kMaxStringLength);
  platform::RestoreTextMode();
  WriteText(text.View());
  WriteLineEnd();
  CheckIo();
  StopProgram(code);
}
