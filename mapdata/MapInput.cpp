/*
 * Reads a map file through a MapInput. StartMapInput must come first, then blocks or decoded
 * points, then EndMapInput or FinishMapInput. The header's complete flag gates all reading,
 * first_point carries the first-point rule across every decode, and faults are returned in a fixed
 * order of precedence.
 */
#include "mapdata/MapInput.h"

using common::CloseInputFile;
using common::InputFile;
using common::ReadRecordBlock;
using common::StartRecordStream;

namespace mapdata {

MapFault StartMapInput(MapInput& in, const InputFile& file, MapForm form, std::size_t block_bytes) {
  in = MapInput{};
  in.file = &file;
  // `in` was reset above, so first_point and the stream start fresh when a MapInput is reused;
  // when the header fails, the stream is never started.
  if (!ReadMapHeader(file, form, in.header)) return {MapFaultKind::kHeaderUnreadable, 0};
  StartRecordStream(in.stream, file, RecordSize(form), HeaderRecords(form), block_bytes);
  return {};
}

MapFault WholeRecordsFault(const MapInput& in) {
  if (!in.header.complete) return {MapFaultKind::kTooShort, 0};
  // This is judged from the file size alone: the header records and the point records share one
  // size, so any remainder means a partial record.
  if (in.file->size % RecordSize(in.header.form) != 0) return {MapFaultKind::kPartialRecord, 0};
  return {};
}

std::size_t ReadMapBlock(MapInput& in, const unsigned char*& records) {
  // A file too short for its header has no point records to read.
  if (!in.header.complete) return 0;
  return ReadRecordBlock(in.stream, records);
}

void DecodeNextPoint(MapInput& in, const unsigned char* record, MapPoint& point) {
  DecodeMapPoint(record, in.header, in.first_point, point);
  in.first_point = false;
}

Zm0Latitude ReadNextZm0Latitude(MapInput& in, const unsigned char* record) {
  const Zm0Latitude latitude = ReadZm0Latitude(Zm0LatitudeField(record), in.header, in.first_point);
  in.first_point = false;
  return latitude;
}

MapFault EndMapInput(const MapInput& in) {
  if (in.stream.error != 0) return {MapFaultKind::kReadFailed, in.stream.error};
  if (!in.header.complete) return {MapFaultKind::kTooShort, 0};
  if (in.stream.trailing_bytes != 0) return {MapFaultKind::kPartialRecord, 0};
  return {};
}

MapFault FinishMapInput(MapInput& in, InputFile& file) {
  MapFault fault = EndMapInput(in);
  // A failed close is reported only when the reading itself had no fault, so an earlier fault is
  // kept.
  if (const int closed = CloseInputFile(file); closed != 0 && fault.kind == MapFaultKind::kNone)
    fault = {MapFaultKind::kCloseFailed, closed};
  return fault;
}

}  // namespace mapdata
