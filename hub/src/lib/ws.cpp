/*
 * Accepts websocket upgrades and keeps, for each open connection, an entry in the hub's
 * `conexiones` from its id to the zone it watches. api_ws checks the handshake and the query and
 * answers 101 with a ConexionHub. Its `abrir` registers the entry, subscribes to the channel and
 * prepares the greeting; `mensaje` changes the zone and `cerrada` removes the entry. Both rely on
 * the id chosen in `abrir`, which must therefore run first. A requested zone is stored only when
 * the session's credentials allow it.
 */
#include "lib/ws.hpp"

#include <memory>
#include <utility>

#include "acceso/sesiones.hpp"
#include "acceso/texto.hpp"
#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "lib/eventos.hpp"

namespace velantro {
namespace {

constexpr std::string_view PREFIJO_CONSULTA_INVALIDA = "Failed to deserialize query string: ";
constexpr std::size_t LARGO_PARTE_APARATO = 20;
constexpr std::size_t LARGO_PARTE_AZAR = 6;

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at the start of `t`, 0 when it is not one.
std::size_t largo_utf8(std::string_view t) {
  // The text must not be empty, as its first byte is read unchecked; `cont` tests the bounds
  // itself, so a sequence cut short gives 0.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  const auto cont = [&](std::size_t i) { return i < t.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return 0;  // overlong, surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    // Below F0 90 the form is overlong; above F4 8F it lies past U+10FFFF, the last code point.
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return 0;
    return 4;
  }
  return 0;
}

// Form decoding ("+" is a space, "%hh" a byte, a stray "%" stays), then every byte that is not
// well-formed UTF-8 becomes U+FFFD, so the values are always valid text.
std::string decodificar(std::string_view t) {
  std::string bytes;
  bytes.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < t.size() && valor_hex(t[i + 1]) >= 0 && valor_hex(t[i + 2]) >= 0) {
      bytes += static_cast<char>(valor_hex(t[i + 1]) * 16 + valor_hex(t[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  // Validated only after all escapes are bytes, since one character may span several: "%C3%B1" is
  // a single "ñ".
  std::string r;
  r.reserve(bytes.size());
  std::string_view resto = bytes;
  while (!resto.empty()) {
    if (auto n = largo_utf8(resto)) {
      r.append(resto.substr(0, n));
      resto.remove_prefix(n);
    } else {
      r += "\xEF\xBF\xBD";
      // Advances a single byte, so valid text right after a broken sequence is kept: E2 82 41
      // gives two U+FFFD and "A".
      resto.remove_prefix(1);
    }
  }
  return r;
}

// The first `n` characters (code points) of valid UTF-8 text.
std::string_view primeros_caracteres(std::string_view t, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < t.size(); ++k) {
    // The fallback of 1 keeps the loop moving if the text is not valid after all.
    const std::size_t l = largo_utf8(t.substr(i));
    i += l ? l : 1;
  }
  return t.substr(0, i);
}

// Whether a comma-separated header list of that name holds the token (ASCII case ignored).
bool lista_con(const Peticion& p, std::string_view nombre, std::string_view token) {
  // Goes on through repeated headers of the same name. "keep-alive, Upgrade" holds the token
  // "upgrade".
  for (const auto& [n, v] : p.cabeceras) {
    if (!iguales_sin_mayusculas(n, nombre)) continue;
    std::string_view resto = v;
    while (true) {
      const auto coma = resto.find(',');
      std::string_view pieza = resto.substr(0, coma);
      while (!pieza.empty() && (pieza.front() == ' ' || pieza.front() == '\t')) pieza.remove_prefix(1);
      while (!pieza.empty() && (pieza.back() == ' ' || pieza.back() == '\t')) pieza.remove_suffix(1);
      if (iguales_sin_mayusculas(pieza, token)) return true;
      if (coma == std::string_view::npos) break;
      resto.remove_prefix(coma + 1);
    }
  }
  return false;
}

// A missing member or one of another type counts as empty, so a "zona" message without `zona`
// clears the connection's zone.
std::string texto_miembro(const Json& j, const char* nombre) {
  auto it = j.find(nombre);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The hub's end of one connection: its entry in `conexiones` and its subscription.
class ConexionHub final : public ExtremoWs {
 public:
  ConexionHub(Hub hub, Conectar conectar) : hub_(std::move(hub)), conectar_(std::move(conectar)) {}

  Apertura abrir(std::function<void()> despertar) override {
    const std::string zona = zona_de_conexion(*hub_, conectar_.zona, conectar_.sesion);
    // The id is tested and inserted within one `con` call; split in two, another connection could
    // take the same id in between.
    hub_->conexiones.con([&](std::map<std::string, std::string>& t) {
      // Six random hex digits rarely repeat; when they do, a repeat would share one entry.
      do id_ = id_de_conexion(conectar_.aparato);
      while (t.contains(id_));
      t.emplace(id_, zona);
    });
    Apertura a;
    // Subscribed before the greeting is built: an event sent meanwhile follows the greeting.
    if (hub_->canal) a.suscripcion = hub_->canal->suscribir(std::move(despertar));
    a.saludo = texto_canonico(evento_estado(*hub_));
    a.recargar = texto_canonico(Json{{"t", "recargar"}});
    return a;
  }

  void mensaje(std::string texto) override {
    // Anything but a JSON object whose `t` is "zona" is ignored without an answer.
    auto j = leer_json(texto);
    if (!j || !j->is_object()) return;
    auto t = j->find("t");
    if (t == j->end() || !t->is_string() || t->get<std::string>() != "zona") return;
    // Uses the session sent in this message, not the one from the query. A zone it does not allow
    // comes back empty and replaces the previous one.
    const std::string zona = zona_de_conexion(*hub_, texto_miembro(*j, "zona"), texto_miembro(*j, "sesion"));
    // Assigning creates the entry if it is absent, so messages must not be delivered after
    // `cerrada`.
    hub_->conexiones.con([&](std::map<std::string, std::string>& m) { m[id_] = zona; });
  }

  void cerrada() override {
    hub_->conexiones.con([&](std::map<std::string, std::string>& m) { m.erase(id_); });
  }

 private:
  Hub hub_;
  Conectar conectar_;
  std::string id_;
};

}  // namespace

// Unknown keys are ignored and missing ones stay empty; "zona=a&zona=b" is an error.
Resultado<Conectar> conectar_de_consulta(std::string_view consulta) {
  Conectar c;
  bool visto_aparato = false, visto_zona = false, visto_sesion = false;
  while (!consulta.empty()) {
    const auto amp = consulta.find('&');
    const std::string_view par = consulta.substr(0, amp);
    consulta = amp == std::string_view::npos ? std::string_view{} : consulta.substr(amp + 1);
    if (par.empty()) continue;
    const auto igual = par.find('=');
    const std::string clave = decodificar(par.substr(0, igual));
    std::string valor = igual == std::string_view::npos ? std::string() : decodificar(par.substr(igual + 1));
    // Null marks a key that is not one of the three; otherwise it points at the flag that detects
    // a repeat.
    bool* visto = clave == "aparato" ? &visto_aparato : clave == "zona" ? &visto_zona : clave == "sesion" ? &visto_sesion : nullptr;
    if (!visto) continue;
    if (*visto) return fallo("duplicate field `" + clave + "`");
    *visto = true;
    (clave == "aparato" ? c.aparato : clave == "zona" ? c.zona : c.sesion) = std::move(valor);
  }
  return c;
}

// "caja" with a token starting "a1b2c3" gives "caja-a1b2c3"; an empty device name becomes "x". The
// device part is cut by characters, so no UTF-8 sequence is split.
std::string id_de_conexion(std::string_view aparato) {
  const std::string_view parte = aparato.empty() ? std::string_view("x") : primeros_caracteres(aparato, LARGO_PARTE_APARATO);
  return std::string(parte) + "-" + token_aleatorio().substr(0, LARGO_PARTE_AZAR);
}

// Gives back the zone when the session may watch it: an administrator, a "*" among its zones, or
// that very zone. Otherwise the result is empty, not an error, and the connection stays open
// without a zone.
std::string zona_de_conexion(EstadoHub& hub, std::string_view zona, std::string_view sesion) {
  if (zona.empty()) return {};
  const Credenciales c = resolver_credenciales(hub, sesion, {}, {});
  if (c.admin || c.zonas.contains("*") || c.zonas.contains(std::string(zona))) return std::string(zona);
  return {};
}

std::optional<std::string> falla_de_mejora(const Peticion& p) {
  // The method is tested first, which lets api_ws answer 405 for a wrong method and 400 for every
  // other failure.
  if (p.metodo != "GET") return "Request method must be `GET`";
  if (!lista_con(p, "connection", "upgrade")) return "Connection header did not include 'upgrade'";
  if (!lista_con(p, "upgrade", "websocket")) return "`Upgrade` header did not include 'websocket'";
  const std::string* version = p.cabecera("sec-websocket-version");
  if (!version || *version != "13") return "`Sec-WebSocket-Version` header did not equal '13'";
  const std::string* llave = p.cabecera("sec-websocket-key");
  if (!llave) return "`Sec-WebSocket-Key` header missing";
  auto bytes = de_base64(*llave);
  // The length is that of the decoded bytes, not of the base64 text.
  if (!bytes || bytes->size() != 16) return "`Sec-WebSocket-Key` header is not 16 bytes in base64";
  return std::nullopt;
}

Respuesta api_ws(const Hub& hub, Peticion& p) {
  if (auto falla = falla_de_mejora(p)) return texto_plano(p.metodo == "GET" ? 400 : 405, std::move(*falla));
  auto conectar = conectar_de_consulta(p.consulta);
  if (!conectar) return texto_plano(400, std::string(PREFIJO_CONSULTA_INVALIDA) + conectar.error().mensaje);
  Respuesta r;
  r.estado = 101;
  // Only creates the object; nothing is registered in `conexiones` until its `abrir` is called.
  r.websocket = std::make_shared<ConexionHub>(hub, std::move(*conectar));
  r.opciones_ws = hub->opciones_ws;
  return r;
}

}  // namespace velantro
