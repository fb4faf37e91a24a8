/*
 * Writes the converter's stop messages to the console and ends the run with a GridprepExit code;
 * the range error first closes the partly written output file.
 */
#include "gridprep/Stops.h"

#include "common/Console.h"
#include "common/Stops.h"
#include "common/Strings.h"

using common::CheckIo;
using common::CloseRecordFile;
using common::Extended;
using common::kMaxStringLength;
using common::RecordFile;
using common::ShortString;
using common::StopProgram;
using common::WriteChar;
using common::WriteInt;
using common::WriteLineEnd;
using common::WriteReal;
using common::WriteText;

void StopWithMessage(GridprepExit code, std::string_view message) {
  // The message is cut to the short-string limit before it is written.
  WriteText(ShortString(message, kMaxStringLength).View());
  WriteLineEnd();
  CheckIo();
  StopProgram(code);
}

void StopWithRangeError(RecordFile& output, std::uint32_t point_number, Extended latitude,
                        Extended longitude) {
  WriteText("Range error in line ");
  WriteInt(point_number);
  WriteChar(':');
  WriteLineEnd();
  CheckIo();
  WriteText("latitude/longitude ");
  WriteReal(latitude, 15, 5);
  WriteReal(longitude, 15, 5);
  WriteLineEnd();
  CheckIo();
  // The output is closed before the stop, so the records written up to the failing point stay in
  // the file.
  CloseRecordFile(output);
  CheckIo();
  StopProgram(kGridprepExitRangeError);
}
