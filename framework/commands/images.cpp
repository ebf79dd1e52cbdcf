// Images from RGBA pixels, from encoded bytes and from a file (PNG, JPEG, ICO through gdk-pixbuf);
// their pixels and size. Each is a resource of the calling window.
#include "framework/commands/images.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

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

struct Decoding {
  bool too_large = false;
  // The rows the decoder has written: a truncated image leaves some unwritten, and their memory
  // must not reach a page.
  std::vector<bool> rows_done;
  std::size_t rows_left = 0;
};

}  // namespace

std::expected<ImageResource, std::string> decode_image(std::span<const std::uint8_t> encoded) {
  const char* type = loader_for(encoded);
  if (type == nullptr) {
    return std::unexpected("the bytes are not a PNG, JPEG or ICO image");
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
  g_signal_connect(loader, "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
                     auto* state = static_cast<Decoding*>(data);
                     state->too_large =
                         width <= 0 || height <= 0 ||
                         std::uint64_t(width) * std::uint64_t(height) > ImageResource::kMaxPixels;
                     if (state->too_large) {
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
  for (std::size_t at = 0; written && !decoding.too_large && at < encoded.size();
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
Result image_from_bytes(const Invoke& call) {
  Bytes listed;
  std::span<const std::uint8_t> encoded;
  if (const Bytes* body = std::get_if<Bytes>(&call.payload)) {
    encoded = *body;
  } else {
    auto bytes = args::byte_list(call, "bytes", kMaxEncodedBytes);
    if (!bytes) {
      return std::unexpected(std::move(bytes.error()));
    }
    listed = std::move(*bytes);
    encoded = listed;
  }
  if (encoded.size() > kMaxEncodedBytes) {
    return std::unexpected("an encoded image holds at most " +
                           std::to_string(kMaxEncodedBytes >> 20) + " MiB");
  }
  auto image = decode_image(encoded);
  if (!image) {
    return std::unexpected(std::move(image.error()));
  }
  return add_image(call, std::move(*image));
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

Result image_from_path(const Invoke& call) {
  auto path = args::text(call, "path");
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  if (path->size() > kMaxPathBytes) {
    return std::unexpected("invalid args `path` for command `" + call.command +
                           "`: a path holds at most " + std::to_string(kMaxPathBytes) + " bytes");
  }
  if (path->find('\0') != std::string::npos) {
    return std::unexpected("invalid args `path` for command `" + call.command +
                           "`: a path holds no NUL character");
  }
  if (!path->starts_with('/')) {
    return std::unexpected("the image path must be absolute");
  }
  auto bytes = read_image_file(*path);
  if (!bytes) {
    return std::unexpected(std::move(bytes.error()));
  }
  auto image = decode_image(*bytes);
  if (!image) {
    return std::unexpected(std::move(image.error()));
  }
  return add_image(call, std::move(*image));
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
    BuiltinCommand{"image_from_bytes", image_from_bytes},
    BuiltinCommand{"image_from_path", image_from_path},
    BuiltinCommand{"image_rgba", image_rgba},
    BuiltinCommand{"image_size", image_size},
};

}  // namespace

std::span<const BuiltinCommand> images() {
  return kCommands;
}

}  // namespace commands
}  // namespace framework
