// capture's --out directory: each file made new in it, never through a link, and given its name
// only when complete, so a run leaves whole files of its own or none.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/new_file.h"

namespace sv {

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
  // path to write; when write throws or the file cannot be completed, nothing takes the name and
  // the error is passed on.
  void write(const std::string& name, const std::function<void(std::FILE*, const std::string& path)>& write);

  // Removes the directories the constructor made, when no file was written into them: a run
  // that fails before its first file leaves no trace.
  void removeIfUnwritten();

 private:
  std::string path_;
  int directory_ = -1;
  std::vector<std::string> made_;  // deepest first
  bool written_ = false;
};

}  // namespace sv
