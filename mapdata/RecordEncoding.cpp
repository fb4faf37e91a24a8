/*
 * Turns a box's bounds into the two ZM0 header records, each rounded to hundredths of a degree.
 */
#include "mapdata/RecordEncoding.h"

namespace mapdata {

Zm0Header MakeZm0Header(const Real6Box& box) {
  return {{zm0_fields::ToField(box.min_lon), zm0_fields::ToField(box.min_lat)},
          {zm0_fields::ToField(box.max_lon), zm0_fields::ToField(box.max_lat)}};
}

}  // namespace mapdata
