/*
 * Turns the register snapshot into the JSON summary of the open shift. A first pass builds
 * look-ups (Indices), a second adds the shift's accounts into Cuentas, and small functions then
 * shape the parts of the answer from those sums. Indices points into the snapshot, which must
 * therefore outlive it and stay unchanged. Sums are rounded only when written out. Amounts, texts
 * and lists of a wrong type read as zero, empty text or an empty list, while members merely copied
 * keep what the snapshot holds.
 */
#include "panel/resumen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "comun/tiempo.hpp"
#include "panel/metas.hpp"
#include "reglas/total.hpp"

namespace velantro {
namespace {

// Shared empties that `lista` and `texto` return by reference for a missing or mistyped member; a
// local value would leave the caller with a dangling reference.
const Json VACIA = Json::array();
const std::string SIN_TEXTO;

double numero(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }
const std::string& texto(const Json& v) { return v.is_string() ? v.get_ref<const std::string&>() : SIN_TEXTO; }
const Json& lista(const Json& registro, std::string_view nombre) {
  const Json& l = miembro(registro, nombre);
  return l.is_array() ? l : VACIA;
}
Json centavos(double x) { return numero_panel(a_centavos(x)); }

// A JSON integer, or a float with no fraction, within the signed 64-bit range.
std::optional<std::int64_t> entero(const Json& v) {
  // A float passes only when it is whole: 3.0 gives 3, 2.5 gives nothing.
  if (auto e = entero_con_signo(v)) return e;
  if (!v.is_number_float()) return std::nullopt;
  const double d = v.get<double>();
  // -2^63 is an exact double and is accepted; 2^63 is the first value past the range, hence >= at
  // the upper end. Outside these bounds the cast below would be undefined.
  if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
    return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// Counters of hand-typed quantities: a sum past the 64-bit range stays at its end.
void sumar(std::int64_t& a, std::int64_t b) {
  // The builtin stores the wrapped sum even when it overflows, so the maximum is written over it.
  // The upper end is enough because the quantities added here are at least 1.
  if (__builtin_add_overflow(a, b, &a)) a = std::numeric_limits<std::int64_t>::max();
}

struct Producto {
  std::int64_t cantidad = 0;
  double importe = 0;
};

struct Metodo {
  std::string metodo;
  double monto = 0;
};

// Takes the first element without comparing dates, so it is the latest cut only while `cortes` is
// kept newest first. Null when there are no cuts.
Json ultimo_corte(const Json& registro) {
  const Json& cortes = lista(registro, "cortes");
  if (cortes.empty()) return nullptr;
  const Json& c = cortes.front();
  return Json{{"fecha", miembro(c, "fecha")},
              {"ventaTotal", numero_panel(numero(miembro(c, "ventaTotal")))},
              {"cuentasPagadas", miembro(c, "cuentasPagadas")}};
}

// The shift's look-ups, one pass over each table.
struct Indices {
  // Table and station names by id, and the time of the payment event by account id.
  std::unordered_map<std::string, std::string> mesas, estaciones, pagos_hora;
  std::unordered_map<std::string, std::vector<const Json*>> lineas;  // not cancelled, by account
  std::vector<const Json*> cuentas;                                  // the shift's, but merged ones
  std::unordered_set<std::string> ids_cuentas;
  std::vector<Json> promos;
};

// A repeated id keeps the last name read, and the last payment event of an account wins. Lines and
// payment events are indexed for other shifts' accounts too; that does no harm to the sums, since
// they are looked up only through the accounts kept in `cuentas`.
Indices indices_del_turno(const Json& registro, const std::string& turno_id) {
  Indices x;
  for (const Json& m : lista(registro, "mesas")) x.mesas[texto(miembro(m, "id"))] = texto(miembro(m, "nombre"));
  for (const Json& e : lista(registro, "estaciones"))
    x.estaciones[texto(miembro(e, "id"))] = texto(miembro(e, "nombre"));
  // A line is live only while `cancelada` is null; any other value there, even false, leaves it
  // out.
  for (const Json& l : lista(registro, "lineas"))
    if (miembro(l, "cancelada").is_null()) x.lineas[texto(miembro(l, "cuentaId"))].push_back(&l);
  for (const Json& c : lista(registro, "cuentas")) {
    if (texto(miembro(c, "turnoId")) != turno_id || texto(miembro(c, "estatus")) == "fusionada") continue;
    x.cuentas.push_back(&c);
    // Filled after the filter above, so kitchen orders of merged accounts or of other shifts are
    // left out as well.
    x.ids_cuentas.insert(texto(miembro(c, "id")));
  }
  for (const Json& e : lista(registro, "eventos"))
    if (texto(miembro(e, "tipo")) == "pago") x.pagos_hora[texto(miembro(e, "cuentaId"))] = texto(miembro(e, "hora"));
  const Json& promos = lista(registro, "promos");
  x.promos.assign(promos.begin(), promos.end());
  return x;
}

// What the pass over the shift's accounts adds up.
struct Cuentas {
  std::unordered_map<std::string, Producto> productos;
  std::vector<Metodo> metodos;  // in the order first paid
  // Position of each method in `metodos`: the vector keeps the order, the map finds the entry.
  // Both must grow together.
  std::unordered_map<std::string, std::size_t> indice_metodo;
  std::unordered_map<std::string, double> por_mesero;
  std::vector<std::pair<std::int64_t, Json>> tickets;  // by folio
  std::vector<std::pair<std::string, Json>> abiertas;  // by opening time
  std::int64_t pagadas = 0, abiertas_n = 0;
  double cobrado = 0, por_cobrar = 0, propinas = 0, cambio = 0;
};

// A paid account is worth the sum of its payments, not a total worked out again from its lines.
// Payments of 100 in "Efectivo" and 50 in "Tarjeta" add 150 to the waiter and to `cobrado`, and
// the ticket's methods read "Efectivo + Tarjeta".
void sumar_pagada(Cuentas& a, const Json& c, const Indices& x, const std::string& mesa, const std::string& mesero) {
  ++a.pagadas;
  double pagado = 0;
  std::vector<std::string> suyos;
  const Json& pagos = miembro(c, "pagos");
  if (pagos.is_array()) {
    for (const Json& p : pagos) a.cambio += numero(miembro(p, "cambio"));
    for (const Json& p : pagos) {
      const std::string& metodo = texto(miembro(p, "metodo"));
      const double monto = numero(miembro(p, "monto"));
      // The index offered is the size before the push, which is the slot a new method is about to
      // fill; a known method keeps its own index.
      auto [it, nuevo] = a.indice_metodo.try_emplace(metodo, a.metodos.size());
      if (nuevo) a.metodos.push_back(Metodo{metodo, 0});
      a.metodos[it->second].monto += monto;
      pagado += monto;
      if (std::find(suyos.begin(), suyos.end(), metodo) == suyos.end()) suyos.push_back(metodo);
    }
  }
  a.por_mesero[mesero] += pagado;
  std::string juntos;
  for (std::size_t i = 0; i < suyos.size(); ++i) juntos += (i ? " + " : "") + suyos[i];
  const std::string& id = texto(miembro(c, "id"));
  auto ph = x.pagos_hora.find(id);
  // The first member is only the sort key: a folio that is not a whole number sorts as 0, below
  // the positive ones, while the JSON keeps it as stored. The time comes from the payment event,
  // or from the account when there is none.
  a.tickets.emplace_back(entero(miembro(c, "folio")).value_or(0),
                         Json{{"folio", miembro(c, "folio")},
                              {"mesa", mesa},
                              {"cuenta", miembro(c, "nombre")},
                              {"total", centavos(pagado)},
                              {"metodos", std::move(juntos)},
                              {"hora", ph == x.pagos_hora.end() ? texto(miembro(c, "hora")) : ph->second}});
  a.cobrado += pagado;
  a.propinas += numero(miembro(c, "propinaTarjeta"));
}

// An open account is valued by total_cuenta from its live lines and the promos, and that amount
// goes to the waiter and to `por_cobrar`. `articulos` counts lines.
void sumar_abierta(Cuentas& a, const Json& c, const std::vector<const Json*>& suyas, const Indices& x,
                   const std::string& mesa, const std::string& mesero) {
  std::vector<Json> docs;
  docs.reserve(suyas.size());
  for (const Json* l : suyas) docs.push_back(*l);
  const double total = total_cuenta(c, docs, x.promos);
  a.por_mesero[mesero] += total;
  a.abiertas.emplace_back(texto(miembro(c, "hora")), Json{{"mesa", mesa},
                                                          {"cuenta", miembro(c, "nombre")},
                                                          {"total", numero_panel(total)},
                                                          {"articulos", static_cast<std::int64_t>(suyas.size())},
                                                          {"desde", miembro(c, "hora")},
                                                          {"mesero", miembro(c, "creadaPor")}});
  ++a.abiertas_n;
  a.por_cobrar += total;
}

Cuentas sumar_cuentas(const Indices& x) {
  // Gives `suyas` something to refer to when an account has no live lines.
  static const std::vector<const Json*> SIN_LINEAS;
  Cuentas a;
  for (const Json* cp : x.cuentas) {
    const Json& c = *cp;
    auto li = x.lineas.find(texto(miembro(c, "id")));
    const auto& suyas = li == x.lineas.end() ? SIN_LINEAS : li->second;
    for (const Json* l : suyas) {
      // Each live line is one unit at its `precio`, whether the account is paid or open, and
      // promos play no part here. Three lines at 45 give cantidad 3 and importe 135.
      Producto& p = a.productos[texto(miembro(*l, "nombreProducto"))];
      p.cantidad += 1;
      p.importe += numero(miembro(*l, "precio"));
    }
    auto mi = x.mesas.find(texto(miembro(c, "mesaId")));
    const std::string mesa = mi == x.mesas.end() ? std::string("—") : mi->second;
    const std::string& mesero = texto(miembro(c, "creadaPor"));
    // Any status other than "pagada" is taken as open; merged accounts were already left out of
    // `x.cuentas`.
    if (texto(miembro(c, "estatus")) == "pagada")
      sumar_pagada(a, c, x, mesa, mesero);
    else
      sumar_abierta(a, c, suyas, x, mesa, mesero);
  }
  return a;
}

Json ventas(const Json& registro, const Json& turno, const std::string& turno_id, double caja_inicial,
            const Cuentas& a) {
  // Expenses of the shift that leave the drawer.
  double gasto_efectivo = 0, gasto_otro = 0;
  // Only an explicit false turns the deduction off, here and in each expense's `afectaCaja`; a
  // missing member still deducts.
  if (miembro(turno, "descontarGastos") != Json(false)) {
    for (const Json& g : lista(registro, "gastos")) {
      if (texto(miembro(g, "turnoId")) != turno_id || miembro(g, "afectaCaja") == Json(false)) continue;
      (texto(miembro(g, "metodo")) == "Efectivo" ? gasto_efectivo : gasto_otro) += numero(miembro(g, "monto"));
    }
  }
  Json por_metodo = Json::array();
  double efectivo = 0;
  for (const Metodo& m : a.metodos) {
    por_metodo.push_back(Json{{"metodo", m.metodo}, {"monto", centavos(m.monto)}});
    // A plain assignment is enough because each method has a single entry in `metodos`.
    if (m.metodo == "Efectivo") efectivo = m.monto;
  }
  // Expected cash is cash payments plus opening cash, less cash expenses and change: 500 + 1000 -
  // 120 - 30 = 1350. Expenses paid by other methods count in `gastos` but not there. The average
  // ticket is 0 without paid accounts, which avoids dividing by zero.
  return Json{{"cobrado", centavos(a.cobrado)},
              {"porCobrar", centavos(a.por_cobrar)},
              {"total", centavos(a.por_cobrar + a.cobrado)},
              {"porMetodo", std::move(por_metodo)},
              {"propinasTarjeta", centavos(a.propinas)},
              {"cuentasPagadas", a.pagadas},
              {"cuentasAbiertas", a.abiertas_n},
              {"ticketPromedio", a.pagadas ? centavos(a.cobrado / static_cast<double>(a.pagadas)) : Json(0.0)},
              {"gastos", centavos(gasto_efectivo + gasto_otro)},
              {"efectivoEsperado", centavos(((efectivo + caja_inicial) - gasto_efectivo) - a.cambio)}};
}

// Times are compared as text, which is chronological while they share one format and offset. Equal
// times keep the snapshot's order.
Json mesas_abiertas(std::vector<std::pair<std::string, Json>> abiertas) {
  std::stable_sort(abiertas.begin(), abiertas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json r = Json::array();
  for (auto& [_, m] : abiertas) r.push_back(std::move(m));
  return r;
}

// Highest folio first, at most eight: 7, 12 and 9 come out as 12, 9, 7.
Json ultimos_tickets(std::vector<std::pair<std::int64_t, Json>> tickets) {
  std::stable_sort(tickets.begin(), tickets.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  Json r = Json::array();
  for (std::size_t i = 0; i < tickets.size() && i < 8; ++i) r.push_back(std::move(tickets[i].second));
  return r;
}

// Kitchen load of the shift's accounts, per station.
Json pedidos_por_estacion(const Json& registro, const Indices& x, std::int64_t ahora) {
  // An ordered map hands the stations over by key, so those with equal names keep a fixed order
  // through the stable sort below.
  std::map<std::string, ContadoresEstacion> por_estacion;
  for (const Json& p : lista(registro, "pedidos")) {
    const std::string& estado = texto(miembro(p, "estado"));
    if (miembro(p, "cancelado") == Json(true) || estado == "entregado" ||
        !x.ids_cuentas.contains(texto(miembro(p, "cuentaId"))))
      continue;
    // The entry is created here, so a station without any order that passes the filter does not
    // appear.
    ContadoresEstacion& c = por_estacion[texto(miembro(p, "estacionId"))];
    // An order counts as at least one item: a quantity that is missing, 0, -3 or 2.5 becomes 1,
    // and 2.0 becomes 2.
    const std::int64_t cantidad = std::max<std::int64_t>(1, entero(miembro(p, "cantidad")).value_or(1));
    if (estado == "pendiente")
      sumar(c.pendientes, cantidad);
    else if (estado == "preparando")
      sumar(c.preparando, cantidad);
    else if (estado == "listo")
      sumar(c.listos, cantidad);
    // Ready items do not affect the age. An unknown state adds to no counter but still reaches the
    // age below.
    if (estado == "listo") continue;
    const Json& hora = miembro(p, "horaCaptura");
    if (!hora.is_string()) continue;
    if (auto t = ms_de_rfc3339(hora.get_ref<const std::string&>()))
      c.mas_viejo = c.mas_viejo ? std::min(*c.mas_viejo, *t) : *t;
  }
  Json pedidos = resumen_estaciones({por_estacion.begin(), por_estacion.end()}, x.estaciones, ahora);
  std::stable_sort(pedidos.begin(), pedidos.end(), [](const Json& a, const Json& b) {
    // The const operator[] needs the key to exist and get_ref needs a string; resumen_estaciones
    // must keep writing both.
    return a["estacion"].get_ref<const std::string&>() < b["estacion"].get_ref<const std::string&>();
  });
  return pedidos;
}

// Sorts pointers into the map, which must not change meanwhile. The tie on name fixes an order
// that the hash map would leave arbitrary.
Json top_productos(const std::unordered_map<std::string, Producto>& productos) {
  std::vector<std::pair<const std::string*, const Producto*>> orden;
  for (const auto& [n, p] : productos) orden.emplace_back(&n, &p);
  std::sort(orden.begin(), orden.end(), [](const auto& a, const auto& b) {
    if (a.second->importe != b.second->importe) return a.second->importe > b.second->importe;
    return *a.first < *b.first;
  });
  Json top = Json::array();
  for (std::size_t i = 0; i < orden.size() && i < 6; ++i)
    top.push_back(Json{{"nombre", *orden[i].first},
                       {"cantidad", orden[i].second->cantidad},
                       {"importe", centavos(orden[i].second->importe)}});
  return top;
}

// Accounts without a `creadaPor` text gather under the empty name, which is skipped here although
// their money stays in the sales.
Json mejores_meseros(const std::unordered_map<std::string, double>& por_mesero) {
  std::vector<std::pair<std::string, double>> meseros;
  for (const auto& [n, m] : por_mesero)
    if (!n.empty()) meseros.emplace_back(n, m);
  std::sort(meseros.begin(), meseros.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  Json r = Json::array();
  for (std::size_t i = 0; i < meseros.size() && i < 8; ++i)
    r.push_back(Json{{"nombre", meseros[i].first}, {"monto", centavos(meseros[i].second)}});
  return r;
}

// Lists the first eight low items in snapshot order, not the eight lowest. The inventory must be
// explicitly on, while the alert is off only when explicitly false.
Json stock_bajo(const Json& registro, const Json& ajustes) {
  Json stock = Json::array();
  if (miembro(ajustes, "inventarioActivo") != Json(true) || miembro(ajustes, "alertaStockActiva") == Json(false))
    return stock;
  for (const Json& s : lista(registro, "insumos")) {
    if (stock.size() >= 8) break;
    const Json& minimo = miembro(s, "stockMinimo");
    const double existencia = numero(miembro(s, "existencia"));
    // Reaching the minimum already counts as low: with a minimum of 5, a stock of 5 is listed and
    // 5.5 is not. A missing stock reads as 0.
    if (!minimo.is_number() || !(minimo.get<double>() >= existencia)) continue;
    stock.push_back(Json{{"nombre", miembro(s, "nombre")},
                         {"existencia", numero_panel(existencia)},
                         {"minimo", numero_panel(minimo.get<double>())},
                         {"unidad", miembro(s, "unidadNombre")}});
  }
  return stock;
}

}  // namespace

Json armar_resumen_panel(const Json& registro, std::int64_t ahora, const date::time_zone* zona) {
  const Json& ajustes = miembro(registro, "ajustes");
  const Json& nombre_comercial = miembro(miembro(ajustes, "negocio"), "nombreComercial");
  Json r{{"negocio", nombre_comercial.is_string() ? nombre_comercial : Json("Mi restaurante")},
         {"version", VELANTRO_VERSION}};
  r["ultimoCorte"] = ultimo_corte(registro);

  const Json& turno = miembro(registro, "turno");
  // A shift without an id counts as none; the goals are still worked out, with zero sales for the
  // shift.
  if (!turno.is_object() || miembro(turno, "id").is_null()) {
    r["turno"] = nullptr;
    r["metas"] = calcular_metas(registro, ahora, 0, zona);
    return r;
  }
  const std::string& turno_id = texto(miembro(turno, "id"));
  const double caja_inicial = numero(miembro(turno, "cajaInicial"));
  r["turno"] = Json{{"desde", miembro(turno, "horaApertura")},
                    {"cajaInicial", numero_panel(caja_inicial)},
                    {"abiertoPor", miembro(turno, "abiertoPor")}};

  const Indices x = indices_del_turno(registro, turno_id);
  Cuentas a = sumar_cuentas(x);
  r["ventas"] = ventas(registro, turno, turno_id, caja_inicial, a);
  // Open accounts count towards the goals too, at what they still owe.
  r["metas"] = calcular_metas(registro, ahora, a.por_cobrar + a.cobrado, zona);
  // Only `abiertas` and `tickets` are moved out of `a`; the products and waiters are still read
  // below.
  r["mesasAbiertas"] = mesas_abiertas(std::move(a.abiertas));
  r["ultimosTickets"] = ultimos_tickets(std::move(a.tickets));
  r["pedidos"] = pedidos_por_estacion(registro, x, ahora);
  r["topProductos"] = top_productos(a.productos);
  r["meseros"] = mejores_meseros(a.por_mesero);
  r["stockBajo"] = stock_bajo(registro, ajustes);
  return r;
}

}  // namespace velantro
