/*
 * Reads JSON text into Json trees, writes them back in canonical form, and compares and navigates
 * them. The strict reader lets the library parse and builds the tree itself from the events, which
 * is how it can refuse a repeated member. The writer and the comparison walk the tree recursively.
 * Type messages reuse the writer's helpers for strings and doubles, so a value reads the same in
 * an error as in canonical text. The lookup functions answer an absent value with a shared null, a
 * null pointer or an empty text instead of throwing.
 */
#include "comun/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

namespace velantro {

namespace {

// Shared by the builder, which starts its message with it, and es_miembro_repetido, which
// recognises the refusal by it; the two must keep using the same text.
constexpr std::string_view PREFIJO_REPETIDO = "duplicate field `";

// Deeper documents are refused: the writer and the comparison recurse, and no document of the
// register comes near this depth.
constexpr std::size_t PROFUNDIDAD_MAXIMA = 128;

void escribir_valor(std::string& salida, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: salida += "null"; return;
    case Json::value_t::boolean: salida += v.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: salida += std::to_string(v.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: salida += std::to_string(v.get<std::uint64_t>()); return;
    case Json::value_t::number_float: salida += texto_de_double(v.get<double>()); return;
    case Json::value_t::string: escribir_texto_json(salida, v.get_ref<const std::string&>()); return;
    case Json::value_t::array: {
      salida += '[';
      bool primero = true;
      for (const auto& e : v) {
        if (!primero) salida += ',';
        primero = false;
        escribir_valor(salida, e);
      }
      salida += ']';
      return;
    }
    case Json::value_t::object: {
      // The object's map compares std::string keys, which is unsigned byte order.
      salida += '{';
      bool primero = true;
      for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
        if (!primero) salida += ',';
        primero = false;
        escribir_texto_json(salida, k);
        salida += ':';
        escribir_valor(salida, e);
      }
      salida += '}';
      return;
    }
    case Json::value_t::binary:
      // Never produced by the readers; written as its byte array so nothing is lost silently.
      escribir_valor(salida, Json(v.get_binary()));
      return;
  }
}

// Builds the document from the parser's events, refusing a member given twice.
class ConstructorEstricto : public nlohmann::json_sax<Json> {
 public:
  Json raiz;
  std::string error;

  bool null() override { return poner(Json(nullptr)); }
  bool boolean(bool b) override { return poner(Json(b)); }
  bool number_integer(number_integer_t n) override { return poner(Json(n)); }
  bool number_unsigned(number_unsigned_t n) override { return poner(Json(n)); }
  bool number_float(number_float_t d, const string_t&) override { return poner(Json(d)); }
  bool string(string_t& s) override { return poner(Json(std::move(s))); }
  bool binary(binary_t&) override {
    error = "binary values are not JSON";
    return false;
  }

  bool start_object(std::size_t) override { return abrir(Json::object()); }
  bool key(string_t& k) override {
    // The parser reports a key only inside an object, so the stack is not empty and its top is
    // that object. The check runs before the value is read, which keeps the first value from being
    // overwritten.
    Json& objeto = *pila_.back();
    if (objeto.contains(k)) {
      error = std::string(PREFIJO_REPETIDO) + k + "`";
      return false;
    }
    // The name waits here until its value arrives. A nested object may reuse the field, because
    // colocar has already moved the name out when that object was opened.
    clave_ = std::move(k);
    return true;
  }
  bool end_object() override {
    pila_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return abrir(Json::array()); }
  bool end_array() override {
    pila_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // Drop the library's "[json.exception.parse_error.101] " tag; keep its line and column.
    std::string_view texto = ex.what();
    if (!texto.empty() && texto.front() == '[') {
      if (auto fin = texto.find("] "); fin != std::string_view::npos) texto.remove_prefix(fin + 2);
    }
    error = std::string(texto);
    return false;
  }

 private:
  // Containers still open, outermost first, as pointers into raiz. They stay valid because a
  // container receives new elements only while it is on top: when push_back moves an array's
  // elements, none of those elements is still open.
  std::vector<Json*> pila_;
  std::string clave_;

  // Places a value in the open container (or as the root) and returns where it now lives.
  Json* colocar(Json v) {
    // With no container open, the value is the document itself; this happens once, for the
    // outermost value.
    if (pila_.empty()) {
      raiz = std::move(v);
      return &raiz;
    }
    Json& padre = *pila_.back();
    if (padre.is_array()) {
      padre.push_back(std::move(v));
      return &padre.back();
    }
    // emplace does not replace an existing entry, but key() has already refused a repeated name,
    // so the insertion takes place and its flag can be ignored.
    auto [it, nuevo] = padre.get_ref<Json::object_t&>().emplace(std::move(clave_), std::move(v));
    (void)nuevo;
    return &it->second;
  }

  // Returning true tells the parser to go on; a handler that returns false ends the parse, and
  // error then says why.
  bool poner(Json v) {
    colocar(std::move(v));
    return true;
  }

  bool abrir(Json v) {
    // Checked before the container is placed: 128 nested containers are accepted and the 129th is
    // refused. Scalars open nothing and do not count.
    if (pila_.size() >= PROFUNDIDAD_MAXIMA) {
      error = "recursion limit exceeded";
      return false;
    }
    pila_.push_back(colocar(std::move(v)));
    return true;
  }
};

bool es_entero(const Json& v) { return v.is_number_integer(); }  // int64 or uint64

// Compares across int64 and uint64 storage. Signs are settled first, so the casts to unsigned
// below see only non-negative values; without that, int64 -1 would become 18446744073709551615 and
// equal that uint64.
bool enteros_iguales(const Json& a, const Json& b) {
  const bool a_neg = a.is_number_unsigned() ? false : a.get<std::int64_t>() < 0;
  const bool b_neg = b.is_number_unsigned() ? false : b.get<std::int64_t>() < 0;
  if (a_neg != b_neg) return false;
  if (a_neg) return a.get<std::int64_t>() == b.get<std::int64_t>();
  const auto ua = a.is_number_unsigned() ? a.get<std::uint64_t>() : static_cast<std::uint64_t>(a.get<std::int64_t>());
  const auto ub = b.is_number_unsigned() ? b.get<std::uint64_t>() : static_cast<std::uint64_t>(b.get<std::int64_t>());
  return ua == ub;
}

}  // namespace

// Takes the shortest digits from to_chars in scientific form and lays them out again by exponent.
// 1234.5 arrives as "1.2345e+03", giving digits "12345" and exponent 3, and leaves as "1234.5".
// Documents are hashed in this form, so a change of layout changes their hashes.
std::string texto_de_double(double d) {
  if (!std::isfinite(d)) return "null";

  char buf[64];
  // Without a precision argument to_chars gives the fewest digits that read back to the same
  // double, at most 17, so the buffer has ample room.
  auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return "null";
  std::string_view sci(buf, static_cast<std::size_t>(fin - buf));

  // Split "-d.ddde±xx" into sign, significant digits and decimal exponent.
  const bool negativo = !sci.empty() && sci.front() == '-';
  if (negativo) sci.remove_prefix(1);
  const auto pos_e = sci.find('e');
  std::string digitos;
  for (char c : sci.substr(0, pos_e)) {
    if (c != '.') digitos += c;
  }
  int exponente = 0;
  {
    std::string_view e = sci.substr(pos_e + 1);
    // from_chars accepts a minus sign but not a plus, so the plus goes first. Leading zeros do no
    // harm: "+03" gives 3 and "-05" gives -5.
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exponente);
  }

  std::string salida;
  if (negativo) salida += '-';
  // Zero comes as "0e+00", hence the single digit. The sign is already written by now, so negative
  // zero becomes "-0.0" and stays distinct from "0.0".
  const bool es_cero = digitos == "0";
  if (es_cero || (exponente >= -5 && exponente < 16)) {
    if (es_cero) {
      salida += "0.0";
    } else if (exponente >= 0) {
      // Number of digits before the decimal point, one more than the exponent.
      const auto enteros = static_cast<std::size_t>(exponente) + 1;
      // A whole number: zeros fill the places the digits do not reach. 1e15 has digits "1" and 16
      // integer places, so 15 zeros and ".0" follow.
      if (digitos.size() <= enteros) {
        salida += digitos;
        salida.append(enteros - digitos.size(), '0');
        salida += ".0";
      } else {
        salida.append(digitos, 0, enteros);
        salida += '.';
        salida.append(digitos, enteros);
      }
    } else {
      // For 1.5e-5 the digits are "15" and the exponent -5, so four zeros follow the point:
      // "0.000015".
      salida += "0.";
      salida.append(static_cast<std::size_t>(-exponente - 1), '0');
      salida += digitos;
    }
  } else {
    // One digit before the point and the rest after it. to_string writes the exponent without the
    // plus sign or zero padding of to_chars, so "1e+16" becomes "1e16".
    salida += digitos[0];
    if (digitos.size() > 1) {
      salida += '.';
      salida.append(digitos, 1);
    }
    salida += 'e';
    salida += std::to_string(exponente);
  }
  return salida;
}

void escribir_texto_json(std::string& salida, std::string_view texto) {
  static constexpr char HEX[] = "0123456789abcdef";
  salida += '"';
  for (char c : texto) {
    // The control test needs the unsigned value: where char is signed, UTF-8 bytes from 0x80 up
    // are negative and would pass as below 0x20.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': salida += "\\\""; break;
      case '\\': salida += "\\\\"; break;
      case '\b': salida += "\\b"; break;
      case '\f': salida += "\\f"; break;
      case '\n': salida += "\\n"; break;
      case '\r': salida += "\\r"; break;
      case '\t': salida += "\\t"; break;
      default:
        if (u < 0x20) {
          salida += "\\u00";
          salida += HEX[u >> 4];
          salida += HEX[u & 0xF];
        } else {
          salida += c;
        }
    }
  }
  salida += '"';
}

std::string texto_canonico(const Json& valor) {
  std::string salida;
  escribir_valor(salida, valor);
  return salida;
}

Resultado<Json> leer_json_estricto(std::string_view texto) {
  ConstructorEstricto c;
  bool bien = false;
  try {
    // The final true makes the parser refuse anything but white space after the value. The result
    // is false both for a syntax error and when a handler stopped the parse.
    bien = Json::sax_parse(texto.begin(), texto.end(), &c, Json::input_format_t::json, true);
  } catch (const std::exception& e) {
    // The SAX path reports through parse_error; this only guards library surprises.
    return fallo(std::string(e.what()));
  }
  if (!bien) return fallo(c.error.empty() ? std::string("invalid JSON") : c.error);
  // The explicit move is needed because raiz is a member of a local, which a plain return would
  // copy.
  return std::move(c.raiz);
}

// Looks only at the start of the message, so an error that had text put before it on the way would
// no longer be recognised.
bool es_miembro_repetido(const Error& e) { return e.mensaje.starts_with(PREFIJO_REPETIDO); }

std::optional<Json> leer_json(std::string_view texto) {
  // No callback and no exceptions: bad text, the empty text included, yields a discarded value. A
  // repeated member is not refused here; the later value replaces the earlier one.
  Json v = Json::parse(texto.begin(), texto.end(), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

bool json_iguales(const Json& a, const Json& b) {
  // Numbers come before the type check because int64 and uint64 are different types to the
  // library. Doubles follow the usual rules: 0.0 equals -0.0, and NaN does not equal itself.
  if (a.is_number() && b.is_number()) {
    if (es_entero(a) != es_entero(b)) return false;
    if (es_entero(a)) return enteros_iguales(a, b);
    return a.get<double>() == b.get<double>();
  }
  if (a.type() != b.type()) return false;
  // Containers are walked by hand because the library's own equality would take a nested 5 and 5.0
  // as equal.
  if (a.is_object()) {
    const auto& oa = a.get_ref<const Json::object_t&>();
    const auto& ob = b.get_ref<const Json::object_t&>();
    if (oa.size() != ob.size()) return false;
    // Both maps are sorted by key, so equal objects list the same names in step; the size check
    // above keeps ib from running past its end.
    for (auto ia = oa.begin(), ib = ob.begin(); ia != oa.end(); ++ia, ++ib) {
      if (ia->first != ib->first || !json_iguales(ia->second, ib->second)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!json_iguales(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

std::string describir_valor(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + texto_de_double(v.get<double>()) + "`";
    case Json::value_t::string: {
      std::string t = "string ";
      escribir_texto_json(t, v.get_ref<const std::string&>());
      return t;
    }
    case Json::value_t::array: return "sequence";
    default: return "map";
  }
}

std::unexpected<Error> tipo_invalido(const Json& v, std::string_view esperado) {
  return fallo("invalid type: " + describir_valor(v) + ", expected " + std::string(esperado));
}

std::optional<std::int64_t> entero_con_signo(const Json& v) {
  // Must be tested first: is_number_integer is also true for unsigned values, and reading
  // 9223372036854775808 as int64 would wrap to a negative number.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// The reference points into doc or to the shared null, so it must not outlive doc or a change that
// removes the member. A member holding null looks the same as a missing one here; buscar_miembro
// tells them apart.
const Json& miembro(const Json& doc, std::string_view nombre) {
  static const Json nulo;
  if (!doc.is_object()) return nulo;
  auto it = doc.find(nombre);
  return it == doc.end() ? nulo : *it;
}

const Json* buscar_miembro(const Json& doc, std::string_view nombre) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find(nombre);
  return it == doc.end() ? nullptr : &*it;
}

std::string texto_de(const Json& doc, std::string_view nombre) {
  const Json& v = miembro(doc, nombre);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Stops with the shared null at the first step that is missing or not inside an object. An empty
// path gives v itself.
const Json& valor_en_ruta(const Json& v, Ruta ruta) {
  static const Json nulo;
  const Json* actual = &v;
  for (auto nombre : ruta) {
    if (!actual->is_object()) return nulo;
    auto it = actual->find(nombre);
    if (it == actual->end()) return nulo;
    actual = &*it;
  }
  return *actual;
}

std::string texto_en(const Json& documento, std::initializer_list<std::string_view> ruta) {
  const Json& v = valor_en_ruta(documento, ruta);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// On a null root, the path a, b with the value 1 produces {"a":{"b":1}}.
void poner_en_ruta(Json& v, Ruta ruta, Json nuevo) {
  // The code below takes the last name and the size minus one, neither of which exists for an
  // empty path.
  if (ruta.empty()) return;
  if (v.is_null()) v = Json::object();
  // Callers pass a document; any other root (a text, a number, an array) is left as it is.
  if (!v.is_object()) return;
  Json* actual = &v;
  for (auto nombre : ruta.first(ruta.size() - 1)) {
    // operator[] adds a missing member as null, which the next line turns into an object. A text,
    // number or array found midway is replaced and its content lost.
    Json& m = (*actual)[std::string(nombre)];
    if (!m.is_object()) m = Json::object();
    actual = &m;
  }
  (*actual)[std::string(ruta.back())] = std::move(nuevo);
}

}  // namespace velantro
