/*
 * Decides which addresses belong to the hub's page and runs the commands that page sends to the
 * desktop. A bridge call enters at atender_puente, which checks the view's address and the
 * message's shape, then passes the command to manejar_comando; the answer travels back through a
 * callback that turns JSON into text. The window's navigations take a separate path through
 * decidir_navegacion, which relies on the same origin parser. No state is kept here: folders,
 * port, links and dialogs are reached through the Contexto passed in.
 */
#include "main/comandos.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <system_error>

#include "comun/archivos.hpp"
#include "comun/cripto.hpp"
#include "comun/texto.hpp"

namespace velantro::caja {
namespace fs = std::filesystem;

namespace {

// Compared with a lower-cased extension, so entries must be lower case.
constexpr std::array<std::string_view, 8> TIPOS_PERMITIDOS{"csv", "xlsx", "pdf", "json", "png", "jpg", "txt", "xml"};
// Both limits are needed: 120 characters of three bytes each make 360 bytes, which the byte limit
// then cuts to 85 characters.
constexpr std::size_t MAXIMO_CARACTERES = 120;
constexpr std::size_t MAXIMO_BYTES = 255;  // a file name on Linux file systems

// Scheme and host are stored in lower case, so plain comparison is enough; an IPv6 host keeps its
// brackets.
struct Origen {
  std::string esquema;
  std::string host;
  unsigned puerto = 0;
};

// scheme://host[:port] followed by "/", "?", "#" or nothing. No userinfo: "http://127.0.0.1:8765@x/"
// names the host x.
std::optional<Origen> leer_origen(std::string_view uri) {
  const auto fin_esquema = uri.find("://");
  if (fin_esquema == std::string_view::npos || fin_esquema == 0) return std::nullopt;
  Origen o;
  o.esquema = minusculas(uri.substr(0, fin_esquema));
  std::string_view resto = uri.substr(fin_esquema + 3);
  const std::string_view autoridad = resto.substr(0, resto.find_first_of("/?#"));
  // URL parsers that follow the WHATWG rules read "\" as "/" in http addresses, so accepting it
  // could make the host seen here differ from the one loaded.
  if (autoridad.find_first_of("@\\") != std::string_view::npos || autoridad.empty()) return std::nullopt;
  std::string_view host = autoridad;
  std::string_view puerto;
  // An IPv6 address contains colons itself, so its port is looked for after the bracket:
  // "[::1]:8765" gives host "[::1]" and port "8765".
  if (host.front() == '[') {
    const auto cierre = host.find(']');
    if (cierre == std::string_view::npos) return std::nullopt;
    puerto = host.substr(cierre + 1);
    host = host.substr(0, cierre + 1);
    if (!puerto.empty() && puerto.front() != ':') return std::nullopt;
    if (!puerto.empty()) puerto.remove_prefix(1);
  } else if (const auto dos = host.find(':'); dos != std::string_view::npos) {
    puerto = host.substr(dos + 1);
    host = host.substr(0, dos);
  }
  o.host = minusculas(host);
  if (puerto.empty()) {
    o.puerto = o.esquema == "https" ? 443 : 80;
  } else {
    // The whole text must be a number: "80a" stops before the "a" and is refused, and so is 65536.
    auto [p, ec] = std::from_chars(puerto.data(), puerto.data() + puerto.size(), o.puerto);
    if (ec != std::errc() || p != puerto.data() + puerto.size() || o.puerto > 65535) return std::nullopt;
  }
  return o;
}

// Combining accents are not alphabetic on their own, so "e" followed by U+0301 becomes "e-" in an
// export name, while the single character "é" is kept.
bool letra_o_digito(UChar32 c) {
  if (u_isUAlphabetic(c)) return true;
  const auto t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// The first `n` bytes at most, never cutting a character.
std::string_view hasta_bytes(std::string_view t, std::size_t n) {
  if (t.size() <= n) return t;
  std::size_t fin = 0;
  while (fin < t.size()) {
    std::size_t l = largo_utf8(t.substr(fin));
    // A sequence of unknown length counts as one byte; without this the loop would never advance.
    if (l == 0) l = 1;
    if (fin + l > n) break;
    fin += l;
  }
  return t.substr(0, fin);
}

Json texto_o_nada(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }

// The pointer looks into `a`, so it is valid while that object lives unchanged. Null covers both a
// missing argument and one of another type.
const std::string* argumento_texto(const Json& a, std::string_view nombre) {
  auto it = a.find(nombre);
  if (it == a.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// Data and name are both checked before anything is written. The content then goes to a temporary
// file in the same folder and is renamed, so the final name does not appear with half its bytes.
Resultado<Json> guardar_archivo(const Contexto& c, const std::string& nombre, const std::string& datos) {
  const fs::path carpeta = carpeta_exportaciones(c);
  std::error_code ec;
  fs::create_directories(carpeta, ec);
  if (ec) return fallo(ec.message());
  auto bytes = de_base64(datos);
  if (!bytes) return fallo("Los datos no son Base64 válido");
  auto limpio = nombre_exportacion(nombre);
  if (!limpio) return fallo(std::move(limpio.error()));
  // The cleaned name holds no "/" and no leading dot, so the target is directly inside the folder:
  // "../a.csv" becomes "..-a.csv" and then "-a.csv".
  const fs::path destino = carpeta / *limpio;
  // Export names cannot begin with ".", so a temporary file cannot share a name with a finished
  // one.
  const fs::path tmp = carpeta / ("." + token_aleatorio().substr(0, 16) + ".tmp");
  std::string_view contenido(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto e = escribir_y_sincronizar(tmp, contenido, 0644); !e) {
    fs::remove(tmp, ec);
    return fallo(std::move(e.error()));
  }
  if (auto e = renombrar_y_sincronizar(tmp, destino); !e) {
    fs::remove(tmp, ec);
    return fallo(std::move(e.error()));
  }
  return Json(destino.string());
}

// Creates the folder first, so that it can be opened before the first export or backup exists.
Resultado<Json> abrir_carpeta(const Contexto& c, std::string_view cual) {
  auto carpeta = carpeta_de(c, cual);
  if (!carpeta) return fallo(std::move(carpeta.error()));
  std::error_code ec;
  fs::create_directories(*carpeta, ec);  // a failure shows in the check below
  // Only a folder is revealed: the backup folder's path comes over HTTP, and a file there must
  // never be opened by its default program.
  auto estado = fs::status(*carpeta, ec);
  if (ec) return fallo(ec.message());
  if (!fs::is_directory(estado)) return fallo(std::make_error_code(std::errc::not_a_directory).message());
  if (!c.revelar) return fallo("No hay explorador de archivos");
  if (auto r = c.revelar(*carpeta); !r) return fallo(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace

bool es_origen_hub(std::string_view uri, std::uint16_t puerto) {
  auto o = leer_origen(uri);
  return o && o->esquema == "http" && (o->host == "127.0.0.1" || o->host == "localhost") && o->puerto == puerto;
}

plataforma::Navegacion decidir_navegacion(std::string_view uri, std::uint16_t puerto) {
  using plataforma::Navegacion;
  // Tested before the general http case below, which would send the hub's own page to the system's
  // handler.
  if (es_origen_hub(uri, puerto)) return Navegacion::permitir;
  // A download the page makes from its own data.
  if (uri.size() > 5 && minusculas(uri.substr(0, 5)) == "blob:" && es_origen_hub(uri.substr(5), puerto))
    return Navegacion::permitir;
  const auto dos = uri.find(':');
  if (dos == std::string_view::npos) return Navegacion::descartar;
  const std::string esquema = minusculas(uri.substr(0, dos));
  if (esquema == "mailto") return Navegacion::externa;
  // An http address that leer_origen refuses, such as one with userinfo, falls through and is
  // dropped.
  if ((esquema == "http" || esquema == "https") && leer_origen(uri)) return Navegacion::externa;
  return Navegacion::descartar;
}

// The handler name in the script must equal NOMBRE_PUENTE, under which the window registers it.
// Without a handler nothing is defined, so a page can test for the object. Failures reject with
// the bare message text when the error carries one.
std::string script_puente() {
  return R"JS((() => {
  const manejadores = window.webkit && window.webkit.messageHandlers;
  const h = manejadores && manejadores.velantroEscritorio;
  if (!h) return;
  const invocar = (comando, argumentos) =>
    h.postMessage(JSON.stringify({ comando, argumentos: argumentos === undefined ? {} : argumentos })).then(
      (t) => JSON.parse(t),
      (e) => Promise.reject(e && typeof e === 'object' && 'message' in e ? e.message : e));
  Object.defineProperty(window, 'velantroEscritorio', { value: Object.freeze({ invocar }), configurable: false });
})();)JS";
}

// The type is judged last, on the name as it will be saved, because cutting can remove the
// extension: 130 letters followed by ".csv" shrink to 120 letters with no dot and are refused.
Resultado<std::string> nombre_exportacion(std::string_view nombre) {
  std::string limpio;
  const auto* p = reinterpret_cast<const std::uint8_t*>(nombre.data());
  const auto largo = static_cast<std::int32_t>(nombre.size());
  for (std::int32_t i = 0; i < largo;) {
    const std::int32_t inicio = i;
    UChar32 c;
    // Advances i past one character and leaves c negative for malformed UTF-8, which then becomes
    // "-".
    U8_NEXT(p, i, largo, c);
    const bool se_queda = c >= 0 && (letra_o_digito(c) || c == '-' || c == '_' || c == '.');
    if (se_queda)
      limpio.append(nombre.substr(inicio, i - inicio));
    else
      limpio += '-';
  }
  // ".csv" turns into "csv", which has no dot left and is refused below; a name of dots alone
  // becomes empty.
  const auto sin_puntos = limpio.find_first_not_of('.');
  limpio.erase(0, sin_puntos == std::string::npos ? limpio.size() : sin_puntos);
  std::string corto(hasta_bytes(primeros_caracteres(limpio, MAXIMO_CARACTERES), MAXIMO_BYTES));
  // The last dot decides: "a.csv.exe" has type "exe". The comparison ignores case, but the
  // returned name keeps its own, as in "Ventas.CSV".
  const auto punto = corto.rfind('.');
  if (punto == std::string::npos) return fallo(std::string(TIPO_NO_PERMITIDO));
  const std::string tipo = minusculas(std::string_view(corto).substr(punto + 1));
  for (auto t : TIPOS_PERMITIDOS)
    if (tipo == t) return corto;
  return fallo(std::string(TIPO_NO_PERMITIDO));
}

fs::path carpeta_exportaciones(const Contexto& c) { return c.carpeta_datos / "exportaciones"; }

Resultado<fs::path> carpeta_de(const Contexto& c, std::string_view cual) {
  if (cual == "respaldos") return c.carpeta_respaldos ? c.carpeta_respaldos() : c.carpeta_datos / "respaldos";
  if (cual == "exportaciones") return carpeta_exportaciones(c);
  return fallo(std::string(CARPETA_NO_PERMITIDA));
}

// Calls listo once on each path, except that elegir_carpeta hands it to the dialog, which answers
// later.
void manejar_comando(const Contexto& c, std::string_view comando, const Json& a,
                     std::function<void(Resultado<Json>)> listo) {
  if (comando == "info_caja") {
    Json r = Json::object();
    r["datos"] = c.carpeta_datos.string();
    r["ip"] = c.ip ? c.ip() : "";
    r["puerto"] = c.puerto ? c.puerto() : 0;
    r["qr"] = c.enlace ? c.enlace() : "";
    r["version"] = VELANTRO_VERSION;
    return listo(std::move(r));
  }
  if (comando == "abrir_carpeta") {
    const std::string* cual = argumento_texto(a, "cual");
    if (!cual) return listo(fallo(std::string(ARGUMENTOS_INVALIDOS)));
    return listo(abrir_carpeta(c, *cual));
  }
  if (comando == "elegir_carpeta") {
    if (!c.elegir_carpeta) return listo(Json(nullptr));
    // listo is copied into the callback because this function returns before the user has chosen;
    // a cancelled choice arrives as null.
    return c.elegir_carpeta([listo](std::optional<std::string> ruta) { listo(texto_o_nada(ruta)); });
  }
  if (comando == "guardar_archivo") {
    const std::string* nombre = argumento_texto(a, "nombre");
    const std::string* datos = argumento_texto(a, "datos");
    if (!nombre || !datos) return listo(fallo(std::string(ARGUMENTOS_INVALIDOS)));
    return listo(guardar_archivo(c, *nombre, *datos));
  }
  listo(fallo(std::string(COMANDO_DESCONOCIDO)));
}

void atender_puente(const Contexto& c, plataforma::LlamadaPuente llamada) {
  auto responder = [r = std::move(llamada.responder)](Resultado<Json> v) {
    if (!v) return r(fallo(std::move(v.error())));
    // Paths may hold bytes that are not UTF-8; the replace handler substitutes them where the
    // default one would throw.
    r(v->dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  const std::uint16_t puerto = c.puerto ? c.puerto() : 0;
  if (!es_origen_hub(llamada.uri_vista, puerto)) return responder(fallo(std::string(ORIGEN_NO_PERMITIDO)));
  auto m = leer_json(llamada.mensaje);
  if (!m || !m->is_object()) return responder(fallo(std::string(ARGUMENTOS_INVALIDOS)));
  auto comando = m->find("comando");
  if (comando == m->end() || !comando->is_string()) return responder(fallo(std::string(COMANDO_DESCONOCIDO)));
  Json argumentos = Json::object();
  // Missing or null arguments count as {}; an array or a plain value is refused.
  if (auto a = m->find("argumentos"); a != m->end() && !a->is_null()) {
    if (!a->is_object()) return responder(fallo(std::string(ARGUMENTOS_INVALIDOS)));
    argumentos = *a;
  }
  // The command text and argumentos die when this function returns, so a command that answers
  // later must copy what it needs.
  manejar_comando(c, comando->get<std::string>(), argumentos, std::move(responder));
}

}  // namespace velantro::caja
