// The whole route table through the real router, in-process, for every caller and peer: who
// reaches which handler, what the access layer answers instead, and the headers of every answer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "acceso/control_acceso.hpp"
#include "api/rutas.hpp"
#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/hub_con_registro.hpp"
#include "soporte/peticiones.hpp"

namespace velantro {
namespace {

// The state keeps just the digests of the first two; the third is registered nowhere.
constexpr std::string_view TOKEN_APROBADO = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr std::string_view TOKEN_PENDIENTE = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
constexpr std::string_view TOKEN_DESCONOCIDO = "cccccccccccccccccccccccccccccccccccccccccccccccc";

// A hub state with a real store, two paired devices and a web folder, and its real router.
class Caja {
 public:
  Caja() : hub_(base_.hub()) {
    hub_->carpeta_web = web_.ruta();
    std::ofstream(hub_->carpeta_web / "index.html") << "<!doctype html><title>Velantro</title>";
    // The same port that `peticion` puts in the Host header.
    hub_->puerto_forzado = 8765;
    hub_->config.con([&](Config& k) {
      // The two devices differ in the flag before the address: true is approved, false still waits
      // for approval.
      k.aparatos.push_back(Aparato{"tab-aprobada", "Barra", sha256_hex(TOKEN_APROBADO), 1, 1, true, "192.168.1.40"});
      k.aparatos.push_back(
          Aparato{"tab-pendiente", "Terraza", sha256_hex(TOKEN_PENDIENTE), 1, 1, false, "192.168.1.41"});
      // Called after both devices are in the list and still inside the access to the
      // configuration, so the published list is the complete one.
      publicar_aparatos(*hub_, k.aparatos);
    });
    router_ = armar_router(hub_);
  }
  // The body of a destructor runs before the members are destroyed, so the channel goes while the
  // hub, the router and the store still exist.
  ~Caja() { hub_->canal.reset(); }

  Respuesta atender(Peticion p) { return pruebas::respuesta_final(router_.atender(p)); }
  EstadoHub& estado() { return *hub_; }

 private:
  // Members are built in this order and destroyed in reverse. `hub_` comes from `base_`, so
  // `base_` has to be declared first.
  pruebas::HubConRegistro base_{1'760'000'000'000};
  pruebas::CarpetaTemporal web_;
  Hub hub_;
  Router router_;
};

// How much of the access layer applies. An `exenta` route skips the device check, `aparato` needs
// an approved device or the register itself, `solo_caja` accepts just the register, and `pagina`
// passes after Host and Origin.
enum class Clase { exenta, aparato, solo_caja, pagina };
// What the request carries, not where it comes from: `caja` means no token at all, and from the
// local network that is an unlinked device. The two `ajeno` callers send no token either.
enum class Quien { caja, aprobado, pendiente, sin_enlace, host_ajeno, origen_ajeno };

struct Respondido {
  unsigned estado;
  std::string_view cuerpo;  // "" when the body is not compared
  bool pagina = false;      // the folder's index.html is the body
};

// One route as a caller that passes the access layer gets it answered in this state: the
// register's own computer, and an approved tablet.
struct Fila {
  const char* metodo;
  const char* destino;
  Clase clase;
  Respondido en_caja;
  // Not read for `solo_caja` rows, since `esperado` refuses other peers first. On `exenta` and
  // `pagina` rows it also serves tablets that are not approved.
  Respondido en_aparato;
};

constexpr Respondido NADA_QUE_REINTENTAR{200, R"({"ok":true,"reformadas":0})"};
constexpr Respondido SIN_TOKEN_BMX{503, R"({"error":"Falta el token de Banxico en la configuración de la caja"})"};
constexpr Respondido SOLO_FACTURACION{403, R"({"error":"La facturación se hace en Administración"})"};
// POST and PUT requests carry `{}`, so a 422 that names the missing field proves that the request
// got past the access layer to the handler.
constexpr Respondido FALTA_ASUNTO{422,
                                  "Failed to deserialize the JSON body into the target type: missing field `asunto`"};
constexpr Respondido FALTA_PARA{422, "Failed to deserialize the JSON body into the target type: missing field `para`"};
constexpr Respondido FALTA_CODIGO{422,
                                  "Failed to deserialize the JSON body into the target type: missing field `codigo`"};
constexpr Respondido FALTA_OPS{422, "Failed to deserialize the JSON body into the target type: missing field `ops`"};
constexpr Respondido FALTA_ACCION{422,
                                  "Failed to deserialize the JSON body into the target type: missing field `accion`"};
// The state is given no local key, so pairing stops here before a key could be compared.
constexpr Respondido SIN_CLAVE_LOCAL{
    409, R"({"error":"La caja todavía no tiene clave del local: enlaza este aparato con el QR de la caja"})"};
constexpr Respondido SIN_CLAVE_PROVEEDOR{
    401, R"({"error":"Esta caja todavía no tiene contraseña del proveedor: entra con un boleto de servicio"})"};
constexpr Respondido FALTA_CORTE{422,
                                 "Failed to deserialize the JSON body into the target type: missing field `corte`"};
constexpr Respondido FALTA_REGISTRO{
    422, "Failed to deserialize the JSON body into the target type: missing field `registro`"};
constexpr Respondido FALTA_CLAVE{
    422, "Failed to deserialize the JSON body into the target type: missing field `claveLocal`"};
constexpr Respondido SIN_ADMIN_RESPALDO{403, R"({"error":"El respaldo se descarga desde Administración"})"};
// A server error that this state is expected to give: no register document is stored, as the
// `null` from /api/registro also shows.
constexpr Respondido REGISTRO_VACIO{500, R"({"error":"registro vacío"})"};
// The folder service (no embedded tree): index.html, with 404 for a path that names no file.
constexpr Respondido LA_PAGINA{200, "", true};
constexpr Respondido LA_PAGINA_404{404, "", true};

// Each row runs 24 times against one shared state, four peers by six callers, so its request must
// not change what a later row or round expects. A new route that stores something from `{}` would
// break that. Some refusals come from the handler and not from the access layer: /api/bitacora
// answers the register but gives an approved tablet 403. Exemption goes by the exact path, so
// /api/info/ with its final slash needs an approved device.
const std::vector<Fila> TABLA = {
    {"GET", "/api/info", Clase::exenta, {200, ""}, {200, ""}},
    {"GET", "/api/sesion", Clase::exenta, {200, R"({"ok":true})"}, {200, R"({"ok":true})"}},
    {"POST", "/api/enlazar", Clase::exenta, SIN_CLAVE_LOCAL, SIN_CLAVE_LOCAL},
    {"POST", "/api/entrar", Clase::aparato, FALTA_CODIGO, FALTA_CODIGO},
    {"POST", "/api/salir", Clase::aparato, {200, R"({"ok":true})"}, {200, R"({"ok":true})"}},
    {"POST", "/api/verificar", Clase::aparato, FALTA_CODIGO, FALTA_CODIGO},
    {"POST", "/api/super", Clase::aparato, SIN_CLAVE_PROVEEDOR, SIN_CLAVE_PROVEEDOR},
    {"POST", "/api/super/accion", Clase::aparato, FALTA_ACCION, FALTA_ACCION},
    {"GET", "/api/registro", Clase::aparato, {200, "null"}, {200, "null"}},
    {"GET", "/api/respaldo", Clase::aparato, SIN_ADMIN_RESPALDO, SIN_ADMIN_RESPALDO},
    {"POST", "/api/sembrar", Clase::aparato, FALTA_OPS, FALTA_OPS},
    {"POST", "/api/ops", Clase::aparato, FALTA_OPS, FALTA_OPS},
    {"POST", "/api/cerrar-turno", Clase::aparato, FALTA_CORTE, FALTA_CORTE},
    {"POST", "/api/corte-automatico", Clase::aparato, FALTA_CORTE, FALTA_CORTE},
    {"GET",
     "/api/cortes/verificar",
     Clase::aparato,
     {403, R"({"error":"Solo Administración"})"},
     {403, R"({"error":"Solo Administración"})"}},
    {"POST", "/api/restaurar", Clase::aparato, FALTA_REGISTRO, FALTA_REGISTRO},
    {"POST",
     "/api/imprimir",
     Clase::aparato,
     {422, "Failed to deserialize the JSON body into the target type: missing field `ip`"},
     {422, ""}},
    {"GET", "/api/timbrado/a/b", Clase::aparato, SOLO_FACTURACION, SOLO_FACTURACION},
    {"POST", "/api/timbrado/a/b", Clase::aparato, SOLO_FACTURACION, SOLO_FACTURACION},
    {"GET",
     "/api/bitacora",
     Clase::aparato,
     {200, R"({"entradas":[]})"},
     {403, R"({"error":"La bitácora se ve en Administración"})"}},
    {"POST", "/api/correo", Clase::aparato, FALTA_ASUNTO, FALTA_ASUNTO},
    {"POST", "/api/whatsapp", Clase::aparato, FALTA_PARA, FALTA_PARA},
    {"GET", "/api/tipo-cambio", Clase::aparato, SIN_TOKEN_BMX, SIN_TOKEN_BMX},
    {"GET", "/api/config", Clase::solo_caja, {200, ""}, {200, ""}},
    {"POST", "/api/config", Clase::solo_caja, {200, ""}, {200, ""}},
    {"POST", "/api/primer-arranque", Clase::solo_caja, FALTA_CLAVE, FALTA_CLAVE},
    {"GET", "/api/aparatos", Clase::solo_caja, {200, ""}, {200, ""}},
    {"POST", "/api/aparatos", Clase::solo_caja, FALTA_ACCION, FALTA_ACCION},
    {"GET", "/api/panel", Clase::solo_caja, {200, ""}, {200, ""}},
    {"POST", "/api/panel", Clase::solo_caja, {200, ""}, {200, ""}},
    {"GET", "/api/actualizacion", Clase::solo_caja, {200, ""}, {200, ""}},
    {"POST", "/api/actualizacion", Clase::solo_caja, {200, ""}, {200, ""}},
    {"POST", "/api/respaldo-ahora", Clase::solo_caja, REGISTRO_VACIO, REGISTRO_VACIO},
    {"POST", "/api/nube/reintentar", Clase::solo_caja, NADA_QUE_REINTENTAR, NADA_QUE_REINTENTAR},
    {"GET", "/ws", Clase::aparato, {101, ""}, {101, ""}},
    // No route claims these: the page, after the device check under /api/.
    {"GET", "/api/nada", Clase::aparato, LA_PAGINA_404, LA_PAGINA_404},
    {"GET", "/api/info/", Clase::aparato, LA_PAGINA_404, LA_PAGINA_404},
    {"PUT", "/api/ops", Clase::aparato, {405, ""}, {405, ""}},
    {"GET", "/", Clase::pagina, LA_PAGINA, LA_PAGINA},
    {"GET", "/mesas/12", Clase::pagina, LA_PAGINA_404, LA_PAGINA_404},
};

struct Par {
  const char* nombre;
  const char* ip;
  bool es_caja;
};
// Just the two plain loopback forms count as the register. The IPv4 address written inside IPv6 is
// treated like a tablet. The last address is the one stored for the approved device, yet it gives
// no rights by itself: without the token the answer is 401.
constexpr Par PARES[] = {{"ipv4_loopback", "127.0.0.1", true},
                         {"ipv6_loopback", "::1", true},
                         {"ipv4_en_ipv6", "::ffff:127.0.0.1", false},
                         {"red_local", "192.168.1.40", false}};

const char* nombre_de(Quien q) {
  switch (q) {
    case Quien::caja: return "sin_token";
    case Quien::aprobado: return "aprobado";
    case Quien::pendiente: return "pendiente";
    case Quien::sin_enlace: return "sin_enlace";
    case Quien::host_ajeno: return "host_ajeno";
    case Quien::origen_ajeno: return "origen_ajeno";
  }
  // Reached just for a value outside the enumeration. The switch has no default, which lets a
  // compiler warn when a new caller is not named.
  return "?";
}

Peticion peticion(const Fila& f, const Par& par, Quien q) {
  Peticion p;
  p.metodo = f.metodo;
  p.destino = f.destino;
  // Equal to `destino` because no row has a query string.
  p.ruta = f.destino;
  p.ip_par = par.ip;
  p.cabeceras.emplace_back("host", q == Quien::host_ajeno ? "ejemplo.com:8765" : "192.168.1.20:8765");
  // The other callers send no Origin, and the missing header is accepted.
  if (q == Quien::origen_ajeno) p.cabeceras.emplace_back("origin", "http://ejemplo.com");
  if (q == Quien::aprobado) p.cabeceras.emplace_back("x-enlace", std::string(TOKEN_APROBADO));
  if (q == Quien::pendiente) p.cabeceras.emplace_back("x-enlace", std::string(TOKEN_PENDIENTE));
  if (q == Quien::sin_enlace) p.cabeceras.emplace_back("x-enlace", std::string(TOKEN_DESCONOCIDO));
  if (p.metodo == "POST" || p.metodo == "PUT") {
    p.cabeceras.emplace_back("content-type", "application/json");
    p.cuerpo = "{}";
  }
  // A WebSocket upgrade needs these headers; the rows expect 101 for callers that are let in. They
  // are sent for refused callers too, so the refusal comes from the access layer and not from a
  // bad handshake.
  if (p.ruta == "/ws") {
    p.cabeceras.emplace_back("upgrade", "websocket");
    p.cabeceras.emplace_back("connection", "Upgrade");
    p.cabeceras.emplace_back("sec-websocket-version", "13");
    p.cabeceras.emplace_back("sec-websocket-key", "dGhlIHNhbXBsZSBub25jZQ==");
  }
  return p;
}

// The access layer's order: Host, Origin, the device check, the main-register check, and only
// then the handler.
Respondido esperado(const Fila& f, const Par& par, Quien q) {
  if (q == Quien::host_ajeno) return {403, MENSAJE_HOST};
  if (q == Quien::origen_ajeno) return {403, R"({"error":"Origen no permitido"})"};
  if (f.clase == Clase::pagina) return par.es_caja ? f.en_caja : f.en_aparato;
  // A device's own status depends on which device asks.
  if (std::string_view(f.destino) == "/api/sesion" && !par.es_caja) {
    if (q == Quien::pendiente)
      return {403, R"({"error":"Falta que alguien apruebe este aparato en la pantalla de la caja","pendiente":true})"};
    if (q != Quien::aprobado) return {401, R"({"error":"sin enlace"})"};
  }
  // The register needs no token, and an unknown or pending one does not count against it.
  const bool permitido = par.es_caja || q == Quien::aprobado;
  // Before the main-register check, so on /api/config an unlinked tablet gets this 401 and an
  // approved one the 403 of the next line.
  if (f.clase != Clase::exenta && !permitido) return {401, R"({"error":"Este aparato no está enlazado con la caja"})"};
  if (f.clase == Clase::solo_caja && !par.es_caja) return {403, R"({"error":"Solo desde la caja principal"})"};
  return par.es_caja ? f.en_caja : f.en_aparato;
}

TEST(MatrizDeAcceso, CadaRutaParaCadaLlamanteYCadaPar) {
  // One state for the whole matrix, which also shows that earlier requests do not alter later
  // answers.
  Caja caja;
  for (const auto& par : PARES) {
    for (Quien q :
         {Quien::caja, Quien::aprobado, Quien::pendiente, Quien::sin_enlace, Quien::host_ajeno, Quien::origen_ajeno}) {
      for (const auto& f : TABLA) {
        SCOPED_TRACE(std::string(par.nombre) + " " + nombre_de(q) + " " + f.metodo + " " + f.destino);
        const Respuesta r = caja.atender(peticion(f, par, q));
        const Respondido e = esperado(f, par, q);
        EXPECT_EQ(r.estado, e.estado) << r.cuerpo;
        // The status is compared for every row, the body just where the table gives one.
        if (!e.cuerpo.empty()) {
          EXPECT_EQ(r.cuerpo, e.cuerpo);
        }
        EXPECT_EQ(r.archivo.has_value(), e.pagina);
        // The second condition keeps a failed expectation above from reading an empty optional.
        if (e.pagina && r.archivo) {
          EXPECT_EQ(r.archivo->filename(), "index.html");
        }
        // Every answer, refusals, the page and the upgrade included.
        for (auto [nombre, valor] : {std::pair{"cache-control", "no-cache"}, std::pair{"x-frame-options", "DENY"},
                                     std::pair{"x-content-type-options", "nosniff"}}) {
          const std::string* v = r.cabecera(nombre);
          // A missing header gives a null pointer, tested first so that it fails the expectation
          // instead of crashing.
          EXPECT_TRUE(v && *v == valor) << nombre;
        }
        const bool html = r.cabecera("content-type") && r.cabecera("content-type")->starts_with("text/html");
        // Expected on the page rows when they answer HTML. A refused page is JSON and has none,
        // and neither has /api/nada, although its body is the same index.html.
        EXPECT_EQ(r.tiene_cabecera("content-security-policy"), f.clase == Clase::pagina && html);
      }
    }
  }
}

}  // namespace
}  // namespace velantro
