/*
 * Computes what an account comes to from its lines, promotions, discounts and surcharges.
 * Promotion savings and line discounts are both worked out from the line prices and taken off
 * their sum; account discounts then apply in list order, and surcharges are added to what is left.
 * Amounts that are missing or not numbers count as 0, and no rounding happens before the
 * surcharges.
 */
#include "reglas/total.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "reglas/ayudas.hpp"

namespace velantro {
namespace {

double num(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }
double nn(double x) { return std::isfinite(x) && x >= 0.0 ? x : 0.0; }
double pct(double x) { return std::isfinite(x) ? std::clamp(x, 0.0, 100.0) : 0.0; }
// Halves away from zero, as std::round does.
double centavos(double x) { return std::round(x * 100.0) / 100.0; }

// `suma` is what the group's lines add to the gross, `valor` what the group is charged: the
// promotion price once, plus the extras of every line.
struct Grupo {
  double suma = 0.0;
  double valor = 0.0;
  bool con_precio = false;
};

// The promotion a grouped line names, by id or by name.
const Json* promo_de(const Json& linea, std::span<const Json> promos) {
  const std::string promo_id = texto_de(linea, "promoId");
  const std::string promo_nombre = texto_de(linea, "promoNombre");
  // The first promotion that matches either way wins, so a name match early in the list comes
  // before an id match further on.
  for (const Json& p : promos) {
    const Json& id = miembro(p, "id");
    if (!promo_id.empty() && id.is_string() && id.get_ref<const std::string&>() == promo_id) return &p;
    if (texto_de(p, "nombre") == promo_nombre) return &p;
  }
  return nullptr;
}

double ajuste_promociones(std::span<const Json> lineas, std::span<const Json> promos) {
  std::map<std::string, Grupo> grupos;
  for (const Json& l : lineas) {
    const Json& clave = miembro(l, "promoGrupo");
    if (!clave.is_string()) continue;
    Grupo& g = grupos[clave.get<std::string>()];
    g.suma += num(miembro(l, "precio"));
    if (const Json& extras = miembro(l, "extras"); extras.is_array())
      for (const Json& e : extras) g.valor += nn(num(miembro(e, "monto")));
    // Only the price is taken once per group; this test sits after the extras so that those of
    // later lines still count.
    if (g.con_precio) continue;
    double precio = 0.0;
    if (const Json& pp = miembro(l, "promoPrecio"); pp.is_number()) {
      precio = pp.get<double>();
    } else if (const Json* p = promo_de(l, promos)) {
      precio = num(miembro(*p, "precio"));
    } else {
      continue;  // no price yet: a later line of the group may bring one
    }
    g.valor = nn(precio) + g.valor;
    g.con_precio = true;
  }
  double ajuste = 0.0;
  // Lines of 60 and 50 under a promotion of 90 with an extra of 10 give 110 - 100 = 10 off. A
  // group dearer than its lines takes nothing off, and one without a price leaves its lines at
  // full price.
  for (const auto& [_, g] : grupos)
    if (g.con_precio) ajuste += std::max(0.0, g.suma - g.valor);
  return ajuste;
}

double descuentos_de_lineas(std::span<const Json> lineas) {
  double total = 0.0;
  for (const Json& l : lineas) {
    // A grouped line is already priced by its promotion, so its own discount is ignored.
    if (!l.is_object() || !miembro(l, "promoGrupo").is_null()) continue;
    const Json& d = miembro(l, "descuento");
    if (d.is_null()) continue;
    const double precio = num(miembro(l, "precio"));
    const double v = num(miembro(d, "valor"));
    const double neto =
        texto_de(d, "tipo") == "porcentaje" ? precio * (1.0 - pct(v) / 100.0) : std::max(0.0, precio - nn(v));
    total += precio - neto;
  }
  return total;
}

}  // namespace

double total_cuenta(const Json& cuenta, std::span<const Json> lineas, std::span<const Json> promos) {
  double bruto = 0.0;
  for (const Json& l : lineas) bruto += num(miembro(l, "precio"));

  double p = bruto - ajuste_promociones(lineas, promos) - descuentos_de_lineas(lineas);

  // Each account discount takes from what the previous ones left.
  if (const Json& descuentos = miembro(cuenta, "descuentos"); descuentos.is_array()) {
    for (const Json& e : descuentos) {
      const double v = num(miembro(e, "valor"));
      // With 200 left, 10 percent and then a fixed 50 leave 180 and then 130; in the other order
      // they leave 135.
      const double x = texto_de(e, "tipo") == "porcentaje" ? pct(v) / 100.0 * p : std::min(p, nn(v));
      p -= x;
    }
  }
  const double q = std::max(p, 0.0);

  // Every percentage surcharge is taken of q, not of q plus earlier surcharges.
  double cargos = 0.0;
  if (const Json& lista = miembro(cuenta, "cargos"); lista.is_array()) {
    for (const Json& e : lista) {
      const double v = num(miembro(e, "valor"));
      double x = 0.0;
      // A percentage of zero is zero anyway, but a fixed surcharge needs this test to stay off an
      // account with nothing to pay.
      if (texto_de(e, "tipo") == "porcentaje") {
        x = pct(v) / 100.0 * q;
      } else if (q > 0.0) {
        x = nn(v);
      }
      // Each surcharge is rounded by itself: two of 5 percent on 10.08 add 0.50 each, for 11.08,
      // where rounding only the sum would give 11.09.
      cargos += centavos(x);
    }
  }
  return centavos(q + cargos);
}

}  // namespace velantro
