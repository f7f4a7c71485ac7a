/*
 * Brings data stored by earlier settings up to the present form at start-up: clear codes become
 * hashes and the untouched old palette becomes the new one. One function computes the needed
 * operations from a register in memory, without touching the database. The other reads the
 * settings and employees, calls it, and applies the result through the ordinary rules as the
 * system. Repaired data yields no operations, so running it at each start is harmless. iniciar_hub
 * calls it before the listeners open, and a failure here is logged or passed over without stopping
 * the start.
 */
#include "arranque/reparaciones.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <utility>

#include "bd/almacen.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

constexpr std::int64_t VERSION_APARIENCIA = 2;
constexpr std::string_view PLANTILLA_VIEJA = "bosque";
constexpr std::string_view PLANTILLA_NUEVA = "marfil";

// One palette member with its factory colour and the one that replaces it.
struct Color {
  std::string_view miembro, viejo, nuevo;
};
constexpr std::array<Color, 5> PALETA{{{"p1", "#b7e0a5", "#b4532a"},
                                       {"p2", "#8fd3a4", "#2f5d8a"},
                                       {"p3", "#e5d9a8", "#c9892f"},
                                       {"fondo", "#0e1a14", "#f4f1ea"},
                                       {"panel", "#17271f", "#ffffff"}}};

// The clear code to protect, or none. A bare SHA-256 is left alone: hashing it again would
// lock its owner out (the next successful login rewrites it from the real code).
std::optional<std::string> codigo_en_claro(const Json& v) {
  // A code saved as a number becomes its text, so 1234 is hashed as "1234". Unsigned comes first
  // because the integer test also accepts unsigned values, and those above the signed range would
  // not survive the conversion.
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_float()) return texto_de_double(v.get<double>());
  if (!v.is_string()) return std::nullopt;
  const auto& t = v.get_ref<const std::string&>();
  // Empty means no code is set. The prefix marks a code already protected, and skipping it is what
  // keeps a second run from hashing a hash.
  if (t.empty() || t.starts_with(PREFIJO_SECRETO) || es_sha256_desnudo(t)) return std::nullopt;
  return t;
}

// A higher version, such as 3, also counts as current, so the settings are not taken back to 2.
bool version_actual(const Json& ajustes) {
  auto it = ajustes.find("versionApariencia");
  if (it == ajustes.end()) return false;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() > 1;
  if (it->is_number_integer()) return it->get<std::int64_t>() > 1;
  return false;  // 2.0 or 2e0 is not the whole number the current setting writes
}

// True when nobody has customized the look: no other template, no background, and all five colours
// at their old values. The comparison is by exact text, so one changed colour, or the same one in
// capitals, keeps the user's palette.
bool paleta_de_fabrica(const Json& ajustes) {
  auto plantilla = ajustes.find("plantillaId");
  if (plantilla != ajustes.end() && plantilla->is_string() && *plantilla != PLANTILLA_VIEJA) return false;
  auto fondo = ajustes.find("fondo");
  if (fondo != ajustes.end() && !fondo->is_null()) return false;
  auto colores = ajustes.find("colores");
  if (colores == ajustes.end() || !colores->is_object()) return false;
  return std::ranges::all_of(PALETA, [&](const Color& c) {
    auto v = colores->find(c.miembro);
    return v != colores->end() && v->is_string() && *v == c.viejo;
  });
}

void reparar_apariencia(Json& ajustes) {
  if (version_actual(ajustes)) return;
  if (paleta_de_fabrica(ajustes)) {
    ajustes["plantillaId"] = std::string(PLANTILLA_NUEVA);
    Json colores = Json::object();
    // Built from scratch, so the new object holds just the five members of the table.
    for (const auto& c : PALETA) colores[std::string(c.miembro)] = std::string(c.nuevo);
    ajustes["colores"] = std::move(colores);
  }
  // Written even when the palette was kept. Otherwise a user who later chose the old colours would
  // have them replaced at the next start.
  ajustes["versionApariencia"] = VERSION_APARIENCIA;
}

Operacion upsert_de(std::string tabla, std::string id, Json datos) {
  return Operacion{std::move(tabla), std::string(TIPO_UPSERT),
                   std::vector<Fila>{fila_nueva(std::move(id), std::move(datos))}, std::nullopt};
}

}  // namespace

// `hashear` comes from the caller, so the decisions here do not depend on how a code is hashed.
// Documents that need no change produce no operation.
std::vector<Operacion> operaciones_de_reparacion(const Json& registro,
                                                 const std::function<std::string(std::string_view)>& hashear) {
  std::vector<Operacion> ops;
  const Json& empleados = bd::valor_en_ruta(registro, {"empleados"});
  if (empleados.is_array()) {
    for (const auto& e : empleados) {
      if (!e.is_object() || !e.contains("codigo")) continue;
      const Json& codigo = e["codigo"];
      // Only texts are employee codes; anything else is left for the rules to judge.
      if (!codigo.is_string()) continue;
      auto claro = codigo_en_claro(codigo);
      if (!claro) continue;
      // The whole document is copied and just the code replaced, because the upsert carries a full
      // row.
      Json copia = e;
      copia["codigo"] = hashear(*claro);
      // Found, not indexed: `e` is const, and a document without `id` would be read past its end.
      const auto id = e.find("id");
      const bool con_id = id != e.end() && id->is_string();
      ops.push_back(upsert_de("empleados", con_id ? id->get<std::string>() : std::string(), std::move(copia)));
    }
  }

  const Json& ajustes = bd::valor_en_ruta(registro, {"ajustes"});
  if (!ajustes.is_object()) return ops;
  Json copia = ajustes;
  // An empty second name marks a path of a single step: "codigoPanelVentas" sits at the top level,
  // the other two one level down.
  static constexpr std::array<std::array<std::string_view, 2>, 3> LUGARES{
      {{"seguridad", "codigoAutorizacion"}, {"codigoPanelVentas", ""}, {"checador", "codigo"}}};
  for (const auto& lugar : LUGARES) {
    const std::size_t largo = lugar[1].empty() ? 1 : 2;
    const bd::Ruta ruta(lugar.data(), largo);
    const Json& valor = bd::valor_en_ruta(copia, ruta);
    // An absent code is neither text nor number, so it gives nothing to hash and no member is
    // created. The clear text is a copy, which matters because the write changes the value that
    // `valor` refers to.
    if (auto claro = codigo_en_claro(valor)) bd::poner_en_ruta(copia, ruta, hashear(*claro));
  }
  reparar_apariencia(copia);
  // Codes and appearance share one copy, so several repairs still make a single upsert, and an
  // unchanged copy makes none.
  if (!json_iguales(copia, ajustes)) ops.push_back(upsert_de("ajustes", "unico", std::move(copia)));
  return ops;
}

void reparar_datos_guardados(EstadoHub& hub) {
  // The database stays locked until the function returns, so nothing can change between reading
  // the documents and writing them back.
  auto bd = hub.bd.bloquear();
  if (auto r = bd::podar_lotes(*bd, hub.ahora()); !r)
    spdlog::warn("no se pudieron olvidar los lotes viejos: {}", r.error().mensaje);

  // Only what is repaired, so the start does not grow with the cuts and accounts stored. A failed
  // read, or an empty register (no settings document): nothing to repair this time.
  auto ajustes = bd::leer_documento(*bd, "ajustes", "unico");
  if (!ajustes || !*ajustes) return;
  auto empleados = [&]() -> Resultado<std::vector<Json>> {
    auto s = bd::preparar_de_tabla(*bd, bd::SQL_LEER_TABLA, "empleados");
    if (!s) return fallo(std::move(s.error()));
    return bd::todos_los_documentos(*s);
  }();
  if (!empleados) return;
  Json registro{{"ajustes", std::move(**ajustes)}, {"empleados", Json::array()}};
  for (auto& e : *empleados) registro["empleados"].push_back(std::move(e));
  // Repairs are queued for the cloud just when one is configured.
  const bool encolar = hub.config.con([](const Config& c) { return c.nube.has_value(); });
  const auto ops = operaciones_de_reparacion(registro, [](std::string_view c) { return hash_secreto(c); });
  if (ops.empty()) return;
  EntornoLote entorno;
  entorno.reloj = hub.reloj;
  // On failure the start goes on with the data as stored. Whatever still needs repair is found
  // again next time, since the decision rests on the stored values and not on a mark of having
  // run.
  if (auto r = aplicar_ops(*bd, ops, encolar, credenciales_sistema(), entorno); !r)
    spdlog::warn("la reparación de datos guardados no se aplicó: {}", r.error().mensaje);
}

}  // namespace velantro
