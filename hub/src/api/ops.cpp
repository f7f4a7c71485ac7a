#include "api/ops.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "acceso/control_acceso.hpp"
#include "acceso/sesiones.hpp"
#include "bd/almacen.hpp"
#include "estado/compartido.hpp"
#include "estado/estado.hpp"
#include "estado/eventos.hpp"
#include "extras/avisos_antifraude.hpp"
#include "http/cuerpo_json.hpp"
#include "impresion/comandas.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

constexpr std::string_view ID_LOTE_INVALIDO = "idLote no válido";
constexpr std::string_view SIEMBRA_SIN_AJUSTES = "El registro inicial debe traer los ajustes";

bool de_siembra(const Operacion& op) {
  return op.tipo == TIPO_UPSERT && (op.tabla == "ajustes" || op.tabla == "empleados" || op.tabla == "estaciones");
}

bool trae_ajustes(const std::vector<Operacion>& ops) {
  for (const auto& op : ops) {
    if (op.tabla != "ajustes" || !op.filas) continue;
    for (const auto& f : *op.filas)
      if (f.id == "unico") return true;
  }
  return false;
}

void refrescar_sesiones(EstadoHub& hub, const std::vector<Operacion>& aplicadas) {
  for (const auto& op : aplicadas) {
    if (op.tabla != "empleados" || !op.filas) continue;
    for (const auto& f : *op.filas)
      actualizar_sesiones_empleado(hub, f.id, esta_activo(f.datos), zonas_de(f.datos), es_admin(f.datos));
  }
}

// A step after the commit never takes the others down with it, nor the worker that runs it.
template <class F>
void paso_aparte(std::string_view nombre, F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    spdlog::warn("después de un lote, {} falló: {}", nombre, e.what());
  } catch (...) {
    spdlog::warn("después de un lote, {} falló", nombre);
  }
}

}  // namespace

std::function<void()> despues_del_lote(const Hub& hub, const std::vector<Operacion>& aplicadas, std::string_view de,
                                       bool encolar) {
  EstadoHub& h = *hub;
  refrescar_sesiones(h, aplicadas);
  if (aplicadas.empty()) return {};
  emitir_ops(h, aplicadas, de);
  auto lote = std::make_shared<const std::vector<Operacion>>(aplicadas);
  return [hub, lote, encolar] {
    const PasosLote pasos = hub->pasos_lote.copia();
    paso_aparte("la impresión de comandas", [&] {
      if (pasos.imprimir_comandas)
        pasos.imprimir_comandas(hub, *lote);
      else
        imprimir_comandas(hub, *lote);
    });
    if (encolar) paso_aparte("el aviso de estado", [&] { emitir_estado(*hub); });
    paso_aparte("el seguimiento antifraude", [&] {
      if (pasos.seguir_antifraude)
        pasos.seguir_antifraude(hub, *lote);
      else
        seguir_antifraude(hub, *lote);
    });
  };
}

Respuesta api_ops(const Hub& hub, Peticion& p) {
  const std::size_t bytes = p.cuerpo.size();
  auto ops = leer_cuerpo<Ops>(p, ops_de_json);
  if (!ops) return std::move(ops.error());
  EntornoLote entorno;
  if (ops->id_lote) {
    const Json& id = *ops->id_lote;
    if (!id.is_string() || id.get_ref<const std::string&>().empty() ||
        id.get_ref<const std::string&>().size() > LARGO_MAXIMO_ID_LOTE)
      return respuesta_error(ClaseError::general, std::string(ID_LOTE_INVALIDO));
    entorno.id_lote = id.get<std::string>();
  }

  EstadoHub& h = *hub;
  const Credenciales cred = leer_credenciales(h, p);
  const bool encolar = nube_configurada(h);
  entorno.reloj = h.reloj;
  entorno.verificacion = h.verificacion.get();
  // Only a batch that may write staff or settings gets its codes derived ahead: nobody else
  // makes the hub spend that work.
  auto pedido = std::make_shared<PedidoLote>();
  if (cred.admin) {
    pedido->secretos = std::make_shared<SecretosPrevios>(preparar_secretos(h.bd, ops->ops, h.verificacion.get()));
    entorno.secretos = pedido->secretos.get();
  }
  pedido->ops = std::move(ops->ops);
  pedido->encolar = encolar;
  pedido->cred = cred;
  pedido->entorno = std::move(entorno);
  pedido->bytes = bytes;
  // Run by the group's writer in apply order, so the broadcasts and tickets of a group keep it.
  pedido->despues = [hub, de = std::move(ops->de), encolar](const ResultadoLote& hecho) {
    return despues_del_lote(hub, hecho.aplicadas, de, encolar);
  };
  pedido->diferir = [hub](std::function<void()> trabajo) { en_trabajadores(*hub, std::move(trabajo)); };
  // The batch waits for its group without a worker: the writer answers it once it is committed.
  return diferir([hub, pedido](Entregar entregar) {
    pedido->responder = [entregar = std::move(entregar)](Resultado<ResultadoLote> r) {
      if (!r) return entregar(error_lote(r.error()));
      // A resend of a batch already applied: its effects were broadcast the first time.
      if (r->repetida)
        return entregar(respuesta_json(
            200, Json{{"aplicadas", 0}, {"corregidas", Json::array()}, {"ok", true}, {"repetida", true}}));
      entregar(respuesta_json(200, respuesta_ops(*r)));
    };
    hub->grupo_lotes.encolar(std::move(*pedido));
  });
}

Respuesta api_sembrar(const Hub& hub, Peticion& p) {
  auto ops = leer_cuerpo<Ops>(p, ops_de_json);
  if (!ops) return std::move(ops.error());
  EstadoHub& h = *hub;
  const bool encolar = nube_configurada(h);

  std::vector<Operacion> semilla;
  for (auto& op : ops->ops)
    if (de_siembra(op)) semilla.push_back(std::move(op));

  // The codes are derived before the store is held, and only while the register is still empty:
  // a register already seeded answers at once.
  const Json YA{{"ok", true}, {"ya", true}};
  if (!h.bd.con([](bd::Conexion& c) { return bd::sin_ajustes(c); }).value_or(false)) return respuesta_json(200, YA);
  SecretosPrevios previos =
      trae_ajustes(semilla) ? preparar_secretos(h.bd, semilla, h.verificacion.get()) : SecretosPrevios{};

  enum class Siembra { ya, sin_ajustes, hecha };
  Siembra estado = Siembra::ya;
  auto r = h.bd.con([&](bd::Conexion& c) -> Resultado<ResultadoLote> {
    auto vacio = bd::sin_ajustes(c);
    if (!vacio || !*vacio) return ResultadoLote{};
    // Without its settings the register would stay seedable, and every seed would add staff.
    if (!trae_ajustes(semilla)) {
      estado = Siembra::sin_ajustes;
      return ResultadoLote{};
    }
    estado = Siembra::hecha;
    EntornoLote entorno;
    entorno.reloj = h.reloj;
    entorno.secretos = &previos;
    entorno.verificacion = h.verificacion.get();
    return aplicar_ops(c, semilla, encolar, credenciales_sistema(), entorno);
  });
  if (!r) return error_lote(r.error());
  if (estado == Siembra::ya) return respuesta_json(200, YA);
  if (estado == Siembra::sin_ajustes) return respuesta_error(ClaseError::general, std::string(SIEMBRA_SIN_AJUSTES));
  emitir_ops(h, r->aplicadas, ops->de);
  return respuesta_json(200, Json{{"ok", true}});
}

}  // namespace velantro
