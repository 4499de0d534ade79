// capture's output directory: files made new, never through a link, removed when writing fails.
#include "tools/output_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than an error, so a missing file shows
// up as a mismatch with the expected text.
std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class OutputDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in the string's own buffer, so root_ can take the path only after
    // the call.
    std::string pattern = (fs::temp_directory_path() / "output_directory_test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  static void writeText(sv::OutputDirectory& out, const std::string& name, const std::string& text) {
    out.write(name, [&](std::FILE* file, const std::string&) { std::fputs(text.c_str(), file); });
  }

  fs::path root_;
};

TEST_F(OutputDirectoryTest, MakesTheDirectoryAndItsParents) {
  sv::OutputDirectory out((root_ / "a/b/c").string());
  writeText(out, "text.txt", "hello");
  EXPECT_EQ(readFile(root_ / "a/b/c/text.txt"), "hello");
  EXPECT_EQ(out.pathOf("text.txt"), (root_ / "a/b/c/text.txt").string());
}

// A link planted under a frame's name is never written through, whether it points to a file or
// nowhere; an existing file is not overwritten either.
TEST_F(OutputDirectoryTest, NeverWritesThroughALinkOrOverAFile) {
  // This comes first because it makes the directory "out" that the links and the earlier file are
  // then put into.
  sv::OutputDirectory out((root_ / "out").string());
  std::ofstream(root_ / "target") << "precious";
  fs::create_symlink(root_ / "target", root_ / "out/frame-00002.pgm");
  fs::create_symlink(root_ / "nowhere", root_ / "out/frame-00003.pgm");
  std::ofstream(root_ / "out/frame-00004.pgm") << "earlier";
  for (const char* name : {"frame-00002.pgm", "frame-00003.pgm", "frame-00004.pgm"}) {
    // ADD_FAILURE does not leave the test, so the remaining names are still tried after one is
    // wrongly written.
    try {
      writeText(out, name, "new");
      ADD_FAILURE() << name << " was written";
    } catch (const sv::OutputError& error) {
      // Creating a file exclusively fails with this text for any existing name, even a link that
      // points nowhere.
      EXPECT_EQ(std::string(error.what()), "cannot create " + out.pathOf(name) + ": File exists");
    }
  }
  EXPECT_EQ(readFile(root_ / "target"), "precious");
  // exists follows links, so this looks at the place the dangling link points to: no file may have
  // been created there.
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  EXPECT_EQ(readFile(root_ / "out/frame-00004.pgm"), "earlier");
  EXPECT_TRUE(fs::is_symlink(root_ / "out/frame-00002.pgm"));
}

TEST_F(OutputDirectoryTest, AFileWhoseWritingFailsIsRemoved) {
  sv::OutputDirectory out((root_ / "out").string());
  // The callback fails after text has gone to the stream, so a partial file has to be cleaned up
  // and the callback's own exception has to reach the caller.
  EXPECT_THROW(out.write("frame-00001.pgm",
                         [](std::FILE* file, const std::string&) {
                           std::fputs("half", file);
                           throw std::runtime_error("disk full");
                         }),
               std::runtime_error);
  EXPECT_FALSE(fs::exists(root_ / "out/frame-00001.pgm"));
  // An existing file is refused, so this second write succeeds only if the name really is free
  // again.
  writeText(out, "frame-00001.pgm", "whole");
  EXPECT_EQ(readFile(root_ / "out/frame-00001.pgm"), "whole");
}

// Only the names capture writes count as an earlier run; removing them removes links, not targets.
TEST_F(OutputDirectoryTest, EarlierFilesAreCapturesOwnNames) {
  sv::OutputDirectory out((root_ / "out").string());
  // Accepted are "text.txt" and "frame-" with one or more digits and .pgm or .png. The others each
  // break one point: no digits, a letter among them, another extension, something after it, or a
  // capital.
  for (const char* name : {"frame-00001.pgm", "frame-00002.png", "frame-1.pgm", "text.txt", "frame-.pgm",
                           "frame-00001.jpg", "frame-00001.pgm.bak", "frame-0000a.pgm", "Text.txt", "notes.txt"}) {
    std::ofstream(root_ / "out" / name) << name;
  }
  std::ofstream(root_ / "target") << "precious";
  fs::create_symlink(root_ / "target", root_ / "out/frame-00003.pgm");
  // The order counts too: names sort by character, so "frame-00003.pgm" comes before
  // "frame-1.pgm".
  EXPECT_EQ(out.earlierFiles(), (std::vector<std::string>{"frame-00001.pgm", "frame-00002.png", "frame-00003.pgm",
                                                          "frame-1.pgm", "text.txt"}));
  out.removeEarlierFiles();
  EXPECT_TRUE(out.earlierFiles().empty());
  EXPECT_EQ(readFile(root_ / "target"), "precious");
  EXPECT_TRUE(fs::exists(root_ / "out/notes.txt"));
  EXPECT_TRUE(fs::exists(root_ / "out/frame-00001.jpg"));
}

TEST_F(OutputDirectoryTest, ADirectoryThatCannotBeMadeIsOneLine) {
  // A regular file stands where a parent directory is needed, so the system refuses with "Not a
  // directory".
  std::ofstream(root_ / "plain") << "a file";
  try {
    sv::OutputDirectory out((root_ / "plain/out").string());
    ADD_FAILURE() << "made a directory under a file";
  } catch (const sv::OutputError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot create the directory " + (root_ / "plain/out").string() + ": Not a directory");
  }
}

}  // namespace
