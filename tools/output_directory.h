// capture's --out directory: each file made new in it, never through a link, and removed again
// when its writing fails, so a run leaves whole files of its own or none.
#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sv {

// A directory or a file in it that cannot be made; the message, one line, names it.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputDirectory {
 public:
  // Opens the directory, making it and its parents where they are missing.
  explicit OutputDirectory(std::string path);
  ~OutputDirectory();
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string pathOf(const std::string& name) const;

  // What an earlier run left that this one would write: frame-*.pgm, frame-*.png and text.txt,
  // sorted by name.
  std::vector<std::string> earlierFiles() const;
  // Removes them (a link is removed itself, never what it points to).
  void removeEarlierFiles();

  // Creates name, which must not exist yet (not even as a link), and hands the open file and its
  // path to write; when write throws or the file cannot be completed, the file is removed and
  // the error passed on.
  void write(const std::string& name, const std::function<void(std::FILE*, const std::string& path)>& write);

 private:
  std::string path_;
  int directory_ = -1;
};

}  // namespace sv
