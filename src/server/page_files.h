// The built page, read once when the server starts: a request names one of
// these files or nothing, so no byte of a request ever becomes a path.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace dd::server {

struct PageFile {
  std::string type;  // Content-Type
  std::string body;
  std::string gzip;  // the precompressed twin, when the build made one
  std::string brotli;
  std::string tag;  // ETag
};

struct PageFiles {
  std::map<std::string, PageFile, std::less<>> files;  // by name, "index.html"
  std::string folder;
};

// The files of the folder's top level that a browser may ask for; false
// with the reason when the folder cannot be read.
bool LoadPageFiles(const std::string& folder, PageFiles& page, std::string& why);

// The file a request's target names ("/", "/page.js?x"), or nullptr.
const PageFile* FindPageFile(const PageFiles& page, std::string_view target);

// index.html as this server serves it, at its top and at a room's own
// address (/r/CODE): marked as a page of a room server, so it offers rooms.
std::string RoomPageHtml(const PageFiles& page);

}  // namespace dd::server
