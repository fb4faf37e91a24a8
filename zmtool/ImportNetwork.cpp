#include "zmtool/ImportNetwork.h"

#include <cpl_error.h>
#include <cpl_http.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <cpl_vsi_virtual.h>
#include <gdal_priv.h>
#include <ogr_srs_api.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// The virtual file systems that read over the network; each name is a
// prefix of GDAL's own (/vsicurl/ and /vsicurl_streaming/, /vsicurl? and
// the other forms of each).
constexpr std::array<std::string_view, 9> kNetworkFileSystems = {
    "/vsicurl", "/vsis3",    "/vsigs",      "/vsiaz",  "/vsiadls",
    "/vsioss",  "/vsiswift", "/vsiwebhdfs", "/vsihdfs"};

// URL schemes GDAL takes as sources (some drivers fetch them themselves).
constexpr std::array<std::string_view, 4> kUrlSchemes = {"http://", "https://", "ftp://",
                                                         "ftps://"};

// Drivers that talk to servers of their own (databases, web services and
// catalogues); the web services go through the HTTP fetch as well.
constexpr std::array<const char*, 22> kNetworkDrivers = {
    "PostgreSQL", "PostGISRaster", "MySQL",         "MSSQLSpatial", "ODBC",  "OCI",        "HANA",
    "DB2ODBC",    "MongoDBv3",     "Elasticsearch", "CouchDB",      "Carto", "AmigoCloud", "WFS",
    "OAPIF",      "OGCAPI",        "CSW",           "NGW",          "EEDA",  "PLSCENES",   "HTTP",
    "WMS"};

std::string refused_target;

void Remember(const char* target) {
  if (refused_target.empty() && target != nullptr) refused_target = target;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EQUALN(text.data(), prefix.data(), static_cast<int>(prefix.size()));
}

// Every file operation on a network path fails as a missing file would;
// the attempt is remembered so the message can name it.
class RefusingFileSystem final : public VSIFilesystemHandler {
 public:
  using VSIFilesystemHandler::Open;
  VSIVirtualHandle* Open(const char* path, const char*, bool, CSLConstList) override {
    Refuse(path);
    return nullptr;
  }
  int Stat(const char* path, VSIStatBufL*, int) override {
    Refuse(path);
    return -1;
  }
  char** ReadDir(const char* path) override {
    Refuse(path);
    return nullptr;
  }

 private:
  static void Refuse(const char* path) {
    Remember(path);
    CPLError(CE_Failure, CPLE_AppDefined, "%s: zmtool reaches no network without --allow-network",
             path);
    errno = EACCES;
  }
};

CPLHTTPResult* RefuseFetch(const char* url, CSLConstList, GDALProgressFunc, void*,
                           CPLHTTPFetchWriteFunc, void*, void*) {
  Remember(url);
  CPLError(CE_Failure, CPLE_AppDefined, "%s: zmtool reaches no network without --allow-network",
           url);
  auto* result = static_cast<CPLHTTPResult*>(CPLCalloc(1, sizeof(CPLHTTPResult)));
  result->nStatus = 1;
  result->pszErrBuf = CPLStrdup("network access refused");
  return result;
}

}  // namespace

bool NamesNetworkSource(const std::string& source) {
  for (std::string_view scheme : kUrlSchemes) {
    if (StartsWithNoCase(source, scheme)) return true;
  }
  // A chain of virtual paths ("/vsizip//vsicurl/http://...") may reach the
  // network at any link.
  for (std::size_t at = source.find("/vsi"); at != std::string::npos;
       at = source.find("/vsi", at + 1)) {
    for (std::string_view system : kNetworkFileSystems) {
      if (std::string_view(source).substr(at).starts_with(system)) return true;
    }
  }
  return false;
}

void KeepGdalOffTheNetwork() {
  char** prefixes = VSIFileManager::GetPrefixes();
  for (char** prefix = prefixes; prefix != nullptr && *prefix != nullptr; ++prefix) {
    for (std::string_view system : kNetworkFileSystems) {
      // The handler GDAL had is left as it is: the file manager owns it.
      if (std::string_view(*prefix).starts_with(system))
        VSIFileManager::InstallHandler(*prefix, new RefusingFileSystem);
    }
  }
  CSLDestroy(prefixes);
  CPLHTTPSetFetchCallback(RefuseFetch, nullptr);
  GDALDriverManager* drivers = GetGDALDriverManager();
  for (const char* name : kNetworkDrivers) {
    if (GDALDriver* driver = drivers->GetDriverByName(name)) {
      drivers->DeregisterDriver(driver);
      GDALDestroyDriver(driver);
    }
  }
  OSRSetPROJEnableNetwork(FALSE);
}

std::string RefusedNetworkTarget() {
  return refused_target;
}
