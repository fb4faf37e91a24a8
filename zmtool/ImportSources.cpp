/*
 * Expands import's sources into a batch of source and output pairs. Plain sources pass through as
 * named. In a local folder, each file GDAL identifies as vector data, or that starts as GMT text,
 * becomes a source, while the companion files of multi-file datasets are left out. PlanBatch then
 * names each output as dir plus the source's base name without extension plus the form's
 * extension. It fails on an empty name, on two sources sharing an output, and on any output that
 * is one of the inputs.
 */
#include "zmtool/ImportSources.h"

#include <gdal_priv.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "zmtool/GdalSupport.h"
#include "zmtool/GmtText.h"
#include "zmtool/Tool.h"

using common::BaseName;
using common::IsInputFile;
using common::kExitFailed;

namespace {

namespace fs = std::filesystem;

// /vsi paths are never taken as folders; the error_code keeps is_directory from throwing, so a
// missing path gives false.
bool IsLocalFolder(const std::string& source) {
  std::error_code error;
  return !source.starts_with("/vsi") && fs::is_directory(source, error);
}

// The files GDAL reads for the source, the main one first (a shapefile's
// .shp whichever of its files was opened), and whether `path` is that one.
bool AddCompanions(const std::string& path, std::set<std::string>& companions) {
  // A file GDAL identifies but cannot open counts as a main file, so it still becomes a source and
  // its own open fails later.
  GdalDataset dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!dataset) return true;
  char** listed = dataset->GetFileList();
  // Names sort bytewise, so coast.dbf comes before coast.shp. Opening coast.dbf lists coast.shp
  // first, so it returns false and puts coast.shp among the companions; coast.shp, reached next,
  // returns true.
  const bool main = listed == nullptr || listed[0] == nullptr || path == listed[0];
  for (char** name = listed; name != nullptr && *name != nullptr; ++name) {
    if (*name != path) companions.insert(*name);
  }
  CSLDestroy(listed);
  return main;
}

// The folder's vector files in name order, each set once (by its main
// file); hidden files are passed over.
std::vector<std::string> FolderSources(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // One error code serves both the listing and the per-entry checks, and it is tested once after
  // the loop.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".") && entry.is_regular_file(error)) names.push_back(name);
  }
  if (error) Fail(kExitFailed, folder + ": cannot be read: " + error.message());
  // Sorting fixes the batch order and which file of a multi-file set is met first.
  std::sort(names.begin(), names.end());
  // Avoids a doubled slash when the folder already ends in one.
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  std::vector<std::string> sources;
  std::set<std::string> companions, others;
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    if (GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr) != nullptr) {
      if (AddCompanions(path, companions)) sources.push_back(path);
    } else if (StartsAsGmtText(path)) {
      sources.push_back(path);
    } else {
      others.insert(path);
    }
  }
  // Skipped files are reported only after every file has been seen, because the main file that
  // claims one as a companion may sort after it.
  for (const std::string& path : others) {
    if (companions.count(path) == 0)
      Complain("import: " + path + ": skipped (no vector data GDAL reads, nor GMT text)");
  }
  return sources;
}

// "maps/coast.gpkg" gives "coast", "/vsizip/a.zip" "a", "shp/" "shp".
std::string OutputStem(std::string source) {
  while (source.size() > 1 && source.ends_with('/')) source.pop_back();
  std::string base = BaseName(source);
  const std::size_t dot = base.rfind('.');
  // dot > 0 keeps a name such as ".profile" whole, and only the last extension goes, so "a.tar.gz"
  // gives "a.tar".
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

}  // namespace

std::vector<BatchItem> PlanBatch(const std::vector<std::string>& sources, const std::string& dir,
                                 ImportForm form) {
  std::vector<BatchItem> items;
  for (const std::string& source : sources) {
    // Only local folders are expanded; URLs, /vsi chains and plain files go in as named. Outputs
    // stay empty until the naming pass below.
    if (IsLocalFolder(source)) {
      for (const std::string& path : FolderSources(source)) items.push_back({path, ""});
    } else {
      items.push_back({source, ""});
    }
  }
  // Reached only when every source was a folder and none of them held anything readable.
  if (items.empty()) Fail(kExitFailed, "import: no sources to read in the folders named");
  const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
  std::map<std::string, std::string> taken;  // output name: its source
  for (BatchItem& item : items) {
    const std::string stem = OutputStem(item.source);
    // Such stems would name the folder itself or its parent rather than a file.
    if (stem.empty() || stem == "." || stem == "..")
      FailUsage("import", item.source + ": gives no file name to write in " + dir);
    item.output = prefix + stem + FormExtension(form);
    // The map keeps the first source to claim a name, so at->second names the earlier of the two
    // clashing sources.
    const auto [at, fresh] = taken.emplace(item.output, item.source);
    if (!fresh) {
      FailUsage("import",
                item.source + " and " + at->second + " would both be written to " + item.output);
    }
  }
  // Every output is checked against every source, including its own, so no batch output can
  // overwrite any input.
  for (const BatchItem& item : items) {
    for (const BatchItem& other : items) {
      if (IsInputFile(item.output, other.source)) FailSameFile(item.output, other.source);
    }
  }
  return items;
}
