// Paying an account: the payments must cover what the register computes, the area must take the
// methods used, and the ticket gets its folio from the settings' counter.
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "bd/almacen.hpp"
#include "reglas/ayudas.hpp"
#include "reglas/por_tabla.hpp"
#include "reglas/total.hpp"

namespace velantro {
namespace {

constexpr std::string_view SQL_LINEAS_DE_CUENTA =
    "select datos from lineas where json_extract(datos, '$.cuentaId') = ?1";
constexpr std::string_view SQL_PROMOS = "select datos from promos";
constexpr std::string_view SQL_GUARDAR_FOLIO = "update ajustes set datos = ?1, actualizado = ?2 where id = 'unico'";

constexpr std::string_view FORMA_NO_ACEPTADA = "Esa forma de pago no se acepta en esta área";

// A payment may fall short of the total by rounding on the device, never by more.
constexpr double TOLERANCIA_PAGO = 0.05;
// Folios above this are not taken from the counter: the hub could not count past them exactly.
constexpr double FOLIO_MAXIMO = 9007199254740992.0;  // 2^53

// The counter as the next folio: a whole number of at least 2, else 1. A whole double counts
// too: reading it as "not an integer" would start the folios over and repeat them.
std::int64_t siguiente_folio(const Json& ajustes) {
  const Json& v = bd::valor_en_ruta(ajustes, {"ticket", "folioSiguiente"});
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u >= 2 && u < static_cast<std::uint64_t>(FOLIO_MAXIMO) ? static_cast<std::int64_t>(u) : 1;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    return i >= 2 && i < static_cast<std::int64_t>(FOLIO_MAXIMO) ? i : 1;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d >= 2.0 && d < FOLIO_MAXIMO && std::floor(d) == d) return static_cast<std::int64_t>(d);
  }
  return 1;
}

// The next folio goes to this account and the counter moves on inside the batch's transaction,
// so two batches never hand out the same folio.
Hecho entregar_folio(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  if (const Json& guardado = miembro(*r.guardado, "folio"); !guardado.is_null()) {
    // A reopened account keeps the folio its ticket already has.
    r.documento["folio"] = guardado;
    ctx.folio_entregado = true;
    return {};
  }
  const std::int64_t folio = siguiente_folio(r.ajustes);
  r.documento["folio"] = folio;
  ctx.folio_entregado = true;

  Json ajustes = r.ajustes;
  bd::poner_en_ruta(ajustes, {"ticket", "folioSiguiente"}, folio + 1);
  auto s = c.preparar(SQL_GUARDAR_FOLIO);
  if (!s) return fallo(std::move(s.error()));
  const std::int64_t ahora = ctx.ahora();
  s->texto(1, texto_canonico(ajustes)).entero(2, ahora);
  if (auto e = s->ejecutar(); !e) return e;
  // Without a settings row nothing was stored: reporting the copy would hand the devices (and
  // the cloud) a settings document holding nothing but the counter.
  if (c.cambios() == 0) return {};
  ctx.filas_extra.emplace_back("ajustes", fila_nueva("unico", std::move(ajustes)));
  return {};
}

}  // namespace

Resultado<double> total_en_caja(bd::Conexion& c, const Json& cuenta) {
  auto s = c.preparar(SQL_LINEAS_DE_CUENTA);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, texto_de(cuenta, "id"));
  // A line or promotion missing from a failed read would let the account be paid short.
  auto todas = bd::todos_los_documentos(*s);
  if (!todas) return fallo(std::move(todas.error()));
  std::vector<Json> lineas;
  for (auto& l : *todas)
    if (miembro(l, "cancelada").is_null()) lineas.push_back(std::move(l));
  auto p = c.preparar(SQL_PROMOS);
  if (!p) return fallo(std::move(p.error()));
  auto promos = bd::todos_los_documentos(*p);
  if (!promos) return fallo(std::move(promos.error()));
  return total_cuenta(cuenta, lineas, *promos);
}

bool forma_de_pago_aceptada(const Json& pagos, const Json& metodos) {
  if (!pagos.is_array()) return true;
  auto aceptado = [&](const std::string& metodo) {
    if (!metodos.is_array()) return false;
    for (const Json& m : metodos)
      if (m.is_string() && m.get_ref<const std::string&>() == metodo) return true;
    return false;
  };
  for (const Json& p : pagos) {
    if (!(numero_de(miembro(p, "monto")) > 0.0)) continue;
    const std::string metodo = texto_de(p, "metodo");
    if (aceptado(metodo)) continue;
    // Dollars are cash in another currency: an area that takes cash takes them.
    if (metodo == "Dólares" && aceptado("Efectivo")) continue;
    return false;
  }
  return true;
}

Resultado<Json> area_de_mesa(bd::Conexion& c, const Json& ajustes, std::string_view mesa_id) {
  auto mesa = documento_por_id(c, "mesas", mesa_id);
  if (!mesa) return fallo(std::move(mesa.error()));
  const std::string seccion = *mesa ? texto_de(**mesa, "seccionId") : std::string();
  if (seccion.empty()) return Json();
  const Json& areas = miembro(ajustes, "cargosArea");
  if (!areas.is_array()) return Json();
  for (const Json& a : areas)
    if (texto_de(a, "seccionId") == seccion) return a;
  return Json();
}

Hecho revisar_cobro(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  const Json& d = r.documento;
  auto total = total_en_caja(c, d);
  if (!total) return fallo(std::move(total.error()));
  // Summed wider than a double: amounts stored before the limit on amounts must not add up to
  // infinity, which no payment could then cover.
  long double pagado = 0.0L;
  if (const Json& pagos = miembro(d, "pagos"); pagos.is_array())
    for (const Json& p : pagos) pagado += numero_de(miembro(p, "monto"));
  if (*total > pagado + TOLERANCIA_PAGO)
    return rechazo(
        fmt::format("El pago (${}) no cubre el total de la cuenta en la caja (${}). Se recarga la información.",
                    con_dos_decimales(static_cast<double>(pagado)), con_dos_decimales(*total)));

  // Area methods bind administrators too: the area's terminal simply cannot take the others.
  if (bd::valor_en_ruta(r.ajustes, {"funciones", "cargosPorArea"}) == true) {
    auto area = area_de_mesa(c, r.ajustes, texto_de(d, "mesaId"));
    if (!area) return fallo(std::move(area.error()));
    const Json& metodos = miembro(*area, "metodos");
    if (metodos.is_array() && !metodos.empty() && !forma_de_pago_aceptada(miembro(d, "pagos"), metodos))
      return rechazo(FORMA_NO_ACEPTADA);
  }
  return entregar_folio(c, ctx, r);
}

}  // namespace velantro
