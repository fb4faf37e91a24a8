#pragma once

#include <string>
#include <vector>

#include "zmtool/ViewCamera.h"
#include "zmtool/ViewDisplay.h"
#include "zmtool/ViewScene.h"
#include "zmtool/ViewScript.h"

// A session of zmtool view: draws, shows, and answers keys and the mouse
// (or a script of them) until q or Esc.

struct ViewStart {
  Projection projection = Projection::kMercator;
  bool has_region = false;
  Region region;
  bool has_center = false;
  double center_lat = 0, center_lon = 0;
};

struct ViewRun {
  ViewStart start;
  bool scripted = false;
  std::vector<ScriptStep> script;
  std::string frames_dir;  // each frame drawn as a PNG there, when named
};

// Runs the session; the exit code (3 when a frame cannot be written).
int RunViewSession(ViewDisplay& display, const ViewScene& scene, const ViewRun& run);

// The camera a session starts with (and r returns to) for a frame of
// `width` x `height`.
ViewCamera StartCamera(const ViewStart& start, const ViewScene& scene, int width, int height);
