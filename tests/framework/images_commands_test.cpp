// The images command group on the headless backend, with small fixture files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "framework/commands/images.h"
#include "framework/headless/headless_app.h"
#include "tests/support/scratch_dir.h"

namespace framework {
namespace {

using headless::App;

// Has to be an absolute directory: image_from_path refuses relative paths, and the tests append
// file names to this one.
const std::string kImages = FRAMEWORK_TEST_IMAGES;

// Reads through the stream buffer, so no byte is skipped as white space. A file that cannot be
// opened gives empty bytes and no error, which then shows up as a failed decoding.
Bytes file_bytes(const std::string& name) {
  std::ifstream in(kImages + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes first_bytes(const std::string& name, std::size_t count) {
  Bytes all = file_bytes(name);
  // The minimum leaves a shorter file at its own length, where resize alone would pad it with zero
  // bytes.
  all.resize(std::min(all.size(), count));
  return all;
}

// The JSON form of a byte body, one number per byte, which image_from_bytes takes under the key
// "bytes" beside the raw form.
Json as_list(const Bytes& bytes) {
  Json list = Json::array();
  for (auto byte : bytes) {
    list.push_back(byte);
  }
  return list;
}

// The pixels of rgba-3x2.png: red, green, blue; white at half alpha, black, clear.
const Json kRgba3x2 = {255, 0,   0,   255, 0, 255, 0, 255, 0,  0,  255, 255,
                       255, 255, 255, 128, 0, 0,   0, 255, 10, 20, 30,  0};

// Each call is permitted and no handler is set, so the errors seen here come from the framework's
// own commands. The second window serves to show that images are not shared between windows.
class ImagesCommandsTest : public ::testing::Test {
 protected:
  ImagesCommandsTest() : app_(headless::Options{.permits = [](auto, auto, auto) { return true; }}) {
    EXPECT_TRUE(app_.handle().create_window({.label = "main", .url = "https://panel.example/"}));
    EXPECT_TRUE(app_.handle().create_window({.label = "other", .url = "https://panel.example/"}));
  }
  std::expected<Json, std::string> call(const char* command, Payload args,
                                        std::string_view label = "main") {
    return app_.invoke(label, "", command, std::move(args));
  }
  // The size and pixels of a new image's id.
  std::pair<Json, Json> read(const std::expected<Json, std::string>& made) {
    // The message is evaluated only when the expectation fails, so error() is not called on a
    // result that holds a value.
    EXPECT_TRUE(made.has_value()) << made.error();
    if (!made) {
      return {};
    }
    // A failed call turns into null, which equals none of the expected sizes or pixel lists, so
    // the caller's comparison reports it. The images stay in the window's table afterwards.
    return {call("image_size", Json{{"rid", *made}}).value_or(nullptr),
            call("image_rgba", Json{{"rid", *made}}).value_or(nullptr)};
  }
  App app_;
};

TEST_F(ImagesCommandsTest, ImagesFromPixelsBytesAndFiles) {
  const Json size3x2 = {{"width", 3}, {"height", 2}};
  // Six pixels of four values make the 24 numbers of the list; the same pixels must come back by
  // every route below.
  EXPECT_EQ(read(call("image_new", Json{{"rgba", kRgba3x2}, {"width", 3}, {"height", 2}})),
            std::make_pair(size3x2, kRgba3x2));
  EXPECT_EQ(read(call("image_from_path", Json{{"path", kImages + "/rgba-3x2.png"}})),
            std::make_pair(size3x2, kRgba3x2));
  EXPECT_EQ(read(call("image_from_bytes", file_bytes("rgba-3x2.png"))),
            std::make_pair(size3x2, kRgba3x2));
  EXPECT_EQ(read(call("image_from_bytes", Json{{"bytes", as_list(file_bytes("rgba-3x2.png"))}})),
            std::make_pair(size3x2, kRgba3x2));
  // Without alpha in the file, every pixel is opaque.
  EXPECT_EQ(
      read(call("image_from_path", Json{{"path", kImages + "/rgb-2x1.png"}})),
      std::make_pair(Json{{"width", 2}, {"height", 1}}, Json{1, 2, 3, 255, 250, 251, 252, 255}));
}

TEST_F(ImagesCommandsTest, JpegAndTheLargestImageOfAnIco) {
  auto [jpeg_size, jpeg_pixels] =
      read(call("image_from_path", Json{{"path", kImages + "/five-by-four.jpg"}}));
  EXPECT_EQ(jpeg_size, (Json{{"width", 5}, {"height", 4}}));
  // 5 x 4 pixels of four values make 80. ASSERT stops the test here, before the indexing below
  // could run past a shorter list.
  ASSERT_EQ(jpeg_pixels.size(), 80u);
  // JPEG is lossy, so the colours may be off by 3. The alpha is not stored in the file but filled
  // in, and must be exactly 255.
  EXPECT_NEAR(jpeg_pixels[0].get<int>(), 0x33, 3);
  EXPECT_NEAR(jpeg_pixels[1].get<int>(), 0x66, 3);
  EXPECT_NEAR(jpeg_pixels[2].get<int>(), 0x99, 3);
  EXPECT_EQ(jpeg_pixels[3], 255);
  auto [ico_size, ico_pixels] =
      read(call("image_from_path", Json{{"path", kImages + "/two-sizes.ico"}}));
  EXPECT_EQ(ico_size, (Json{{"width", 32}, {"height", 32}}));
  // The first pixel, opaque green, tells that the pixels as well as the size come from the 32 x 32
  // image.
  EXPECT_EQ(Json(std::vector<Json>(ico_pixels.begin(), ico_pixels.begin() + 4)),
            (Json{0, 255, 0, 255}));
}

TEST_F(ImagesCommandsTest, BadImagesAreRefusedWithTheirReason) {
  const test_support::ScratchDir scratch;
  const std::filesystem::path& directory = scratch.path();
  const std::string fifo = (directory / "pipe.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = (directory / "big.png").string();
  std::filesystem::copy_file(kImages + "/rgba-3x2.png", big);
  // One byte over the bound: 16 x 1048576 + 1 = 16777217. The file still begins as a valid PNG, so
  // only its length can get it refused.
  std::filesystem::resize_file(big, (std::uintmax_t{16} << 20) + 1);

  struct Case {
    const char* command;
    Payload args;
    std::string error;
  };
  // The order of the checks shows in the rgba cases. Three values for one pixel are counted after
  // the list is read, while a fifth is refused during reading. 1024 x 1025 is 1049600 pixels, over
  // 1048576, and is reported as such although the list is empty, so the size is judged before the
  // number of values.
  const Case cases[] = {
      {"image_new", Json{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
       "the image of 1 x 1 pixels needs 4 RGBA values, not 3"},
      {"image_new", Json{{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `image_new`: invalid value: integer `256`, expected u8"},
      {"image_new", Json{{"rgba", {1, 2, 3, 4, 5}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `image_new`: invalid length 5, expected at most 4 "
       "elements"},
      {"image_new", Json{{"rgba", Json::array()}, {"width", 0}, {"height", 1}},
       "invalid args `width` for command `image_new`: a side of 1 to 1048576 pixels expected"},
      {"image_new", Json{{"rgba", Json::array()}, {"width", 1024}, {"height", 1025}},
       "the image has more than 1048576 pixels"},
      {"image_from_bytes", Bytes{'G', 'I', 'F', '8', '9', 'a'},
       "the bytes are not a PNG, JPEG or ICO image"},
      {"image_from_bytes", first_bytes("rgba-3x2.png", 40), "cannot decode the image: "},
      // Cut inside the pixels: the rows never written are not handed out.
      {"image_from_bytes", first_bytes("rgba-3x2.png", 60),
       "cannot decode the image: it ends before its last row"},
      {"image_from_bytes", first_bytes("two-sizes.ico", 3000),
       "cannot decode the image: it ends before its last row"},
      // Headers with only the start of the pixels: 1025 x 1024, just over the bound, and 1024 x
      // 1024.
      {"image_from_path", Json{{"path", kImages + "/over-bound-header.png"}},
       "the image has more than 1048576 pixels"},
      {"image_from_path", Json{{"path", kImages + "/at-bound-header.png"}},
       "cannot decode the image: it ends before its last row"},
      {"image_from_path", Json{{"path", "rgba-3x2.png"}}, "the image path must be absolute"},
      {"image_from_path", Json{{"path", kImages + "/missing.png"}},
       "cannot open `" + kImages + "/missing.png`: No such file or directory"},
      {"image_from_path", Json{{"path", kImages}}, "`" + kImages + "` is not a file"},
      {"image_from_path", Json{{"path", fifo}}, "`" + fifo + "` is not a file"},
      {"image_from_path", Json{{"path", big}}, "`" + big + "` is larger than 16 MiB"},
      {"image_size", Json{{"rid", 12345}}, "no resource with the id 12345"},
  };
  for (const Case& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.command << " gave " << *answer << " for " << c.error;
    // Compared as a prefix, because for some broken files the decoder's own words follow "cannot
    // decode the image: ".
    EXPECT_TRUE(answer.error().starts_with(c.error)) << c.command << ": " << answer.error();
  }
}

// Opening a device or a pipe can act on it: a pipe's waiting writer, for one, goes on when a reader
// opens it. The writer here stays waiting, so the image path never opened the pipe.
TEST_F(ImagesCommandsTest, WhatIsNoFileIsRefusedWithoutBeingOpened) {
  const test_support::ScratchDir scratch;
  const std::string fifo = (scratch.path() / "waiting.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Atomic, as the writer thread sets it while the test's thread reads it.
  std::atomic<bool> writer_opened = false;
  std::thread writer([&] {
    // Opening a pipe for writing blocks until some reader opens it, so the flag below stays false
    // for as long as nobody does.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    writer_opened = true;
    if (fd >= 0) {
      ::close(fd);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the writer waits in open()

  EXPECT_EQ(call("image_from_path", Json{{"path", fifo}}).error(), "`" + fifo + "` is not a file");
  // Gives a writer that had been let go the time to set its flag; checked at once, the flag might
  // still be false.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(writer_opened) << "the pipe was opened for reading";

  // Must come before the join, which would otherwise wait for ever on the blocked writer.
  // O_NONBLOCK makes this open return at once whether or not the writer has got there.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // lets it go
  writer.join();
  // Closed only after the join, so that the pipe has a reader until the writer is through its
  // open.
  if (reader >= 0) {
    ::close(reader);
  }
}

TEST_F(ImagesCommandsTest, AnImagePathWithANulCharacterIsNamedAsSuch) {
  // The length of 15 is needed: 13 characters of the name, the NUL and the "x". Without it the
  // string would end before the NUL. The part in front names a real fixture, so a path cut at the
  // NUL would open it and succeed.
  auto answer =
      call("image_from_path", Json{{"path", kImages + std::string("/rgba-3x2.png\0x", 15)}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(),
            "invalid args `path` for command `image_from_path`: a path holds no NUL character");
  // 5001 bytes with the slash, over the limit of 4096, and refused as an argument before any file
  // is looked up.
  answer = call("image_from_path", Json{{"path", "/" + std::string(5000, 'a')}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(),
            "invalid args `path` for command `image_from_path`: a path holds at most 4096 bytes");
}

TEST_F(ImagesCommandsTest, AnImageBelongsToItsWindowAndGoesWhenClosed) {
  auto id = call("image_from_path", Json{{"path", kImages + "/rgba-3x2.png"}});
  ASSERT_TRUE(id.has_value());
  // The other window gets the same words as for an id that does not exist, so the answer does not
  // reveal that the image is there.
  EXPECT_EQ(call("image_size", Json{{"rid", *id}}, "other").error(),
            "no resource with the id " + id->dump());
  // 3 x 2 pixels of four bytes: what counts is the decoded size, not that of the file.
  EXPECT_EQ(app_.handle().resources().find("main", id->get<ResourceId>()).value()->bytes(), 24u);
  EXPECT_EQ(call("resources_close", Json{{"rid", *id}}), Json(nullptr));
  EXPECT_EQ(call("image_rgba", Json{{"rid", *id}}).error(),
            "no resource with the id " + id->dump());
}

// An image whose header claims 20000 x 20000 pixels is refused before its pixels take memory.
TEST_F(ImagesCommandsTest, AHugeImageIsRefusedBeforeItsPixelsAreMade) {
  // ru_maxrss is the highest memory use so far, in kB on Linux, and does not fall again, so even
  // pixels freed at once would show. At four bytes each, 20000 x 20000 pixels take about 1.6 GB,
  // far above the 100 MiB allowed below.
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(call("image_from_path", Json{{"path", kImages + "/huge-header.png"}}).error(),
            "the image has more than 1048576 pixels");
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kB more at the peak";
}

struct NotAnImage final : Resource {
  static constexpr std::string_view kDescription = "something else";
  std::string_view description() const override { return kDescription; }
};

TEST_F(ImagesCommandsTest, AResourceOfAnotherKindIsNotAnImage) {
  // Put into the table directly and under "main", the window that asks, so that the lookup finds
  // it and only its kind is wrong.
  auto id = app_.handle().resources().add("main", std::make_shared<NotAnImage>());
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(call("image_size", Json{{"rid", *id}}).error(),
            "the resource " + std::to_string(*id) + " is not an image");
}

}  // namespace
}  // namespace framework
