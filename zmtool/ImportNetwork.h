#pragma once

#include <string>

// What keeps import off the network. GDAL reaches it in three ways: the
// virtual file systems of remote files (/vsicurl/, /vsis3/, /vsigs/,
// /vsiaz/, ...), its HTTP fetch (URLs as sources, WFS and other web
// services, schemas a GML file names) and the drivers of database servers.
// A local file can name any of them: a VRT's source, a GML schema, a
// shapefile path inside a VRT. So each is shut at GDAL's side, not judged
// from the source's name alone.

// Whether the source's name itself is fetched over the network: a URL or a
// path through a network file system (also inside /vsizip/ and the like).
bool NamesNetworkSource(const std::string& source);

// After StartGdal: every way above refuses (the database drivers are
// deregistered), and PROJ downloads no grids. Each refused attempt is
// remembered for RefusedNetworkTarget.
void KeepGdalOffTheNetwork();

// The first URL or path GDAL was refused, or "" when none was.
std::string RefusedNetworkTarget();
