// Accounts: kept inside their shift, frozen once paid or merged, reopened only by an
// administrator, discounts and moves under the authorisation code where the settings ask for it;
// delivery drivers only move the delivery state of their own orders.
#include <algorithm>
#include <string>
#include <vector>

#include "bd/almacen.hpp"
#include "reglas/ayudas.hpp"
#include "reglas/bitacora.hpp"
#include "reglas/por_tabla.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLO_COMEDOR_O_ADMIN = "Solo el comedor o Administración tocan las cuentas";
constexpr std::string_view TURNO_CERRADO =
    "Esa cuenta es de un turno que ya cerró: este aparato estaba atrasado. Se recarga la información.";
constexpr std::string_view ESTADO_NO_VALIDO = "Estado de cuenta no válido";
constexpr std::string_view DESCUENTO_NO_VALIDO = "Descuento no válido (0 a 100 %, sin negativos)";
constexpr std::string_view PAGOS_NEGATIVOS = "Los pagos y la propina no pueden ser negativos";
constexpr std::string_view NACE_ABIERTA = "Una cuenta nueva nace abierta";
constexpr std::string_view NUEVA_SIN_PAGOS = "Una cuenta nueva no trae pagos";
constexpr std::string_view SOLO_ADMIN_REABRE = "Solo Administración puede reabrir una cuenta cobrada";
constexpr std::string_view REABRIR_CON_CODIGO = "Reabrir necesita el código de autorización";
constexpr std::string_view YA_JUNTADA = "Esa cuenta ya se juntó con otra: ya no se puede cambiar.";
constexpr std::string_view YA_COBRADA =
    "Esa cuenta ya se cobró: ya no se le puede agregar ni cambiar nada. Se recarga la información.";
constexpr std::string_view SOLO_ADMIN_CARGO = "Solo Administración cambia el cargo del área de una cuenta";
constexpr std::string_view MOVER_CUENTA_CON_CODIGO = "Mover la cuenta necesita el código de autorización";
constexpr std::string_view JUNTAR_CON_CODIGO = "Juntar cuentas necesita el código de autorización";

constexpr std::string_view SOLO_DOMICILIO = "El repartidor solo maneja pedidos a domicilio";
constexpr std::string_view SOLO_ESTATUS_ENTREGA = "El repartidor solo cambia el estatus de la entrega";
constexpr std::string_view OTRO_REPARTIDOR = "Ese pedido lo lleva otro repartidor";
constexpr std::string_view SOLO_A_TU_NOMBRE = "Solo puedes tomar pedidos a tu nombre";

constexpr std::string_view ABIERTA = "abierta";
constexpr std::string_view PAGADA = "pagada";
constexpr std::string_view FUSIONADA = "fusionada";

// What a driver may set on the delivery: the rest of `domicilio` stays as stored.
constexpr std::string_view MIEMBROS_DE_ENTREGA[] = {"estatus", "horaSalida", "horaEntrega", "repartidor"};

// The discounts of `nuevos` that `guardados` does not hold, each stored one matching at most one
// new one: a list holding only stored discounts is a removal, anything else adds one.
std::vector<const Json*> descuentos_agregados(const Json& nuevos, const Json& guardados) {
  std::vector<const Json*> sin_par;
  if (!nuevos.is_array()) return sin_par;
  std::vector<const Json*> disponibles;
  if (guardados.is_array())
    for (const Json& g : guardados) disponibles.push_back(&g);
  for (const Json& n : nuevos) {
    auto it = std::find_if(disponibles.begin(), disponibles.end(), [&](const Json* g) { return json_iguales(*g, n); });
    if (it == disponibles.end()) {
      sin_par.push_back(&n);
    } else {
      disponibles.erase(it);
    }
  }
  return sin_par;
}

// "10%", "12.5%": the shortest decimal form without a trailing ".0".
std::string texto_de_porcentaje(const Json& valor) {
  if (valor.is_number_unsigned()) return std::to_string(valor.get<std::uint64_t>());
  if (valor.is_number_integer()) return std::to_string(valor.get<std::int64_t>());
  if (!valor.is_number()) return "0";
  std::string t = texto_de_double(valor.get<double>());
  if (t.ends_with(".0")) t.resize(t.size() - 2);
  return t;
}

Hecho anotar_descuento_de_cuenta(bd::Conexion& c, ContextoLote& ctx, const RevisionFila& r, const Json& descuento) {
  const bool porcentaje = texto_de(descuento, "tipo") == "porcentaje";
  const Json& valor = miembro(descuento, "valor");
  double total = 0.0;
  if (!porcentaje) {
    // The share is only informative: a failed read counts as no total, as long as the batch's
    // transaction survives it.
    if (auto e = abrir_descartable(c, ctx); !e) return e;
    auto t = total_en_caja(c, *r.guardado);
    if (t) {
      total = *t;
    } else if (auto e = descartar_error(c, ctx, t.error()); !e) {
      return e;
    }
  }
  std::string texto = "Descuento a la cuenta «";
  texto += texto_de(*r.guardado, "nombre");
  texto += "»: ";
  if (porcentaje) {
    texto += texto_de_porcentaje(valor);
    texto += '%';
  } else {
    texto += '$';
    texto += con_dos_decimales(numero_de(valor));
  }
  Json extra = Json::object();
  extra["porcentaje"] = porcentaje_de_descuento(descuento, total);
  return anotar_bitacora(c, ctx, "descuento", r.fila.id, texto_de(descuento, "por"), texto, r.turno_id, extra);
}

Hecho revisar_montos(const Json& d, const std::optional<Json>& guardado) {
  if (const Json& descuentos = miembro(d, "descuentos"); descuentos.is_array())
    for (const Json& e : descuentos)
      if (!descuento_valido(e)) return rechazo(DESCUENTO_NO_VALIDO);
  const Json& pagos = miembro(d, "pagos");
  if (pagos.is_array()) {
    for (const Json& p : pagos) {
      const Json& monto = miembro(p, "monto");
      if (!monto.is_number() || !no_negativo(monto)) return rechazo(PAGOS_NEGATIVOS);
    }
  }
  const Json& propina = miembro(d, "propinaTarjeta");
  if (!no_negativo(propina)) return rechazo(PAGOS_NEGATIVOS);
  static const Json nada;
  const Json& previo = guardado ? *guardado : nada;
  if (!importes_admisibles(pagos, miembro(previo, "pagos"), "monto") ||
      !importe_admisible(propina, miembro(previo, "propinaTarjeta")))
    return rechazo(IMPORTE_NO_VALIDO);
  return {};
}

// Delivery drivers: only the delivery state of delivery accounts, and only orders that are
// theirs or nobody's yet.
Resultado<Paso> reglas_repartidor(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  const Json& s = *r.guardado;
  const Json& d = r.documento;
  if (texto_de(s, "tipo") != "domicilio") return rechazo(SOLO_DOMICILIO);

  Json fuera_de_entrega = d;
  igualar_miembro(fuera_de_entrega, s, "domicilio");
  if (!json_iguales(fuera_de_entrega, s)) return rechazo(SOLO_ESTATUS_ENTREGA);

  auto nombres = nombres_de_la_sesion(c, ctx);
  if (!nombres) return fallo(std::move(nombres.error()));
  auto es_de_la_sesion = [&](const Json& v) {
    return v.is_string() &&
           std::find(nombres->begin(), nombres->end(), v.get_ref<const std::string&>()) != nombres->end();
  };
  const Json& entrega_s = miembro(s, "domicilio");
  const Json& entrega_d = miembro(d, "domicilio");
  const Json& repartidor_s = miembro(entrega_s, "repartidor");
  const Json& repartidor_d = miembro(entrega_d, "repartidor");
  // While the kitchen still prepares it, an order may change hands.
  if (!repartidor_s.is_null() && !es_de_la_sesion(repartidor_s) && texto_de(entrega_s, "estatus") != "preparando")
    return rechazo(OTRO_REPARTIDOR);
  if (!repartidor_d.is_null() && !json_iguales(repartidor_d, repartidor_s) && !es_de_la_sesion(repartidor_d))
    return rechazo(SOLO_A_TU_NOMBRE);

  Json resto = entrega_d;
  for (auto m : MIEMBROS_DE_ENTREGA) igualar_miembro(resto, entrega_s, m);
  if (!json_iguales(resto, entrega_s)) return rechazo(SOLO_ESTATUS_ENTREGA);
  return Paso::final_comun;
}

Resultado<Paso> cuenta_nueva(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  Json& d = r.documento;
  if (texto_de(d, "estatus") != ABIERTA) return rechazo(NACE_ABIERTA);
  // A waiter's new account carries exactly the charge of its table's area, whatever it sent.
  if (bd::valor_en_ruta(r.ajustes, {"funciones", "cargosPorArea"}) == true && !ctx.credenciales.admin) {
    auto area = area_de_mesa(c, r.ajustes, texto_de(d, "mesaId"));
    if (!area) return fallo(std::move(area.error()));
    const Json& cargo = miembro(*area, "cargo");
    const Json& valor = miembro(cargo, "valor");
    if (cargo.is_object() && valor.is_number() && valor.get<double>() > 0.0) {
      d["cargos"] = Json::array({cargo});
    } else if (const Json& cargos = miembro(d, "cargos"); cargos.is_array() && cargos.empty()) {
      d.erase("cargos");
    }
  }
  if (const Json& pagos = miembro(d, "pagos"); pagos.is_array() && !pagos.empty()) return rechazo(NUEVA_SIN_PAGOS);
  return Paso::final_comun;
}

// Paid and merged accounts take no change; an administrator may reopen a paid one.
Resultado<Paso> cuenta_congelada(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  const Json& s = *r.guardado;
  Json& d = r.documento;
  const std::string previo = texto_de(s, "estatus");
  if (texto_de(d, "estatus") == ABIERTA && previo == PAGADA) {
    if (!ctx.credenciales.admin) return rechazo(SOLO_ADMIN_REABRE);
    if (sin_codigo(ctx, r, "reabrir")) return rechazo(REABRIR_CON_CODIGO);
    // The reopened account keeps its ticket's folio: paying it again prints the same number.
    const Json folio = miembro(s, "folio");
    d["folio"] = folio;
    Json extra = Json::object();
    extra["folio"] = folio;
    const std::string texto =
        "Reabrió la cuenta cobrada «" + texto_de(s, "nombre") + "» (folio " + texto_canonico(folio) + ")";
    if (auto e = anotar_bitacora(c, ctx, "reapertura", r.fila.id, "", texto, r.turno_id, extra); !e)
      return fallo(std::move(e.error()));
    return Paso::final_comun;
  }
  if (json_iguales(d, s)) return Paso::saltar;
  return rechazo(previo == FUSIONADA ? YA_JUNTADA : YA_COBRADA);
}

Resultado<Paso> cuenta_abierta(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  const Json& s = *r.guardado;
  const Json& d = r.documento;
  const bool admin = ctx.credenciales.admin;
  if (!admin && !json_iguales(miembro(d, "cargos"), miembro(s, "cargos"))) return rechazo(SOLO_ADMIN_CARGO);

  const Json& descuentos = miembro(d, "descuentos");
  if (!json_iguales(descuentos, miembro(s, "descuentos"))) {
    const auto agregados = descuentos_agregados(descuentos, miembro(s, "descuentos"));
    if (!agregados.empty()) {
      if (sin_codigo(ctx, r, "descuento")) return rechazo(DESCUENTO_CON_CODIGO);
      if (auto e = anotar_descuento_de_cuenta(c, ctx, r, *agregados.back()); !e) return fallo(std::move(e.error()));
    }
  }

  if (texto_de(d, "mesaId") != texto_de(s, "mesaId") && sin_codigo(ctx, r, "transferir"))
    return rechazo(MOVER_CUENTA_CON_CODIGO);

  const std::string estatus = texto_de(d, "estatus");
  if (estatus == FUSIONADA) {
    if (sin_codigo(ctx, r, "juntar")) return rechazo(JUNTAR_CON_CODIGO);
    ctx.cuentas_juntadas.insert(r.fila.id);
  }
  if (estatus == PAGADA) {
    if (auto e = revisar_cobro(c, ctx, r); !e) return fallo(std::move(e.error()));
  }
  return Paso::final_comun;
}

}  // namespace

Resultado<Paso> reglas_cuentas(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  const bool comedor = ctx.credenciales.admin || con_zona(ctx, "comedor");
  if (!comedor && !(con_zona(ctx, "repartidor") && r.guardado)) return rechazo(SOLO_COMEDOR_O_ADMIN);

  // Folios come only from the payment step: a device can neither forge one, nor repeat one, nor
  // clear the one a ticket already has.
  if (r.guardado) {
    igualar_miembro(r.documento, *r.guardado, "folio");
  } else if (r.documento.is_object()) {
    r.documento.erase("folio");
  }

  if (!comedor) return reglas_repartidor(c, ctx, r);

  const Json& d = r.documento;
  if (r.turno_id.empty() || texto_de(d, "turnoId") != r.turno_id) return rechazo(TURNO_CERRADO);
  if (auto e = revisar_montos(d, r.guardado); !e) return fallo(std::move(e.error()));
  if (!r.guardado) return cuenta_nueva(c, ctx, r);

  // Any other state would take the account out of the payment check and out of the shift's
  // counts.
  const std::string estatus = texto_de(d, "estatus");
  if (estatus != ABIERTA && estatus != PAGADA && estatus != FUSIONADA) return rechazo(ESTADO_NO_VALIDO);
  const std::string previo = texto_de(*r.guardado, "estatus");
  if (previo == PAGADA || previo == FUSIONADA) return cuenta_congelada(c, ctx, r);
  return cuenta_abierta(c, ctx, r);
}

}  // namespace velantro
