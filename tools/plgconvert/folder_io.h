// The only way the import library reaches files: regular files inside the model's folder, each of
// a bounded size, read only.
#pragma once

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sv::plgconvert {

// Paths are taken relative to the current directory, which must be the model's folder (the
// contained import changes to it). Refused: absolute paths, paths that leave the folder (through
// ".." or a link), anything but a regular file, a file past mostFileBytes, reading past
// mostReadBytes in all, and zip archives whose entries unpack past mostUnpackedBytes.
class FolderIOSystem final : public Assimp::IOSystem {
 public:
  FolderIOSystem(std::string folder, std::string model);

  bool Exists(const char* file) const override;
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
  void Close(Assimp::IOStream* stream) override;
  bool CreateDirectory(const std::string&) override { return false; }
  bool ChangeDirectory(const std::string&) override { return false; }
  bool DeleteFile(const std::string&) override { return false; }

  // References not read and why, one line each ("../x.mtl: outside the model's folder").
  const std::vector<std::string>& refused() const { return refused_; }
  // Files read besides the model itself, as the model names them.
  const std::vector<std::string>& references() const { return references_; }
  // The same, as real paths.
  const std::vector<std::string>& referencePaths() const { return referencePaths_; }
  // A budget the files went past; the import must stop with it.
  const std::string& overBudget() const { return overBudget_; }

  void countRead(std::uint64_t bytes);

 private:
  // The real path of file inside the folder, or "" with why set.
  std::string resolve(const char* file, std::string& why) const;
  void refuse(const char* file, const std::string& why);
  bool zipFits(int fd, std::uint64_t size, const std::string& name);

  std::string folder_;  // real path, without a trailing '/'
  std::string model_;   // real path of the model
  std::vector<std::string> refused_;
  std::vector<std::string> references_;
  std::vector<std::string> referencePaths_;
  std::set<std::string> zipsChecked_;
  std::string overBudget_;
  std::uint64_t read_ = 0;
  std::uint64_t unpacked_ = 0;
};

}  // namespace sv::plgconvert
