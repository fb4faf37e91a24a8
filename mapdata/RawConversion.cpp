/*
 * Builds map records and whole map file images from raw points. Each Store function makes one
 * record through RawPointRecords and adds the stored values to the form's box. A MapFileImage uses
 * them in order: StartMapFileImage lays down the placeholder header, AddRawPointToImage appends
 * one record per stored point, and FinishMapFileImage overwrites the header from the box gathered
 * so far.
 */
#include "mapdata/RawConversion.h"

#include "mapdata/RawPointRecords.h"
#include "mapdata/RecordEncoding.h"
#include "mapdata/StoredReal6.h"

namespace mapdata {

bool StoreRawPointZm3(const RawPoint& point, unsigned char* record, Zm3Box& box) {
  float latitude = 0;
  float longitude = 0;
  if (!MakeZm3RawRecord(point, record, latitude, longitude)) return false;
  TakeIntoBox(box, latitude, longitude);
  return true;
}

bool StoreRawPointZm2(const RawPoint& point, unsigned char* record, Real6Box& box) {
  StoredReal6 latitude;
  StoredReal6 longitude;
  if (!MakeZm2RawRecord(point, record, latitude, longitude)) return false;
  TakeIntoBox(box, latitude, longitude);
  return true;
}

bool StoreRawPointZm0(const RawPoint& point, unsigned char* record, Real6Box& box) {
  StoredReal6 latitude;
  StoredReal6 longitude;
  bool stored = false;
  const bool made = MakeZm0RawRecord(point, record, latitude, longitude, stored);
  // The box takes the values whenever both six-byte values were had, even when the ZM0 fields then
  // fail, so this can return false with the box already changed.
  if (stored) TakeIntoBox(box, latitude, longitude);
  return made;
}

void StartMapFileImage(MapFileImage& image, MapForm form) {
  image = MapFileImage{};
  image.form = form;
  // Zero bytes for the header records already form the ZM0 placeholder; ZM3 and ZM2 then encode
  // their placeholder over them.
  image.bytes.assign(HeaderRecords(form) * RecordSize(form), 0);
  if (form == MapForm::kZm3) EncodeZm3Record(kZm3Placeholder, image.bytes.data());
  if (form == MapForm::kZm2) EncodeZm2Record(kZm2Placeholder, image.bytes.data());
}

bool AddRawPointToImage(MapFileImage& image, const RawPoint& point) {
  // The buffer is sized for the largest record, ZM2, so a record of any form fits.
  unsigned char record[kZm2RecordSize];
  bool stored = false;
  switch (image.form) {
    case MapForm::kZm3:
      stored = StoreRawPointZm3(point, record, image.zm3_box);
      break;
    case MapForm::kZm2:
      stored = StoreRawPointZm2(point, record, image.real6_box);
      break;
    case MapForm::kZm0:
      stored = StoreRawPointZm0(point, record, image.real6_box);
      break;
  }
  if (stored) image.bytes.insert(image.bytes.end(), record, record + RecordSize(image.form));
  return stored;
}

void FinishMapFileImage(MapFileImage& image) {
  // The header is written in place at the start of `bytes`, which StartMapFileImage sized to the
  // header records, so StartMapFileImage must have been called first.
  unsigned char* header = image.bytes.data();
  switch (image.form) {
    case MapForm::kZm3:
      EncodeZm3Record(MakeZm3Header(image.zm3_box), header);
      break;
    case MapForm::kZm2:
      EncodeZm2Record(MakeZm2Header(image.real6_box), header);
      break;
    case MapForm::kZm0: {
      const Zm0Header zm0 = MakeZm0Header(image.real6_box);
      EncodeZm0Record(zm0.minima, header);
      EncodeZm0Record(zm0.maxima, header + kZm0RecordSize);
      break;
    }
  }
}

}  // namespace mapdata
