#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TQFoundation/Platform/Base/Export.h"

namespace tq {

/// One item of a URL's query, percent escapes decoded. "a" has no value, "a=" has an empty one.
struct URLQueryItem {
  std::string name = {};
  std::optional<std::string> value = {};

  friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

/// A URL reference of RFC 3986, kept as it was written.
///
///     auto remote = URL::parse("https://example.com/clip.mov?sig=1");
///     if (!remote || !remote->isHTTP()) return refuse();
///     auto local = URL::fileURLWithPath("/data/my clip.mov");    // file:///data/my%20clip.mov
///
/// Immutable after construction; share freely.
class TQ_API URL {
 public:
  /// The URL that `text` spells, or absent when it breaks the grammar of RFC 3986 (a blank, a broken percent
  /// escape, a port that is no number ...). Relative references are URLs too.
  [[nodiscard]] static std::optional<URL> parse(std::string_view text);

  /// The file URL of `path`, made absolute against the working folder; reserved characters are escaped.
  [[nodiscard]] static URL fileURLWithPath(const std::filesystem::path& path);

  /// The text as it was written; percent escapes stay as they are.
  [[nodiscard]] const std::string& absoluteString() const { return text_; }

  /// The scheme in lower case, empty for a relative reference.
  [[nodiscard]] const std::string& scheme() const { return scheme_; }

  /// The host in lower case, without the brackets of an IPv6 address; empty where none is named.
  [[nodiscard]] std::string host() const;

  /// Whether the scheme is http or https and a host is named: "http:/host/clip" has none.
  [[nodiscard]] bool isHTTP() const { return hasHost_ && (scheme_ == "http" || scheme_ == "https"); }

  /// The path of a file URL on this machine, percent escapes decoded. Absent when the scheme is another, the
  /// host is another machine, or the decoded path holds a zero byte.
  [[nodiscard]] std::optional<std::filesystem::path> filePath() const;

  /// The items of the query in order of appearance, or absent without a query.
  ///
  /// "&" separates items, the first "=" of an item ends its name, "+" stays a plus. An item of nothing, as
  /// the query "" is one and "a&&b" has one, is an item of the empty name without a value. Escapes become the
  /// bytes they spell, whichever: a text may hold a zero byte, or bytes that are not UTF-8.
  [[nodiscard]] std::optional<std::vector<URLQueryItem>> queryItems() const;

  /// Equal when written alike.
  friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

 private:
  URL(std::string text, std::string scheme, bool hasHost);

  std::string text_;
  std::string scheme_;
  bool hasHost_;
};

/// Returns `url` without user info, query and fragment, which may hold passwords and signatures: the form for
/// sentences and log lines.
///
///     auto shown = withoutSecrets("https://me:pass@host/clip.mov?sig=1");    // https://host/clip.mov
///
/// Takes any text; of one that is no URL, all before its last "@" counts as user info.
[[nodiscard]] TQ_API std::string withoutSecrets(std::string_view url);

}  // namespace tq
