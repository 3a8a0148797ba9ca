/*
 * Turns JSON text into nlohmann values and turns those values into plain C++ types, with an error
 * text for whatever does not fit. One parser class holds the text and the current position; the
 * whole-text functions run it from end to end, while the member reader drives the same parser key
 * by key. Arrays that begin with numbers 0..255 are held compactly, as one binary value or as an
 * array whose first slot is a marked binary, so code that reads a compact result goes through the
 * sequence functions instead of indexing it. Parser errors carry line and column; the typed
 * readers' errors carry only the value and what was expected.
 */
#include "core/json_read.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "core/json_writer.hpp"
#include "core/propagate.hpp"
#include "core/utf8.hpp"

namespace zuvi::core::json_read {

namespace {

// Marks the binary first slot of an array that began with bytes and went on
// with other values: its bytes are that array's first elements.
constexpr std::uint8_t kBytePrefixSubtype = 1;

// Null for an ordinary array and also for a value that is binary as a whole, which callers test
// for themselves. The subtype is what tells the marked slot from any other binary in first place.
// The pointer leads into `array` and lasts no longer than it.
const Json::binary_t* byte_prefix(const Json& array) {
  if (!array.is_array() || array.empty()) return nullptr;
  const Json& first = array.front();
  if (!first.is_binary() || !first.get_binary().has_subtype() || first.get_binary().subtype() != kBytePrefixSubtype) {
    return nullptr;
  }
  return &first.get_binary();
}

// A strict JSON parser (RFC 8259) building nlohmann values. It exists for
// one reason: arrays of bytes. A file sent as numbers is read at the speed of
// a digit scanner straight into one binary value, where the general parser
// would build a node per number. Iterative, so deep nesting cannot exhaust
// the stack.
class CompactParser {
 public:
  // The text is held as a view and must outlive the parser. `repeated` may be null, in which case
  // repeated keys are still resolved but not recorded.
  explicit CompactParser(std::string_view text, std::vector<RepeatedMember>* repeated = nullptr)
      : text_(text), repeated_(repeated) {}

  // Holds every array as an array: for documents that are written back out.
  CompactParser& as_document() {
    compact_bytes_ = false;
    return *this;
  }

  // The levels already open around the next value (a member reader's
  // objects), counted against the depth bound.
  void set_enclosing_depth(std::size_t depth) { enclosing_depth_ = depth; }

  // The whole text as one value.
  Read<Json> parse() {
    auto value = parse_value();
    if (!value) return value;
    skip_whitespace();
    if (!at_end()) return fail("trailing characters");
    return value;
  }

  // One value from the current position; the position ends right after it.
  Read<Json> parse_value() {
    // `stack` holds the open containers, innermost last; `pending_key` carries a member's key from
    // parse_key to place. For {"a":[1,2]} the brace is placed as root and pushed, key a is read,
    // the bracket is placed under a and pushed, the byte run takes `1,2]` and pops it, the closing
    // brace pops the root, and the empty stack ends the loop.
    Json root;
    std::vector<Frame> stack;
    std::optional<std::string> pending_key;
    bool expect_value = true;
    while (true) {
      // Runs once more after the root is complete, so whitespace behind a finished value is
      // consumed before the value is returned.
      skip_whitespace();
      if (expect_value) {
        if (at_end()) return fail("EOF while parsing a value");
        const char c = text_[pos_];
        Json value;
        bool opened = false;
        if (c == '{' || c == '[') {
          ++pos_;
          value = c == '{' ? Json::object() : Json::array();
          opened = true;
        } else if (c == '"') {
          ZUVI_TRY(text, parse_string());
          value = std::move(*text);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
          ZUVI_TRY(number, parse_number());
          value = std::move(*number);
        } else if (consume_literal("true")) {
          value = true;
        } else if (consume_literal("false")) {
          value = false;
        } else if (consume_literal("null")) {
          value = nullptr;
        } else {
          return fail("expected value");
        }
        // Placed before its contents are read: a container is filled where it lies in its parent,
        // so closing it is no more than a pop.
        Json* placed = place(root, stack, pending_key, std::move(value));
        expect_value = false;
        if (opened) {
          // Tested before the push, so exactly kMaxDocumentDepth levels may be open, enclosing
          // ones included, and the next one fails. An empty container counts as a level too.
          if (enclosing_depth_ + stack.size() >= kMaxDocumentDepth) return fail("recursion limit exceeded");
          stack.push_back(Frame{placed});
          skip_whitespace();
          if (placed->is_object()) {
            // The empty object is settled here because a closing brace is not accepted where a key
            // is due: after a comma, as in {"a":1,}, parse_key fails with "key must be a string".
            if (peek('}')) {
              ++pos_;
              stack.pop_back();
            } else {
              ZUVI_TRY(key, parse_key());
              pending_key = std::move(*key);
              expect_value = true;
            }
          } else if (peek(']')) {
            ++pos_;
            stack.pop_back();
          } else {
            // On false the position is at an element still to be read, so the loop goes on as for
            // any list; bytes already taken sit in the array's first slot. A trailing comma, as in
            // [1,], then meets the bracket as a value and fails with "expected value".
            if (!compact_bytes_ || !read_byte_run(*placed)) {
              expect_value = true;
            } else {
              // `placed` is now a binary value and no longer an array, so its frame must not stay
              // on the stack.
              stack.pop_back();  // the whole array was bytes
            }
          }
        }
        continue;
      }
      // After a value.
      if (stack.empty()) return root;
      Json& container = *stack.back().container;
      if (at_end()) return fail(container.is_object() ? "EOF while parsing an object" : "EOF while parsing a list");
      const char c = text_[pos_];
      if (container.is_object()) {
        if (c == '}') {
          ++pos_;
          stack.pop_back();
        } else if (c == ',') {
          ++pos_;
          skip_whitespace();
          ZUVI_TRY(key, parse_key());
          pending_key = std::move(*key);
          expect_value = true;
        } else {
          return fail("expected `,` or `}`");
        }
      } else {
        if (c == ']') {
          ++pos_;
          stack.pop_back();
        } else if (c == ',') {
          ++pos_;
          expect_value = true;
        } else {
          return fail("expected `,` or `]`");
        }
      }
    }
  }

 private:
  struct Frame {
    Json* container;
  };

  // Answers where the value now lies. That address goes into a frame and stays good while the
  // container is open, because its parent takes no further element until the child is popped; a
  // push into the parent's array could move its elements. For an object, `key` must hold a value.
  Json* place(Json& root, std::vector<Frame>& stack, std::optional<std::string>& key, Json&& value) {
    if (stack.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& container = *stack.back().container;
    if (container.is_object()) {
      // A repeated key keeps its last value.
      auto& members = container.get_ref<Json::object_t&>();
      // Inserts a null under a new key, or finds the old value untouched, which is still needed
      // below when repeats are recorded.
      const auto [slot, inserted] = members.try_emplace(std::move(*key));
      key.reset();
      // The old value must still be alive here, since its objects are walked. In
      // {"a":{"b":1,"b":2},"a":3} the repeat of b is recorded first, then dropped with the
      // replaced object, and only the repeat of a remains. A key given three times in one object
      // is recorded twice.
      if (!inserted && repeated_ != nullptr) {
        forget_repeats_within(slot->second);
        repeated_->push_back(RepeatedMember{&members, slot->first});
      }
      slot->second = std::move(value);
      return &slot->second;
    }
    auto& elements = container.get_ref<Json::array_t&>();
    elements.push_back(std::move(value));
    return &elements.back();
  }

  // A replaced value goes: the repeats recorded inside it must not be taken
  // for those of an object that later reuses its memory.
  // Iterative, as the parser is, so deep nesting cannot exhaust the stack.
  void forget_repeats_within(const Json& old) {
    // Objects are matched by the address of their member map, the same address that place records.
    // The walk ends early once no repeats are left to forget.
    std::vector<const Json*> pending{&old};
    while (!pending.empty() && !repeated_->empty()) {
      const Json* value = pending.back();
      pending.pop_back();
      if (value->is_object()) {
        const auto* members = &value->get_ref<const Json::object_t&>();
        std::erase_if(*repeated_, [members](const RepeatedMember& repeat) { return repeat.object == members; });
        for (const auto& [key, member] : *members) pending.push_back(&member);
      } else if (value->is_array()) {
        for (const Json& element : *value) pending.push_back(&element);
      }
    }
  }

  // At the first element of a fresh array: reads integers 0..255 for as long
  // as they come. True when the array ended that way (it is then one binary
  // value); otherwise the bytes read so far become ordinary elements and the
  // position is at the start of the first element that is not one.
  bool read_byte_run(Json& array) {
    // For [7, 255, 256] the run takes 7 and 255, turns back at 256 and answers false; the array
    // then holds the binary slot {7, 255}, and the main loop appends 256 as an ordinary element.
    std::vector<std::uint8_t> bytes;
    while (true) {
      const std::size_t element_start = pos_;
      unsigned value = 0;
      std::size_t digits = 0;
      // Four digits are enough to pass 255 or to show a leading zero, so `value` stays at 9999 or
      // below however long the number is.
      while (pos_ < text_.size() && digits < 4 && text_[pos_] >= '0' && text_[pos_] <= '9') {
        value = value * 10 + static_cast<unsigned>(text_[pos_] - '0');
        ++pos_;
        ++digits;
      }
      const bool leading_zero = digits > 1 && text_[element_start] == '0';
      const bool number_goes_on = pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' ||
                                                          text_[pos_] == 'E' || (text_[pos_] >= '0' && text_[pos_] <= '9'));
      // Refuses whatever is not a plain byte: a minus sign or another kind of value (no digits),
      // 007, 1.5, 1e2, 256. Going back to the element's start lets the general parser read it or
      // report its fault.
      if (digits == 0 || leading_zero || number_goes_on || value > 255) {
        pos_ = element_start;
        break;
      }
      skip_whitespace();
      // A byte is kept only once the comma or bracket behind it has been seen. In [1 2] the 1 is
      // given back, read again as an ordinary number, and the error comes from the main loop;
      // keeping it here as well would hold it twice.
      if (peek(',')) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        ++pos_;
        skip_whitespace();
        continue;
      }
      if (peek(']')) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        ++pos_;
        array = Json::binary(std::move(bytes));
        return true;
      }
      pos_ = element_start;
      break;
    }
    if (!bytes.empty()) {
      // The bytes read so far stay compact, as the array's first slot.
      array.get_ref<Json::array_t&>().push_back(Json::binary(std::move(bytes), kBytePrefixSubtype));
    }
    return false;
  }

 public:
  // A member's key and the colon after it.
  Read<std::string> parse_key() {
    // The caller has skipped the whitespace before the key. Whitespace after the colon is left to
    // parse_value, which begins by skipping it.
    if (!peek('"')) return fail("key must be a string");
    auto key = parse_string();
    if (!key) return key;
    skip_whitespace();
    if (!peek(':')) return fail("expected `:`");
    ++pos_;
    return key;
  }

 private:
  // The caller has seen the opening quote. Plain ASCII is copied in whole runs; a run stops at a
  // quote, a backslash, a control character or a byte of 0x80 and above, each handled on its own
  // below.
  Read<std::string> parse_string() {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      const std::size_t run_start = pos_;
      while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++pos_;
      }
      out.append(text_.substr(run_start, pos_ - run_start));
      if (at_end()) return fail("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      // Bytes outside ASCII are checked as UTF-8 and then copied as they stand, so a string this
      // parser answers is valid UTF-8.
      if (c >= 0x80) {
        std::size_t length = 0;
        if (decode_utf8_at(text_, pos_, length) == invalid_utf8) return fail("invalid UTF-8 in string");
        out.append(text_.substr(pos_, length));
        pos_ += length;
        continue;
      }
      // Escape.
      ++pos_;
      if (at_end()) return fail("EOF while parsing a string");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          ZUVI_TRY(unit, hex4());
          char32_t code_point = *unit;
          if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
            pos_ += 2;
            ZUVI_TRY(low, hex4());
            if (*low < 0xDC00 || *low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
          } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
            return fail("lone trailing surrogate in hex escape");
          }
          append_utf8(out, code_point);
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }

  Read<char32_t> hex4() {
    // The position is at most the text's size here, so the subtraction cannot wrap.
    if (text_.size() - pos_ < 4) return fail("EOF while parsing a string");
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<char32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<char32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<char32_t>(c - 'A' + 10);
      } else {
        return fail("invalid escape");
      }
    }
    return value;
  }

  // Expects a code point up to 0x10FFFF that is no surrogate, which the escape handling ensures.
  // 0x20AC takes the three-byte branch and becomes E2 82 AC.
  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  // The grammar is checked by hand first because std::from_chars is laxer than JSON and would take
  // 01, for one. Non-negative integers come out unsigned and those with a minus sign signed, so -0
  // is a signed integer zero.
  Read<Json> parse_number() {
    const std::size_t start = pos_;
    const bool negative = peek('-');
    if (negative) ++pos_;
    if (at_end()) return fail("EOF while parsing a value");
    // A leading zero ends the whole part. In 01 the number is 0, and the 1 behind it is refused by
    // whoever reads on.
    if (text_[pos_] == '0') {
      ++pos_;
    } else if (text_[pos_] >= '1' && text_[pos_] <= '9') {
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    } else {
      return fail("invalid number");
    }
    bool is_float = false;
    if (peek('.')) {
      is_float = true;
      ++pos_;
      if (at_end() || text_[pos_] < '0' || text_[pos_] > '9') return fail("invalid number");
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    }
    if (peek('e') || peek('E')) {
      is_float = true;
      ++pos_;
      if (peek('+') || peek('-')) ++pos_;
      if (at_end() || text_[pos_] < '0' || text_[pos_] > '9') return fail("invalid number");
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // 18446744073709551615 still fits the unsigned type; one more, or anything below
    // -9223372036854775808, makes from_chars report out of range and falls through to the double.
    if (!is_float) {
      if (negative) {
        std::int64_t value = 0;
        if (const auto r = std::from_chars(first, last, value); r.ec == std::errc{} && r.ptr == last) return Json(value);
      } else {
        std::uint64_t value = 0;
        if (const auto r = std::from_chars(first, last, value); r.ec == std::errc{} && r.ptr == last) return Json(value);
      }
      // Too large for a 64-bit integer: held as a floating-point number.
    }
    double value = 0;
    const auto r = std::from_chars(first, last, value);
    // from_chars reports the same error for too large and too small and leaves `value` unset by
    // the text, so the digits decide: 1e-400 reads as zero, 1e400 fails.
    if (r.ec == std::errc::result_out_of_range && r.ptr == last && below_smallest_double(text_.substr(start, pos_ - start))) {
      // Too small to tell from zero is still a number: it reads as zero, as
      // every JSON reader that holds doubles reads it. Only too large fails.
      return Json(negative ? -0.0 : 0.0);
    }
    if (r.ec != std::errc{} || r.ptr != last) return fail("number out of range");
    return Json(value);
  }

  // Whether a well-formed number that a double cannot hold is too small
  // rather than too large: its first significant digit stands right of the
  // decimal point, so its magnitude is below one.
  static bool below_smallest_double(std::string_view number) {
    // Compares powers of ten without computing the number. 123e-400 has its first digit at 10^2,
    // and 2 - 400 is negative: too small. 0.001e400 has it at 10^-3, and -3 + 400 is positive: too
    // large.
    if (number.starts_with('-')) number.remove_prefix(1);
    const std::size_t exponent_at = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, exponent_at);
    // The exponent's value, saturated: far beyond any double's range is enough.
    constexpr std::int64_t saturated = 1'000'000'000;
    std::int64_t exponent = 0;
    if (exponent_at != std::string_view::npos) {
      std::string_view digits = number.substr(exponent_at + 1);
      const bool exponent_negative = digits.starts_with('-');
      if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
      // Capped at every digit, so the product stays near 10^10 and cannot overflow, however many
      // digits the exponent has.
      for (const char digit : digits) exponent = std::min(saturated, exponent * 10 + (digit - '0'));
      if (exponent_negative) exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    // The power of ten of the first significant digit.
    std::int64_t leading = 0;
    if (const std::size_t first = whole.find_first_not_of('0'); first != std::string_view::npos) {
      leading = static_cast<std::int64_t>(whole.size() - first) - 1;
    } else if (const std::size_t in_fraction = fraction.find_first_not_of('0'); in_fraction != std::string_view::npos) {
      leading = -static_cast<std::int64_t>(in_fraction) - 1;
    } else {
      return true;  // all zeros: zero itself
    }
    return leading + exponent < 0;
  }

 public:
  // Moves past `c` when it is the next character.
  bool consume(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }

  // The position moves only on a full match, so the literals can be tried in turn. What follows
  // the word is not looked at: in truex the literal is taken and the x fails at the next step.
  bool consume_literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  void skip_whitespace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  [[nodiscard]] bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  // "<what> at line L column C" at the current position.
  std::unexpected<std::string> fail(std::string_view what) const {
    std::size_t line = 1;
    std::size_t column = 1;
    const std::size_t end = std::min(pos_, text_.size());
    for (std::size_t i = 0; i < end; ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return std::unexpected(std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(column));
  }

 private:
  std::string_view text_;
  // Must not pass the end of the text: substr throws beyond it, and hex4 subtracts it from the
  // size.
  std::size_t pos_ = 0;
  // Not owned; null when repeats are not wanted. forget_repeats_within relies on it being set.
  std::vector<RepeatedMember>* repeated_;
  bool compact_bytes_ = true;
  std::size_t enclosing_depth_ = 0;
};

void append_debug_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char ch : text) {
    // Where char is signed, bytes of 0x80 and above would be negative and pass for control
    // characters in the test against 0x20.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char hex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
          out.push_back('}');
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

// The recorded repeats point at member maps inside the answered value. They survive a move of it,
// since nlohmann keeps the map on the heap, but not its destruction. After a failed parse they
// must not be followed, as the objects are gone.
Read<Json> parse_compact(std::string_view text, std::vector<RepeatedMember>* repeated) {
  return CompactParser(text, repeated).parse();
}

struct MemberReader::Impl {
  explicit Impl(std::string_view text) : parser(text) {}
  CompactParser parser;
  // One entry per open object: true until its first member is read.
  std::vector<bool> first_member;
};

// Order of calls: enter_object, then next_key until it answers an empty optional, with each key's
// value read by value or by another enter_object in between, and finish at the end.
MemberReader::MemberReader(std::string_view text) : impl_(std::make_unique<Impl>(text)) {}
MemberReader::~MemberReader() = default;

Read<void> MemberReader::enter_object(std::string_view record) {
  CompactParser& parser = impl_->parser;
  parser.skip_whitespace();
  // The number of open objects is the depth here, held to the same bound as in parse_value.
  if (parser.peek('{') && impl_->first_member.size() >= kMaxDocumentDepth) {
    return parser.fail("recursion limit exceeded");
  }
  if (parser.consume('{')) {
    impl_->first_member.push_back(true);
    return {};
  }
  // Anything but an object is parsed whole just to name its kind in the error: [1] gives "invalid
  // type: sequence, expected ..." with the position after the value.
  parser.set_enclosing_depth(impl_->first_member.size());
  ZUVI_TRY(other, parser.parse_value());
  return parser.fail(invalid_type(*other, record));
}

Read<std::optional<std::string>> MemberReader::next_key() {
  CompactParser& parser = impl_->parser;
  if (impl_->first_member.empty()) return parser.fail("no object is open");
  parser.skip_whitespace();
  if (parser.at_end()) return parser.fail("EOF while parsing an object");
  // An empty optional means this object has closed. Its entry is popped, so the next call goes on
  // in the object around it.
  if (parser.consume('}')) {
    impl_->first_member.pop_back();
    return std::optional<std::string>();
  }
  // A comma is due before every member but the first. The flag belongs to the innermost object, so
  // finishing a nested one leaves the outer object expecting its comma.
  if (!impl_->first_member.back()) {
    if (!parser.consume(',')) return parser.fail("expected `,` or `}`");
    parser.skip_whitespace();
  }
  impl_->first_member.back() = false;
  ZUVI_TRY(key, parser.parse_key());
  return std::optional<std::string>(std::move(*key));
}

Read<Json> MemberReader::value() {
  // Set anew for each value because the number of open objects changes between calls.
  impl_->parser.set_enclosing_depth(impl_->first_member.size());
  return impl_->parser.parse_value();
}

Read<void> MemberReader::finish() {
  CompactParser& parser = impl_->parser;
  parser.skip_whitespace();
  if (!parser.at_end()) return parser.fail("trailing characters");
  return {};
}

std::string MemberReader::error_here(std::string_view what) const { return impl_->parser.fail(what).error(); }

// Each array keeps one slot per element here, so the result can be indexed and dumped as plain
// JSON.
Read<Json> parse_document(std::string_view text) { return CompactParser(text).as_document().parse(); }

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: {
      std::string out = "string ";
      append_debug_string(out, value.get_ref<const std::string&>());
      return out;
    }
    // An array kept as binary is described like any other, so the compact form does not show in
    // error texts.
    case Json::value_t::array:
    case Json::value_t::binary: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::discarded: break;
  }
  return "value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// For a value of the right kind but out of range; invalid_type is for the wrong kind.
std::string invalid_value(const Json& value, std::string_view expected) {
  return "invalid value: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

bool is_sequence(const Json& value) { return value.is_array() || value.is_binary(); }

// The marked slot stands for all its bytes, hence the minus one: [7, 255, 256] is held in two
// slots and counts 2 + 2 - 1 = 3. A value that is no sequence has size 0.
std::size_t sequence_size(const Json& value) {
  if (value.is_binary()) return value.get_binary().size();
  if (!value.is_array()) return 0;
  if (const auto* prefix = byte_prefix(value)) return prefix->size() + value.size() - 1;
  return value.size();
}

// A byte is built in `scratch`, so its reference changes with the next call that uses the same
// scratch; other elements are referred to inside `value`.
const Json& sequence_element(const Json& value, std::size_t index, Json& scratch) {
  const Json::binary_t* bytes = value.is_binary() ? &value.get_binary() : byte_prefix(value);
  if (bytes == nullptr) return value.at(index);
  if (index < bytes->size()) {
    scratch = static_cast<std::uint64_t>((*bytes)[index]);
    return scratch;
  }
  // Skips the marked slot: in [7, 255, 256] index 2 becomes 2 - 2 + 1 = 1, the slot holding 256.
  // An index past the end reaches `at`, which throws.
  return value.at(index - bytes->size() + (value.is_binary() ? 0 : 1));
}

namespace detail {

const Json::binary_t* leading_bytes(const Json& sequence) {
  return sequence.is_binary() ? &sequence.get_binary() : byte_prefix(sequence);
}

}  // namespace detail

Read<std::string> read_text(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Takes integers as well. Beyond 2^53 they are rounded: 9007199254740993 reads as
// 9007199254740992.
Read<double> read_f64(const Json& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

namespace {

template <class T>
Read<T> read_unsigned(const Json& value, std::string_view expected) {
  // Asked first because nlohmann's is_number_integer is also true for unsigned numbers. A
  // floating-point number, even 1.0, matches neither test and is an invalid type.
  if (value.is_number_unsigned()) {
    const std::uint64_t number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<T>::max()) return std::unexpected(invalid_value(value, expected));
    return static_cast<T>(number);
  }
  if (value.is_number_integer()) {
    // A signed integer here is negative (non-negative ones parse as unsigned),
    // but values built in code may hold a non-negative signed number.
    const std::int64_t number = value.get<std::int64_t>();
    // The sign is tested before the cast: -1 becomes the largest 64-bit number, which would pass
    // the range check when T is 64 bits wide.
    if (number < 0 || static_cast<std::uint64_t>(number) > std::numeric_limits<T>::max()) {
      return std::unexpected(invalid_value(value, expected));
    }
    return static_cast<T>(number);
  }
  return std::unexpected(invalid_type(value, expected));
}

}  // namespace

Read<std::int32_t> read_i32(const Json& value) {
  constexpr std::string_view expected = "i32";
  // Unsigned first here too: read as signed, 18446744073709551615 would turn into -1 and pass for
  // a valid i32.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::unexpected(invalid_value(value, expected));
    }
    return static_cast<std::int32_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    const std::int64_t number = value.get<std::int64_t>();
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
      return std::unexpected(invalid_value(value, expected));
    }
    return static_cast<std::int32_t>(number);
  }
  return std::unexpected(invalid_type(value, expected));
}

Read<std::uint32_t> read_u32(const Json& value) { return read_unsigned<std::uint32_t>(value, "u32"); }

Read<std::uint64_t> read_u64(const Json& value) { return read_unsigned<std::uint64_t>(value, "usize"); }

Read<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Read<std::vector<std::uint8_t>> read_bytes(const Json& value) {
  // An array made up wholly of bytes is copied in one go. Others, the empty array among them, go
  // element by element, so [7, 255, 256] fails at 256 with an invalid value.
  if (value.is_binary()) {
    const auto& bytes = value.get_binary();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  return read_list<std::uint8_t>(value, [](const Json& element) { return read_unsigned<std::uint8_t>(element, "u8"); });
}

namespace {

// Sequences are written here rather than by dump, which would print a binary value as an object
// with its bytes and subtype instead of a list of numbers. It calls itself once per level, so its
// stack use follows the value's depth, which the parser bounds for parsed values.
void append_json_text(std::string& out, const Json& value) {
  if (is_sequence(value)) {
    out.push_back('[');
    bool first = true;
    for_each_element(value, [&](const Json& element) {
      if (!first) out.push_back(',');
      first = false;
      append_json_text(out, element);
      return true;
    });
    out.push_back(']');
  } else if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
      if (!first) out.push_back(',');
      first = false;
      append_json_string(out, key);
      out.push_back(':');
      append_json_text(out, member);
    }
    out.push_back('}');
  } else {
    // Leaves numbers, strings, booleans and null. dump throws on a string that is not valid UTF-8,
    // which can come from values built in code but not from the parser.
    out += value.dump();
  }
}

}  // namespace

Read<std::string> read_json_text(const Json& value) {
  std::string out;
  append_json_text(out, value);
  return out;
}

}  // namespace zuvi::core::json_read
