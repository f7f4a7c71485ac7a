/*
 * Resolves the panel's base address, turns the owner's key into a hash, and answers the settings
 * requests from shared hub state. A POST body goes through panel_entrante into cambiar_panel,
 * which hashes before it takes the configuration lock, then writes the settings and answers with
 * estado_panel_json. The configuration and EstadoPanel have separate locks, which cambiar_panel
 * takes one after the other. An address from the environment wins over the configured one, and
 * only the configured one must pass the domain check.
 */
#include "panel/ajustes_panel.hpp"

#include <span>
#include <utility>

#include "acceso/aparatos.hpp"
#include "comun/proveedor.hpp"
#include "comun/secreto.hpp"
#include "comun/texto.hpp"
#include "estado/compartido.hpp"
#include "estado/servicios.hpp"
#include "http/cuerpo_json.hpp"

namespace velantro {
namespace {

// ASCII only, so a host with "%", brackets or accented letters is refused.
bool letra_de_host(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Whether a configured address may carry the owner's panel: https, no userinfo, a plain host name
// (an optional port after it) ending in the vendor's domain.
bool dentro_del_dominio(std::string_view url) {
  constexpr std::string_view ESQUEMA = "https://";
  if (!url.starts_with(ESQUEMA)) return false;
  std::string_view autoridad = url.substr(ESQUEMA.size());
  autoridad = autoridad.substr(0, autoridad.find_first_of("/?#"));
  if (autoridad.find('@') != std::string_view::npos) return false;
  std::string_view host = autoridad.substr(0, autoridad.find(':'));
  // The sizes differ only when a colon was found, so "a.b:" with nothing after it is refused as an
  // empty port.
  if (autoridad.size() > host.size()) {
    std::string_view puerto = autoridad.substr(host.size() + 1);
    if (puerto.empty() || puerto.size() > 5) return false;
    for (char c : puerto)
      if (c < '0' || c > '9') return false;
  }
  for (char c : host)
    if (!letra_de_host(c)) return false;
  // The strict size test refuses the bare DOMINIO_SERVICIO; lowercasing makes capitals in the host
  // irrelevant.
  return host.size() > DOMINIO_SERVICIO.size() && minusculas(host).ends_with(DOMINIO_SERVICIO);
}

std::string mayusculas_ascii(std::string_view t) {
  std::string s(t);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string url_panel_de(const std::optional<std::string>& entorno, std::string_view configurada) {
  if (entorno) return saliente::sin_barras_finales(*entorno);
  const std::string_view recortada = recortar(configurada);
  // The scheme must be the very first characters: a blank before it is refused.
  if (!recortada.empty() && configurada.starts_with("https://") && dentro_del_dominio(recortada))
    return saliente::sin_barras_finales(std::string(recortada));
  return std::string(URL_SERVICIO_PREDETERMINADA);
}

std::string url_panel(EstadoHub& hub) {
  auto entorno = variable_entorno(hub.servicios, VARIABLE_PANEL);
  if (entorno) return url_panel_de(entorno, {});
  const std::string configurada = hub.config.con([](const Config& c) { return c.panel.url; });
  return url_panel_de(std::nullopt, configurada);
}

Resultado<std::string> hash_clave_panel(std::string_view codigo, std::string_view id_instalacion) {
  const std::string_view clave = recortar(codigo);
  if (caracteres(clave) < 8) return fallo(std::string(CLAVE_PANEL_CORTA));
  // The id is trimmed and uppercased so that "ab1 " and "AB1" give the same salt, and so the same
  // hash for one key.
  const std::string sal = std::string(PREFIJO_SAL_PANEL) + mayusculas_ascii(recortar(id_instalacion));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(sal.data());
  return pbkdf2_hex(clave, std::span<const std::uint8_t>(bytes, sal.size()), ITERACIONES_PANEL);
}

Json estado_panel_json(EstadoHub& hub) {
  const Config config = copia_config(hub);
  const std::string base = url_panel(hub);
  const EstadoPanel estado = hub.estado_panel.copia();
  return Json{{"activo", config.panel.activo},
              {"enlace", base + "/p/" + hub.id_instalacion},
              {"error", estado.error ? Json(*estado.error) : Json(nullptr)},
              {"idInstalacion", hub.id_instalacion},
              {"mirando", estado.mirando},
              {"tieneCodigo", !config.panel.codigo_hash.empty()},
              {"ultimoEnvio", estado.ultimo_envio}};
}

Resultado<PanelEntrante> panel_entrante(const Json& j) {
  auto c = Campos::de(j, "PanelEntrante");
  if (!c) return std::unexpected(std::move(c.error()));
  auto activo = c->booleano_opcional("activo");
  if (!activo) return std::unexpected(std::move(activo.error()));
  auto codigo = c->texto_opcional("codigo");
  if (!codigo) return std::unexpected(std::move(codigo.error()));
  return PanelEntrante{*activo, std::move(*codigo)};
}

Respuesta cambiar_panel(EstadoHub& hub, const PanelEntrante& entrada) {
  std::optional<std::string> hash;
  // A present but blank `codigo` is a short key and gets the 400; only an absent one leaves the
  // stored hash as it is.
  if (entrada.codigo) {
    auto h = hash_clave_panel(*entrada.codigo, hub.id_instalacion);
    if (!h) return respuesta_error(ClaseError::general, CLAVE_PANEL_CORTA);
    hash = std::move(*h);
  }
  // A key sent in the same request is enough, so the stored hash is consulted only when none came.
  // An absent `activo` does not equal true and skips the test.
  if (entrada.activo == true && !hash) {
    const bool guardada = hub.config.con([](const Config& c) { return !c.panel.codigo_hash.empty(); });
    if (!guardada) return respuesta_error(ClaseError::general, PANEL_SIN_CLAVE);
  }
  Hecho guardado = hub.config.con([&](Config& c) {
    if (hash) c.panel.codigo_hash = *hash;
    if (entrada.activo) c.panel.activo = *entrada.activo;
    return guardar_config(c, hub.carpeta_datos);
  });
  // Runs before the save result is looked at, so the old error goes even when the file was not
  // written.
  hub.estado_panel.con([](EstadoPanel& e) { e.error.reset(); });
  if (!guardado) return error_guardar_config(guardado.error());
  return respuesta_json(200, estado_panel_json(hub));
}

}  // namespace velantro
