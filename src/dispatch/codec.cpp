/*
 * Turns JSON trees into compact text and copies parsed input trees into trees that keep insertion
 * order. The public text functions pass a string to one recursive writer, which only appends to
 * it, so calls can be chained to build a longer text in the same buffer. String values and object
 * keys go through the same escaping routine. No state is kept between calls.
 */
#include "dispatch/codec.hpp"

#include <cmath>

#include "support/utf8.hpp"

namespace morva::dispatch {

namespace {

// Whole runs that need no escaping are copied at once: list answers are
// tens of megabytes of mostly plain text.
void write_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // DEL (0x7F) passes this test and is copied as it is; JSON requires escapes only below 0x20
    // and for the quote and backslash.
    if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence stays in the run; a malformed byte becomes U+FFFD.
    if (b >= 0x80) {
      const utf8::Sequence seq = utf8::sequence_at(s, i);
      if (seq.kind == utf8::Sequence::Valid) {
        i += seq.length;
        continue;
      }
    }
    // The pending run must go out before the replacement to keep the order. For the three bytes
    // a"b, the stop at i = 1 copies a, appends the escaped quote and sets run to 2; the append
    // after the loop then copies b. With two escapes in a row the run is empty and nothing is
    // copied.
    out.append(s.data() + run, i - run);
    switch (b) {
      case '"':
        out.append("\\\"", 2);
        break;
      case '\\':
        out.append("\\\\", 2);
        break;
      case '\b':
        out.append("\\b", 2);
        break;
      case '\f':
        out.append("\\f", 2);
        break;
      case '\n':
        out.append("\\n", 2);
        break;
      case '\r':
        out.append("\\r", 2);
        break;
      case '\t':
        out.append("\\t", 2);
        break;
      default:
        if (b < 0x20) {
          const char esc[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
          out.append(esc, 6);
        } else {
          out.append("\xEF\xBF\xBD", 3);
        }
    }
    // Only one byte is skipped, also after a malformed one, so decoding resumes at the very next
    // byte and a valid character there is kept.
    ++i;
    run = i;
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void write_json(std::string& out, const OutJson& j) {
  switch (j.type()) {
    case OutJson::value_t::null:
      out += "null";
      break;
    case OutJson::value_t::boolean:
      out += j.get<bool>() ? "true" : "false";
      break;
    case OutJson::value_t::number_integer:
      out += std::to_string(j.get<int64_t>());
      break;
    case OutJson::value_t::number_unsigned:
      // Read as unsigned because values above the int64_t maximum, such as 18446744073709551615,
      // would not fit the signed branch.
      out += std::to_string(j.get<uint64_t>());
      break;
    case OutJson::value_t::number_float: {
      double d = j.get<double>();
      // JSON has no notation for NaN or infinity.
      out += std::isfinite(d) ? float_text(d) : "null";
      break;
    }
    case OutJson::value_t::string:
      write_string(out, j.get_ref<const std::string&>());
      break;
    case OutJson::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : j) {
        if (!first) out += ',';
        first = false;
        write_json(out, e);
      }
      out += ']';
      break;
    }
    case OutJson::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ',';
        first = false;
        write_string(out, it.key());
        out += ':';
        write_json(out, it.value());
      }
      out += '}';
      break;
    }
    default:
      out += "null";
      break;
  }
}

}  // namespace

std::string dump_json(const OutJson& j) {
  std::string out;
  write_json(out, j);
  return out;
}

void append_json(std::string& out, const OutJson& j) {
  write_json(out, j);
}

void append_json_string(std::string& out, std::string_view s) {
  write_string(out, s);
}

OutJson to_out_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::array: {
      OutJson a = OutJson::array();
      for (const auto& e : v) a.push_back(to_out_json(e));
      return a;
    }
    case Json::value_t::object: {
      OutJson o = OutJson::object();
      // Keys arrive in ascending byte order, so the copy has that order, not the order of the
      // input text.
      for (auto it = v.begin(); it != v.end(); ++it) o[it.key()] = to_out_json(it.value());
      return o;
    }
    case Json::value_t::string:
      return v.get<std::string>();
    case Json::value_t::boolean:
      return v.get<bool>();
    case Json::value_t::number_integer:
      return v.get<int64_t>();
    case Json::value_t::number_unsigned:
      return v.get<uint64_t>();
    case Json::value_t::number_float:
      return v.get<double>();
    // Null lands here, as do binary and discarded values, which have no JSON text form.
    default:
      return nullptr;
  }
}

Reason invalid_type(const Json& v, std::string_view expected) {
  return json_text::invalid_type(v, expected);
}

}  // namespace morva::dispatch
