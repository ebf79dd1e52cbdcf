// Decoding images off the thread that delivers page calls, one window's lane at a time, and the
// bound on the scans of a progressive JPEG; on the headless backend.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <vector>

#include "framework/app_core.h"
#include "framework/commands/images.h"
#include "framework/headless/headless_app.h"
#include "tests/support/scratch_dir.h"

namespace framework {
namespace {

using headless::App;
using namespace std::chrono_literals;

using Answer = std::future<std::expected<Json, std::string>>;

// A grey progressive JPEG of side x side pixels (side a multiple of 8, at least 16), every pixel
// 128: one DC scan, then `scans` - 1 times the same AC scan of all zero coefficients (one run of
// empty blocks). `comment` goes into a comment segment before the frame.
Bytes progressive_jpeg(int scans, int side = 1024, const Bytes& comment = {}) {
  Bytes out = {0xff, 0xd8};
  auto segment = [&](std::uint8_t marker, const Bytes& body) {
    const std::size_t length = body.size() + 2;
    out.insert(out.end(), {0xff, marker, std::uint8_t(length >> 8), std::uint8_t(length)});
    out.insert(out.end(), body.begin(), body.end());
  };
  if (!comment.empty()) {
    segment(0xfe, comment);
  }
  Bytes table(65, 1);
  table[0] = 0;  // 8-bit table 0
  segment(0xdb, table);
  const auto hi = std::uint8_t(side >> 8);
  const auto lo = std::uint8_t(side);
  segment(0xc2, {8, hi, lo, hi, lo, 1, 1, 0x11, 0});
  const std::size_t blocks = std::size_t(side / 8) * std::size_t(side / 8);
  int run_bits = 0;
  while ((std::size_t{2} << run_bits) <= blocks) {
    ++run_bits;
  }
  // One code of one bit each: DC difference 0; an end-of-band run of 2^run_bits + extra blocks.
  Bytes dc_table(17, 0);
  dc_table[1] = 1;
  dc_table.push_back(0);
  Bytes ac_table(17, 0);
  ac_table[0] = 0x10;
  ac_table[1] = 1;
  ac_table.push_back(std::uint8_t(run_bits << 4));
  segment(0xc4, dc_table);
  segment(0xc4, ac_table);

  auto coded = [&](const std::vector<bool>& bits) {
    std::vector<bool> padded = bits;
    while (padded.size() % 8 != 0) {
      padded.push_back(true);
    }
    for (std::size_t at = 0; at < padded.size(); at += 8) {
      std::uint8_t byte = 0;
      for (std::size_t bit = 0; bit < 8; ++bit) {
        byte = std::uint8_t(byte << 1 | (padded[at + bit] ? 1 : 0));
      }
      out.push_back(byte);
      if (byte == 0xff) {
        out.push_back(0);
      }
    }
  };
  segment(0xda, {1, 1, 0x00, 0, 0, 0});
  coded(std::vector<bool>(blocks, false));
  std::vector<bool> band = {false};
  const std::size_t extra = blocks - (std::size_t{1} << run_bits);
  for (int bit = run_bits - 1; bit >= 0; --bit) {
    band.push_back((extra >> bit) & 1);
  }
  for (int scan = 1; scan < scans; ++scan) {
    segment(0xda, {1, 1, 0x00, 1, 63, 0});
    coded(band);
  }
  out.insert(out.end(), {0xff, 0xd9});
  return out;
}

// The error, or a text that no error is when there was none.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? "<no error>" : result.error();
}

// A resource that only takes memory.
struct Blob final : Resource {
  static constexpr std::string_view kDescription = "a blob";
  explicit Blob(std::size_t bytes) : size(bytes) {}
  std::string_view description() const override { return kDescription; }
  std::size_t bytes() const override { return size; }
  std::size_t size;
};

class ImageDecodingTest : public ::testing::Test {
 protected:
  ImageDecodingTest() : app_(headless::Options{.permits = [](auto, auto, auto) { return true; }}) {
    EXPECT_TRUE(app_.handle().create_window({.label = "main", .url = "https://panel.example/"}));
    EXPECT_TRUE(app_.handle().create_window({.label = "other", .url = "https://panel.example/"}));
  }
  ~ImageDecodingTest() override { open_lane(); }

  // Holds the window's lane of slow work until open_lane: what comes after it waits.
  void hold_lane(const std::string& label) {
    held_ = std::make_shared<std::latch>(1);
    auto started = std::make_shared<std::promise<void>>();
    auto running = started->get_future();
    ASSERT_TRUE(app_.handle().core()->run_slow(
        label, 0,
        [held = held_, started] {
          started->set_value();
          held->wait();
        },
        [](std::string) {}));
    running.wait();
  }
  void open_lane() {
    if (held_) {
      held_->count_down();
      held_.reset();
    }
  }
  Answer start(const char* command, Payload args, std::string_view label = "main") {
    return app_.start_invoke(label, "", command, std::move(args));
  }
  static bool answered(const Answer& answer) {
    return answer.wait_for(0s) == std::future_status::ready;
  }
  static std::expected<Json, std::string> get(Answer&& answer) {
    if (answer.wait_for(10s) != std::future_status::ready) {
      return std::unexpected("not answered");
    }
    return answer.get();
  }

  App app_;
  std::shared_ptr<std::latch> held_;
};

TEST_F(ImageDecodingTest, AJpegOfMoreThanAHundredScansIsRefusedBeforeItIsDecoded) {
  Bytes many_markers;  // a comment that holds what looks like scan markers is no scan
  for (int i = 0; i < 300; ++i) {
    many_markers.insert(many_markers.end(), {0xff, 0xda});
  }
  const test_support::ScratchDir scratch;
  struct Case {
    const char* name;
    Bytes jpeg;
    bool decoded;
    std::uint32_t side = 1024;
  };
  const Case cases[] = {
      {"10 scans", progressive_jpeg(10), true},
      {"100 scans", progressive_jpeg(100), true},
      {"markers in a comment", progressive_jpeg(10, 64, many_markers), true, 64},
      {"101 scans", progressive_jpeg(101), false},
      {"2000 scans", progressive_jpeg(2000), false},
  };
  for (const Case& c : cases) {
    const std::string path = (scratch.path() / "image.jpg").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.jpeg.data()), std::streamsize(c.jpeg.size()));
    for (auto answer : {app_.invoke("main", "", "image_from_bytes", c.jpeg),
                        app_.invoke("main", "", "image_from_path", Json{{"path", path}})}) {
      if (!c.decoded) {
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), "the JPEG image has more than 100 scans") << c.name;
        continue;
      }
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      auto image = app_.handle().resources().get<ImageResource>("main", answer->get<ResourceId>());
      ASSERT_TRUE(image) << c.name;
      EXPECT_EQ((*image)->width(), c.side) << c.name;
      EXPECT_EQ((*image)->height(), c.side) << c.name;
      const auto rgba = (*image)->rgba();
      EXPECT_EQ(std::vector<std::uint8_t>(rgba.end() - 4, rgba.end()),
                (std::vector<std::uint8_t>{128, 128, 128, 255}))
          << c.name;
      EXPECT_EQ(app_.invoke("main", "", "resources_close", Json{{"rid", *answer}}), Json(nullptr));
    }
  }
}

// The size check hears of the image that is decoded (an ICO's largest) before its pixels are made,
// and its error gives the decoding up.
TEST_F(ImageDecodingTest, TheSizeIsCheckedBeforeThePixelsAreMade) {
  auto file = [](const std::string& name) {
    std::ifstream in(std::string(FRAMEWORK_TEST_IMAGES) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  struct Case {
    const char* name;
    Bytes encoded;
    std::pair<std::uint32_t, std::uint32_t> size;
  };
  const Case cases[] = {
      {"png", file("rgba-3x2.png"), {3, 2}},
      {"ico", file("two-sizes.ico"), {32, 32}},
      {"jpeg", progressive_jpeg(3, 64), {64, 64}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> told;
    auto refused = decode_image(c.encoded, [&](std::uint32_t width, std::uint32_t height) {
      told.emplace_back(width, height);
      return std::expected<void, std::string>(std::unexpect, "no room");
    });
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), "no room") << c.name;
    EXPECT_EQ(told, decltype(told){c.size}) << c.name;
    EXPECT_TRUE(decode_image(c.encoded, [](std::uint32_t, std::uint32_t) {
      return std::expected<void, std::string>();
    })) << c.name;
  }
}

// The call is taken over and the thread that delivered it goes on: the calls of another window,
// its images included, are answered while this window's decoding waits.
TEST_F(ImageDecodingTest, ADecodingHoldsNeitherTheCallThreadNorAnotherWindow) {
  hold_lane("main");
  Answer waiting = start("image_from_bytes", progressive_jpeg(3, 64));
  EXPECT_FALSE(answered(waiting));
  EXPECT_TRUE(app_.invoke("other", "", "app_framework_version", Json::object(), 2s));
  auto other = app_.invoke("other", "", "image_from_bytes", progressive_jpeg(3, 32), 2s);
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(app_.invoke("other", "", "image_size", Json{{"rid", *other}}),
            (Json{{"width", 32}, {"height", 32}}));
  EXPECT_FALSE(answered(waiting));
  open_lane();
  auto decoded = get(std::move(waiting));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(app_.invoke("main", "", "image_size", Json{{"rid", *decoded}}),
            (Json{{"width", 64}, {"height", 64}}));
}

// The place of an image is taken when its call comes: calls at the same time cannot together pass
// the window's limits, and those beyond them are refused at once.
TEST_F(ImageDecodingTest, ImagesUnderWayCountAgainstTheWindowsLimits) {
  ResourceTable& table = app_.handle().resources();
  for (std::size_t i = 1; i < ResourceTable::kMaxPerWindow; ++i) {
    ASSERT_TRUE(table.add("main", std::make_shared<Blob>(0)));
  }
  hold_lane("main");
  std::vector<Answer> answers;
  for (int i = 0; i < 5; ++i) {
    answers.push_back(start("image_from_bytes", progressive_jpeg(2, 16)));
  }
  for (std::size_t i = 1; i < answers.size(); ++i) {
    ASSERT_TRUE(answered(answers[i])) << i;
    EXPECT_EQ(error_of(get(std::move(answers[i]))),
              "the window holds 4096 resources, the most it may");
  }
  EXPECT_FALSE(table.add("main", std::make_shared<Blob>(0)));
  open_lane();
  EXPECT_TRUE(get(std::move(answers[0]))) << "the first one had its place";
  EXPECT_EQ(table.size(), ResourceTable::kMaxPerWindow);
}

// The pixels count against the budget as soon as their size is known: they are not made when
// they would not fit, nor when something else took the memory meanwhile.
TEST_F(ImageDecodingTest, AnImageThatWouldNotFitTheBudgetIsNotMade) {
  ResourceTable& table = app_.handle().resources();
  const std::size_t image = 1024 * 1024 * 4;
  ASSERT_TRUE(table.add("main", std::make_shared<Blob>(ResourceTable::kMaxBytesPerWindow - image)));
  hold_lane("main");
  Answer first = start("image_from_bytes", progressive_jpeg(2));
  Answer second = start("image_from_bytes", progressive_jpeg(2));
  open_lane();
  EXPECT_TRUE(get(std::move(first)));
  EXPECT_EQ(error_of(get(std::move(second))), "the window's resources would take more than 64 MiB");
  EXPECT_EQ(error_of(table.charge("main", 1)),
            "the window's resources would take more than 64 MiB");
}

// A page that is gone (a new document, the window closed) before its image is made gets none.
TEST_F(ImageDecodingTest, APageGoneMeanwhileGetsNoImage) {
  for (const bool close : {false, true}) {
    hold_lane("main");
    Answer waiting = start("image_from_bytes", progressive_jpeg(2, 16));
    if (close) {
      ASSERT_TRUE(app_.handle().window("main")->close());
    } else {
      ASSERT_TRUE(app_.handle().window("main")->navigate("https://panel.example/next"));
    }
    open_lane();
    EXPECT_EQ(error_of(get(std::move(waiting))), "the page that asked for the resource is gone")
        << close;
    EXPECT_EQ(app_.handle().resources().size(), 0u) << close;
  }
}

// What waits in a window's lane holds at most 64 MiB of encoded images.
TEST_F(ImageDecodingTest, TheBytesWaitingToBeDecodedAreBounded) {
  hold_lane("main");
  std::vector<Answer> answers;
  for (int i = 0; i < 5; ++i) {
    answers.push_back(start("image_from_bytes", Bytes(std::size_t{16} << 20, 'x')));
  }
  ASSERT_TRUE(answered(answers[4]));
  EXPECT_EQ(error_of(get(std::move(answers[4]))),
            "the window's images waiting to be decoded would take more than 64 MiB");
  // Another window's lane is its own.
  EXPECT_EQ(error_of(app_.invoke("other", "", "image_from_bytes", Bytes(16, 'x'))),
            "the bytes are not a PNG, JPEG or ICO image");
  open_lane();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(error_of(get(std::move(answers[std::size_t(i)]))),
              "the bytes are not a PNG, JPEG or ICO image");
  }
}

}  // namespace
}  // namespace framework
