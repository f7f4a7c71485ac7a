/*
 * Pulls changed rows and tombstones from the cloud and applies them to the local database. A pull
 * copies the cursors out of Config, walks the tables page by page, then reads one page of
 * deletions, and writes the cursors back once all of that has succeeded. Each row goes through
 * tomar_fila, which weighs it against the local copy, before aplicar_ops stores it. The query
 * builders turn the same cursors into the next request, so their ordering and the way cursors are
 * written in una_pagina and borrados must stay in step.
 */
#include "nube/bajada.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "comun/tiempo.hpp"
#include "config/config.hpp"
#include "estado/eventos.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"

namespace velantro {

namespace {

constexpr std::string_view SQL_LOCAL = "select datos, actualizado from <tabla> where id = ?1";
constexpr std::int64_t MS_MINIMO = -62'167'219'200'000;  // 0000-01-01T00:00:00Z
constexpr std::int64_t MS_MAXIMO = 253'402'300'799'999;  // 9999-12-31T23:59:59.999Z
// A local write newer than the cloud's row by more than this wins.
constexpr std::int64_t VENTAJA_LOCAL_MS = 2000;

// Division rounded down instead of towards zero, which hora_consulta needs for times before 1970.
// For -1 / 1000, C++ gives 0 with remainder -1; the signs differ, so q becomes -1.
std::int64_t div_piso(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

// The pointer refers to the string inside `o`, so it is valid only while `o` lives unchanged. Null
// covers both a missing member and one that is not a string.
const std::string* texto_de_miembro(const Json& o, std::string_view nombre) {
  auto it = o.find(nombre);
  if (it == o.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// The local row: its document (none when there is no row, it is not JSON or the read fails) and
// its `actualizado` (0 then). One statement per page, read again for each row.
struct Local {
  std::optional<Json> documento;
  std::int64_t actualizado = 0;
};
Local leer_local(std::optional<bd::Sentencia>& s, const std::string& id) {
  if (!s) return {};
  // SQLite wants a statement reset before its parameter is bound again, and this one may have run
  // for an earlier id.
  s->reiniciar();
  s->texto(1, id);
  auto f = s->paso();
  if (!f || !*f) return {};
  Local l;
  // Both columns are read before the reset below, since a reset statement no longer has a current
  // row.
  l.actualizado = s->columna_entero(1);
  if (auto t = s->columna_texto(0)) l.documento = bd::fila_de_consulta(std::move(*t));
  s->reiniciar();  // no read left open across the row's own transaction
  return l;
}

// Whether the cloud's row replaces (or adds) the local one.
bool tomar_fila(std::optional<bd::Sentencia>& leer, std::string_view tabla, const FilaNube& f) {
  const Local l = leer_local(leer, f.id);
  const std::optional<Json>& local = l.documento;
  // An identical document needs no write, and skipping it also keeps it out of the "ops" event.
  // This makes rereading rows after a failed pull cheap.
  if (local && json_iguales(*local, f.datos)) return false;
  // With a cloud row at 10000 ms, a local row at 12000 still yields to it, while one at 12001
  // stays.
  if (l.actualizado > f.ms + VENTAJA_LOCAL_MS) return false;
  if (local && bd::en_lista(TABLAS_SOLO_ALTA, tabla)) return false;
  if (tabla == "compras" && local) {
    // A purchase may change in the cloud only in `cancelada`, and a cancellation stays.
    if (!f.datos.is_object() && !f.datos.is_null()) return false;
    const Json& cancelada_local = bd::valor_en_ruta(*local, {"cancelada"});
    // The copy takes the local `cancelada` as it is, absent included, so a purchase that was never
    // cancelled here compares equal to the cloud's cancelled one.
    Json copia = f.datos.is_null() ? Json::object() : f.datos;
    // Presence is tested apart from value, because a member holding null and a missing member
    // would make the two documents differ.
    if (local->is_object() && local->contains("cancelada")) {
      copia["cancelada"] = cancelada_local;
    } else {
      copia.erase("cancelada");
    }
    // Local {total: 50} against cloud {total: 50, cancelada: {...}}: the copy loses `cancelada`,
    // equals the local document, and the cancellation gets in. With a cloud total of 60 the copy
    // differs and the whole row is turned down.
    if (!json_iguales(copia, *local)) return false;
    const Json& cancelada_nube = bd::valor_en_ruta(f.datos, {"cancelada"});
    // The local purchase is cancelled and the cloud's is not, so taking the row would undo the
    // cancellation.
    if (!cancelada_local.is_null() && cancelada_nube.is_null()) return false;
  }
  return true;
}

// The cursors of one pull, copied from Config and written back at its end.
struct Cursores {
  std::map<std::string, std::int64_t> bajada;
  std::map<std::string, std::string> bajada_id;
  std::int64_t ultimo_borrado = 0;
};

// The state of a single pull: cursors and applied operations gather in the members and are handed
// over at the end of correr, so an object serves for one run.
class Bajada {
 public:
  Bajada(EstadoHub& hub, SesionNube& sesion) : hub_(hub), sesion_(sesion) {}

  Hecho correr() {
    // The cursors are copied so that the configuration lock is not held while the pull waits on
    // the network.
    hub_.config.con([&](Config& c) { cur_ = Cursores{c.bajada, c.bajada_id, c.ultimo_borrado_bajado}; });
    for (std::string_view tabla : TABLAS_NUBE)
      if (auto r = tabla_entera(tabla); !r) return r;
    // Deletions come after the tables, so a row that arrives in a page and also has a tombstone in
    // this pull gets its upsert first and its delete last.
    if (auto r = borrados(); !r) return r;
    // Reached only when every step succeeded. After an earlier return the stored cursors are
    // unchanged and the next pull asks for the same rows again.
    hub_.config.con([&](Config& c) {
      c.bajada = std::move(cur_.bajada);
      c.bajada_id = std::move(cur_.bajada_id);
      c.ultimo_borrado_bajado = cur_.ultimo_borrado;
      (void)guardar_config(c, hub_.carpeta_datos);
    });
    emitir_ops(hub_, aplicadas_, "nube");
    return {};
  }

 private:
  Hecho tabla_entera(std::string_view tabla) {
    // At most 40 pages of 500, so 20000 rows of a table in one pull. Reaching that limit is not an
    // error: the saved cursor lets the next pull go on from there.
    for (std::size_t pagina = 0; pagina < PAGINAS_POR_TABLA; ++pagina) {
      auto leidas = una_pagina(tabla);
      if (!leidas) return fallo(std::move(leidas.error()));
      if (*leidas < FILAS_POR_PAGINA) return {};
    }
    return {};
  }

  // Fetches and applies one page; the number of readable rows it held.
  Resultado<std::size_t> una_pagina(std::string_view tabla) {
    const std::string nombre(tabla);
    // The query uses the working cursors in cur_, which the previous page has already moved, so
    // each call asks for the following page.
    auto r = llamar_nube(sesion_, "GET", consulta_tabla(tabla, cur_.bajada, cur_.bajada_id));
    if (!r) return fallo(std::move(r.error()));
    if (r->estado == 404 && bd::en_lista(TABLAS_NUBE_NUEVAS, tabla)) return 0;
    if (!saliente::exitoso(r->estado))
      return fallo(fmt::format("bajar {}: {}", tabla, saliente::estado_con_frase(r->estado)));
    auto cuerpo = saliente::cuerpo_json(*r);
    if (!cuerpo) return fallo(std::move(cuerpo.error()));
    if (!cuerpo->is_array()) return fallo(std::string(saliente::NO_JSON));
    std::vector<FilaNube> filas;
    for (const Json& e : *cuerpo)
      if (auto f = leer_fila_nube(e)) filas.push_back(std::move(*f));

    // Taken before the loop so that the millisecond cursor cannot fall below where the page began:
    // with a base of 5000, a row at 4000 leaves 5000 and one at 6000 gives 6000.
    const std::int64_t base = cur_.bajada.contains(nombre) ? cur_.bajada[nombre] : 0;
    std::vector<Fila> de_la_tabla;
    std::vector<Operacion> otras;
    // The database lock is taken for each row (its read and its own transaction), never for the
    // page: a device's batch waits for one row at most, not for 500.
    auto aplicar_fila = [&](bd::Conexion& c, FilaNube& f) -> Hecho {
      auto leer = bd::preparar_de_tabla(c, SQL_LOCAL, tabla);
      std::optional<bd::Sentencia> lectura;
      if (leer) lectura.emplace(std::move(*leer));
      if (!tomar_fila(lectura, tabla, f)) return {};
      // The read statement is released before aplicar_ops starts working on the same connection.
      lectura.reset();
      std::vector<Operacion> ops;
      ops.push_back(Operacion{
          nombre, std::string(TIPO_UPSERT), std::vector<Fila>{Fila{f.id, std::move(f.datos), std::nullopt}}, {}});
      auto a = aplicar_ops(c, ops, false, cred_, EntornoLote{.reloj = hub_.reloj, .actualizado = f.ms});
      if (!a) {
        // A refused row is passed over; a store that fails would lose every later row too.
        if (a.error().clase == ClaseError::almacen)
          return fallo(Error(fmt::format("bajar {}: {}", tabla, a.error().mensaje), a.error(), ClaseError::almacen));
        return {};
      }
      // Applying one row may yield operations on other tables too. Upserted rows of this table are
      // gathered into a single operation for the page; everything else stays as separate
      // operations placed after it.
      for (Operacion& op : a->aplicadas) {
        if (op.tabla == nombre && op.filas) {
          for (Fila& fila : *op.filas) de_la_tabla.push_back(std::move(fila));
        } else {
          otras.push_back(std::move(op));
        }
      }
      return {};
    };
    Hecho hecho;
    for (FilaNube& f : filas) {
      // Both cursors move before the row is applied, so a row that is passed over or refused is
      // not requested again. If the store fails, correr returns without saving them, and the row
      // is still pending.
      cur_.bajada[nombre] = std::max(base, f.ms);
      // The time is kept as received because milliseconds lose precision: a row at .123456 reads
      // as 123 ms, and asking for times after .123 would return it again. The id separates rows
      // with the same time.
      cur_.bajada_id[nombre] = f.actualizado + "|" + f.id;
      hecho = hub_.bd.con([&](bd::Conexion& c) { return aplicar_fila(c, f); });
      if (!hecho) break;
    }
    if (!de_la_tabla.empty())
      aplicadas_.push_back(Operacion{nombre, std::string(TIPO_UPSERT), std::move(de_la_tabla), {}});
    for (Operacion& op : otras) aplicadas_.push_back(std::move(op));
    if (!hecho) return fallo(std::move(hecho.error()));
    return filas.size();
  }

  // One page of tombstones; a failure to read it leaves them for a later pull.
  Hecho borrados() {
    auto r = llamar_nube(sesion_, "GET", consulta_borrados(cur_.ultimo_borrado, cur_.bajada_id));
    // Success is reported here, so an unavailable tombstone table does not stop correr from saving
    // the table cursors.
    if (!r || !saliente::exitoso(r->estado)) return {};
    auto cuerpo = saliente::cuerpo_json(*r);
    if (!cuerpo || !cuerpo->is_array()) return {};
    for (const Json& e : *cuerpo) {
      auto b = leer_borrado(e);
      if (!b) continue;
      // Like the row cursors, this moves before the delete is tried, so a refused deletion is not
      // read again. A store failure ends the pull before anything is saved.
      cur_.ultimo_borrado = std::max(cur_.ultimo_borrado, b->hora);
      cur_.bajada_id[std::string(CURSOR_BORRADOS)] = b->hora_texto + "|" + b->tabla + "|" + b->fila;
      const std::vector<Operacion> ops{
          Operacion{b->tabla, std::string(TIPO_DELETE), {}, std::vector<std::string>{b->fila}}};
      // The lock is taken anew for each tombstone, leaving room for other users of the database
      // between deletions.
      auto a = hub_.bd.con(
          [&](bd::Conexion& c) { return aplicar_ops(c, ops, false, cred_, EntornoLote{.reloj = hub_.reloj}); });
      if (!a) {
        if (a.error().clase == ClaseError::almacen)
          return fallo(Error(fmt::format("bajar {}: {}", b->tabla, a.error().mensaje), a.error(), ClaseError::almacen));
        continue;
      }
      for (Operacion& op : a->aplicadas) aplicadas_.push_back(std::move(op));
    }
    return {};
  }

  EstadoHub& hub_;
  SesionNube& sesion_;
  Cursores cur_;
  const Credenciales cred_ = credenciales_sistema();
  std::vector<Operacion> aplicadas_;
};

}  // namespace

std::string escapar_consulta(std::string_view texto) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(texto.size());
  // Unsigned, because a byte above 127 held in a signed char would give a negative index into HEX.
  // The letter ñ is the bytes C3 B1 in UTF-8 and comes out as %C3%B1.
  for (unsigned char c : texto) {
    const bool libre = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (libre) {
      s.push_back(static_cast<char>(c));
    } else {
      s.push_back('%');
      s.push_back(HEX[c >> 4]);
      s.push_back(HEX[c & 15]);
    }
  }
  return s;
}

// Used before escapar_consulta, never after it: the quotes belong to the value the filter reads,
// so they must be percent-encoded along with it. The text a"b becomes "a\"b".
std::string entre_comillas(std::string_view texto) {
  std::string s = "\"";
  for (char c : texto) {
    if (c == '"' || c == '\\') s.push_back('\\');
    s.push_back(c);
  }
  s.push_back('"');
  return s;
}

std::string hora_consulta(std::int64_t ms) {
  if (ms < MS_MINIMO || ms > MS_MAXIMO) ms = 0;
  const std::int64_t segundos = div_piso(ms, 1000);
  // The remainder is always 0 to 999 thanks to the floor division, and its nanoseconds fit in 32
  // bits. For ms = -1, segundos is -1 and the fraction is 999 ms.
  return fecha_rfc3339_offset(segundos, static_cast<std::uint32_t>(ms - segundos * 1000) * 1'000'000u);
}

std::string consulta_tabla(std::string_view tabla, const std::map<std::string, std::int64_t>& bajada,
                           const std::map<std::string, std::string>& bajada_id) {
  constexpr std::string_view SELECCION = "?select=id,datos,actualizado&";
  // The limit has to equal FILAS_POR_PAGINA: tabla_entera takes a shorter page as the last one, so
  // a smaller limit would end every table after its first page.
  constexpr std::string_view ORDEN = "&order=actualizado.asc,id.asc&limit=500";
  const std::string nombre(tabla);
  if (auto it = bajada_id.find(nombre); it != bajada_id.end()) {
    // The first bar ends the time, so an id may itself contain bars. A cursor with no bar or an
    // empty time falls through to the millisecond form.
    const std::size_t barra = it->second.find('|');
    if (barra != std::string::npos && barra > 0) {
      // Escaping matters even for a time: the "+" of +00:00 would be read as a space in a query,
      // so it travels as %2B.
      const std::string t = escapar_consulta(std::string_view(it->second).substr(0, barra));
      const std::string id = escapar_consulta(entre_comillas(std::string_view(it->second).substr(barra + 1)));
      // Asks for rows later than T, or at exactly T with a greater id. A group of rows sharing one
      // time can therefore be split across two pages with none skipped or repeated.
      return fmt::format("{}{}or=(actualizado.gt.{},and(actualizado.eq.{},id.gt.{})){}", tabla, SELECCION, t, t, id,
                         ORDEN);
    }
  }
  // A table without any cursor starts from 0, which means every row dated after
  // 1970-01-01T00:00:00+00:00.
  auto b = bajada.find(nombre);
  const std::string t = escapar_consulta(hora_consulta(b == bajada.end() ? 0 : b->second));
  return fmt::format("{}{}actualizado=gt.{}{}", tabla, SELECCION, t, ORDEN);
}

std::string consulta_borrados(std::int64_t ultimo, const std::map<std::string, std::string>& bajada_id) {
  // Ordered on the whole key in both forms: the cursor taken from a page is only exact when the
  // page was read in the order the next query continues.
  constexpr std::string_view ORDEN = "&order=hora.asc,tabla.asc,fila.asc&limit=500";
  if (auto it = bajada_id.find(std::string(CURSOR_BORRADOS)); it != bajada_id.end()) {
    const std::string_view c = it->second;
    const std::size_t a = c.find('|');
    // Only the first two bars separate fields: "h|t|x|y" gives hora h, tabla t and fila "x|y".
    // When the first bar is missing, b takes npos as well and the plain form is used.
    const std::size_t b = a == std::string_view::npos ? a : c.find('|', a + 1);
    if (b != std::string_view::npos && a > 0) {
      const std::string h = escapar_consulta(c.substr(0, a));
      const std::string t = escapar_consulta(entre_comillas(c.substr(a + 1, b - a - 1)));
      const std::string f = escapar_consulta(entre_comillas(c.substr(b + 1)));
      // The keyset comparison on three columns: a later hora, or the same hora with a greater
      // tabla, or both equal with a greater fila.
      return fmt::format(
          "borrados?select=tabla,fila,hora&or=(hora.gt.{0},and(hora.eq.{0},tabla.gt.{1}),and(hora.eq.{0},tabla.eq.{1},"
          "fila.gt.{2})){3}",
          h, t, f, ORDEN);
    }
  }
  return fmt::format("borrados?select=tabla,fila,hora&hora=gt.{}{}", escapar_consulta(hora_consulta(ultimo)), ORDEN);
}

std::optional<FilaNube> leer_fila_nube(const Json& e) {
  if (!e.is_object()) return std::nullopt;
  const std::string* id = texto_de_miembro(e, "id");
  const std::string* actualizado = texto_de_miembro(e, "actualizado");
  // Without an id or a readable time the row could neither be stored nor serve as a cursor, so it
  // is skipped. Missing `datos` is accepted and becomes null.
  if (!id || !actualizado) return std::nullopt;
  auto ms = ms_de_rfc3339(*actualizado);
  if (!ms) return std::nullopt;
  auto datos = e.find("datos");
  return FilaNube{*id, datos == e.end() ? Json() : *datos, *ms, *actualizado};
}

std::optional<Borrado> leer_borrado(const Json& e) {
  if (!e.is_object()) return std::nullopt;
  const std::string* tabla = texto_de_miembro(e, "tabla");
  const std::string* fila = texto_de_miembro(e, "fila");
  const std::string* hora = texto_de_miembro(e, "hora");
  // All three texts are needed, as together they form the tombstone cursor.
  if (!tabla || !fila || !hora) return std::nullopt;
  auto ms = ms_de_rfc3339(*hora);
  if (!ms) return std::nullopt;
  return Borrado{*tabla, *fila, *ms, *hora};
}

Hecho bajar_nube(EstadoHub& hub, SesionNube& sesion) { return Bajada(hub, sesion).correr(); }

}  // namespace velantro
