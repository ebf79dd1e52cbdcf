// The basic URL parser of the URL Standard (no state override), writing one Url record.
#include <array>
#include <charconv>
#include <cstring>

#include "core/url/host_parser.h"
#include "core/url/percent_encode.h"
#include "core/url/url.h"

namespace core::url {

using detail::append_encoded;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;

namespace {

// Lies outside 0 to 255, so the end of input can't be mistaken for a byte.
constexpr int kEof = -1;
// The largest size_t: adding 1 wraps to 0, which the parser uses to start over.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// An ill-formed byte becomes the three bytes of U+FFFD, and each of those may become "%XY", so one
// byte can grow to nine. 2^28 * 9 is 2,415,919,104, which fits in 32 bits.
constexpr std::size_t kMaxInput = std::size_t{1} << 28;

enum class Scheme { kOther, kHttp, kHttps, kWs, kWss, kFtp, kFile };

// Compares exactly, so the scheme must already be in lower case. kOther marks the schemes that are
// not special.
Scheme scheme_kind(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      return scheme == "ws" ? Scheme::kWs : Scheme::kOther;
    case 3:
      return scheme == "wss" ? Scheme::kWss : scheme == "ftp" ? Scheme::kFtp : Scheme::kOther;
    case 4:
      return scheme == "http" ? Scheme::kHttp : scheme == "file" ? Scheme::kFile : Scheme::kOther;
    case 5:
      return scheme == "https" ? Scheme::kHttps : Scheme::kOther;
    default:
      return Scheme::kOther;
  }
}

// nullopt compares unequal to every port, so a scheme without a default keeps whatever port was
// given.
std::optional<std::uint16_t> default_port(Scheme scheme) {
  switch (scheme) {
    case Scheme::kHttp:
    case Scheme::kWs:
      return 80;
    case Scheme::kHttps:
    case Scheme::kWss:
      return 443;
    case Scheme::kFtp:
      return 21;
    default:
      return std::nullopt;
  }
}

// Accepts '|' as well as ':', as in "C|"; the normalized form below takes ':' alone.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// The letter must be a whole segment: "C:" and "C|/x" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
    return false;
  if (s.size() == 2)
    return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Matches "%2e" or "%2E" at i, with the length tested first so that no read goes past the end.
bool is_dot_2e(std::string_view s, std::size_t i) {
  return s.size() >= i + 3 && s[i] == '%' && s[i + 1] == '2' && (s[i + 2] | 0x20) == 'e';
}
bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && is_dot_2e(s, 0));
}
// The length selects the possible spellings: "..", then ".%2e" and "%2e.", then "%2e%2e".
bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_dot_2e(s, 1)) || (is_dot_2e(s, 0) && s[3] == '.');
    case 6:
      return is_dot_2e(s, 0) && is_dot_2e(s, 3);
    default:
      return false;
  }
}

// First path segment of a serialised (non-opaque) path, without its '/'.
std::string_view first_segment(std::string_view path) {
  if (path.empty())
    return {};
  // The search starts at 1 to skip the leading '/'. In "/C:/x" it finds 3, and the segment is the
  // two characters "C:".
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// The URL record while it is being built; kept per thread so its buffers are reused.
struct Record {
  std::string scheme, username, password, host, path, query, fragment;
  std::optional<std::uint16_t> port;
  Scheme kind = Scheme::kOther;
  bool has_host = false, has_query = false, has_fragment = false, opaque_path = false;

  // Every field has to be reset here, or a value from the thread's previous parse would leak into
  // the next URL. Clearing the strings keeps their capacity.
  void clear() {
    scheme.clear();
    username.clear();
    password.clear();
    host.clear();
    path.clear();
    query.clear();
    fragment.clear();
    port.reset();
    kind = Scheme::kOther;
    has_host = has_query = has_fragment = opaque_path = false;
  }
  bool special() const { return kind != Scheme::kOther; }

  // "shorten a URL's path"
  void shorten_path() {
    // Needs a path made of "/segment" pieces, not an opaque one, so that a non-empty path has a
    // '/' to cut at. "/a/b" becomes "/a", and "/a" becomes empty.
    if (path.empty())
      return;
    // A file path that is just a drive letter is left alone, so ".." can't climb above "/C:".
    if (kind == Scheme::kFile && path.find('/', 1) == std::string::npos &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
      return;
    }
    path.resize(path.rfind('/'));
  }
};

constexpr std::array<bool, 256> make_table(std::string_view bytes) {
  std::array<bool, 256> table{};
  for (char c : bytes)
    table[static_cast<unsigned char>(c)] = true;
  return table;
}
// Bytes that end an authority (or host) and a path segment, in special and other URLs.
constexpr auto kAuthorityEnd = make_table("/?#");
// In special URLs a backslash ends these parts just as '/' does; elsewhere it is an ordinary byte.
constexpr auto kSpecialAuthorityEnd = make_table("/?#\\");
constexpr auto kPathEnd = make_table("/?#");
constexpr auto kSpecialPathEnd = make_table("/?#\\");

constexpr std::array<bool, 256> make_scheme_table() {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    table[c] = is_ascii_alpha(static_cast<int>(c)) || is_ascii_digit(static_cast<int>(c)) ||
               c == '+' || c == '-' || c == '.';
  }
  return table;
}
constexpr auto kSchemeByte = make_scheme_table();

// Finds tabs and newlines (to be removed) and non-ASCII bytes (to be checked), eight bytes at a
// time: a word with no byte below 0x0E and none at or above 0x80 holds neither.
void scan_input(std::string_view input, bool& has_tab_or_newline, bool& non_ascii) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, input.data() + i, 8);
    // Subtracting 0x0E sets the high bit of a smaller byte: 0x09 gives 0xFB, while 0x61 gives
    // 0x53. A borrow may flag a neighbouring byte wrongly, but only in a word that is flagged
    // anyway, and the loop below then looks at the bytes one by one.
    if ((((word - kOnes * 0x0E) & ~word) | word) & kHighs) {
      for (std::size_t k = i; k < i + 8; ++k) {
        const auto c = static_cast<unsigned char>(input[k]);
        has_tab_or_newline |= c == '\t' || c == '\n' || c == '\r';
        non_ascii |= c >= 0x80;
      }
    }
  }
  // Handles the last zero to seven bytes. The flags are only ever set here, so the caller must
  // start them as false.
  for (; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    has_tab_or_newline |= c == '\t' || c == '\n' || c == '\r';
    non_ascii |= c >= 0x80;
  }
}

struct Scratch {
  std::string input;
  Record record;

  // Buffers grown by an unusually long URL are given back rather than kept for the thread.
  void release_large_buffers() {
    constexpr std::size_t kKeep = 64 * 1024;
    for (std::string* buffer : {&input, &record.scheme, &record.username, &record.password,
                                &record.host, &record.path, &record.query, &record.fragment}) {
      // clear() would keep the capacity; swapping with a temporary string frees it.
      if (buffer->capacity() > kKeep)
        std::string().swap(*buffer);
    }
  }
};

// A destructor does the release, so it also runs on the many early error returns. On success the
// Url has been built from the buffers by then.
struct ReleaseLargeBuffers {
  Scratch& scratch;
  ~ReleaseLargeBuffers() { scratch.release_large_buffers(); }
};

}  // namespace

// Does the work behind the public functions. Being a friend of Url, it can write the offsets and
// flags directly.
class Parser {
 public:
  static std::expected<Url, std::string> parse(std::string_view input, const Url* base);
  static void set_query(Url& url, std::string_view query);

 private:
  // Leaves the path, query and fragment to the caller, since how much of them a relative reference
  // inherits depends on its first characters.
  static void copy_authority(const Url& base, Record& url) {
    url.username.assign(base.username());
    url.password.assign(base.password());
    url.has_host = base.has_host_;
    url.host.assign(base.host().value_or(""));
    url.port = base.port_;
  }
  static void copy_query(const Url& base, Record& url) {
    url.has_query = base.has_query_;
    url.query.assign(base.query().value_or(""));
  }
  static Url serialize(const Record& url);
};

// Works out the exact length, then writes the text in one pass and notes each offset on the way.
// The length formula and the sequence of put calls must agree; a part added to one has to be added
// to the other.
Url Parser::serialize(const Record& url) {
  Url result;
  char port_digits[8];
  std::size_t port_length = 0;
  if (url.port) {
    const auto end = std::to_chars(port_digits, port_digits + sizeof port_digits, *url.port).ptr;
    port_length = static_cast<std::size_t>(end - port_digits);
  }
  const bool credentials = !url.username.empty() || !url.password.empty();
  // With no host, "x:" followed by the path "//a" would read back as host "a". The guard makes it
  // "x:/.//a".
  const bool path_guard = !url.has_host && !url.opaque_path && url.path.starts_with("//");
  const std::size_t length =
      url.scheme.size() + 1 +
      (url.has_host
           ? 2 + url.username.size() + (url.password.empty() ? 0 : 1) + url.password.size() +
                 (credentials ? 1 : 0) + url.host.size() + (url.port ? 1 + port_length : 0)
           : (path_guard ? 2 : 0)) +
      url.path.size() + (url.has_query ? 1 + url.query.size() : 0) +
      (url.has_fragment ? 1 + url.fragment.size() : 0);

  // The string gets its final size without being zero-filled first. The callback returns the
  // number of bytes written, which must not exceed length.
  result.href_.resize_and_overwrite(length, [&](char* out, std::size_t) {
    std::size_t at = 0;
    const auto put = [&](std::string_view text) {
      std::memcpy(out + at, text.data(), text.size());
      at += text.size();
    };
    const auto mark = [&] { return static_cast<std::uint32_t>(at); };
    put(url.scheme);
    result.scheme_end_ = mark();
    put(":");
    if (url.has_host) {
      put("//");
      result.username_begin_ = mark();
      put(url.username);
      result.username_end_ = mark();
      // The ':' is written between username_end_ and password_begin_, so neither accessor includes
      // it.
      if (!url.password.empty())
        put(":");
      result.password_begin_ = mark();
      put(url.password);
      result.password_end_ = mark();
      if (credentials)
        put("@");
      result.host_begin_ = mark();
      put(url.host);
      result.host_end_ = mark();
      if (url.port) {
        put(":");
        put(std::string_view(port_digits, port_length));
      }
    } else {
      // All these offsets meet at one point, so the username and password read as empty.
      result.username_begin_ = result.username_end_ = result.password_begin_ =
          result.password_end_ = result.host_begin_ = result.host_end_ = mark();
      // Keeps a path starting with an empty segment from reading as a host.
      if (path_guard)
        put("/.");
    }
    // Taken after the guard, so path() does not include the "/.".
    result.path_begin_ = mark();
    put(url.path);
    result.path_end_ = mark();
    // Both offsets are set even when the parts are absent, because query() and set_query rely on
    // them as end marks.
    result.query_begin_ = result.fragment_begin_ = mark();
    if (url.has_query) {
      put("?");
      put(url.query);
      result.fragment_begin_ = mark();
    }
    if (url.has_fragment) {
      put("#");
      put(url.fragment);
    }
    return at;
  });
  result.port_ = url.port;
  result.has_host_ = url.has_host;
  result.has_query_ = url.has_query;
  result.has_fragment_ = url.has_fragment;
  result.special_ = url.special();
  result.opaque_path_ = url.opaque_path;
  return result;
}

std::expected<Url, std::string> Parser::parse(std::string_view raw, const Url* base) {
  // Leading and trailing C0 controls and spaces are stripped, tabs and newlines removed, and
  // ill-formed UTF-8 replaced (the parser works on scalar values).
  std::size_t first = 0, last = raw.size();
  while (first < last && static_cast<unsigned char>(raw[first]) <= 0x20)
    ++first;
  while (last > first && static_cast<unsigned char>(raw[last - 1]) <= 0x20)
    --last;
  raw = raw.substr(first, last - first);
  // Offsets are 32-bit: even with every byte replaced and percent-encoded the result stays
  // below 4 GiB.
  if (raw.size() > kMaxInput)
    return std::unexpected("input too long");

  // Shared by all calls on this thread, so parse must not be entered again while a call is
  // running.
  thread_local Scratch scratch;
  const ReleaseLargeBuffers release{scratch};
  std::string_view input = raw;
  bool has_tab_or_newline = false, non_ascii = false;
  scan_input(raw, has_tab_or_newline, non_ascii);
  // Clean, well-formed input is parsed in place; only the other kind pays for a copy.
  if (has_tab_or_newline || (non_ascii && !detail::is_well_formed_utf8(raw))) {
    std::string& cleaned = scratch.input;
    cleaned.clear();
    detail::append_scalar_values(raw, cleaned);
    // Removal has to follow the replacement. If a tab between the bytes C3 and A9 went first, the
    // two would join into a valid character instead of giving two U+FFFD.
    std::erase_if(cleaned, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    input = cleaned;
  }

  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  Record& url = scratch.record;
  url.clear();
  State state = State::kSchemeStart;
  const std::size_t n = input.size();
  std::size_t buffer_start = 0;  // start of the authority, host or port text being read
  std::size_t segment = kNone;   // start of the path segment being read, in url.path
  bool inside_brackets = false;
  // Gives kEof at or past the end, so states can look one byte ahead freely.
  const auto at = [&](std::size_t i) -> int {
    return i < n ? static_cast<unsigned char>(input[i]) : kEof;
  };
  const bool base_is_file = base != nullptr && base->scheme() == "file";

  // p is unsigned: "decrease pointer by 1" at 0 wraps, and the loop's ++p brings it back.
  for (std::size_t p = 0;; ++p) {
    const int c = at(p);
    // A state that has used c lets the loop step on. One that leaves c to the next state does --p
    // first; this also works at the end of input, where the next state then sees kEof.
    switch (state) {
      case State::kSchemeStart:
        if (is_ascii_alpha(c)) {
          state = State::kScheme;
          --p;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme: {
        std::size_t end = p;
        // Reads the whole scheme at once; its first byte is already known to be a letter.
        while (end < n && kSchemeByte[static_cast<unsigned char>(input[end])])
          ++end;
        if (end < n && input[end] == ':') {
          url.scheme.assign(input.substr(p, end - p));
          for (char& ch : url.scheme)
            ch = detail::ascii_lower(ch);
          p = end;
          // Needs the lower-cased text, so it has to follow the loop above.
          url.kind = scheme_kind(url.scheme);
          if (url.kind == Scheme::kFile) {
            state = State::kFile;
          } else if (url.special() && base != nullptr && base->scheme() == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (url.special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            // Both this ++p and the loop's are needed: the next state starts on the byte after the
            // first '/'.
            state = State::kPathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          state = State::kNoScheme;
          // The loop's ++p turns this into 0. "a/b" gets here, for example, since its scheme run
          // ends without a ':'.
          p = kNone;  // start over from the first code point
        }
        break;
      }

      case State::kNoScheme:
        // A base with an opaque path, such as "mailto:x", has no segments to resolve against, so
        // only a fragment may be applied to it.
        if (base == nullptr || (base->opaque_path_ && c != '#')) {
          return std::unexpected("missing scheme (not an absolute URL)");
        }
        url.scheme.assign(base->scheme());
        url.kind = scheme_kind(url.scheme);
        if (base->opaque_path_) {
          url.opaque_path = true;
          url.path.assign(base->path());
          copy_query(*base, url);
          url.has_fragment = true;
          state = State::kFragment;
        } else {
          state = base_is_file ? State::kFile : State::kRelative;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
          buffer_start = p + 1;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          // Everything but the fragment is inherited first, then dropped again as far as the input
          // replaces it. An empty reference so gives the base without its fragment.
          copy_authority(*base, url);
          url.path.assign(base->path());
          copy_query(*base, url);
          if (c == '?') {
            url.query.clear();
            url.has_query = true;
            state = State::kQuery;
          } else if (c == '#') {
            url.has_fragment = true;
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.clear();
            url.has_query = false;
            // Drops the base's last segment: "d" against "/b/c" leaves "/b", and the path state
            // makes it "/b/d".
            url.shorten_path();
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (url.special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
          buffer_start = p + 1;
        } else {
          // After a single slash only the authority is inherited. The path is still empty, so "/x"
          // replaces the base's whole path.
          copy_authority(*base, url);
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          buffer_start = p;
          --p;
        }
        break;

      case State::kAuthority: {
        // The authority ends at the first terminator; the userinfo at its last '@'. Every other
        // '@' and every ':' after the first one are percent-encoded, as the userinfo set does.
        const bool* stop = url.special() ? kSpecialAuthorityEnd.data() : kAuthorityEnd.data();
        std::size_t end = p;
        std::size_t last_at = kNone;
        for (; end < n && !stop[static_cast<unsigned char>(input[end])]; ++end) {
          // Keeps the last '@' seen. In "a:b@c@d" the host is "d", the username "a" and the
          // password "b%40c".
          if (input[end] == '@')
            last_at = end;
        }
        if (last_at != kNone) {
          const std::string_view userinfo = input.substr(p, last_at - p);
          const std::size_t colon = userinfo.find(':');
          // Without a colon, substr(0, npos) takes the whole userinfo as the username.
          append_encoded(userinfo.substr(0, colon), detail::kUserinfoSet, url.username);
          if (colon != std::string_view::npos) {
            append_encoded(userinfo.substr(colon + 1), detail::kUserinfoSet, url.password);
          }
          if (last_at + 1 == end)
            return std::unexpected("credentials without a host");
          p = last_at + 1;
        }
        buffer_start = p;
        state = State::kHost;
        --p;
        break;
      }

      case State::kHost: {
        const bool* stop = url.special() ? kSpecialAuthorityEnd.data() : kAuthorityEnd.data();
        std::size_t end = p;
        for (; end < n; ++end) {
          const auto ch = static_cast<unsigned char>(input[end]);
          if (stop[ch])
            break;
          if (ch == '[')
            inside_brackets = true;
          if (ch == ']')
            inside_brackets = false;
          // The colons of "[::1]" belong to the address; the one after ']' starts the port.
          if (ch == ':' && !inside_brackets)
            break;
        }
        p = end;
        if (url.special() && buffer_start == p)
          return std::unexpected("missing host");
        if (p < n && input[p] == ':' && buffer_start == p)
          return std::unexpected("missing host");
        if (auto host = detail::parse_host(input.substr(buffer_start, p - buffer_start),
                                           !url.special(), url.host);
            !host) {
          return std::unexpected(std::string(host.error()));
        }
        url.has_host = true;
        if (p < n && input[p] == ':') {
          state = State::kPort;
          buffer_start = p + 1;
        } else {
          state = State::kPathStart;
          --p;
        }
        break;
      }

      case State::kPort:
        // Digits are just passed over here; the number is worked out once its end is reached.
        if (is_ascii_digit(c))
          break;
        if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (p > buffer_start) {
            unsigned value = 0;
            for (std::size_t i = buffer_start; i < p; ++i) {
              value = value * 10 + static_cast<unsigned>(input[i] - '0');
              // Tested after each digit, so a long run of digits can't overflow value.
              if (value > 65535)
                return std::unexpected("port out of range");
            }
            const auto port = static_cast<std::uint16_t>(value);
            if (default_port(url.kind) == port) {
              url.port.reset();
            } else {
              url.port = port;
            }
          }
          state = State::kPathStart;
          --p;
        } else {
          return std::unexpected("invalid port");
        }
        break;

      case State::kFile:
        url.scheme.assign("file");
        url.kind = Scheme::kFile;
        url.host.clear();
        url.has_host = true;
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base_is_file) {
          url.has_host = base->has_host_;
          url.host.assign(base->host().value_or(""));
          url.path.assign(base->path());
          copy_query(*base, url);
          if (c == '?') {
            url.query.clear();
            url.has_query = true;
            state = State::kQuery;
          } else if (c == '#') {
            url.has_fragment = true;
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.clear();
            url.has_query = false;
            if (!starts_with_windows_drive_letter(input.substr(p))) {
              url.shorten_path();
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
          buffer_start = p + 1;
        } else {
          if (base_is_file) {
            url.has_host = base->has_host_;
            url.host.assign(base->host().value_or(""));
            const std::string_view base_first = first_segment(base->path());
            if (!starts_with_windows_drive_letter(input.substr(p)) &&
                is_normalized_windows_drive_letter(base_first)) {
              url.path.push_back('/');
              url.path.append(base_first);
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          const std::string_view buffer = input.substr(buffer_start, p - buffer_start);
          // Gives the terminator back to the next state. buffer is cut out beforehand, because it
          // depends on p.
          --p;
          if (is_windows_drive_letter(buffer)) {
            // The drive letter is the first path segment, not a host.
            state = State::kPath;
            // Hands the path state a segment already begun, so it adds no second '/' and still
            // turns "C|" into "C:".
            segment = url.path.size();
            url.path.push_back('/');
            url.path.append(buffer);
          } else if (buffer.empty()) {
            url.host.clear();
            url.has_host = true;
            state = State::kPathStart;
          } else {
            url.host.clear();
            if (auto host = detail::parse_host(buffer, false, url.host); !host) {
              return std::unexpected(std::string(host.error()));
            }
            if (url.host == "localhost")
              url.host.clear();
            url.has_host = true;
            state = State::kPathStart;
          }
        }
        break;

      case State::kPathStart:
        if (url.special()) {
          state = State::kPath;
          if (c != '/' && c != '\\')
            --p;
        } else if (c == '?') {
          url.has_query = true;
          state = State::kQuery;
        } else if (c == '#') {
          url.has_fragment = true;
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/')
            --p;
        }
        break;

      case State::kPath: {
        // Each pass handles one segment. segment is the index of its '/', so the whole segment can
        // be cut off again below.
        if (segment == kNone) {
          segment = url.path.size();
          url.path.push_back('/');
        }
        // Copy the run up to the segment's end at once.
        const bool* stop = url.special() ? kSpecialPathEnd.data() : kPathEnd.data();
        std::size_t end = p;
        while (end < n && !stop[static_cast<unsigned char>(input[end])])
          ++end;
        append_encoded(input.substr(p, end - p), detail::kPathSet, url.path);
        p = end;
        const int ch = at(p);
        const bool slash = ch == '/' || (url.special() && ch == '\\');
        // The dot tests can run on encoded text because the path set leaves '.' and '%' alone.
        // This view points into url.path and must not be used after the resizes below.
        const std::string_view buffer = std::string_view(url.path).substr(segment + 1);
        if (is_double_dot(buffer)) {
          // For "/a/b/.." this leaves "/a/b", and shortening gives "/a". At the end of the path
          // the '/' is added back, making "/a/"; before another segment, the next pass writes it.
          url.path.resize(segment);
          url.shorten_path();
          if (!slash)
            url.path.push_back('/');
        } else if (is_single_dot(buffer)) {
          url.path.resize(segment);
          if (!slash)
            url.path.push_back('/');
        } else if (url.kind == Scheme::kFile && segment == 0 && is_windows_drive_letter(buffer)) {
          // Index 2 follows the '/' and the letter, so "/C|" becomes "/C:".
          url.path[2] = ':';
        }
        // Makes the next pass open a new segment. After a trailing slash that segment is empty,
        // which keeps the '/' of "/a/".
        segment = kNone;
        if (ch == '?') {
          url.has_query = true;
          state = State::kQuery;
        } else if (ch == '#') {
          url.has_fragment = true;
          state = State::kFragment;
        }
        break;
      }

      case State::kOpaquePath: {
        std::size_t end = p;
        while (end < n && input[end] != '?' && input[end] != '#')
          ++end;
        append_encoded(input.substr(p, end - p), detail::kC0ControlSet, url.path);
        // A space right before the query or fragment is encoded, so that it is not lost when
        // they are removed.
        if (end < n && end > p && input[end - 1] == ' ') {
          // The encode set used above doesn't cover the space, so the last byte of the path is
          // that space and can be replaced: "data:x #f" gets the path "x%20".
          url.path.pop_back();
          url.path.append("%20");
        }
        p = end;
        if (p < n && input[p] == '?') {
          url.has_query = true;
          state = State::kQuery;
        } else if (p < n) {
          url.has_fragment = true;
          state = State::kFragment;
        }
        break;
      }

      case State::kQuery: {
        // The rest up to '#' is encoded in one go.
        std::size_t stop = input.find('#', p);
        if (stop == std::string_view::npos)
          stop = n;
        append_encoded(input.substr(p, stop - p),
                       url.special() ? detail::kSpecialQuerySet : detail::kQuerySet, url.query);
        p = stop;
        if (p < n) {
          url.has_fragment = true;
          state = State::kFragment;
        }
        break;
      }

      case State::kFragment:
        // Takes all the rest; a further '#' is kept as it is.
        append_encoded(input.substr(p < n ? p : n), detail::kFragmentSet, url.fragment);
        p = n;
        break;
    }
    // Tested after the state has run, so each state gets to handle kEof. A state that stepped back
    // is not at n and lets the next one run.
    if (p == n)
      break;
  }
  return serialize(url);
}

// Edits the serialised text in place. value is copied before href changes, so it may be a view
// into this same Url.
void Parser::set_query(Url& url, std::string_view value) {
  std::string query;
  bool has_query = false;
  if (!value.empty()) {
    // A lone "?" leaves an empty query that is still present, so the href keeps its '?'.
    if (value.front() == '?')
      value.remove_prefix(1);
    std::string cleaned;
    detail::append_scalar_values(value, cleaned);
    std::erase_if(cleaned, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    append_encoded(cleaned, url.special_ ? detail::kSpecialQuerySet : detail::kQuerySet, query);
    has_query = true;
  }
  std::string& href = url.href_;
  // Saved with its '#' before the cut at path_end_, which would lose it.
  const std::string fragment = url.has_fragment_ ? href.substr(url.fragment_begin_) : std::string();
  href.resize(url.path_end_);
  url.query_begin_ = static_cast<std::uint32_t>(href.size());
  if (has_query) {
    href.push_back('?');
    href.append(query);
  }
  url.has_query_ = has_query;
  // The fragment moves with the query's length, so its offset is taken again before it is
  // appended. The offsets up to path_end_ stay valid.
  url.fragment_begin_ = static_cast<std::uint32_t>(href.size());
  href.append(fragment);
}

std::expected<Url, std::string> parse(std::string_view input, const Url* base) {
  return Parser::parse(input, base);
}

void Url::set_query(std::string_view query) {
  Parser::set_query(*this, query);
}

}  // namespace core::url
