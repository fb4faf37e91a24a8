#include "zmtool/MapLoading.h"

#include "common/Progress.h"
#include "mapdata/RawPointRecords.h"
#include "mapdata/RecordDecoding.h"
#include "zmtool/MapReading.h"
#include "zmtool/Tool.h"

using common::AdvanceProgress;
using common::CloseInputFile;
using mapdata::DecodeMapPoint;
using mapdata::kZm3RecordSize;
using mapdata::MakeZm3RawRecord;
using mapdata::MapForm;
using mapdata::MapHeader;
using mapdata::MapPoint;
using mapdata::RawPoint;

namespace {

// A point of raw text as the ZM3 record it converts to, decoded; a point
// that has no ZM3 form gets its derived values computed.
PlotPoint RawPlotPoint(const RawPoint& raw, bool first) {
  MapHeader zm3;
  zm3.form = MapForm::kZm3;
  zm3.complete = true;
  unsigned char record[kZm3RecordSize];
  float latitude = 0, longitude = 0;
  MapPoint point;
  if (MakeZm3RawRecord(raw, record, latitude, longitude)) {
    DecodeMapPoint(record, zm3, first, point);
  } else {
    // No ZM3 form (gridprep /3 stops here): drawn from the values as read,
    // as a ZM0 point is.
    point.starts_polyline = raw.starts_polyline;
    point.latitude = raw.latitude;
    point.longitude = raw.longitude;
  }
  return ToPlotPoint(point);
}

}  // namespace

// The vector grows as the points come: a file's size is only what it
// claims (a short header in a file extended to 100 GB), never reserved.
bool LoadMapPoints(const std::string& name, std::string_view subcommand,
                   std::vector<PlotPoint>& points) {
  OpenedFile opened;
  if (!OpenAndDetect(name, opened, RawTextInput::kTaken)) return false;
  if (opened.kind != FileKind::kRawText && !IsMapKind(opened.kind)) {
    Complain(WrongKindMessage(opened, subcommand, RawTextInput::kTaken));
    CloseInputFile(opened.file);
    return false;
  }
  InputPointSink sink;
  sink.map_point = [&](const unsigned char*, const MapPoint& point) {
    points.push_back(ToPlotPoint(point));
    AdvanceProgress(points.size());
  };
  sink.raw_point = [&](const RawPoint& raw, std::string_view) {
    points.push_back(RawPlotPoint(raw, points.empty()));
    AdvanceProgress(points.size());
  };
  std::string message;
  if (ReadInputPoints(opened, sink, message)) return true;
  Complain(message);
  return false;
}
