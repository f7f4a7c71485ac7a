#include "respaldos/respaldos.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "bd/almacen.hpp"
#include "bd/instantanea.hpp"
#include "comun/archivos.hpp"
#include "comun/memoria.hpp"
#include "comun/texto.hpp"
#include "comun/tiempo.hpp"
#include "estado/compartido.hpp"

namespace velantro {
namespace {

constexpr std::string_view META_ULTIMO_RESPALDO = "ultimo_respaldo";
constexpr std::string_view EXTENSION = ".json";
constexpr std::size_t LARGO_FECHA = 15;  // "YYYY-MM-DD-HHMM"
constexpr std::size_t CONSERVAR_PREDETERMINADO = 30;
constexpr double HORAS_PREDETERMINADAS = 6;
constexpr double UN_DIA_MS = 86'400'000;
// Far beyond any sensible period, and safe to turn into milliseconds.
constexpr std::uint64_t PERIODO_MAXIMO_SEG = 1'000'000'000;
// Text handed to the file at a time: small enough to stay well under the allocator's mmap
// threshold, large enough that the writes are few.
constexpr std::size_t TAM_PIEZA = 64 * 1024;

const Json& en(const Json& v, std::string_view a, std::string_view b = {}) {
  static const Json nulo;
  if (!v.is_object()) return nulo;
  auto it = v.find(a);
  if (it == v.end()) return nulo;
  if (b.empty()) return *it;
  return en(*it, b);
}

// This computer's zone; none (UTC) without zone data.
const date::time_zone* zona_del_equipo() {
  try {
    return date::current_zone();
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool programado(const Json& ajustes) {
  const Json& f = en(ajustes, "funciones", "respaldoProgramado");
  return f.is_boolean() && f.get<bool>();
}

bool letra_o_digito(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto tipo = u_charType(c);
  return tipo == U_DECIMAL_DIGIT_NUMBER || tipo == U_LETTER_NUMBER || tipo == U_OTHER_NUMBER;
}

// The longest prefix of at most `n` bytes that ends on a character boundary.
std::string_view cortar_utf8(std::string_view t, std::size_t n) {
  if (t.size() <= n) return t;
  std::size_t fin = n;
  while (fin > 0 && (static_cast<unsigned char>(t[fin]) & 0xC0) == 0x80) --fin;
  return t.substr(0, fin);
}

bool digitos(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Signed decimal with an optional sign; 0 for anything else.
std::int64_t entero_de_meta(std::optional<std::string> t) {
  if (!t) return 0;
  std::string_view v = *t;
  if (v.starts_with('+')) v.remove_prefix(1);
  std::int64_t n = 0;
  auto [fin, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || fin != v.data() + v.size() || v.empty()) return 0;
  return n;
}

// Removes the oldest backups (by the date in their names) until `conservar` remain, never the
// one just written; a file whose name is not a backup's is never touched. Left-over temporaries
// of an interrupted backup go too: this hub writes one backup at a time.
Hecho podar(const std::filesystem::path& carpeta, const std::string& escrito, std::size_t conservar) {
  std::error_code ec;
  std::filesystem::directory_iterator it(carpeta, ec);
  if (ec) return fallo(ErrorAlmacen(ec.message()));
  std::vector<std::pair<std::string, std::string>> otros;  // (date, name)
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return fallo(ErrorAlmacen(ec.message()));
    std::error_code e2;
    const auto estado = it->symlink_status(e2);
    if (e2 || !std::filesystem::is_regular_file(estado)) continue;
    const std::string nombre = it->path().filename().string();
    if (nombre.starts_with(PREFIJO_TEMPORAL_RESPALDO)) {
      std::filesystem::remove(it->path(), e2);
      continue;
    }
    if (nombre == escrito) continue;
    if (auto fecha = fecha_de_respaldo(nombre)) otros.emplace_back(std::string(*fecha), nombre);
  }
  std::ranges::sort(otros);
  std::size_t quedan = otros.size() + 1;
  for (const auto& [fecha, nombre] : otros) {
    if (quedan <= conservar) break;
    std::error_code e3;
    std::filesystem::remove(carpeta / nombre, e3);  // a failed deletion is not the backup's failure
    --quedan;
  }
  return {};
}

}  // namespace

std::filesystem::path carpeta_respaldos(EstadoHub& hub) {
  auto propia = hub.config.con([](const Config& c) { return c.carpeta_respaldo; });
  if (propia) return std::filesystem::path(*propia);
  return hub.carpeta_datos / "respaldos";
}

std::string slug_respaldo(const Json& ajustes) {
  const Json& nombre = en(ajustes, "negocio", "nombreComercial");
  const std::string base = nombre.is_string() ? nombre.get<std::string>() : std::string("restaurante");
  const std::string bajas = minusculas_unicode(base);
  std::string slug;
  // An ill-formed sequence counts as one character, neither a letter nor a digit.
  for (std::int32_t i = 0, largo = static_cast<std::int32_t>(bajas.size()); i < largo;) {
    const std::int32_t ini = i;
    UChar32 c;
    U8_NEXT(bajas.data(), i, largo, c);
    if (c >= 0 && letra_o_digito(c))
      slug.append(bajas, static_cast<std::size_t>(ini), static_cast<std::size_t>(i - ini));
    else
      slug.push_back('-');
  }
  const auto ini = slug.find_first_not_of('-');
  if (ini == std::string::npos) return {};
  const auto fin = slug.find_last_not_of('-');
  return std::string(cortar_utf8(std::string_view(slug).substr(ini, fin - ini + 1), LARGO_MAXIMO_SLUG));
}

std::string fecha_respaldo(std::int64_t ms) {
  std::int64_t seg = ms / 1000, resto = ms % 1000;
  if (resto < 0) {
    resto += 1000;
    --seg;
  }
  return fecha_rfc3339_offset(seg, static_cast<std::uint32_t>(resto) * 1'000'000u);
}

std::string nombre_respaldo(std::string_view slug, std::int64_t ms, const date::time_zone* zona) {
  using namespace std::chrono;
  const date::sys_time<minutes> instante = floor<minutes>(date::sys_time<milliseconds>(milliseconds(ms)));
  if (!zona) zona = zona_del_equipo();
  std::string fecha;
  try {
    fecha = zona ? date::format("%Y-%m-%d-%H%M", date::make_zoned(zona, instante).get_local_time())
                 : date::format("%Y-%m-%d-%H%M", instante);
  } catch (const std::exception&) {
    fecha = date::format("%Y-%m-%d-%H%M", instante);
  }
  return fmt::format("{}{}-{}{}", PREFIJO_RESPALDO, slug, fecha, EXTENSION);
}

std::optional<std::string_view> fecha_de_respaldo(std::string_view nombre) {
  const std::size_t minimo = PREFIJO_RESPALDO.size() + 1 + LARGO_FECHA + EXTENSION.size();
  if (nombre.size() < minimo || !nombre.starts_with(PREFIJO_RESPALDO) || !nombre.ends_with(EXTENSION))
    return std::nullopt;
  const std::size_t ini = nombre.size() - EXTENSION.size() - LARGO_FECHA;
  if (nombre[ini - 1] != '-') return std::nullopt;
  const std::string_view f = nombre.substr(ini, LARGO_FECHA);
  if (!digitos(f.substr(0, 4)) || f[4] != '-' || !digitos(f.substr(5, 2)) || f[7] != '-' || !digitos(f.substr(8, 2)) ||
      f[10] != '-' || !digitos(f.substr(11, 4)))
    return std::nullopt;
  return f;
}

std::size_t respaldos_a_conservar(const Json& ajustes) {
  if (!programado(ajustes)) return CONSERVAR_PREDETERMINADO;
  const Json& c = en(ajustes, "respaldoProg", "conservar");
  if (c.is_number_unsigned()) return std::clamp<std::uint64_t>(c.get<std::uint64_t>(), 3, 365);
  if (c.is_number_integer()) return c.get<std::int64_t>() < 0 ? CONSERVAR_PREDETERMINADO : 3;
  return CONSERVAR_PREDETERMINADO;  // a fraction, or not a number
}

double intervalo_respaldo_ms(const Json& ajustes) {
  if (!programado(ajustes)) return UN_DIA_MS;
  const Json& h = en(ajustes, "respaldoProg", "cadaHoras");
  const double horas = h.is_number() ? h.get<double>() : HORAS_PREDETERMINADAS;
  return std::clamp(horas, 0.0001, 168.0) * 3'600'000.0;
}

bool respaldo_vencido(std::int64_t ahora, std::int64_t ultimo, double intervalo_ms) {
  if (ultimo > ahora) return true;
  return static_cast<double>(ahora) - static_cast<double>(ultimo) > intervalo_ms;
}

std::chrono::seconds periodo_revision(std::optional<std::string_view> valor) {
  const auto predeterminado = std::chrono::seconds(PERIODO_REVISION_PREDETERMINADO_SEG);
  if (!valor) return predeterminado;
  std::string_view v = *valor;
  if (v.starts_with('+')) v.remove_prefix(1);
  if (!digitos(v)) return predeterminado;
  std::uint64_t n = 0;
  auto [fin, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || fin != v.data() + v.size()) return predeterminado;
  // 0 would make the task spin.
  return std::chrono::seconds(static_cast<std::int64_t>(std::clamp<std::uint64_t>(n, 1, PERIODO_MAXIMO_SEG)));
}

std::chrono::seconds periodo_revision_del_entorno(const EstadoHub& hub) {
  const auto v = variable_entorno(hub.servicios, VARIABLE_RESPALDO_REVISAR_SEG);
  return periodo_revision(v ? std::optional<std::string_view>(*v) : std::nullopt);
}

namespace {

Resultado<std::string> escribir_respaldo(EstadoHub& hub) {
  // Two backups in the same minute share the file name: one at a time, the later one wins.
  std::lock_guard<std::mutex> uno(hub.respaldo_en_curso);

  const std::filesystem::path carpeta = carpeta_respaldos(hub);
  {
    std::error_code ec;
    std::filesystem::create_directories(carpeta, ec);
    if (ec) return fallo(ErrorAlmacen(ec.message()));
  }

  // Read off the write path, in one read transaction, and written to the file piece by piece as
  // it is read: neither a tree nor the whole text is ever held, so no allocator arena keeps a
  // backup's size resident once it is done.
  auto inst = Instantanea::abrir(hub.carpeta_datos);
  if (!inst) return fallo(std::move(inst.error()));
  TextoRegistro registro(std::move(*inst), OpcionesTextoRegistro{.con_bitacora = true});
  std::string pieza;
  auto primero = registro.leer(pieza, 1);
  if (!primero) return fallo(std::move(primero.error()));
  if (!registro.ajustes()) return fallo("registro vacío");
  const Json ajustes = *registro.ajustes();
  const std::size_t conservar = respaldos_a_conservar(ajustes);
  const std::int64_t ahora = hub.ahora();
  const std::string nombre = nombre_respaldo(slug_respaldo(ajustes), ahora, hub.zona);
  const Json& negocio = en(ajustes, "negocio");
  // The file's members in their canonical order, `registro` streamed between them.
  const Json cabeza{{"automatico", true},
                    {"fecha", fecha_respaldo(ahora)},
                    {"formato", "velantro-respaldo"},
                    {"negocio", negocio.is_object() && negocio.contains("nombreComercial") ? negocio["nombreComercial"]
                                                                                           : Json(nullptr)}};
  std::string inicio = texto_canonico(cabeza);
  inicio.pop_back();
  inicio += ",\"registro\":";
  // Written under a name no reader takes for a backup, then renamed: a crash leaves either the
  // old folder or the complete file.
  const auto tmp = carpeta / (std::string(PREFIJO_TEMPORAL_RESPALDO) + nombre);
  const auto destino = carpeta / nombre;
  auto quitar_tmp = [&tmp] {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
  };
  auto archivo = EscrituraSincronizada::abrir(tmp, 0600);
  if (!archivo) {
    quitar_tmp();
    return fallo(std::move(archivo.error()));
  }
  auto escribir = [&](std::string_view t) -> Hecho {
    if (auto w = archivo->escribir(t); !w) {
      quitar_tmp();
      return w;
    }
    return {};
  };
  if (auto w = escribir(inicio); !w) return fallo(std::move(w.error()));
  for (bool mas = *primero;;) {
    if (auto w = escribir(pieza); !w) return fallo(std::move(w.error()));
    if (!mas) break;
    pieza.clear();
    auto r = registro.leer(pieza, TAM_PIEZA);
    if (!r) {
      quitar_tmp();
      return fallo(std::move(r.error()));
    }
    mas = *r;
  }
  std::string fin = ",\"resumen\":";
  fin +=
      texto_canonico(Json{{"cortes", registro.documentos("cortes")}, {"productos", registro.documentos("productos")}});
  fin += ",\"version\":1}";
  if (auto w = escribir(fin); !w) return fallo(std::move(w.error()));
  if (auto w = archivo->terminar(); !w) {
    quitar_tmp();
    return fallo(std::move(w.error()));
  }
  if (auto m = renombrar_y_sincronizar(tmp, destino); !m) {
    quitar_tmp();
    return fallo(std::move(m.error()));
  }

  // The file is there: it counts as the last backup whatever the pruning does.
  (void)hub.bd.con([&](bd::Conexion& c) { return bd::guardar_meta(c, META_ULTIMO_RESPALDO, std::to_string(ahora)); });
  if (auto p = podar(carpeta, nombre, conservar); !p) return fallo(std::move(p.error()));
  return destino.string();
}

}  // namespace

Resultado<std::string> hacer_respaldo(EstadoHub& hub) {
  auto archivo = escribir_respaldo(hub);
  // The backup's read connection (its pages), the log's sort and the text pieces are free by now,
  // but they stay resident in the arena of the thread that wrote it, up to a few MiB per arena.
  devolver_memoria_libre();
  return archivo;
}

void revisar_respaldo(EstadoHub& hub) {
  const std::int64_t ahora = hub.ahora();
  const std::int64_t ultimo = hub.bd.con([&](bd::Conexion& c) {
    (void)bd::podar_lotes(c, ahora);
    return entero_de_meta(bd::leer_meta(c, META_ULTIMO_RESPALDO));
  });
  const bool vacio = registro_vacio(hub.bd.bloquear()).value_or(true);
  if (vacio) return;
  const Json ajustes = leer_ajustes(hub);
  if (!respaldo_vencido(ahora, ultimo, intervalo_respaldo_ms(ajustes))) return;
  if (auto r = hacer_respaldo(hub); !r) spdlog::error("[respaldo] {}", r.error().mensaje);
}

}  // namespace velantro
