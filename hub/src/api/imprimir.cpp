/*
 * Checks a print request and puts its bytes on a printer's queue. The caller must be an
 * administrator or hold a zone, and the address and port must match a printer in the settings;
 * only then is the base64 text decoded and measured. The answer is deferred: the callback given to
 * imprimir_tcp delivers it once the outcome is known.
 */
#include "api/imprimir.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

#include "acceso/sesiones.hpp"
#include "acceso/texto.hpp"
#include "comun/cripto.hpp"
#include "estado/compartido.hpp"
#include "http/cuerpo_json.hpp"
#include "impresion/comandas.hpp"
#include "impresion/tcp.hpp"

namespace velantro {

namespace {

constexpr std::string_view SIN_DERECHOS = "Entra con tu código para imprimir";
constexpr std::string_view NO_REGISTRADA = "Esa impresora no está dada de alta en Administración → Impresora";
constexpr std::string_view ILEGIBLES = "datos ilegibles";
constexpr std::string_view DEMASIADO_GRANDE = "demasiado grande para un ticket";

struct Imprimir {
  std::string ip;
  std::optional<std::uint16_t> puerto;
  std::string datos;
};

// Absent or null gives no port, and whole numbers from 0 to 65535 are accepted. 70000 or -1 is an
// invalid value, while 9100.5 or the text "9100" is a wrong type.
Resultado<std::optional<std::uint16_t>> puerto_opcional(const Json& v) {
  auto it = v.find("puerto");
  if (it == v.end() || it->is_null()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 65535)
    return static_cast<std::uint16_t>(it->get<std::uint64_t>());
  if (it->is_number_integer()) return fallo(fmt::format("invalid value: {}, expected u16", describir_valor(*it)));
  return tipo_invalido(*it, "u16");
}

Resultado<Imprimir> imprimir_de_json(const Json& v) {
  auto campos = Campos::de(v, "Imprimir");
  if (!campos) return fallo(std::move(campos.error()));
  Imprimir r;
  auto ip = campos->texto("ip");
  if (!ip) return fallo(std::move(ip.error()));
  r.ip = std::move(*ip);
  auto puerto = puerto_opcional(v);
  if (!puerto) return fallo(std::move(puerto.error()));
  r.puerto = *puerto;
  auto datos = campos->texto("datos");
  if (!datos) return fallo(std::move(datos.error()));
  r.datos = std::move(*datos);
  return r;
}

// Address and port must match in the same entry. Both addresses are trimmed before comparing, so a
// stray space in the settings does not hide a printer, and malformed entries are skipped.
bool registrada(EstadoHub& hub, std::string_view ip, std::uint16_t puerto) {
  const Json ajustes = leer_ajustes(hub);  // under the database lock, released before any sending
  if (!ajustes.is_object()) return false;
  auto lista = ajustes.find("impresoras");
  if (lista == ajustes.end() || !lista->is_array()) return false;
  const std::string_view buscada = recortar(ip);
  for (const Json& i : *lista) {
    if (!i.is_object()) continue;
    auto dir = i.find("ip");
    if (dir == i.end() || !dir->is_string()) continue;
    if (recortar(dir->get_ref<const std::string&>()) == buscada && puerto_de(i) == puerto) return true;
  }
  return false;
}

}  // namespace

Respuesta api_imprimir(const Hub& hub, Peticion& p) { return api_imprimir(hub, p, colas_de(hub)); }

Respuesta api_imprimir(const Hub& hub, Peticion& p, EnviarTcp enviar) {
  auto cuerpo = leer_cuerpo<Imprimir>(p, imprimir_de_json);
  if (!cuerpo) return std::move(cuerpo.error());

  const Credenciales c = leer_credenciales(*hub, p);
  if (!c.admin && c.zonas.empty()) return respuesta_error(ClaseError::prohibido, std::string(SIN_DERECHOS));

  // The default is filled in before the registration check, so the port that was checked is the
  // one the bytes are sent to.
  const std::uint16_t puerto = cuerpo->puerto.value_or(PUERTO_IMPRESORA);
  if (!registrada(*hub, cuerpo->ip, puerto)) return respuesta_error(ClaseError::prohibido, std::string(NO_REGISTRADA));

  auto bytes = de_base64(cuerpo->datos);
  if (!bytes) return respuesta_error(ClaseError::general, std::string(ILEGIBLES));
  // The limit applies to the decoded bytes, not the longer base64 text: 524288 bytes pass and
  // 524289 are refused.
  if (bytes->size() > MAX_BYTES_TICKET) return respuesta_error(ClaseError::general, std::string(DEMASIADO_GRANDE));

  // The address exactly as sent: only the registration check trims it. The bytes wait on that
  // printer's queue behind its kitchen tickets; no thread waits for the printer.
  return diferir([enviar = std::move(enviar), ip = std::move(cuerpo->ip), puerto,
                  bytes = std::move(*bytes)](Entregar entregar) mutable {
    // entregar moves into the completion callback, which turns the printer's result into the one
    // answer; a failure is reported as another machine's.
    imprimir_tcp(
        enviar, std::move(ip), puerto, std::move(bytes), LimitesImpresion{}, [entregar = std::move(entregar)](Hecho r) {
          entregar(r ? respuesta_json(200, Json{{"ok", true}}) : respuesta_error(ClaseError::otra_maquina, r.error()));
        });
  });
}

}  // namespace velantro
