/*
 * Merges JSON documents member by member, recursing into objects, so changes by two devices to
 * different members both survive. Where both changed the same plain value, the sender's wins. The
 * counter pass then runs on the merged result and replaces that outcome for numeric counters.
 */
#include "reglas/fusion.hpp"

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "reglas/ayudas.hpp"

namespace velantro {
namespace {

constexpr std::array<std::string_view, 3> CONTADORES{"existencia", "ordenSiguiente", "ordenRapidoSiguiente"};
constexpr double CAMBIO_MINIMO = 1e-12;
constexpr double ESCALA = 1e9;

}  // namespace

Json fusionar_tres(const Json& s, const Json& a, const Json& i) {
  if (json_iguales(i, a)) return s;
  if (json_iguales(s, a)) return i;
  // Arrays and scalars are not merged inside: when both sides changed one, the sender's whole
  // value replaces the stored one.
  if (!(s.is_object() && a.is_object() && i.is_object())) return i;
  Json r = Json::object();
  std::set<std::string> vistos;
  auto fusionar_miembro = [&](const std::string& k) {
    if (!vistos.insert(k).second) return;
    const Json& sk = miembro(s, k);
    const Json& ak = miembro(a, k);
    Json v = fusionar_tres(sk, ak, miembro(i, k));
    // A member the sender removed disappears, unless the hub changed it meanwhile: then it
    // stays as an explicit null, so the conflict is visible.
    if (v.is_null() && !i.contains(k) && (!s.contains(k) || json_iguales(sk, ak))) return;
    r[k] = std::move(v);
  };
  for (const auto& [k, _] : s.items()) fusionar_miembro(k);
  for (const auto& [k, _] : a.items()) fusionar_miembro(k);
  for (const auto& [k, _] : i.items()) fusionar_miembro(k);
  return r;
}

void ajustar_contadores(Json& d, const Json& s, const Json& a, const Json& i) {
  if (!d.is_object()) return;
  for (auto nombre : CONTADORES) {
    const Json& vs = miembro(s, nombre);
    const Json& va = miembro(a, nombre);
    const Json& vi = miembro(i, nombre);
    if (!vs.is_number() || !va.is_number() || !vi.is_number()) continue;
    double cambio = vi.get<double>() - va.get<double>();
    if (std::fabs(cambio) < CAMBIO_MINIMO) continue;
    // With 10 stored, 8 last seen and 7 sent, the change is -1 and the result 9, where the merge
    // alone gave 7. Rounding to nine decimals drops binary residue, as in 0.1 + 0.2.
    double x = std::round((vs.get<double>() + cambio) * ESCALA) / ESCALA;
    d[std::string(nombre)] = std::isfinite(x) ? Json(x) : Json();
  }
}

}  // namespace velantro
