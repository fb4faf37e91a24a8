#pragma once

#include <cstdint>

namespace common {

// The pending I/O error and the error numbers.
//
// A failing file or console operation stores its error number as the pending
// I/O error (a later failure overwrites an earlier one). While a number is
// pending, text reads and console writes do nothing. `IoResult` hands the
// number over and clears it; the stops (Stops.h) turn it into the error stop.

namespace err {
constexpr std::uint16_t kFileNotFound = 2;
constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kTooManyOpenFiles = 4;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kInvalidHandle = 6;
constexpr std::uint16_t kNotEnoughMemory = 8;
constexpr std::uint16_t kWriteFault = 29;
constexpr std::uint16_t kGeneralFailure = 31;
constexpr std::uint16_t kDiskWrite = 101;
constexpr std::uint16_t kFileNotOpen = 103;
constexpr std::uint16_t kNotOpenForInput = 104;
constexpr std::uint16_t kDeviceGeneralFailure = 162;
constexpr std::uint16_t kHeapOverflow = 203;
}  // namespace err

// Records `number` as the pending I/O error (0 is ignored).
void SetIoError(std::uint16_t number);
// The pending I/O error, left in place.
std::uint16_t PendingIoError();
// Returns the pending I/O error and resets it to 0.
std::uint16_t IoResult();

// Maps a host errno value to the tools' error numbers.
std::uint16_t ErrorNumberFromErrno(int error_code);

}  // namespace common
