// Loading caja.json at start-up (with recovery and the one-time conversions) and saving it.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "comun/archivos.hpp"
#include "comun/cripto.hpp"
#include "comun/fabrica.hpp"
#include "comun/tiempo.hpp"
#include "config/config.hpp"

namespace velantro {

namespace fs = std::filesystem;

namespace {

constexpr const char* ARCHIVO = "caja.json";
constexpr const char* TEMPORAL = "caja.json.tmp";
constexpr const char* COPIA = "caja.json.bak";
constexpr const char* TEMPORAL_COPIA = "caja.json.bak.tmp";
constexpr const char* APARTADO = "caja.json.danado-";
constexpr const char* NOMBRE_CONVERTIDO = "Aparato enlazado antes · ";

// The set-aside file holds credentials: owner read/write only, whatever mode it had. A folder
// or a link set aside is left as it is.
void solo_dueno(const fs::path& ruta) {
  std::error_code ec;
  if (fs::symlink_status(ruta, ec).type() != fs::file_type::regular) return;
  fs::permissions(ruta, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
}

// "Exists" means its file information can be read, as for the saver.
bool hay_archivo(const fs::path& ruta) {
  std::error_code ec;
  (void)fs::status(ruta, ec);
  return !ec;
}

std::optional<Config> leer_de(const fs::path& ruta) {
  auto texto = leer_archivo(ruta);
  if (!texto) return std::nullopt;
  auto c = leer_config(*texto);
  if (!c) return std::nullopt;
  return std::move(*c);
}

// Devices of the earlier pairing scheme keep their access as approved devices; the old tokens
// themselves never return to the file.
void convertir_tokens(Config& c, std::int64_t ahora) {
  for (std::size_t i = 0; i < c.tokens.size(); ++i) {
    Aparato a;
    a.id = token_aleatorio().substr(0, 12);
    a.nombre = NOMBRE_CONVERTIDO + std::to_string(i + 1);
    a.token_hash = sha256_hex(c.tokens[i]);
    a.creado = ahora;
    a.visto = 0;
    a.aprobado = true;
    c.aparatos.push_back(std::move(a));
  }
  c.tokens.clear();
}

}  // namespace

CargaConfig cargar_config(const fs::path& carpeta_datos) { return cargar_config(carpeta_datos, ahora_ms()); }

CargaConfig cargar_config(const fs::path& carpeta_datos, std::int64_t ahora) {
  const fs::path archivo = carpeta_datos / ARCHIVO;
  const fs::path copia = carpeta_datos / COPIA;
  CargaConfig r;

  const bool existia = hay_archivo(archivo);
  if (auto c = leer_de(archivo)) {
    r.config = std::move(*c);
  } else if (!existia) {
    // Nothing was lost (a first start, or a crash between saves): no notice, nothing moved.
    r.config = leer_de(copia).value_or(config_inicial());
  } else {
    // Set the damaged file aside for a person to look at; the hub never reads it again.
    const fs::path apartado = carpeta_datos / (APARTADO + std::to_string(ahora / 1000));
    (void)renombrar_y_sincronizar(archivo, apartado);
    solo_dueno(apartado);
    if (auto c = leer_de(copia)) {
      r.config = std::move(*c);
      r.problema = std::string(AVISO_CONFIG_RECUPERADA);
    } else {
      r.config = config_inicial();
      r.problema = std::string(AVISO_CONFIG_PERDIDA);
    }
  }

  if (!r.config.tokens.empty()) convertir_tokens(r.config, ahora);
  // Only the bare hex form can match: a secret-text hash of the same key is salted.
  if (r.config.clave_hash == sha256_hex(fabrica().clave_local)) r.config.clave_hash.clear();
  return r;
}

Hecho guardar_config(const Config& c, const fs::path& carpeta_datos) {
  if (auto h = crear_carpeta_datos(carpeta_datos); !h) return h;

  const fs::path archivo = carpeta_datos / ARCHIVO;
  const fs::path temporal = carpeta_datos / TEMPORAL;
  const fs::path copia = carpeta_datos / COPIA;

  // escribir_y_sincronizar sets the mode also on a file that already exists (a leftover
  // temporary, an older copy).
  if (auto h = escribir_y_sincronizar(temporal, texto_config(c), 0600); !h) return h;

  // The copy is written, not copied by the file system, so it gets 0600 rather than the old
  // file's mode; written beside it and renamed, so a crash or a full disk midway leaves the
  // previous copy whole. Its failure costs only the copy. The folder's flush after the last
  // rename makes both renames durable.
  if (hay_archivo(archivo)) {
    if (auto anterior = leer_archivo(archivo)) {
      const fs::path nueva_copia = carpeta_datos / TEMPORAL_COPIA;
      std::error_code ec;
      if (!escribir_y_sincronizar(nueva_copia, *anterior, 0600) || ::rename(nueva_copia.c_str(), copia.c_str()) != 0)
        fs::remove(nueva_copia, ec);
    }
  }

  return renombrar_y_sincronizar(temporal, archivo);
}

}  // namespace velantro
