#include "platform/credential_store.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/secret_service_store.h"

namespace platform {

namespace {

constexpr std::string_view kComment = "orvik credential-store 1.0";

std::mutex default_store_mutex;
std::shared_ptr<CredentialStore> default_store_override;

// Decodes the UTF-8 sequence at text[pos] strictly and advances pos; nullopt when ill-formed.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0u) != 0x80u) {
      return std::nullopt;
    }
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  pos += length;
  return value;
}

std::size_t utf8_length(char32_t code_point) {
  if (code_point < 0x80) {
    return 1;
  }
  if (code_point < 0x800) {
    return 2;
  }
  return code_point < 0x10000 ? 3 : 4;
}

}  // namespace

std::string_view credential_comment() {
  return kComment;
}

std::expected<SecretBytes, std::string> encode_utf16le(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto code_point = next_code_point(text, pos);
    if (!code_point) {
      return std::unexpected("the secret is not valid UTF-8");
    }
    units += *code_point >= 0x10000 ? std::size_t{2} : std::size_t{1};
  }
  SecretBytes bytes(units * 2);
  std::size_t out = 0;
  const auto put = [&](char32_t unit) {
    bytes.data()[out++] = static_cast<std::uint8_t>(unit & 0xFFu);
    bytes.data()[out++] = static_cast<std::uint8_t>(unit >> 8);
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t code_point = *next_code_point(text, pos);
    if (code_point >= 0x10000) {
      const char32_t offset = code_point - 0x10000;
      put(0xD800 + (offset >> 10));
      put(0xDC00 + (offset & 0x3FFu));
    } else {
      put(code_point);
    }
  }
  return bytes;
}

std::expected<std::string, std::string> decode_utf16le(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) {
    return std::unexpected("the credential blob has an odd number of bytes");
  }
  const std::size_t units = bytes.size() / 2;
  const auto unit_at = [&](std::size_t index) {
    return static_cast<char32_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
  };
  // Two passes, so that the text is allocated once and no partial copy is left behind.
  const auto decode = [&](auto&& emit) -> bool {
    for (std::size_t i = 0; i < units; ++i) {
      const char32_t unit = unit_at(i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i + 1 == units) {
          return false;
        }
        const char32_t low = unit_at(i + 1);
        if (low < 0xDC00 || low > 0xDFFF) {
          return false;
        }
        emit(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return false;
      } else {
        emit(unit);
      }
    }
    return true;
  };
  std::size_t length = 0;
  if (!decode([&](char32_t code_point) { length += utf8_length(code_point); })) {
    return std::unexpected("the credential blob is not valid UTF-16");
  }
  std::string text(length, '\0');
  std::size_t out = 0;
  decode([&](char32_t code_point) {
    const auto put = [&](char32_t value) { text[out++] = static_cast<char>(value); };
    switch (utf8_length(code_point)) {
      case 1:
        put(code_point);
        break;
      case 2:
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
        break;
      case 3:
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
        break;
      default:
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
        break;
    }
  });
  return text;
}

std::shared_ptr<CredentialStore> default_credential_store() {
  {
    const std::lock_guard guard(default_store_mutex);
    if (default_store_override) {
      return default_store_override;
    }
  }
  return secret_service_store();
}

void set_default_credential_store(std::shared_ptr<CredentialStore> store) {
  const std::lock_guard guard(default_store_mutex);
  default_store_override = std::move(store);
}

CredentialEntry::CredentialEntry(std::shared_ptr<CredentialStore> store, std::string target_name,
                                 std::string user_name)
    : store_(std::move(store)),
      target_name_(std::move(target_name)),
      user_name_(std::move(user_name)) {}

std::expected<CredentialEntry, std::string> CredentialEntry::open(
    std::shared_ptr<CredentialStore> store, std::string_view service, std::string_view user) {
  if (!store) {
    return std::unexpected("no credential store");
  }
  std::string target_name;
  target_name.reserve(user.size() + 1 + service.size());
  target_name.append(user).append(".").append(service);
  CredentialEntry entry(std::move(store), std::move(target_name), std::string(user));
  if (auto checked = entry.check_limits(); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return entry;
}

std::expected<CredentialEntry, std::string> CredentialEntry::open(std::string_view service,
                                                                  std::string_view user) {
  return open(default_credential_store(), service, user);
}

std::expected<void, std::string> CredentialEntry::check_limits() const {
  if (user_name_.size() > kMaxCredentialUserName) {
    return std::unexpected("the credential user name is longer than 513 bytes");
  }
  if (target_name_.empty() || target_name_.size() > kMaxCredentialTargetName) {
    return std::unexpected("the credential target name is empty or longer than 32767 bytes");
  }
  static_assert(kComment.size() <= kMaxCredentialComment);
  // The target alias is always empty.
  return {};
}

std::expected<void, std::string> CredentialEntry::set_secret(std::string_view text) const {
  if (auto checked = check_limits(); !checked) {
    return checked;
  }
  auto blob = encode_utf16le(text);
  if (!blob) {
    return std::unexpected(std::move(blob.error()));
  }
  if (blob->size() > kMaxCredentialBlob) {
    return std::unexpected("the secret is longer than 2560 bytes as UTF-16");
  }
  GenericCredential credential{.target_name = target_name_,
                               .user_name = user_name_,
                               .comment = std::string(kComment),
                               .target_alias = {},
                               .persist = CredentialPersist::Enterprise,
                               .blob = std::move(*blob)};
  return store_->write(credential);
}

std::expected<std::optional<std::string>, std::string> CredentialEntry::get_secret() const {
  if (auto checked = check_limits(); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto credential = store_->read(target_name_);
  if (!credential) {
    return std::unexpected(std::move(credential.error()));
  }
  if (!*credential) {
    return std::nullopt;
  }
  auto text = decode_utf16le((*credential)->blob.view());
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  return std::optional<std::string>(std::move(*text));
}

std::expected<bool, std::string> CredentialEntry::delete_credential() const {
  if (auto checked = check_limits(); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return store_->remove(target_name_);
}

}  // namespace platform
