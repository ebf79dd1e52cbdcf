// The build tool that makes the extra hicolor sizes: run as the build runs it, on small images made
// here.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// POSIX leaves the declaration of `environ` to the program. run_tool hands it to the child, which
// so inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// Exit status of the tool run with `args`, or -1 when it did not exit normally.
int run_tool(const std::vector<std::string>& args) {
  // posix_spawn wants pointers to mutable char, hence the casts. The pointers borrow from `args`,
  // which outlives the call, and the list has to end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(SCALE_ICON_PROGRAM)};
  for (const auto& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, SCALE_ICON_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  // A tool killed by a signal gives -1, which no exit status (0 to 255) can equal, so a crash
  // can't pass for the refusal status 1.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// Opened as binary so that the bytes come back unchanged; a file that can't be opened gives an
// empty string.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a directory of its own, made before it and removed with its contents afterwards,
// so files left by one test can't satisfy another.
class ScaleIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "scale-icon-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why it gets a mutable buffer; after the
    // call `pattern` holds the real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A width x height image whose four quadrants have the colours of `quadrants` (top left, top
  // right, bottom left, bottom right), saved as PNG.
  fs::path write_quadrants(const std::string& name, int width, int height, bool alpha,
                           const std::array<Rgba, 4>& quadrants) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    const int channels = gdk_pixbuf_get_n_channels(image);
    // Rows may be padded, so the distance between them comes from the image and isn't computed as
    // width times channels.
    const int stride = gdk_pixbuf_get_rowstride(image);
    guchar* pixels = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The lower half adds 2 and the right half adds 1. In a 64 x 64 image, (40, 10) gives
        // index 1, top right, and (10, 40) gives index 2, bottom left.
        const Rgba& c =
            quadrants[std::size_t((y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0))];
        guchar* p = pixels + y * stride + x * channels;
        p[0] = guchar(c.r);
        p[1] = guchar(c.g);
        p[2] = guchar(c.b);
        // Without alpha a pixel has three bytes, and a fourth write would land in the next pixel
        // or past the row.
        if (alpha) {
          p[3] = guchar(c.a);
        }
      }
    }
    const fs::path file = dir_ / name;
    EXPECT_TRUE(gdk_pixbuf_save(image, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(image);
    return file;
  }

  fs::path dir_;
};

// In the order write_quadrants expects. The half transparent blue shows whether scaling keeps
// partial alpha and leaves the colour under it alone.
constexpr std::array<Rgba, 4> kQuadrants = {
    Rgba{220, 30, 40, 255},  // red, opaque
    Rgba{20, 180, 60, 255},  // green, opaque
    Rgba{30, 60, 200, 128},  // blue, half transparent
    Rgba{0, 0, 0, 0},        // transparent
};

TEST_F(ScaleIconTest, ScalesDownKeepingPlacesColoursAndAlpha) {
  const fs::path source = write_quadrants("source.png", 64, 64, true, kQuadrants);
  const fs::path made = dir_ / "16.png";
  ASSERT_EQ(run_tool({source.string(), "16", made.string()}), 0);

  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(made.c_str(), &error);
  ASSERT_NE(image, nullptr) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(image), 16);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 16);
  // An assertion, not an expectation, because `at` below steps four bytes per pixel, which holds
  // only with an alpha channel.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(image));
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  auto at = [&](int x, int y) {
    const guchar* p = pixels + y * stride + x * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  // The middle of each quadrant, away from the blur of the edges between them.
  const std::array<std::array<int, 2>, 4> middles = {{{4, 4}, {11, 4}, {4, 11}, {11, 11}}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(at(middles[i][0], middles[i][1]), kQuadrants[i]) << "quadrant " << i;
  }
  // For the transparent quadrant only alpha is compared, since the colour of a fully transparent
  // pixel is not visible.
  EXPECT_EQ(at(middles[3][0], middles[3][1]).a, 0);
  g_object_unref(image);
}

// Two runs write to different files, so anything that varies between runs or with the output name,
// such as a time stored in the PNG, would show as a difference.
TEST_F(ScaleIconTest, TheSameIconGivesTheSameBytes) {
  const fs::path source = write_quadrants("source.png", 64, 64, true, kQuadrants);
  ASSERT_EQ(run_tool({source.string(), "24", (dir_ / "a.png").string()}), 0);
  ASSERT_EQ(run_tool({source.string(), "24", (dir_ / "b.png").string()}), 0);
  EXPECT_EQ(read_bytes(dir_ / "a.png"), read_bytes(dir_ / "b.png"));
}

TEST_F(ScaleIconTest, RefusesWhatItCannotScaleAndWritesNothing) {
  const fs::path square = write_quadrants("square.png", 64, 64, true, kQuadrants);
  const fs::path wide = write_quadrants("wide.png", 64, 32, true, kQuadrants);
  const fs::path opaque = write_quadrants("opaque.png", 64, 64, false, kQuadrants);
  // Nearly all cases name this same output, and it must stay absent through the whole loop. The
  // accepted run therefore comes last, as it creates the file.
  const fs::path made = dir_ / "made.png";
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"not square", {wide.string(), "16", made.string()}},
      {"no alpha channel", {opaque.string(), "16", made.string()}},
      {"side 0", {square.string(), "0", made.string()}},
      {"larger than the icon", {square.string(), "65", made.string()}},
      {"side not a number", {square.string(), "16px", made.string()}},
      {"side negative", {square.string(), "-16", made.string()}},
      {"side empty", {square.string(), "", made.string()}},
      {"no such icon", {(dir_ / "missing.png").string(), "16", made.string()}},
      {"not an image", {made.string() + ".txt", "16", made.string()}},
      {"output folder missing", {square.string(), "16", (dir_ / "none" / "made.png").string()}},
      {"too few arguments", {square.string(), "16"}},
  };
  // Written before the loop so that the "not an image" case fails on the content of a file that
  // exists; the missing file has its own case.
  std::ofstream(made.string() + ".txt") << "not a picture";
  for (const auto& c : cases) {
    // Exactly 1 is required: run_tool's -1 for a crash or a failed start doesn't count as a
    // refusal.
    EXPECT_EQ(run_tool(c.args), 1) << c.what;
    EXPECT_FALSE(fs::exists(made)) << c.what;
  }
  // Its own side is the largest accepted.
  EXPECT_EQ(run_tool({square.string(), "64", made.string()}), 0);
  EXPECT_TRUE(fs::exists(made));
}

}  // namespace
