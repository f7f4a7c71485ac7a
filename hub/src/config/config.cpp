// The record of caja.json, its exact text form and its strict reader.
#include "config/config.hpp"

#include <limits>
#include <utility>

#include "comun/json.hpp"

namespace velantro {

// cargar_config falls back to this when neither caja.json nor its copy can be read. Members not
// set here keep the defaults of Config.
Config config_inicial() {
  Config c;
  c.nombre = "Mi Restaurante";
  c.puerto = 8765;
  c.actualizar_solo = true;
  return c;
}

// ---------------------------------------------------------------------------------------------
// Writer. The record is laid out as an insertion-ordered tree first, so member order is the
// record's, then printed by hand: the layout and escaping are a fixed file format, not whatever
// a library's pretty printer happens to produce.

namespace {

using Ordenado = nlohmann::ordered_json;

// An empty optional is written as null, not left out; Lector::anulable reads both forms back as
// none.
Ordenado o_texto_o_nulo(const std::optional<std::string>& v) { return v ? Ordenado(*v) : Ordenado(nullptr); }

// These names must match the ones read by the Aparato overload of convertir below. Renaming one on
// a single side makes saved devices unreadable or silently drops the value.
Ordenado o_aparato(const Aparato& a) {
  Ordenado o = Ordenado::object();
  o["id"] = a.id;
  o["nombre"] = a.nombre;
  o["token_hash"] = a.token_hash;
  o["creado"] = a.creado;
  o["visto"] = a.visto;
  o["aprobado"] = a.aprobado;
  o["ip"] = a.ip;
  return o;
}

// Statement order here is member order in the file. A new member needs a line here and another in
// leer_config; with only one of them, its value is lost across a save and a load.
Ordenado o_config(const Config& c) {
  Ordenado o = Ordenado::object();
  o["nombre"] = c.nombre;
  o["puerto"] = c.puerto;
  o["clave_hash"] = c.clave_hash;
  // Set to an array before the loop so that an empty list prints as [] and not as null, which the
  // reader refuses for this member.
  o["tokens"] = Ordenado::array();
  for (const auto& t : c.tokens) o["tokens"].push_back(t);
  o["aparatos"] = Ordenado::array();
  for (const auto& a : c.aparatos) o["aparatos"].push_back(o_aparato(a));
  if (c.nube) {
    // Each inner list is a pair that starts with a string, which is what makes the library build
    // an object instead of an array.
    o["nube"] =
        Ordenado{{"url", c.nube->url}, {"llave", c.nube->llave}, {"correo", c.nube->correo}, {"clave", c.nube->clave}};
  } else {
    o["nube"] = nullptr;
  }
  o["carpeta_respaldo"] = o_texto_o_nulo(c.carpeta_respaldo);
  // As with the lists, an object is created first so that an empty map prints as {}. The loop
  // follows the map's key order, so equal records give equal text.
  o["bajada"] = Ordenado::object();
  for (const auto& [tabla, ms] : c.bajada) o["bajada"][tabla] = ms;
  o["bajada_id"] = Ordenado::object();
  for (const auto& [tabla, cursor] : c.bajada_id) o["bajada_id"][tabla] = cursor;
  o["ultimo_borrado_bajado"] = c.ultimo_borrado_bajado;
  o["asistente_hecho"] = c.asistente_hecho;
  o["ip_preferida"] = o_texto_o_nulo(c.ip_preferida);
  o["id_instalacion"] = c.id_instalacion;
  o["panel"] = Ordenado{{"activo", c.panel.activo},
                        {"codigo_hash", c.panel.codigo_hash},
                        {"secreto", c.panel.secreto},
                        {"url", c.panel.url}};
  o["actualizar_solo"] = c.actualizar_solo;
  o["super_hash"] = c.super_hash;
  if (c.correo) {
    o["correo"] = Ordenado{{"api_key", c.correo->api_key}, {"remitente", c.correo->remitente}};
  } else {
    o["correo"] = nullptr;
  }
  o["banxico_token"] = o_texto_o_nulo(c.banxico_token);
  o["whatsapp_token"] = o_texto_o_nulo(c.whatsapp_token);
  // The reader goes by position: the text comes first, the number second.
  o["whatsapp_mes"] = Ordenado::array({Ordenado(c.whatsapp_mes_clave), Ordenado(c.whatsapp_mes_cuenta)});
  return o;
}

void sangrar(std::string& s, int nivel) { s.append(static_cast<std::size_t>(nivel) * 2, ' '); }

// Recursive. The caller has already indented the line where v starts, so nivel only places the
// lines after it: at nivel 1 the members get four spaces and the closing bracket two.
void imprimir(std::string& s, const Ordenado& v, int nivel) {
  switch (v.type()) {
    case Ordenado::value_t::object:
    case Ordenado::value_t::array: {
      const bool objeto = v.is_object();
      if (v.empty()) {
        s += objeto ? "{}" : "[]";
        return;
      }
      s += objeto ? "{\n" : "[\n";
      // Counts down to leave the last member without a comma: with two members, the first leaves 1
      // and gets a comma, the second leaves 0 and gets only the line break.
      std::size_t resto = v.size();
      for (auto it = v.begin(); it != v.end(); ++it) {
        sangrar(s, nivel + 1);
        // Only objects have keys; calling key() while iterating an array throws.
        if (objeto) {
          escribir_texto_json(s, it.key());
          s += ": ";
        }
        imprimir(s, *it, nivel + 1);
        s += --resto ? ",\n" : "\n";
      }
      sangrar(s, nivel);
      s += objeto ? '}' : ']';
      return;
    }
    case Ordenado::value_t::string: escribir_texto_json(s, v.get_ref<const std::string&>()); return;
    case Ordenado::value_t::boolean: s += v.get<bool>() ? "true" : "false"; return;
    case Ordenado::value_t::number_integer: s += std::to_string(v.get<std::int64_t>()); return;
    // Kept apart from the signed case because a value above the int64 maximum would otherwise
    // print as negative.
    case Ordenado::value_t::number_unsigned: s += std::to_string(v.get<std::uint64_t>()); return;
    default:  // null; the record holds no doubles or binaries
      s += "null";
      return;
  }
}

}  // namespace

std::string texto_config(const Config& c) {
  std::string s;
  imprimir(s, o_config(c), 0);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Strict reader. Each value is converted by an overload of `convertir`, which names the faulty
// place in its message (the message is only for debugging: the loader drops it).

namespace {

using Falla = std::optional<std::string>;

// Each overload returns none on success and the message on a fault. They are declared ahead
// because Lector::leer, which calls them, is defined before their bodies.
Falla convertir(const Json& v, const std::string& donde, std::string& d);
// bool is an integral type too, but a plain function wins over an equally good template, so
// booleans come here and never reach std::in_range, which does not accept bool.
Falla convertir(const Json& v, const std::string& donde, bool& d);
template <class T>
requires std::is_integral_v<T> Falla convertir(const Json& v, const std::string& donde, T& d);
template <class T>
Falla convertir(const Json& v, const std::string& donde, std::vector<T>& d);
template <class T>
Falla convertir(const Json& v, const std::string& donde, std::map<std::string, T>& d);
Falla convertir(const Json& v, const std::string& donde, Aparato& d);
Falla convertir(const Json& v, const std::string& donde, ConfigNube& d);
Falla convertir(const Json& v, const std::string& donde, ConfigPanel& d);
Falla convertir(const Json& v, const std::string& donde, ConfigCorreo& d);

// Reads the members of one object; keeps the first fault and ignores every later call.
class Lector {
 public:
  // donde is the path put before each member name, with its final dot: "panel." and "activo" give
  // "panel.activo" in a message.
  Lector(const Json& objeto, std::string donde) : objeto_(objeto), donde_(std::move(donde)) {}

  template <class T>
  void requerido(const char* clave, T& d) {
    if (const Json* v = buscar(clave, true)) leer(*v, clave, d);
  }
  // Absent: `d` keeps its default. null is refused.
  template <class T>
  void opcional(const char* clave, T& d) {
    if (const Json* v = buscar(clave, false)) leer(*v, clave, d);
  }
  // Absent or null: none.
  template <class T>
  void anulable(const char* clave, std::optional<T>& d) {
    // Does its own lookup because buscar treats null as a fault, while here null is a valid way to
    // say none.
    if (falla_) return;
    auto it = objeto_.find(clave);
    if (it == objeto_.end() || it->is_null()) {
      d.reset();
      return;
    }
    // Converted into a temporary, so a fault leaves d as it was.
    T valor{};
    if (leer(*it, clave, valor)) d = std::move(valor);
  }

  // A null result means there is nothing to read, either because an optional member is absent or
  // because a fault is recorded; falla_ tells the two apart. Otherwise the pointer leads into
  // objeto_ and lives as long as that object.
  const Json* buscar(const char* clave, bool obligatorio) {
    if (falla_) return nullptr;
    auto it = objeto_.find(clave);
    if (it == objeto_.end()) {
      if (obligatorio) falla_ = "falta " + donde_ + clave;
      return nullptr;
    }
    if (it->is_null()) {
      falla_ = donde_ + clave + " no admite null";
      return nullptr;
    }
    return &*it;
  }
  void fallar(std::string m) {
    if (!falla_) falla_ = std::move(m);
  }
  Falla falla() const { return falla_; }

 private:
  template <class T>
  bool leer(const Json& v, const char* clave, T& d) {
    // Plain assignment does not erase an earlier fault: buscar and anulable both stop before this
    // point once one is recorded.
    falla_ = convertir(v, donde_ + clave, d);
    return !falla_;
  }

  // A reference, not a copy: the parsed object must outlive the Lector.
  const Json& objeto_;
  std::string donde_;
  Falla falla_;
};

Falla convertir(const Json& v, const std::string& donde, std::string& d) {
  if (!v.is_string()) return donde + " debe ser texto";
  d = v.get<std::string>();
  return std::nullopt;
}

Falla convertir(const Json& v, const std::string& donde, bool& d) {
  if (!v.is_boolean()) return donde + " debe ser booleano";
  d = v.get<bool>();
  return std::nullopt;
}

// Whole numbers only: the strict reader turns fractions and exponent forms into doubles.
template <class T>
requires std::is_integral_v<T> Falla convertir(const Json& v, const std::string& donde, T& d) {
  // Tested first because is_number_integer is also true for unsigned values, and reading a large
  // one as int64 would change it.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (!std::in_range<T>(u)) return donde + " fuera de rango";
    d = static_cast<T>(u);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    // The check comes before the cast, which would wrap silently: for a uint32 target, -1 is
    // refused instead of becoming 4294967295.
    if (!std::in_range<T>(i)) return donde + " fuera de rango";
    d = static_cast<T>(i);
    return std::nullopt;
  }
  return donde + " debe ser un entero";
}

template <class T>
Falla convertir(const Json& v, const std::string& donde, std::vector<T>& d) {
  if (!v.is_array()) return donde + " debe ser una lista";
  // The target is emptied first, so a fault midway leaves it partly filled; leer_config then
  // discards the whole record.
  d.clear();
  d.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i].is_null()) return donde + "[" + std::to_string(i) + "] no admite null";
    T elemento{};
    // The index becomes part of the path, so a wrong name in the third device reads
    // "aparatos[2].nombre debe ser texto".
    if (auto f = convertir(v[i], donde + "[" + std::to_string(i) + "]", elemento)) return f;
    d.push_back(std::move(elemento));
  }
  return std::nullopt;
}

template <class T>
Falla convertir(const Json& v, const std::string& donde, std::map<std::string, T>& d) {
  if (!v.is_object()) return donde + " debe ser un objeto";
  d.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->is_null()) return donde + "." + it.key() + " no admite null";
    T valor{};
    // Keys join the path with a dot, as in "bajada.x" for key x.
    if (auto f = convertir(*it, donde + "." + it.key(), valor)) return f;
    d.emplace(it.key(), std::move(valor));
  }
  return std::nullopt;
}

Falla convertir(const Json& v, const std::string& donde, Aparato& d) {
  if (!v.is_object()) return donde + " debe ser un objeto";
  Lector l(v, donde + ".");
  l.requerido("id", d.id);
  l.requerido("nombre", d.nombre);
  l.requerido("token_hash", d.token_hash);
  l.requerido("creado", d.creado);
  // From here on a missing member leaves the Aparato default, whereas a null or a wrong type still
  // fails the whole file.
  l.opcional("visto", d.visto);
  l.opcional("aprobado", d.aprobado);
  l.opcional("ip", d.ip);
  return l.falla();
}

Falla convertir(const Json& v, const std::string& donde, ConfigNube& d) {
  if (!v.is_object()) return donde + " debe ser un objeto";
  Lector l(v, donde + ".");
  // All four are required: the block is either complete or, through anulable in leer_config, null
  // or absent as a whole.
  l.requerido("url", d.url);
  l.requerido("llave", d.llave);
  l.requerido("correo", d.correo);
  l.requerido("clave", d.clave);
  return l.falla();
}

Falla convertir(const Json& v, const std::string& donde, ConfigPanel& d) {
  if (!v.is_object()) return donde + " debe ser un objeto";
  Lector l(v, donde + ".");
  l.requerido("activo", d.activo);
  l.opcional("codigo_hash", d.codigo_hash);
  l.opcional("secreto", d.secreto);
  l.opcional("url", d.url);
  return l.falla();
}

Falla convertir(const Json& v, const std::string& donde, ConfigCorreo& d) {
  if (!v.is_object()) return donde + " debe ser un objeto";
  Lector l(v, donde + ".");
  l.requerido("api_key", d.api_key);
  l.requerido("remitente", d.remitente);
  return l.falla();
}

// whatsapp_mes is a pair of different types: exactly [text, uint32].
void leer_mes_whatsapp(Lector& l, Config& c) {
  // When the member is absent both halves keep their defaults; for null, buscar has already
  // recorded the fault.
  const Json* v = l.buscar("whatsapp_mes", false);
  if (!v) return;
  if (!v->is_array() || v->size() != 2) {
    l.fallar("whatsapp_mes debe ser [texto, entero]");
    return;
  }
  // The size was checked above, so both positions exist. A fault in the second leaves the first
  // already assigned, but leer_config then returns no record.
  if (auto f = convertir((*v)[0], "whatsapp_mes[0]", c.whatsapp_mes_clave)) return l.fallar(*f);
  if (auto f = convertir((*v)[1], "whatsapp_mes[1]", c.whatsapp_mes_cuenta)) return l.fallar(*f);
}

}  // namespace

// One fault rejects the whole text and no partial record comes out; cargar_config then turns to
// the copy, or to config_inicial.
Resultado<Config> leer_config(std::string_view texto) {
  auto json = leer_json_estricto(texto);
  if (!json) return fallo(json.error());
  if (!json->is_object()) return fallo("la configuración debe ser un objeto");

  // Start from the record's defaults, not from config_inicial: the required members are
  // always read, every other missing member takes the default of its type.
  Config c;
  Lector l(*json, "");
  // Members with names not listed here are passed over without a fault, and disappear at the next
  // save because the writer prints only the record.
  l.requerido("nombre", c.nombre);
  l.requerido("puerto", c.puerto);
  l.requerido("clave_hash", c.clave_hash);
  // Still read so that cargar_config can turn each token into an approved device and empty the
  // list.
  l.opcional("tokens", c.tokens);
  l.opcional("aparatos", c.aparatos);
  l.anulable("nube", c.nube);
  l.anulable("carpeta_respaldo", c.carpeta_respaldo);
  l.opcional("bajada", c.bajada);
  l.opcional("bajada_id", c.bajada_id);
  l.opcional("ultimo_borrado_bajado", c.ultimo_borrado_bajado);
  l.opcional("asistente_hecho", c.asistente_hecho);
  l.anulable("ip_preferida", c.ip_preferida);
  l.opcional("id_instalacion", c.id_instalacion);
  l.opcional("panel", c.panel);
  l.opcional("actualizar_solo", c.actualizar_solo);
  l.opcional("super_hash", c.super_hash);
  l.anulable("correo", c.correo);
  l.anulable("banxico_token", c.banxico_token);
  l.anulable("whatsapp_token", c.whatsapp_token);
  leer_mes_whatsapp(l, c);
  // One check at the end is enough, since calls after the first fault do nothing. For a text
  // holding only nombre, the message is "falta puerto" and clave_hash is never looked up.
  if (auto f = l.falla()) return fallo(*f);
  return c;
}

}  // namespace velantro
