#include "api/ws.hpp"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "acceso/control_acceso.hpp"
#include "acceso/sesiones.hpp"
#include "acceso/texto.hpp"
#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/texto.hpp"
#include "estado/eventos.hpp"
#include "http/consulta.hpp"

namespace velantro {
namespace {

constexpr std::size_t LARGO_PARTE_APARATO = 20;
constexpr std::size_t LARGO_PARTE_AZAR = 6;

enum CampoConectar : std::size_t { APARATO, ZONA, SESION };
constexpr std::array<std::string_view, 3> CLAVES_CONECTAR{"aparato", "zona", "sesion"};

// Whether a comma-separated header list of that name holds the token (ASCII case ignored).
bool lista_con(const Peticion& p, std::string_view nombre, std::string_view token) {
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

// The hub's end of one connection: its entry in `conexiones` and its subscription.
class ConexionHub final : public ExtremoWs {
 public:
  // `aparato`: the paired device whose token opened the connection ("" for the main register).
  ConexionHub(Hub hub, Conectar conectar, std::string aparato)
      : hub_(std::move(hub)), conectar_(std::move(conectar)), aparato_(std::move(aparato)) {}

  Apertura abrir(std::function<void()> despertar) override {
    const std::string zona = zona_de_conexion(*hub_, conectar_.zona, conectar_.sesion);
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
    auto j = leer_json(texto);
    if (!j || !j->is_object()) return;
    auto t = j->find("t");
    if (t == j->end() || !t->is_string() || t->get<std::string>() != "zona") return;
    const std::string zona = zona_de_conexion(*hub_, texto_de(*j, "zona"), texto_de(*j, "sesion"));
    hub_->conexiones.con([&](std::map<std::string, std::string>& m) { m[id_] = zona; });
  }

  void cerrada() override {
    hub_->conexiones.con([&](std::map<std::string, std::string>& m) { m.erase(id_); });
  }

  // On the network thread only: the list is looked at again only when a new one was published.
  bool vigente() override {
    if (aparato_.empty()) return true;
    auto lista = aparatos_vigentes(*hub_);
    if (lista != vista_) {
      aprobado_ = aparato_aprobado(*lista, aparato_);
      vista_ = std::move(lista);
    }
    return aprobado_;
  }

 private:
  Hub hub_;
  Conectar conectar_;
  std::string id_;
  const std::string aparato_;
  std::shared_ptr<const std::vector<Aparato>> vista_;
  bool aprobado_ = false;
};

}  // namespace

Resultado<Conectar> conectar_de_consulta(std::string_view consulta) {
  Conectar c;
  // The values are kept as valid UTF-8, so they are always valid text.
  auto r = leer_consulta(consulta, CLAVES_CONECTAR, Utf8Invalido::reemplazar, [&](std::size_t i, std::string v) {
    (i == APARATO ? c.aparato : i == ZONA ? c.zona : c.sesion) = std::move(v);
    return Hecho{};
  });
  if (!r) return fallo(std::move(r.error()));
  return c;
}

std::string id_de_conexion(std::string_view aparato) {
  const std::string_view parte =
      aparato.empty() ? std::string_view("x") : primeros_caracteres(aparato, LARGO_PARTE_APARATO);
  return std::string(parte) + "-" + token_aleatorio().substr(0, LARGO_PARTE_AZAR);
}

std::string zona_de_conexion(EstadoHub& hub, std::string_view zona, std::string_view sesion) {
  if (zona.empty()) return {};
  const Credenciales c = resolver_credenciales(hub, sesion, {}, {});
  if (c.admin || c.zonas.contains("*") || c.zonas.contains(std::string(zona))) return std::string(zona);
  return {};
}

std::optional<std::string> falla_de_mejora(const Peticion& p) {
  if (p.metodo != "GET") return "Request method must be `GET`";
  if (!lista_con(p, "connection", "upgrade")) return "Connection header did not include 'upgrade'";
  if (!lista_con(p, "upgrade", "websocket")) return "`Upgrade` header did not include 'websocket'";
  const std::string* version = p.cabecera("sec-websocket-version");
  if (!version || *version != "13") return "`Sec-WebSocket-Version` header did not equal '13'";
  const std::string* llave = p.cabecera("sec-websocket-key");
  if (!llave) return "`Sec-WebSocket-Key` header missing";
  auto bytes = de_base64(*llave);
  if (!bytes || bytes->size() != 16) return "`Sec-WebSocket-Key` header is not 16 bytes in base64";
  return std::nullopt;
}

Respuesta api_ws(const Hub& hub, Peticion& p) {
  if (auto falla = falla_de_mejora(p)) return texto_plano(p.metodo == "GET" ? 400 : 405, std::move(*falla));
  auto conectar = conectar_de_consulta(p.consulta);
  if (!conectar) return consulta_invalida(conectar.error().mensaje);
  Respuesta r;
  r.estado = 101;
  // The main register needs no device; a device's connection lives only while it is approved.
  std::string aparato;
  if (p.acceso && !p.acceso->desde_caja && p.acceso->aparato) aparato = *p.acceso->aparato;
  r.websocket = std::make_shared<ConexionHub>(hub, std::move(*conectar), std::move(aparato));
  r.opciones_ws = hub->opciones_ws;
  return r;
}

}  // namespace velantro
