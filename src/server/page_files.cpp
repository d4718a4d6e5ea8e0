/*
 * Reads the built page into memory in one pass over its folder and answers later requests from
 * that map alone. LoadPageFiles keeps the entries whose ending has a known type and sets the
 * compressed twins aside until the pass is over, since the folder may list a twin before its
 * original. FindPageFile and RoomPageHtml then look into the filled PageFiles without changing it,
 * so loading has to come first.
 */
#include "server/page_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace dd::server {

namespace {

// clang-format off
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".ico", "image/x-icon"},
}};
// clang-format on

// Bigger files than this are not part of a page.
constexpr off_t kLargestFile = 64 << 20;

std::string_view TypeOf(std::string_view name) {
  for (const auto& [suffix, type] : kTypes) {
    // The name must be longer than the suffix, so a file called just ".js" has no type; an empty
    // result tells the loader to leave the file out.
    if (name.size() > suffix.size() && name.ends_with(suffix)) return type;
  }
  return {};
}

// The whole of a regular file of the folder, never through a link.
bool ReadInFolder(int dirFd, const std::string& name, std::string& out) {
  // O_NONBLOCK keeps the open from waiting on a named pipe, whose kind is only known after the
  // fstat below; O_NOFOLLOW makes the open fail on a link.
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestFile;
  if (ok) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = read(fd, out.data() + got, out.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A file that shrank since the fstat ends the loop early, and the size comparison then refuses
    // it rather than keep half a file.
    out.resize(got);
    ok = got == static_cast<size_t>(st.st_size);
  }
  close(fd);
  return ok;
}

}  // namespace

bool LoadPageFiles(const std::string& folder, PageFiles& page, std::string& why) {
  page.folder = folder;
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    why = "cannot open the page's folder " + folder;
    return false;
  }
  // From here the DIR owns dirFd and closedir closes it; only the failure branch closes it by
  // hand. It stays open for the openat calls of the loop.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(dirFd), closedir);
  if (!dir) {
    close(dirFd);
    why = "cannot read the page's folder " + folder;
    return false;
  }
  std::map<std::string, std::string> twins;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    std::string body;
    if (name.ends_with(".gz") || name.ends_with(".br")) {
      if (ReadInFolder(dirFd, name, body)) twins[name] = std::move(body);
      continue;
    }
    const std::string_view type = TypeOf(name);
    if (type.empty() || !ReadInFolder(dirFd, name, body)) continue;
    PageFile& file = page.files[name];
    file.type = type;
    file.body = std::move(body);
    // The tag is the size, a dash and a hash of the body inside double quotes, which are part of
    // an ETag's syntax; a changed body thus gets another tag.
    file.tag = std::to_string(file.body.size());
    file.tag.append("-").append(std::to_string(std::hash<std::string>{}(file.body)));
    file.tag.insert(file.tag.begin(), '"');
    file.tag.push_back('"');
  }
  for (auto& [name, body] : twins) {
    // Both endings are three characters long, so "page.js.gz" looks for "page.js". A twin without
    // its original is dropped.
    const auto it = page.files.find(name.substr(0, name.size() - 3));
    if (it == page.files.end()) continue;
    (name.ends_with(".gz") ? it->second.gzip : it->second.brotli) = std::move(body);
  }
  if (page.files.find("index.html") == page.files.end()) {
    why = "the page's folder " + folder + " has no index.html (./web.sh build makes it)";
    return false;
  }
  return true;
}

const PageFile* FindPageFile(const PageFiles& page, std::string_view target) {
  // Cuts the query and fragment: "/page.js?x" becomes "/page.js", and "/" ends up as "index.html".
  // Without either mark, find_first_of gives npos and the whole target stays.
  target = target.substr(0, target.find_first_of("?#"));
  if (!target.starts_with('/')) return nullptr;
  std::string_view name = target.substr(1);
  if (name.empty()) name = "index.html";
  const auto it = page.files.find(name);
  return it == page.files.end() ? nullptr : &it->second;
}

std::string RoomPageHtml(const PageFiles& page) {
  const auto it = page.files.find("index.html");
  if (it == page.files.end()) return {};
  std::string html = it->second.body;
  const size_t head = html.find("<head>");
  // 6 is the length of "<head>", so the mark lands right behind the tag. The insertion is made in
  // a copy; the stored body stays as it was read.
  if (head != std::string::npos) html.insert(head + 6, "\n<meta name=\"dicedare-rooms\" content=\"on\">");
  return html;
}

}  // namespace dd::server
