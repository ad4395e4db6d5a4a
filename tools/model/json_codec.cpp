/*
 * Converts a model to JSON and back through one description of the document. document() and the
 * field functions it calls name each member once, with its default, and are templates over the
 * direction: JsonIn fills the model from a JSON object, JsonOut writes the object from the model.
 * The two classes must therefore offer the same methods with matching arguments. Reading stops at
 * the first problem with a ModelError that carries the JSON Pointer of the place. Separate
 * functions parse the text, lay it out in lines, and bring a document to its full form by reading
 * and writing it back.
 */
#include "json_codec.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace consol1d::model {

namespace {

// ---- value encodings ----

constexpr std::uint64_t kQuietNan = 0x7ff8000000000000ULL;
constexpr std::uint64_t kNegativeQuietNan = 0xfff8000000000000ULL;

// Finite reals are JSON numbers (printed in the shortest form that reads back to the same double);
// the others are strings: "inf", "-inf", "nan", "-nan", or "nan:" and the 16 hex digits of the bits.
ojson real_to_json(double v) {
  if (std::isfinite(v)) return v;
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  const auto bits = std::bit_cast<std::uint64_t>(v);
  if (bits == kQuietNan) return "nan";
  if (bits == kNegativeQuietNan) return "-nan";
  // The text takes 4 + 16 characters and the terminator, 21 bytes in all. The bits
  // 7ff8000000000001 give "nan:7ff8000000000001".
  char hex[24];
  std::snprintf(hex, sizeof hex, "nan:%016llx", static_cast<unsigned long long>(bits));
  return hex;
}

// The inverse of real_to_json, which also accepts "+inf". An unknown text gives no value, and the
// caller makes the error message.
std::optional<double> real_from_string(const std::string& s) {
  if (s == "inf" || s == "+inf") return std::numeric_limits<double>::infinity();
  if (s == "-inf") return -std::numeric_limits<double>::infinity();
  if (s == "nan") return std::bit_cast<double>(kQuietNan);
  if (s == "-nan") return std::bit_cast<double>(kNegativeQuietNan);
  // 20 characters are the prefix of four and exactly sixteen digits, so the shifts below fill all
  // 64 bits and lose none.
  if (s.size() == 20 && s.starts_with("nan:")) {
    std::uint64_t bits = 0;
    for (char c : s.substr(4)) {
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return std::nullopt;
      bits = bits << 4 | static_cast<std::uint64_t>(d);
    }
    const double v = std::bit_cast<double>(bits);
    // Bits that do not form a NaN are refused: "nan:3ff0000000000000" would be 1.0, which has to
    // be written as a number.
    if (std::isnan(v)) return v;
  }
  return std::nullopt;
}

// Text items hold bytes; in JSON each byte is the character with that code (0 to 255).
std::string bytes_to_utf8(const std::string& bytes) {
  std::string out;
  // The loop variable has to be unsigned: as a signed char, a byte from 0x80 up would be negative
  // and pass for ASCII.
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Codes 0x80 to 0xff take two bytes. For 0xe9 the top two bits give 0xc3 and the low six
      // give 0xa9.
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// Valid UTF-8 is guaranteed by the JSON parser; characters above U+00FF have no byte.
std::optional<std::string> utf8_to_bytes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xc2 || c == 0xc3) && i + 1 < text.size()) {
      // 0xc2 and 0xc3 are the only lead bytes for U+0080 to U+00FF. The pair 0xc3 0xa9 gives 0xc0
      // | 0x29 = 0xe9, and ++i steps over the second byte.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3f));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Writes two lower-case digits per byte, high half first, so a leading zero is kept: 10 becomes
// "0a".
std::string bytes_to_hex(const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Accepts digits of either case: "0aFF" gives the bytes 10 and 255. The empty string gives an
// empty list, which is a value and not a failure.
std::optional<std::vector<unsigned char>> hex_to_bytes(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    for (std::size_t d = i; d < i + 2; ++d) {
      const char c = hex[d];
      const int x = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (x < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(x);
    }
    out.push_back(static_cast<unsigned char>(v));
  }
  return out;
}

std::string type_of(const ojson& j) {
  if (j.is_null()) return "null";
  if (j.is_boolean()) return "a boolean";
  // Integers are tested first because is_number() is true for them as well. The distinction
  // matters in messages: 3.0 is a number here, but no integer.
  if (j.is_number_integer()) return "the integer " + j.dump();
  if (j.is_number()) return "the number " + j.dump();
  if (j.is_string()) return "the string " + j.dump();
  if (j.is_array()) return "an array";
  return "an object";
}

// JSON Pointer escaping of a member name.
std::string pointer_token(const std::string& key) {
  std::string out;
  // Escapes in a single pass, so the "~" of an inserted "~1" is not escaped again: "a/b~c" becomes
  // "a~1b~0c".
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// ---- reading ----

// Stands for an object member that is left out, so that all its members take their defaults.
const ojson kEmptyObject = ojson::object();

// Reads the members of one JSON object into model fields, keeping the JSON Pointer for messages.
class JsonIn {
 public:
  // Lets the shared field functions choose at compile time the steps that only reading needs, such
  // as giving a vector its length.
  static constexpr bool kReading = true;

  // Refuses anything but an object, since all later lookups go by member name.
  JsonIn(const ojson& node, std::string path) : node_(node), path_(std::move(path)) {
    if (!node_.is_object()) fail(path_, "expected an object, found " + type_of(node_));
  }

  std::string at(const std::string& key) const { return path_ + "/" + pointer_token(key); }
  // Does not return, which is why to_real can end with a call to it. The path of the document
  // itself is empty and is shown as "model".
  [[noreturn]] static void fail(const std::string& path, const std::string& what) {
    throw ModelError((path.empty() ? std::string("model") : path) + ": " + what);
  }

  // A missing member takes the default d; if d holds no value, the member is required and its
  // absence is an error.
  void i32(const char* key, model::i32& v, Def<model::i32> d) {
    const ojson* j = find(key);
    if (!j) return set_default(key, v, d);
    v = to_i32(*j, at(key));
  }
  // An entity number or tag that defaults to the position.
  void hidden_i32(const char* key, model::i32& v, model::i32 position) { i32(key, v, position); }
  void r64(const char* key, double& v, Def<double> d) {
    const ojson* j = find(key);
    if (!j) return set_default(key, v, d);
    v = to_real(*j, at(key));
  }
  // For arrays of fixed length: the caller sizes the span beforehand, and the JSON array must
  // match it. If the member is missing, the one default fills all places.
  void i32s(const char* key, std::span<model::i32> v, Def<model::i32> d) {
    const ojson* j = find(key);
    if (!j) {
      if (!d) fail(at(key), "required member missing");
      for (auto& x : v) x = *d;
      return;
    }
    expect_array(*j, at(key), v.size(), "integers");
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = to_i32((*j)[i], at(key) + "/" + std::to_string(i));
  }
  void r64s(const char* key, std::span<double> v, Def<double> d) {
    const ojson* j = find(key);
    if (!j) {
      if (!d) fail(at(key), "required member missing");
      for (auto& x : v) x = *d;
      return;
    }
    expect_array(*j, at(key), v.size(), "numbers");
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = to_real((*j)[i], at(key) + "/" + std::to_string(i));
  }
  // An entity's name: free text (any characters), optional.
  void name(std::string& v) {
    const ojson* j = find("name");
    v.clear();
    if (!j) return;
    if (!j->is_string()) fail(at("name"), "expected a string, found " + type_of(*j));
    v = j->get<std::string>();
  }
  void text(const char* key, std::string& v, std::size_t width, const char* d) {
    const ojson* j = find(key);
    if (!j) {
      // A null default marks the text as required. A default is stored as given, without the
      // checks of to_text.
      if (!d) fail(at(key), "required member missing");
      v = d;
      return;
    }
    v = to_text(*j, at(key), width);
  }
  // For lists of any length. Without the member the list is emptied, so nothing from before stays
  // in it.
  void i32_list(const char* key, std::vector<model::i32>& v, bool required) {
    const ojson* j = find(key);
    if (!j) {
      if (required) fail(at(key), "required member missing");
      v.clear();
      return;
    }
    expect_array(*j, at(key), 0, "integers");
    v.resize(j->size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = to_i32((*j)[i], at(key) + "/" + std::to_string(i));
  }
  // An array of objects; each(reader, element, position) reads one element.
  template <typename T, typename F>
  void list(const char* key, std::vector<T>& v, F each, bool required) {
    const ojson* j = find(key);
    v.clear();
    if (!j) {
      if (required) fail(at(key), "required member missing");
      return;
    }
    expect_array(*j, at(key), 0, "objects");
    // The list was cleared above, so each element starts out fresh and not with values from an
    // earlier use.
    v.resize(j->size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      JsonIn element((*j)[i], at(key) + "/" + std::to_string(i));
      // Positions count from 1, and serve as the default for numbers, ids and tags.
      each(element, v[i], static_cast<model::i32>(i + 1));
      element.finish();
    }
  }
  template <typename F>
  void object(const char* key, F each, bool required) {
    // An optional object that is missing is read as an empty one, so its members get their
    // defaults through the same calls. A required member inside it is still reported, with its
    // full path.
    const ojson* j = find(key);
    if (!j && required) fail(at(key), "required member missing");
    JsonIn child(j ? *j : kEmptyObject, at(key));
    each(child);
    child.finish();
  }
  // The points of a curve or of the water table: [x, y] pairs, for curves optionally [x, y, tag].
  void curve_points(const char* key, std::vector<CurvePoint>& v) {
    const ojson* j = find(key);
    if (!j) fail(at(key), "required member missing");
    expect_array(*j, at(key), 0, "points");
    v.resize(j->size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string p = at(key) + "/" + std::to_string(i);
      const ojson& e = (*j)[i];
      if (!e.is_array() || (e.size() != 2 && e.size() != 3))
        fail(p, "expected [x, y] or [x, y, tag], found " + type_of(e));
      v[i].x = to_real(e[0], p + "/0");
      v[i].y = to_real(e[1], p + "/1");
      // Without a third value the tag is the point's position, from 1: the second point [3, 4]
      // gets tag 2.
      v[i].tag = e.size() == 3 ? to_i32(e[2], p + "/2") : static_cast<model::i32>(i + 1);
    }
  }
  // Unlike curve points, these carry no tag, and a missing member simply means an empty water
  // table.
  void water_points(const char* key, std::vector<WaterPoint>& v) {
    const ojson* j = find(key);
    v.clear();
    if (!j) return;
    expect_array(*j, at(key), 0, "points");
    v.resize(j->size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string p = at(key) + "/" + std::to_string(i);
      const ojson& e = (*j)[i];
      if (!e.is_array() || e.size() != 2) fail(p, "expected [x, elevation], found " + type_of(e));
      v[i].x = to_real(e[0], p + "/0");
      v[i].y = to_real(e[1], p + "/1");
    }
  }
  // Raw bytes as a hex string.
  void hex(const char* key, std::vector<unsigned char>& v) {
    const ojson* j = find(key);
    v.clear();
    if (!j) return;
    v = to_bytes(*j, at(key));
  }
  void record_tails(const char* key, std::map<std::string, std::vector<unsigned char>>& tails) {
    const ojson* j = find(key);
    tails.clear();
    if (!j) return;
    if (!j->is_object()) fail(at(key), "expected an object, found " + type_of(*j));
    // The labels are free keys and are not checked against a list, so a misspelt one is stored as
    // it stands. Each value has to be a hex string.
    for (const auto& [label, bytes] : j->items()) tails[label] = to_bytes(bytes, at(key) + "/" + pointer_token(label));
  }
  // The end-of-run marker: a text, or null for a file without the marker record.
  void end_marker(const char* key, std::optional<std::string>& v) {
    // Three states are kept apart: no member gives an empty marker, null gives none at all, and a
    // string gives its text.
    const ojson* j = find(key);
    if (!j) {
      v = std::string();
    } else if (j->is_null()) {
      v.reset();
    } else {
      v = to_text(*j, at(key), kNameWidth);
    }
  }
  // Does not mark the member as read. The caller still has to read it, or finish() reports it as
  // unknown.
  bool has(const char* key) const { return node_.contains(key); }

  // Every member must have been read: a misspelt name would otherwise fall back to its default.
  // Members whose names start with "_" are comments.
  void finish() const {
    // Call this after the last read of an object, since a member not asked for by then counts as
    // unknown.
    for (const auto& [key, value] : node_.items()) {
      if (!key.starts_with("_") && !seen_.contains(key)) fail(at(key), "unknown member");
    }
  }

 private:
  // Each member lookup but has() goes through here, so the key is noted even when it is absent.
  // The pointer refers into the document itself, not to a copy.
  const ojson* find(const char* key) {
    seen_.insert(key);
    const auto it = node_.find(key);
    return it == node_.end() ? nullptr : &*it;
  }
  template <typename T>
  void set_default(const char* key, T& v, const Def<T>& d) {
    // Shared by the scalar readers: a default without a value means the member may not be left
    // out.
    if (!d) fail(at(key), "required member missing");
    v = *d;
  }
  // A length of 0 stands for any length, as the list readers need it; other lengths must match
  // exactly.
  static void expect_array(const ojson& j, const std::string& path, std::size_t length, const char* of) {
    if (!j.is_array()) fail(path, std::string("expected an array of ") + of + ", found " + type_of(j));
    if (length > 0 && j.size() != length) {
      fail(path, "expected " + std::to_string(length) + " " + of + ", found " + std::to_string(j.size()));
    }
  }
  static model::i32 to_i32(const ojson& j, const std::string& path) {
    if (!j.is_number_integer()) fail(path, "expected an integer, found " + type_of(j));
    // The parser holds non-negative integers as unsigned. These are compared as such, because one
    // above the signed 64-bit range would turn negative in the other branch. So 2147483647 fits
    // and 2147483648 is refused.
    const bool fits = j.is_number_unsigned()
                          ? j.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<model::i32>::max())
                          : j.get<std::int64_t>() >= std::numeric_limits<model::i32>::min() &&
                                j.get<std::int64_t>() <= std::numeric_limits<model::i32>::max();
    if (!fits) fail(path, "the integer " + j.dump() + " does not fit in 32 bits");
    return static_cast<model::i32>(j.get<std::int64_t>());
  }
  static double to_real(const ojson& j, const std::string& path) {
    // Integers are accepted as well, so 5 and 5.0 read the same.
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) {
      if (const auto v = real_from_string(j.get<std::string>())) return *v;
    }
    fail(path, "expected a number (or \"inf\", \"-inf\", \"nan\"), found " + type_of(j));
  }
  static std::string to_text(const ojson& j, const std::string& path, std::size_t width) {
    if (!j.is_string()) fail(path, "expected a string, found " + type_of(j));
    const auto bytes = utf8_to_bytes(j.get<std::string>());
    if (!bytes) fail(path, "only characters U+0000 to U+00FF can be written (one byte each)");
    // The width is counted in bytes after the conversion, so a two-byte character such as U+00E9
    // counts once. It is tested before trimming: trailing blanks count towards it although they
    // are dropped afterwards.
    if (bytes->size() > width) {
      fail(path, std::to_string(bytes->size()) + " characters, the item holds " + std::to_string(width));
    }
    std::string trimmed = *bytes;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    return trimmed;
  }
  static std::vector<unsigned char> to_bytes(const ojson& j, const std::string& path) {
    if (!j.is_string()) fail(path, "expected a hex string, found " + type_of(j));
    const auto bytes = hex_to_bytes(j.get<std::string>());
    if (!bytes) fail(path, "expected an even number of hex digits");
    return *bytes;
  }

  const ojson& node_;
  std::string path_;
  // The keys asked for so far, whether present or not; finish() compares the object's members with
  // them.
  std::set<std::string> seen_;
};

// ---- writing ----

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The writing twin of JsonIn. In brief detail it leaves out what reading would restore from a
// default; in full detail it writes such members too, except for empty names and numbers equal to
// the position.
class JsonOut {
 public:
  static constexpr bool kReading = false;

  JsonOut(ojson& node, JsonDetail detail) : node_(node), brief_(detail == JsonDetail::Brief) {
    // Starts from an empty object, so an entity whose members are all left out still appears as {}
    // and keeps its place in a list.
    node_ = ojson::object();
  }

  void i32(const char* key, const model::i32& v, Def<model::i32> d) {
    // A required member has no default to equal and is written in either detail.
    if (!(brief_ && d && v == *d)) node_[key] = v;
  }
  void hidden_i32(const char* key, const model::i32& v, model::i32 position) {
    // Left out in both details when it equals the position, because reading puts the position
    // back. A list whose numbers run 1, 2, 3 shows none of them.
    if (v != position) node_[key] = v;
  }
  void r64(const char* key, const double& v, Def<double> d) {
    // Compares bits and not values: -0.0 equals 0.0 but is still written, and a NaN default, which
    // never equals itself, can be recognised.
    if (!(brief_ && d && same_bits(v, *d))) node_[key] = real_to_json(v);
  }
  void i32s(const char* key, std::span<const model::i32> v, Def<model::i32> d) {
    // All or nothing: one element that differs brings out the whole array, since the reader
    // insists on the full length.
    if (brief_ && d && std::all_of(v.begin(), v.end(), [&](model::i32 x) { return x == *d; })) return;
    node_[key] = ojson(std::vector<model::i32>(v.begin(), v.end()));
  }
  void r64s(const char* key, std::span<const double> v, Def<double> d) {
    if (brief_ && d && std::all_of(v.begin(), v.end(), [&](double x) { return same_bits(x, *d); })) return;
    ojson a = ojson::array();
    for (double x : v) a.push_back(real_to_json(x));
    node_[key] = std::move(a);
  }
  void name(const std::string& v) {
    if (!v.empty()) node_["name"] = v;
  }
  // The unnamed width is used only in reading; it is there so that the shared walk can call either
  // class.
  void text(const char* key, const std::string& v, std::size_t, const char* d) {
    if (!(brief_ && d && v == d)) node_[key] = bytes_to_utf8(v);
  }
  void i32_list(const char* key, const std::vector<model::i32>& v, bool required) {
    // An empty list is left out only if it is optional, as the reader fails on a missing required
    // one.
    if (brief_ && !required && v.empty()) return;
    node_[key] = ojson(v);
  }
  template <typename T, typename F>
  void list(const char* key, std::vector<T>& v, F each, bool required) {
    if (brief_ && !required && v.empty()) return;
    ojson a = ojson::array();
    for (std::size_t i = 0; i < v.size(); ++i) {
      ojson element;
      // The element is written in place and moved into the array only when each() is done, because
      // the writer refers to it until then.
      JsonOut out(element, detail());
      each(out, v[i], static_cast<model::i32>(i + 1));
      a.push_back(std::move(element));
    }
    node_[key] = std::move(a);
  }
  template <typename F>
  void object(const char* key, F each, bool required) {
    ojson child;
    JsonOut out(child, detail());
    each(out);
    // In brief detail an optional object whose members all have their defaults vanishes, and the
    // reader takes it as empty again.
    if (brief_ && !required && child.empty()) return;
    node_[key] = std::move(child);
  }
  void curve_points(const char* key, const std::vector<CurvePoint>& v) {
    ojson a = ojson::array();
    for (std::size_t i = 0; i < v.size(); ++i) {
      ojson p = ojson::array({real_to_json(v[i].x), real_to_json(v[i].y)});
      // Adds the third value only if the tag differs from the position, in either detail, matching
      // the default on reading.
      if (v[i].tag != static_cast<model::i32>(i + 1)) p.push_back(v[i].tag);
      a.push_back(std::move(p));
    }
    node_[key] = std::move(a);
  }
  void water_points(const char* key, const std::vector<WaterPoint>& v) {
    ojson a = ojson::array();
    for (const auto& p : v) a.push_back(ojson::array({real_to_json(p.x), real_to_json(p.y)}));
    node_[key] = std::move(a);
  }
  void hex(const char* key, const std::vector<unsigned char>& v) {
    if (!(brief_ && v.empty())) node_[key] = bytes_to_hex(v);
  }
  void record_tails(const char* key, const std::map<std::string, std::vector<unsigned char>>& tails) {
    if (brief_ && tails.empty()) return;
    ojson o = ojson::object();
    for (const auto& [label, bytes] : tails) o[label] = bytes_to_hex(bytes);
    node_[key] = std::move(o);
  }
  void end_marker(const char* key, const std::optional<std::string>& v) {
    // null is written in both details, because a missing member would be read as an empty marker
    // and not as none.
    if (!v) {
      node_[key] = nullptr;
    } else if (!(brief_ && v->empty())) {
      node_[key] = bytes_to_utf8(*v);
    }
  }

 private:
  JsonDetail detail() const { return brief_ ? JsonDetail::Brief : JsonDetail::Full; }

  // Refers to the caller's JSON, which must not move or go away while the writer is in use.
  ojson& node_;
  bool brief_;
};

// ---- the document ----

// An entity of a list: its number k defaults to its position, then its fields.
constexpr auto kEntity = [](auto& j, auto& e, i32 position) {
  j.hidden_i32("k", e.k, position);
  fields(j, e, position);
};

// An entity that may carry a name (written first, before its number and fields).
constexpr auto kNamedEntity = [](auto& j, auto& e, i32 position) {
  j.name(e.name);
  kEntity(j, e, position);
};

template <class J>
void stage_fields(J& j, Stage& s, i32 position) {
  j.name(s.name);
  j.hidden_i32("k", s.k, position);
  j.i32("id", s.id, position);
  // Only the start, the end and the code of a stage have to be given. The id and the replacement
  // tag fall back to the position, and the lists may be missing.
  j.r64("start", s.start, kRequired);
  j.r64("end", s.end, kRequired);
  j.i32("code", s.code, kRequired);
  j.r64("target_degree", s.target_degree, 0.0);
  j.i32_list("embankments", s.embankments, false);
  j.i32_list("point_loads", s.point_loads, false);
  j.i32_list("line_loads", s.line_loads, false);
  j.i32_list("strip_loads", s.strip_loads, false);
  j.i32_list("rect_loads", s.rect_loads, false);
  j.i32_list("layers", s.layers, false);
  j.list(
      "replacements", s.replacements, [](auto& e, Replacement& r, i32 p) { fields(e, r, p); }, false);
  j.i32("replacement_tag", s.replacement_tag, position);
}

template <class J>
void improvement_fields(J& j, Improvement& s, i32 position) {
  // An improvement carries two numbers, k and extra_k, one before each group of fields. Each is
  // written only where it differs from the position.
  j.name(s.name);
  j.hidden_i32("k", s.k, position);
  main_fields(j, s, position);
  j.hidden_i32("extra_k", s.extra_k, position);
  extra_fields(j, s, position);
}

template <class J>
void traffic_fields(J& j, Traffic& t) {
  j.i32("block_tag", t.block_tag, 0);
  j.i32("kind", t.kind, kRequired);
  // The kind decides which runs exist and how long they are, so it has to be read before this
  // line.
  const auto lengths = traffic_run_lengths(t.kind);
  std::vector<double>* runs[3] = {&t.a, &t.b, &t.c};
  for (std::size_t r = 0; r < 3; ++r) {
    // A run of length zero has no member. If a document gives one for such a kind, it is never
    // asked for and finish() rejects it.
    if (lengths[r] == 0) continue;
    // Reading needs the length set first, since r64s takes it from the span. In writing the vector
    // keeps its contents.
    if constexpr (J::kReading) runs[r]->assign(lengths[r], 0.0);
    j.r64s(kCurveSetNames[r], std::span(*runs[r]), 0.0);
  }
}

template <class J>
void framing_fields(J& j, Model& m) {
  j.object(
      "head",
      [&](auto& h) {
        h.text("section_name", m.head.section_name, kNameWidth, "HEAD");
        h.i32("number", m.head.number, 0);
        h.text("code", m.head.code, kCodeWidth, "");
        h.i32s("ints", std::span(m.head.ints), 0);
      },
      false);
  j.object(
      "sections",
      [&](auto& all) {
        for (std::size_t s = 0; s < kSections.size(); ++s) {
          auto& f = m.sections[s];
          all.object(
              kSections[s].key,
              [&](auto& one) {
                one.i32("tag", f.tag, static_cast<i32>(s + 1));
                one.text("name", f.name, kNameWidth, kSections[s].default_name);
                // Sized before the span is taken, for the same reason as the runs of the traffic
                // record. A section without blocks has no block_tags member at all.
                if constexpr (J::kReading) f.block_tags.assign(kSections[s].block_count, 0);
                if (kSections[s].block_count > 0) one.i32s("block_tags", std::span(f.block_tags), 0);
              },
              false);
        }
      },
      false);
  j.end_marker("end_marker", m.end_marker);
  j.record_tails("record_tails", m.record_tails);
  j.hex("after_end", m.after_end);
}

// The single list of top-level members. A member added here is both read and written; one handled
// in only one direction would be lost or rejected on the way back.
template <class J>
void document(J& j, Model& m) {
  j.text("title", m.title, kTitleWidth, "model");
  j.text("result_base_name", m.result_base_name, kPathWidth, "result");
  j.object(
      "options", [&](auto& o) { fields(o, m.options, 0); }, true);
  j.object(
      "constants", [&](auto& c) { fields(c, m.constants, 0); }, true);
  j.i32s("calc_options", std::span(m.calc_options), 0);
  j.water_points("water_table", m.water_table);
  j.list("nodes", m.nodes, kEntity, false);
  j.list("edges", m.edges, kEntity, false);
  j.list("layers", m.layers, kNamedEntity, false);
  j.list("embankments", m.embankments, kNamedEntity, false);
  j.list("calc_points", m.calc_points, kNamedEntity, false);
  j.list("materials", m.materials, kNamedEntity, false);
  j.list(
      "improvements", m.improvements, [](auto& e, Improvement& s, i32 p) { improvement_fields(e, s, p); }, false);
  j.object(
      "curves",
      [&](auto& c) {
        for (std::size_t set = 0; set < 3; ++set) {
          c.list(
              kCurveSetNames[set], m.curves[set],
              [](auto& e, Curve& curve, i32) { e.curve_points("points", curve.points); }, false);
        }
      },
      false);
  j.object(
      "loads",
      [&](auto& l) {
        l.list("point", m.point_loads, kNamedEntity, false);
        l.list("line", m.line_loads, kNamedEntity, false);
        l.list("strip", m.strip_loads, kNamedEntity, false);
        l.list("rect", m.rect_loads, kNamedEntity, false);
      },
      false);
  j.list(
      "stages", m.stages, [](auto& e, Stage& s, i32 p) { stage_fields(e, s, p); }, false);
  if constexpr (J::kReading) {
    // Reading has to create the record before the test below. has() leaves the member unmarked,
    // and the object() call then reads and marks it.
    if (j.has("traffic")) m.traffic.emplace();
  }
  if (m.traffic)
    j.object(
        "traffic", [&](auto& t) { traffic_fields(t, *m.traffic); }, true);
  framing_fields(j, m);
}

}  // namespace

ojson model_to_json(const Model& model, JsonDetail detail) {
  Model m = model;  // the walk takes the model by reference; it changes nothing
  ojson doc;
  JsonOut out(doc, detail);
  document(out, m);
  return doc;
}

// Reads, then rejects unknown top-level members, and only then compares the traffic record with
// the option, which needs both to have been read.
Model model_from_json(const ojson& doc) {
  Model m;
  JsonIn in(doc, "");
  document(in, m);
  in.finish();
  // The record and the option must agree: the record is there exactly when traffic_on is 1. This
  // test and the next cover the two ways to disagree.
  if (m.traffic && m.options.traffic_on != 1) {
    JsonIn::fail("/traffic", "traffic records are written only when options/traffic_on is 1 (it is " +
                                 std::to_string(m.options.traffic_on) + ")");
  }
  if (!m.traffic && m.options.traffic_on == 1) {
    JsonIn::fail("/traffic", "required member missing (options/traffic_on is 1)");
  }
  return m;
}

namespace {

// The longest line write_pretty aims for, counting the indent and the member name but not a comma
// that follows.
constexpr std::size_t kLineWidth = 110;

// Builds the compact form with a blank after each comma and colon, such as {"x": 1, "y": [2, 3]}.
// Keys and scalars go through dump(), which quotes and escapes them.
std::string one_line(const ojson& j) {
  if (j.is_array()) {
    std::string s = "[";
    for (std::size_t i = 0; i < j.size(); ++i) s += (i ? ", " : "") + one_line(j[i]);
    return s + "]";
  }
  if (j.is_object()) {
    std::string s = "{";
    bool first = true;
    for (const auto& [key, value] : j.items()) {
      s += (first ? "" : ", ") + ojson(key).dump() + ": " + one_line(value);
      first = false;
    }
    return s + "}";
  }
  return j.dump();
}

// Puts a value on one line if it fits and otherwise breaks it open one level and tries again for
// each child. prefix_width is what the member name already takes on the line: indent 4, a name of
// 10 and 96 characters make 110 and fit, while 97 do not. Scalars and empty containers stay whole
// at any length. The one-line form is built anew at each level.
void write_pretty(const ojson& j, std::size_t indent, std::size_t prefix_width, std::string& out) {
  std::string flat = one_line(j);
  if (!j.is_structured() || j.empty() || indent + prefix_width + flat.size() <= kLineWidth) {
    out += flat;
    return;
  }
  const std::string pad(indent + 2, ' ');
  out += j.is_array() ? "[\n" : "{\n";
  std::size_t i = 0;
  // For an array, items() gives the index as the key, which is not used.
  for (const auto& [key, value] : j.items()) {
    out += pad;
    std::size_t width = 0;
    if (j.is_object()) {
      const std::string name = ojson(key).dump() + ": ";
      out += name;
      width = name.size();
    }
    write_pretty(value, indent + 2, width, out);
    // Counts the children so that the last one gets no comma, which JSON does not allow there.
    out += ++i < j.size() ? ",\n" : "\n";
  }
  out += std::string(indent, ' ') + (j.is_array() ? "]" : "}");
}

}  // namespace

std::string pretty_json(const ojson& doc) {
  std::string out;
  write_pretty(doc, 0, 0, out);
  return out + "\n";
}

ojson parse_json_text(const std::string& text, const std::string& name) {
  try {
    return ojson::parse(text, nullptr, true, true);
  } catch (const ojson::parse_error& e) {
    throw ModelError(name + ": not valid JSON: " + e.what());
  }
}

// Reading and writing back in full spells out the defaults and drops the members that begin with
// "_", which the model does not hold. Documents that differ only in such things come out alike.
ojson normalised(const ojson& doc) {
  Model m = model_from_json(doc);
  // The input file has no place for names.
  const auto forget = [](auto&... lists) { (std::ranges::for_each(lists, [](auto& e) { e.name.clear(); }), ...); };
  forget(m.layers, m.embankments, m.calc_points, m.materials, m.improvements, m.point_loads, m.line_loads,
         m.strip_loads, m.rect_loads, m.stages);
  return model_to_json(m, JsonDetail::Full);
}

}  // namespace consol1d::model
