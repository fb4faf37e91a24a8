/*
 * Keeps one pending I/O error number in a file-scope variable shared by all callers, and maps
 * errno values onto the tools' error numbers.
 */
#include "common/IoError.h"

#include <cerrno>

namespace common {

namespace {

std::uint16_t pending_io_error = 0;

}  // namespace

void SetIoError(std::uint16_t number) {
  // Zero is ignored, so a successful call cannot clear an error still waiting for IoResult.
  if (number != 0) pending_io_error = number;
}

std::uint16_t PendingIoError() {
  return pending_io_error;
}

std::uint16_t IoResult() {
  const std::uint16_t result = pending_io_error;
  pending_io_error = 0;
  return result;
}

std::uint16_t ErrorNumberFromErrno(int error_code) {
  switch (error_code) {
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return err::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return err::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return err::kAccessDenied;
    case EBADF:
      return err::kInvalidHandle;
    case ENOMEM:
      return err::kNotEnoughMemory;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return err::kDiskWrite;
    case EPIPE:
      return err::kWriteFault;
    case EIO:
      return err::kDeviceGeneralFailure;
    // Any errno not listed, such as EINVAL, becomes the general failure 31.
    default:
      return err::kGeneralFailure;
  }
}

}  // namespace common
