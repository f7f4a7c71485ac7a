/*
 * Runs the cloud loop: each cycle sends the queued local changes, then pulls, then publishes
 * whether the hub is online. vaciar_cola takes rows strictly from the head, enviar_cambio picks
 * the request for each, and the outcome decides whether the row is deleted, set aside or left for
 * a later cycle. The pull runs only after the queue has been worked through without a transient
 * failure. The session lives in CicloNube, so its token and connection last from one cycle to the
 * next.
 */
#include "nube/subida.hpp"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "comun/texto.hpp"
#include "estado/compartido.hpp"
#include "estado/eventos.hpp"
#include "estado/fondo.hpp"
#include "nube/bajada.hpp"
#include "nube/cola.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

// With merge-duplicates an existing row is updated; with ignore-duplicates it is left as it is.
// return=minimal asks the service not to send the written rows back.
constexpr std::string_view PREFER_FUSIONAR = "resolution=merge-duplicates,return=minimal";
constexpr std::string_view PREFER_IGNORAR = "resolution=ignore-duplicates,return=minimal";
constexpr std::string_view PREFER_MINIMO = "return=minimal";
constexpr std::string_view TABLA_CIERRE = "__cerrar_turno";

std::string texto_miembro(const Json& o, std::string_view nombre) {
  if (!o.is_object()) return {};
  auto it = o.find(nombre);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a reference into `o`, or to a shared null when `o` is not an object or lacks the member,
// so calls can be chained without checks. The reference must not outlive `o`.
const Json& miembro(const Json& o, std::string_view nombre) {
  static const Json nulo;
  if (!o.is_object()) return nulo;
  auto it = o.find(nombre);
  return it == o.end() ? nulo : *it;
}

EnvioNube sin_respuesta(const Error& e) { return EnvioNube{Desenlace::transitorio, e.mensaje}; }

EnvioNube clasificada(unsigned estado, std::string texto) {
  FallaNube f = clasificar_falla_nube(estado, texto);
  return EnvioNube{f.clase == ClaseFalla::transitoria ? Desenlace::transitorio : Desenlace::rechazado,
                   std::move(f.mensaje)};
}

EnvioNube cerrar_turno(SesionNube& s, const Json& op) {
  // Built outside the lambda, which may run twice when the token has expired; both attempts then
  // send the same body.
  const std::string cuerpo = texto_canonico(Json{{"corte", miembro(op, "corte")}});
  auto r = llamar_nube(s, "POST", "rpc/cerrar_turno", [&](saliente::Pedido& p) {
    p.cabeceras.emplace_back("Content-Type", "application/json");
    p.cuerpo = cuerpo;
  });
  if (!r) return sin_respuesta(r.error());
  if (saliente::exitoso(r->estado)) return {};
  const std::string texto = utf8_reemplazado(r->cuerpo);
  // A shift already closed there: the close has reached the cloud once, which is all it needs.
  if (texto.find("duplicate") != std::string::npos || texto.find("ya existe") != std::string::npos) return {};
  return clasificada(r->estado, "cierre de turno: " + cuerpo_para_mensaje(texto));
}

EnvioNube subir_filas(SesionNube& s, const std::string& tabla, const Json& op) {
  Json filas = Json::array();
  if (const Json& lista = miembro(op, "filas"); lista.is_array()) {
    for (const Json& f : lista) {
      const Json& datos = miembro(f, "datos");
      // Rows of `ajustes` are sent as ajustes_para_nube returns them; the other tables send their
      // document as queued.
      filas.push_back(Json{{"datos", tabla == "ajustes" ? ajustes_para_nube(datos) : datos}, {"id", miembro(f, "id")}});
    }
  }
  const std::string cuerpo = texto_canonico(filas);  // members sorted: datos, then id
  // The same list stops tomar_fila from replacing local rows, so in these tables an existing row
  // is kept in both directions.
  const bool solo_alta = bd::en_lista(TABLAS_SOLO_ALTA, tabla);
  auto r = llamar_nube(s, "POST", tabla, [&](saliente::Pedido& p) {
    p.cabeceras.emplace_back("Prefer", std::string(solo_alta ? PREFER_IGNORAR : PREFER_FUSIONAR));
    p.cabeceras.emplace_back("Content-Type", "application/json");
    p.cuerpo = cuerpo;
  });
  if (!r) return sin_respuesta(r.error());
  if (saliente::exitoso(r->estado)) return {};
  return clasificada(r->estado, fmt::format("upsert {}: {}", tabla, cuerpo_para_mensaje(r->cuerpo)));
}

EnvioNube borrar_filas(SesionNube& s, const std::string& tabla, const Json& op) {
  const std::string lista = lista_ids_nube(miembro(op, "ids"));
  // With no usable id there is nothing to delete, so no request is made and the result is the same
  // as after a success.
  if (lista.empty()) return {};
  auto r = llamar_nube(s, "DELETE", fmt::format("{}?id=in.({})", tabla, lista),
                       [](saliente::Pedido& p) { p.cabeceras.emplace_back("Prefer", std::string(PREFER_MINIMO)); });
  if (!r) return sin_respuesta(r.error());
  if (saliente::exitoso(r->estado)) return {};
  return clasificada(r->estado, fmt::format("delete {}: {}", tabla, cuerpo_para_mensaje(r->cuerpo)));
}

void poner_error(EstadoHub& hub, std::string mensaje) {
  hub.error_nube.con([&](std::optional<std::string>& e) { e = std::move(mensaje); });
}

// Sends rows from the head until the queue is empty (true) or the cycle must end offline.
bool vaciar_cola(EstadoHub& hub, SesionNube& sesion) {
  for (;;) {
    // The lock covers only this read. It is free while the request is on the network, so local
    // work does not wait for the cloud.
    auto cabeza = hub.bd.con([](bd::Conexion& c) { return cabeza_cola(c); });
    if (!cabeza || !*cabeza) return true;  // a read error counts as an empty queue
    const FilaCola fila = std::move(**cabeza);

    // With exceptions turned off, bad JSON gives a discarded value. It is treated as refused,
    // since trying again could not help and the row would block all those behind it.
    Json op = Json::parse(fila.op, nullptr, false);
    EnvioNube envio =
        op.is_discarded() ? EnvioNube{Desenlace::rechazado, std::string(OP_ILEGIBLE)} : enviar_cambio(sesion, op);
    // The row stays at the head and the loop stops, so later changes do not overtake it.
    if (envio.desenlace == Desenlace::transitorio) {
      poner_error(hub, std::move(envio.mensaje));
      return false;
    }
    Hecho movida;
    if (envio.desenlace == Desenlace::hecho) {
      movida = hub.bd.con([&](bd::Conexion& c) { return quitar_de_cola(c, fila.n); });
    } else {
      // A refusal does not end the loop: the row moves to the rejected table and the next one gets
      // its turn.
      poner_error(hub, envio.mensaje);
      movida = hub.bd.con([&](bd::Conexion& c) { return apartar_rechazada(c, fila.n, hub.ahora(), envio.mensaje); });
    }
    // The row is still at the head: sending it again at once would never end.
    if (!movida) {
      poner_error(hub, movida.error().mensaje);
      return false;
    }
    // The notice goes out after the move has succeeded, so a failed move does not announce the
    // same refusal again in each cycle.
    if (envio.desenlace == Desenlace::rechazado) emitir_aviso(hub, AVISO_RECHAZO_NUBE);
  }
}

void publicar_estado(EstadoHub& hub, bool en_linea) {
  // The old value is read and replaced under one lock, and the state event is sent only when the
  // value really changed, not after every cycle.
  const bool antes = hub.nube_en_linea.con([&](bool& e) { return std::exchange(e, en_linea); });
  if (en_linea) hub.error_nube.con([](std::optional<std::string>& e) { e.reset(); });
  if (antes != en_linea) emitir_estado(hub);
}

}  // namespace

std::string cuerpo_para_mensaje(std::string_view cuerpo) {
  // Invalid UTF-8 is replaced before counting, and the cut is made by characters rather than
  // bytes, so it cannot split one. A shortened text is one character over the limit because of the
  // ellipsis.
  std::string texto = utf8_reemplazado(cuerpo);
  if (caracteres(texto) <= CARACTERES_CUERPO_NUBE) return texto;
  std::string corto(primeros_caracteres(texto, CARACTERES_CUERPO_NUBE));
  corto += "…";
  return corto;
}

std::string lista_ids_nube(const Json& ids) {
  std::string lista;
  if (!ids.is_array()) return lista;
  for (const Json& id : ids) {
    if (!id.is_string()) continue;
    if (!lista.empty()) lista.push_back(',');
    // Each id is quoted and then percent-encoded, while the commas between them stay bare as
    // separators: ["a","b"] gives %22a%22,%22b%22. Entries that are not strings are left out.
    lista += escapar_consulta(entre_comillas(id.get_ref<const std::string&>()));
  }
  return lista;
}

EnvioNube enviar_cambio(SesionNube& sesion, const Json& op) {
  const std::string tabla = texto_miembro(op, "tabla");
  const std::string tipo = texto_miembro(op, "tipo");
  if (tipo == "rpc") return tabla == TABLA_CIERRE ? cerrar_turno(sesion, op) : EnvioNube{};
  if (tipo == "upsert") return subir_filas(sesion, tabla, op);
  if (tipo == "delete") return borrar_filas(sesion, tabla, op);
  // A type not listed above sends nothing and gives the same result as a success, so such a row
  // leaves the queue instead of blocking it. An "rpc" for another table is treated likewise.
  return {};
}

FinCiclo ciclo_nube(EstadoHub& hub, CicloNube& ciclo) {
  const Config config = copia_config(hub);
  if (!config.nube) {
    // Without cloud settings the session is dropped, and with it the token and the open
    // connection.
    ciclo.sesion.reset();
    return FinCiclo::sin_nube;
  }
  // The session is kept while the four settings match. A change in any of them starts a new one,
  // so an old token is not used with a new address or account.
  if (!ciclo.sesion || !ciclo.sesion->de(*config.nube)) ciclo.sesion = nueva_sesion_nube(*config.nube, hub.servicios);
  // Sending comes before pulling, so local changes reach the cloud before its rows are compared
  // with the local ones. If the queue stops on a transient failure, the pull is skipped.
  bool en_linea = vaciar_cola(hub, *ciclo.sesion);
  if (en_linea) {
    if (auto r = bajar_nube(hub, *ciclo.sesion); !r) {
      en_linea = false;
      poner_error(hub, r.error().mensaje);
    }
  }
  publicar_estado(hub, en_linea);
  return en_linea ? FinCiclo::en_linea : FinCiclo::fuera_de_linea;
}

void sincronizar_nube(Hub hub, std::stop_token alto) {
  const EsperasNube esperas = hub->servicios.esperas_nube;
  // Declared outside the repeated function so that the session survives between cycles.
  CicloNube ciclo;
  repetir_en_fondo({.nombre = "nube", .antes = std::nullopt, .tras_fallo = esperas.fuera_de_linea}, alto, [&] {
    // The end of the cycle selects the wait before the next one; a cycle that fails outright uses
    // the offline wait through `tras_fallo`.
    const FinCiclo fin = ciclo_nube(*hub, ciclo);
    return fin == FinCiclo::sin_nube   ? esperas.sin_nube
           : fin == FinCiclo::en_linea ? esperas.en_linea
                                       : esperas.fuera_de_linea;
  });
}

}  // namespace velantro
