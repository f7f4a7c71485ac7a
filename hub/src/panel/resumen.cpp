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
  if (auto e = entero_con_signo(v)) return e;
  if (!v.is_number_float()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
    return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// Counters of hand-typed quantities: a sum past the 64-bit range stays at its end.
void sumar(std::int64_t& a, std::int64_t b) {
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

}  // namespace

Json armar_resumen_panel(const Json& registro, std::int64_t ahora, const date::time_zone* zona) {
  const Json& ajustes = miembro(registro, "ajustes");
  const Json& nombre_comercial = miembro(miembro(ajustes, "negocio"), "nombreComercial");
  Json r{{"negocio", nombre_comercial.is_string() ? nombre_comercial : Json("Mi restaurante")},
         {"version", VELANTRO_VERSION}};

  const Json& cortes = lista(registro, "cortes");
  if (cortes.empty()) {
    r["ultimoCorte"] = nullptr;
  } else {
    const Json& c = cortes.front();
    r["ultimoCorte"] = Json{{"fecha", miembro(c, "fecha")},
                            {"ventaTotal", numero_panel(numero(miembro(c, "ventaTotal")))},
                            {"cuentasPagadas", miembro(c, "cuentasPagadas")}};
  }

  const Json& turno = miembro(registro, "turno");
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

  // Look-ups, one pass each.
  std::unordered_map<std::string, std::string> mesas, estaciones, pagos_hora;
  for (const Json& m : lista(registro, "mesas")) mesas[texto(miembro(m, "id"))] = texto(miembro(m, "nombre"));
  for (const Json& e : lista(registro, "estaciones")) estaciones[texto(miembro(e, "id"))] = texto(miembro(e, "nombre"));
  std::unordered_map<std::string, std::vector<const Json*>> lineas;
  for (const Json& l : lista(registro, "lineas"))
    if (miembro(l, "cancelada").is_null()) lineas[texto(miembro(l, "cuentaId"))].push_back(&l);
  std::vector<const Json*> cuentas;
  std::unordered_set<std::string> ids_cuentas;
  for (const Json& c : lista(registro, "cuentas")) {
    if (texto(miembro(c, "turnoId")) != turno_id || texto(miembro(c, "estatus")) == "fusionada") continue;
    cuentas.push_back(&c);
    ids_cuentas.insert(texto(miembro(c, "id")));
  }
  for (const Json& e : lista(registro, "eventos"))
    if (texto(miembro(e, "tipo")) == "pago") pagos_hora[texto(miembro(e, "cuentaId"))] = texto(miembro(e, "hora"));
  const Json& promos_json = lista(registro, "promos");
  const std::vector<Json> promos(promos_json.begin(), promos_json.end());

  std::unordered_map<std::string, Producto> productos;
  std::vector<Metodo> metodos;
  std::unordered_map<std::string, std::size_t> indice_metodo;
  std::unordered_map<std::string, double> por_mesero;
  std::vector<std::pair<std::int64_t, Json>> tickets;
  std::vector<std::pair<std::string, Json>> abiertas;
  std::int64_t pagadas = 0, abiertas_n = 0;
  double cobrado = 0, por_cobrar = 0, propinas = 0, cambio = 0;
  static const std::vector<const Json*> SIN_LINEAS;

  for (const Json* cp : cuentas) {
    const Json& c = *cp;
    const std::string& id = texto(miembro(c, "id"));
    auto li = lineas.find(id);
    const auto& suyas = li == lineas.end() ? SIN_LINEAS : li->second;
    for (const Json* l : suyas) {
      Producto& p = productos[texto(miembro(*l, "nombreProducto"))];
      p.cantidad += 1;
      p.importe += numero(miembro(*l, "precio"));
    }
    auto mi = mesas.find(texto(miembro(c, "mesaId")));
    const std::string mesa = mi == mesas.end() ? std::string("—") : mi->second;
    const std::string& mesero = texto(miembro(c, "creadaPor"));

    if (texto(miembro(c, "estatus")) == "pagada") {
      ++pagadas;
      double pagado = 0;
      std::vector<std::string> suyos;
      const Json& pagos = miembro(c, "pagos");
      if (pagos.is_array()) {
        for (const Json& p : pagos) cambio += numero(miembro(p, "cambio"));
        for (const Json& p : pagos) {
          const std::string& metodo = texto(miembro(p, "metodo"));
          const double monto = numero(miembro(p, "monto"));
          auto [it, nuevo] = indice_metodo.try_emplace(metodo, metodos.size());
          if (nuevo) metodos.push_back(Metodo{metodo, 0});
          metodos[it->second].monto += monto;
          pagado += monto;
          if (std::find(suyos.begin(), suyos.end(), metodo) == suyos.end()) suyos.push_back(metodo);
        }
      }
      por_mesero[mesero] += pagado;
      std::string juntos;
      for (std::size_t i = 0; i < suyos.size(); ++i) juntos += (i ? " + " : "") + suyos[i];
      auto ph = pagos_hora.find(id);
      tickets.emplace_back(entero(miembro(c, "folio")).value_or(0),
                           Json{{"folio", miembro(c, "folio")},
                                {"mesa", mesa},
                                {"cuenta", miembro(c, "nombre")},
                                {"total", centavos(pagado)},
                                {"metodos", std::move(juntos)},
                                {"hora", ph == pagos_hora.end() ? texto(miembro(c, "hora")) : ph->second}});
      cobrado += pagado;
      propinas += numero(miembro(c, "propinaTarjeta"));
    } else {
      std::vector<Json> docs;
      docs.reserve(suyas.size());
      for (const Json* l : suyas) docs.push_back(*l);
      const double total = total_cuenta(c, docs, promos);
      por_mesero[mesero] += total;
      abiertas.emplace_back(texto(miembro(c, "hora")), Json{{"mesa", mesa},
                                                            {"cuenta", miembro(c, "nombre")},
                                                            {"total", numero_panel(total)},
                                                            {"articulos", static_cast<std::int64_t>(suyas.size())},
                                                            {"desde", miembro(c, "hora")},
                                                            {"mesero", miembro(c, "creadaPor")}});
      ++abiertas_n;
      por_cobrar += total;
    }
  }

  // Expenses of the shift that leave the drawer.
  double gasto_efectivo = 0, gasto_otro = 0;
  if (miembro(turno, "descontarGastos") != Json(false)) {
    for (const Json& g : lista(registro, "gastos")) {
      if (texto(miembro(g, "turnoId")) != turno_id || miembro(g, "afectaCaja") == Json(false)) continue;
      (texto(miembro(g, "metodo")) == "Efectivo" ? gasto_efectivo : gasto_otro) += numero(miembro(g, "monto"));
    }
  }
  Json por_metodo = Json::array();
  double efectivo = 0;
  for (const Metodo& m : metodos) {
    por_metodo.push_back(Json{{"metodo", m.metodo}, {"monto", centavos(m.monto)}});
    if (m.metodo == "Efectivo") efectivo = m.monto;
  }
  r["ventas"] = Json{{"cobrado", centavos(cobrado)},
                     {"porCobrar", centavos(por_cobrar)},
                     {"total", centavos(por_cobrar + cobrado)},
                     {"porMetodo", std::move(por_metodo)},
                     {"propinasTarjeta", centavos(propinas)},
                     {"cuentasPagadas", pagadas},
                     {"cuentasAbiertas", abiertas_n},
                     {"ticketPromedio", pagadas ? centavos(cobrado / static_cast<double>(pagadas)) : Json(0.0)},
                     {"gastos", centavos(gasto_efectivo + gasto_otro)},
                     {"efectivoEsperado", centavos(((efectivo + caja_inicial) - gasto_efectivo) - cambio)}};
  r["metas"] = calcular_metas(registro, ahora, por_cobrar + cobrado, zona);

  std::stable_sort(abiertas.begin(), abiertas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json mesas_abiertas = Json::array();
  for (auto& [_, m] : abiertas) mesas_abiertas.push_back(std::move(m));
  r["mesasAbiertas"] = std::move(mesas_abiertas);

  std::stable_sort(tickets.begin(), tickets.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  Json ultimos = Json::array();
  for (std::size_t i = 0; i < tickets.size() && i < 8; ++i) ultimos.push_back(std::move(tickets[i].second));
  r["ultimosTickets"] = std::move(ultimos);

  // Kitchen load of the shift's accounts, per station.
  std::map<std::string, ContadoresEstacion> por_estacion;
  for (const Json& p : lista(registro, "pedidos")) {
    const std::string& estado = texto(miembro(p, "estado"));
    if (miembro(p, "cancelado") == Json(true) || estado == "entregado" ||
        !ids_cuentas.contains(texto(miembro(p, "cuentaId"))))
      continue;
    ContadoresEstacion& c = por_estacion[texto(miembro(p, "estacionId"))];
    const std::int64_t cantidad = std::max<std::int64_t>(1, entero(miembro(p, "cantidad")).value_or(1));
    if (estado == "pendiente")
      sumar(c.pendientes, cantidad);
    else if (estado == "preparando")
      sumar(c.preparando, cantidad);
    else if (estado == "listo")
      sumar(c.listos, cantidad);
    if (estado == "listo") continue;
    const Json& hora = miembro(p, "horaCaptura");
    if (!hora.is_string()) continue;
    if (auto t = ms_de_rfc3339(hora.get_ref<const std::string&>()))
      c.mas_viejo = c.mas_viejo ? std::min(*c.mas_viejo, *t) : *t;
  }
  Json pedidos = resumen_estaciones({por_estacion.begin(), por_estacion.end()}, estaciones, ahora);
  std::stable_sort(pedidos.begin(), pedidos.end(), [](const Json& a, const Json& b) {
    return a["estacion"].get_ref<const std::string&>() < b["estacion"].get_ref<const std::string&>();
  });
  r["pedidos"] = std::move(pedidos);

  std::vector<std::pair<const std::string*, const Producto*>> orden_productos;
  for (const auto& [n, p] : productos) orden_productos.emplace_back(&n, &p);
  std::sort(orden_productos.begin(), orden_productos.end(), [](const auto& a, const auto& b) {
    if (a.second->importe != b.second->importe) return a.second->importe > b.second->importe;
    return *a.first < *b.first;
  });
  Json top = Json::array();
  for (std::size_t i = 0; i < orden_productos.size() && i < 6; ++i)
    top.push_back(Json{{"nombre", *orden_productos[i].first},
                       {"cantidad", orden_productos[i].second->cantidad},
                       {"importe", centavos(orden_productos[i].second->importe)}});
  r["topProductos"] = std::move(top);

  std::vector<std::pair<std::string, double>> meseros;
  for (const auto& [n, m] : por_mesero)
    if (!n.empty()) meseros.emplace_back(n, m);
  std::sort(meseros.begin(), meseros.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  Json lista_meseros = Json::array();
  for (std::size_t i = 0; i < meseros.size() && i < 8; ++i)
    lista_meseros.push_back(Json{{"nombre", meseros[i].first}, {"monto", centavos(meseros[i].second)}});
  r["meseros"] = std::move(lista_meseros);

  Json stock = Json::array();
  if (miembro(ajustes, "inventarioActivo") == Json(true) && miembro(ajustes, "alertaStockActiva") != Json(false)) {
    for (const Json& s : lista(registro, "insumos")) {
      if (stock.size() >= 8) break;
      const Json& minimo = miembro(s, "stockMinimo");
      const double existencia = numero(miembro(s, "existencia"));
      if (!minimo.is_number() || !(minimo.get<double>() >= existencia)) continue;
      stock.push_back(Json{{"nombre", miembro(s, "nombre")},
                           {"existencia", numero_panel(existencia)},
                           {"minimo", numero_panel(minimo.get<double>())},
                           {"unidad", miembro(s, "unidadNombre")}});
    }
  }
  r["stockBajo"] = std::move(stock);
  return r;
}

}  // namespace velantro
