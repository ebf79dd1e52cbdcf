// Images from RGBA pixels, from encoded bytes and from a file (PNG, JPEG, ICO through gdk-pixbuf);
// their pixels and size. Each is a resource of the calling window. Decoding and reading files run
// in the window's lane of slow work, never on the thread that delivers page calls.
#include "framework/commands/images.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "framework/app_core.h"
#include "framework/args.h"
#include "framework/commands/builtin_commands.h"
#include "framework/commands/command_support.h"

namespace framework {
namespace {

// An encoded image larger than this is refused before it is read.
constexpr std::size_t kMaxEncodedBytes = std::size_t{16} << 20;
constexpr std::size_t kWriteStep = std::size_t{64} << 10;
// As for the paths commands.
constexpr std::size_t kMaxPathBytes = 4096;

// Which gdk-pixbuf loader reads these bytes: only the three formats we take.
const char* loader_for(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
  static constexpr std::uint8_t kIco[] = {0, 0, 1, 0};
  auto starts = [&](std::span<const std::uint8_t> magic) {
    return bytes.size() >= magic.size() &&
           std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
  };
  if (starts(kPng)) {
    return "png";
  }
  if (starts(kJpeg)) {
    return "jpeg";
  }
  if (starts(kIco)) {
    return "ico";
  }
  return nullptr;
}

// Real progressive JPEGs have about ten scans; the decoder draws the whole image again for each.
constexpr std::size_t kMaxJpegScans = 100;

// Whether the JPEG has more than kMaxJpegScans scans, found as the decoder finds them: marker
// segments skipped by their length, the coded data after a scan up to its next marker.
bool too_many_scans(std::span<const std::uint8_t> bytes) {
  std::size_t scans = 0;
  std::size_t at = 2;  // after the start of image
  while (at < bytes.size()) {
    while (at < bytes.size() && bytes[at] != 0xff) {
      ++at;
    }
    while (at < bytes.size() && bytes[at] == 0xff) {
      ++at;
    }
    if (at >= bytes.size()) {
      break;
    }
    const std::uint8_t marker = bytes[at++];
    if (marker == 0xd9) {  // end of image
      break;
    }
    // A stuffed zero byte of coded data, restart markers and others without a length.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
      continue;
    }
    if (marker == 0xda && ++scans > kMaxJpegScans) {
      return true;
    }
    if (at + 2 > bytes.size()) {
      break;
    }
    at += (std::size_t(bytes[at]) << 8) | bytes[at + 1];
  }
  return false;
}

struct Decoding {
  const SizeCheck* before_pixels = nullptr;
  std::optional<std::string> refused;  // by before_pixels
  bool too_large = false;
  // The rows the decoder has written: a truncated image leaves some unwritten, and their memory
  // must not reach a page.
  std::vector<bool> rows_done;
  std::size_t rows_left = 0;
};

}  // namespace

std::expected<ImageResource, std::string> decode_image(std::span<const std::uint8_t> encoded,
                                                       const SizeCheck& before_pixels) {
  const char* type = loader_for(encoded);
  if (type == nullptr) {
    return std::unexpected("the bytes are not a PNG, JPEG or ICO image");
  }
  if (std::strcmp(type, "jpeg") == 0 && too_many_scans(encoded)) {
    return std::unexpected("the JPEG image has more than " + std::to_string(kMaxJpegScans) +
                           " scans");
  }
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (loader == nullptr) {
    std::string text = error ? error->message : "no image loader";
    g_clear_error(&error);
    return std::unexpected("cannot decode the image: " + text);
  }
  // The size is known before the pixels are: an image too large is given up there, before the
  // decoder takes (and clears) the memory for its pixels.
  Decoding decoding;
  decoding.before_pixels = before_pixels ? &before_pixels : nullptr;
  g_signal_connect(
      loader, "size-prepared",
      G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
        auto* state = static_cast<Decoding*>(data);
        state->too_large = width <= 0 || height <= 0 ||
                           std::uint64_t(width) * std::uint64_t(height) > ImageResource::kMaxPixels;
        if (!state->too_large && state->before_pixels != nullptr) {
          if (auto checked = (*state->before_pixels)(std::uint32_t(width), std::uint32_t(height));
              !checked) {
            state->refused = std::move(checked.error());
          }
        }
        if (state->too_large || state->refused) {
          gdk_pixbuf_loader_set_size(self, 0, 0);
        }
      }),
      &decoding);
  g_signal_connect(loader, "area-updated",
                   G_CALLBACK(+[](GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
                     auto* state = static_cast<Decoding*>(data);
                     for (int row = std::max(y, 0);
                          row < y + height && std::size_t(row) < state->rows_done.size(); ++row) {
                       if (!state->rows_done[std::size_t(row)]) {
                         state->rows_done[std::size_t(row)] = true;
                         --state->rows_left;
                       }
                     }
                   }),
                   &decoding);
  g_signal_connect(loader, "area-prepared", G_CALLBACK(+[](GdkPixbufLoader* self, gpointer data) {
                     auto* state = static_cast<Decoding*>(data);
                     GdkPixbuf* prepared = gdk_pixbuf_loader_get_pixbuf(self);
                     const int height = prepared ? gdk_pixbuf_get_height(prepared) : 0;
                     state->rows_done.assign(std::size_t(std::max(height, 0)), false);
                     state->rows_left = state->rows_done.size();
                   }),
                   &decoding);
  bool written = true;
  for (std::size_t at = 0;
       written && !decoding.too_large && !decoding.refused && at < encoded.size();
       at += kWriteStep) {
    const std::size_t length = std::min(kWriteStep, encoded.size() - at);
    written = gdk_pixbuf_loader_write(loader, encoded.data() + at, length, &error);
  }
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  std::expected<ImageResource, std::string> result = std::unexpected("");
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (decoding.too_large) {
    result = std::unexpected("the image has more than " +
                             std::to_string(ImageResource::kMaxPixels) + " pixels");
  } else if (decoding.refused) {
    result = std::unexpected(std::move(*decoding.refused));
  } else if (!written || !closed || pixbuf == nullptr) {
    result = std::unexpected(std::string("cannot decode the image: ") +
                             (error ? error->message : "no image in the bytes"));
  } else if (decoding.rows_left > 0 || decoding.rows_done.empty()) {
    result = std::unexpected("cannot decode the image: it ends before its last row");
  } else {
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    const int width = gdk_pixbuf_get_width(rgba);
    const int height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const std::uint8_t* pixels = gdk_pixbuf_read_pixels(rgba);
    const std::size_t row = std::size_t(width) * 4;
    Bytes copy(row * std::size_t(height));
    for (int y = 0; y < height; ++y) {
      std::memcpy(copy.data() + row * std::size_t(y), pixels + std::size_t(stride) * std::size_t(y),
                  row);
    }
    g_object_unref(rgba);
    result = ImageResource(std::move(copy), std::uint32_t(width), std::uint32_t(height));
  }
  g_clear_error(&error);
  g_object_unref(loader);
  return result;
}

namespace commands {
namespace {

Result add_image(const Invoke& call, ImageResource image) {
  auto id = call.app.resources().add(call.window.label(),
                                     std::make_shared<ImageResource>(std::move(image)));
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  return Json(*id);
}

using Decode = std::function<std::expected<ImageResource, std::string>(const SizeCheck&)>;

// Takes the place of the page's new image now, and answers the call from the window's lane of
// slow work, where `decode` makes the image. Its pixels count against the window's budget once
// their size is known, before they are made. `weight`: what `decode` holds while it waits.
void decode_off_the_call_thread(Invoke call, std::size_t weight, Decode decode) {
  auto place = call.app.resources().reserve(call.window.label());
  if (!place) {
    call.reply.reject(std::move(place.error()));
    return;
  }
  auto held = std::make_shared<Reservation>(std::move(*place));
  Reply reply = call.reply;
  auto work = [reply, held, decode = std::move(decode)] {
    const SizeCheck charge = [&](std::uint32_t width, std::uint32_t height) {
      return held->hold(std::size_t(width) * height * 4);
    };
    auto image = decode(charge);
    if (!image) {
      reply.reject(std::move(image.error()));
      return;
    }
    auto id = std::move(*held).fill(std::make_shared<ImageResource>(std::move(*image)));
    reply.answer(id ? Result(Json(*id)) : std::unexpected(std::move(id.error())));
  };
  if (!call.app.core()->run_slow(call.window.label(), weight, std::move(work),
                                 [reply](std::string error) { reply.reject(std::move(error)); })) {
    reply.reject("the window's images waiting to be decoded would take more than " +
                 std::to_string(detail::AppCore::kMaxWaitingWeight >> 20) + " MiB");
  }
}

std::expected<std::shared_ptr<ImageResource>, std::string> image_arg(const Invoke& call) {
  auto id = args::u64(call, "rid");
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  return call.app.resources().get<ImageResource>(call.window.label(), *id);
}

std::expected<std::uint32_t, std::string> side_arg(const Invoke& call, std::string_view key) {
  auto side = args::u64(call, key);
  if (!side) {
    return std::unexpected(std::move(side.error()));
  }
  if (*side == 0 || *side > ImageResource::kMaxPixels) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `" + call.command +
                           "`: a side of 1 to " + std::to_string(ImageResource::kMaxPixels) +
                           " pixels expected");
  }
  return static_cast<std::uint32_t>(*side);
}

// {rgba: [0..255, …], width, height}: exactly width × height × 4 values.
Result image_new(const Invoke& call) {
  auto width = side_arg(call, "width");
  if (!width) {
    return std::unexpected(std::move(width.error()));
  }
  auto height = side_arg(call, "height");
  if (!height) {
    return std::unexpected(std::move(height.error()));
  }
  const std::uint64_t pixels = std::uint64_t(*width) * *height;
  if (pixels > ImageResource::kMaxPixels) {
    return std::unexpected("the image has more than " + std::to_string(ImageResource::kMaxPixels) +
                           " pixels");
  }
  auto rgba = args::byte_list(call, "rgba", pixels * 4);
  if (!rgba) {
    return std::unexpected(std::move(rgba.error()));
  }
  if (rgba->size() != pixels * 4) {
    return std::unexpected("the image of " + std::to_string(*width) + " x " +
                           std::to_string(*height) + " pixels needs " + std::to_string(pixels * 4) +
                           " RGBA values, not " + std::to_string(rgba->size()));
  }
  return add_image(call, ImageResource(std::move(*rgba), *width, *height));
}

// The encoded image as the call's byte body, or as {bytes: [0..255, …]}.
void image_from_bytes(Invoke call) {
  Bytes encoded;
  if (Bytes* body = std::get_if<Bytes>(&call.payload)) {
    encoded = std::move(*body);
  } else {
    auto bytes = args::byte_list(call, "bytes", kMaxEncodedBytes);
    if (!bytes) {
      call.reply.reject(std::move(bytes.error()));
      return;
    }
    encoded = std::move(*bytes);
  }
  if (encoded.size() > kMaxEncodedBytes) {
    call.reply.reject("an encoded image holds at most " + std::to_string(kMaxEncodedBytes >> 20) +
                      " MiB");
    return;
  }
  const std::size_t weight = encoded.size();
  decode_off_the_call_thread(std::move(call), weight,
                             [encoded = std::move(encoded)](const SizeCheck& charge) {
                               return decode_image(encoded, charge);
                             });
}

std::string not_a_file_error(const std::string& path) {
  return "`" + path + "` is not a file";
}

// Reads a regular file of at most kMaxEncodedBytes; no device, pipe or folder is opened for
// reading (opening one can act on it), and one put in the file's place meanwhile is not read.
std::expected<Bytes, std::string> read_image_file(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected("cannot open `" + path + "`: " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(not_a_file_error(path));
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return std::unexpected("cannot open `" + path + "`: " + std::strerror(errno));
  }
  std::expected<Bytes, std::string> result = std::unexpected("");
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = std::unexpected(not_a_file_error(path));
  } else if (std::uint64_t(info.st_size) > kMaxEncodedBytes) {
    result = std::unexpected("`" + path + "` is larger than " +
                             std::to_string(kMaxEncodedBytes >> 20) + " MiB");
  } else {
    Bytes bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    result = std::move(bytes);
  }
  ::close(fd);
  return result;
}

void image_from_path(Invoke call) {
  auto path = args::text(call, "path");
  if (!path) {
    call.reply.reject(std::move(path.error()));
    return;
  }
  if (path->size() > kMaxPathBytes) {
    call.reply.reject("invalid args `path` for command `" + call.command +
                      "`: a path holds at most " + std::to_string(kMaxPathBytes) + " bytes");
    return;
  }
  if (path->find('\0') != std::string::npos) {
    call.reply.reject("invalid args `path` for command `" + call.command +
                      "`: a path holds no NUL character");
    return;
  }
  if (!path->starts_with('/')) {
    call.reply.reject("the image path must be absolute");
    return;
  }
  const std::size_t weight = path->size();
  decode_off_the_call_thread(
      std::move(call), weight,
      [path =
           std::move(*path)](const SizeCheck& charge) -> std::expected<ImageResource, std::string> {
        auto bytes = read_image_file(path);
        if (!bytes) {
          return std::unexpected(std::move(bytes.error()));
        }
        return decode_image(*bytes, charge);
      });
}

Result image_rgba(const Invoke& call) {
  auto image = image_arg(call);
  if (!image) {
    return std::unexpected(std::move(image.error()));
  }
  Json values = Json::array();
  for (std::uint8_t value : (*image)->rgba()) {
    values.push_back(value);
  }
  return values;
}

Result image_size(const Invoke& call) {
  auto image = image_arg(call);
  if (!image) {
    return std::unexpected(std::move(image.error()));
  }
  return Json{{"width", (*image)->width()}, {"height", (*image)->height()}};
}

constexpr std::array kCommands = {
    BuiltinCommand{"image_new", image_new},
    BuiltinCommand{"image_from_bytes", nullptr, image_from_bytes},
    BuiltinCommand{"image_from_path", nullptr, image_from_path},
    BuiltinCommand{"image_rgba", image_rgba},
    BuiltinCommand{"image_size", image_size},
};

}  // namespace

std::span<const BuiltinCommand> images() {
  return kCommands;
}

}  // namespace commands
}  // namespace framework
