// Files created relative to the directory's own descriptor, so a name planted as a link, or the
// directory renamed, never redirects a write.
#include "tools/output_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sv {

namespace {

bool isCapturesOwn(const std::string& name) {
  if (name == "text.txt") return true;
  constexpr std::string_view prefix = "frame-";
  // Needs at least one character between prefix and extension: "frame-7.png" has 11, over 6 + 4,
  // but "frame-.png" has exactly 10 and is turned down here. Without this, the digit test below
  // would accept it, since all_of is true for an empty range.
  if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view extension = std::string_view(name).substr(name.size() - 4);
  if (extension != ".pgm" && extension != ".png") return false;
  const std::string_view number = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

OutputDirectory::OutputDirectory(std::string path) : path_(std::move(path)) {
  std::error_code error;
  // Must run before create_directories, while the missing levels can still be told apart. With /a
  // present and /a/b/c asked for, made_ becomes /a/b/c, then /a/b. symlink_status does not follow
  // links, so a dangling link counts as existing and ends the walk.
  for (std::filesystem::path missing = std::filesystem::absolute(path_, error);
       !error && !missing.empty() && !std::filesystem::exists(std::filesystem::symlink_status(missing));
       missing = missing.parent_path()) {
    made_.push_back(missing.string());
    // The root is its own parent, so the walk would never end without this.
    if (missing == missing.root_path()) break;
  }
  std::filesystem::create_directories(path_, error);
  if (error) throw OutputError("cannot create the directory " + path_ + ": " + error.message());
  directory_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0) throw OutputError("cannot open the directory " + path_ + ": " + std::strerror(errno));
}

void OutputDirectory::removeIfUnwritten() {
  if (written_) return;
  // rmdir removes only what is still empty, so a file put there by anyone else keeps its folder.
  for (const std::string& directory : made_) {
    // made_ runs from the deepest directory up, so once one stays, its parents cannot be empty
    // either.
    if (::rmdir(directory.c_str()) != 0) break;
  }
  made_.clear();
}

std::string OutputDirectory::pathOf(const std::string& name) const {
  return (std::filesystem::path(path_) / name).string();
}

OutputDirectory::~OutputDirectory() {
  if (directory_ >= 0) ::close(directory_);
}

std::vector<std::string> OutputDirectory::earlierFiles() const {
  std::vector<std::string> names;
  std::error_code error;
  for (auto entry = std::filesystem::directory_iterator(path_, error); !error && entry != std::filesystem::end(entry);
       entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (isCapturesOwn(name)) names.push_back(std::move(name));
  }
  // A failed open or increment ends the loop just as the last entry does; only error tells a
  // partial list from a full one.
  if (error) throw OutputError("cannot read the directory " + path_ + ": " + error.message());
  // Directory order is unspecified. This is text order, so frame-10.png comes before frame-9.png.
  std::sort(names.begin(), names.end());
  return names;
}

void OutputDirectory::removeEarlierFiles() {
  for (const std::string& name : earlierFiles()) {
    // A file that vanished since the listing is already what was wanted.
    if (::unlinkat(directory_, name.c_str(), 0) != 0 && errno != ENOENT) {
      throw OutputError("cannot remove " + pathOf(name) + ": " + std::strerror(errno));
    }
  }
}

void OutputDirectory::write(const std::string& name,
                            const std::function<void(std::FILE*, const std::string& path)>& write) {
  const std::string shown = pathOf(name);
  // An existing name fails before anything is written; the commit checks again.
  if (struct stat existing{}; ::fstatat(directory_, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    throw OutputError("cannot create " + shown + ": " + std::strerror(EEXIST));
  }
  NewFile file(directory_, name, shown);
  // The stream stays file's own: the callback must not close it, as commit flushes and closes it.
  // If the callback throws, file's destructor removes the temporary file.
  write(file.stream(), shown);
  file.commit(false);
  // Reached only after a successful commit, so a failed first write still lets removeIfUnwritten
  // take the directories away.
  written_ = true;
}

}  // namespace sv
