/*
 * Walks a backup's text twice with the same function, recorrer, which hands documents to a
 * callback in a fixed order. The first pass, revisar_respaldo, checks ids and codes and collects
 * the employees' codes. The second, restaurar_texto, compares those codes with the stored ones
 * inside its transaction, then calls insertar_si_falta for each document. The second pass relies
 * on the first having accepted the same text, so the two calls must get identical input and run in
 * that order. ContextoRestauracion carries the instant, the queueing choice and the running count
 * through the inserts.
 */
#include "respaldos/restaurar.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bd/almacen.hpp"
#include "bd/operaciones.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/ayudas.hpp"
#include "reglas/marco.hpp"
#include "reglas/secretos.hpp"
#include "respaldos/texto_respaldo.hpp"

namespace velantro {
namespace {

constexpr std::string_view SQL_CODIGOS_GUARDADOS = "select id, json_extract(datos, '$.codigo') from empleados";

Resultado<bool> presente(bd::Conexion& c, std::string_view tabla, std::string_view id) {
  auto s = bd::preparar_de_tabla(c, bd::SQL_CONTAR_ID, tabla);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, id);
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  return *fila && s->columna_entero(0) > 0;
}

// True when the document must be left out although its id is free. The caller has already ruled
// out a stored row with that id.
Resultado<bool> saltar(bd::Conexion& c, std::string_view tabla, std::string_view id, const Json& doc) {
  if (tabla == "turnos") {
    // One open shift at a time: a backup's shift never joins another.
    auto abierto = turno_actual(c);
    if (!abierto) return fallo(std::move(abierto.error()));
    if (abierto->has_value()) return true;
  }
  return saltar_por_historial(c, tabla, id, std::nullopt, doc);
}

// True for an empty text too, so the caller must fix the length first.
bool es_hex_minuscula(std::string_view t) {
  return std::ranges::all_of(t, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The restore's order: settings first, the register's lists, the cuts and the log, the shift.
// Each document of the text as (table, id, document); elements that are not objects with a
// text id are skipped, as are members of another form.
using CadaDocumento = std::function<Hecho(std::string_view tabla, const std::string& id, const Json& doc)>;

Resultado<Json> documento(std::string_view texto) {
  auto j = leer_json_estricto(texto);
  if (!j) return fallo(std::move(j.error()));
  return std::move(*j);
}

// With `revisar_resto` the parts the restore ignores are also checked for syntax; the insert pass
// turns this off because validation has already done it. The first error, from the parser or from
// `cada`, ends the walk. A text whose first non-blank character is not "{" yields no documents,
// and is not an error if it is valid JSON.
Hecho recorrer(std::string_view registro, bool revisar_resto, const CadaDocumento& cada) {
  const auto primero = registro.find_first_not_of(" \t\r\n");
  if (primero == std::string_view::npos || registro[primero] != '{') {
    if (revisar_resto && !es_json_valido(registro)) return fallo("malformed JSON in the backup");
    return {};
  }
  auto miembros = miembros_de_objeto(registro);
  if (!miembros) return fallo(std::move(miembros.error()));
  // The pointer looks into `miembros`, which has to outlive its use. The first member of that name
  // is taken.
  auto buscar = [&](std::string_view nombre) -> const MiembroTexto* {
    for (const auto& m : *miembros)
      if (m.nombre == nombre) return &m;
    return nullptr;
  };
  // Member and table names are separate because the backup's `turno` is a single object that goes
  // to the table `turnos`.
  auto uno = [&](std::string_view nombre, std::string_view tabla) -> Hecho {
    const MiembroTexto* m = buscar(nombre);
    if (!m) return {};
    auto d = documento(m->valor);
    if (!d) return fallo(std::move(d.error()));
    if (!d->is_object()) return {};
    // The settings need no id of their own: their row is always "unico".
    if (tabla == "ajustes") return cada(tabla, "unico", *d);
    auto id = d->find("id");
    if (id == d->end() || !id->is_string()) return {};
    return cada(tabla, id->get_ref<const std::string&>(), *d);
  };
  auto lista = [&](std::string_view tabla) -> Hecho {
    const MiembroTexto* m = buscar(tabla);
    if (!m) return {};
    if (!es_arreglo(m->valor)) {
      if (revisar_resto && !es_json_valido(m->valor)) return fallo("malformed JSON in the backup");
      return {};
    }
    // Elements are parsed one by one, so a long list never exists as a whole tree.
    return por_cada_elemento(m->valor, [&](std::string_view e) -> Hecho {
      auto d = documento(e);
      if (!d) return fallo(std::move(d.error()));
      if (!d->is_object()) return {};
      auto id = d->find("id");
      if (id == d->end() || !id->is_string()) return {};
      return cada(tabla, id->get_ref<const std::string&>(), *d);
    });
  };
  if (auto r = uno("ajustes", "ajustes"); !r) return r;
  for (auto tabla : bd::TABLAS_REGISTRO)
    if (auto r = lista(tabla); !r) return r;
  for (std::string_view tabla : {"cortes", "bitacora"})
    if (auto r = lista(tabla); !r) return r;
  // Coming after the cuts, the shift is checked by saltar with the added cuts already stored.
  if (auto r = uno("turno", "turnos"); !r) return r;
  if (revisar_resto) {
    // What the restore ignores must still be JSON.
    for (const auto& m : *miembros) {
      const bool leido = m.nombre == "ajustes" || m.nombre == "turno" || m.nombre == "cortes" ||
                         m.nombre == "bitacora" ||
                         std::ranges::find(bd::TABLAS_REGISTRO, m.nombre) != bd::TABLAS_REGISTRO.end();
      if (!leido && !es_json_valido(m.valor)) return fallo("malformed JSON in the backup");
    }
  }
  return {};
}

Hecho rehusar_codigos() { return fallo(std::string(MENSAJE_CODIGOS_NO_ACEPTADOS)); }

}  // namespace

Hecho insertar_si_falta(bd::Conexion& c, ContextoRestauracion& ctx, std::string_view tabla, std::string_view id,
                        const Json& documento) {
  auto hay = presente(c, tabla, id);
  if (!hay) return fallo(std::move(hay.error()));
  if (*hay) return {};
  auto omitir = saltar(c, tabla, id, documento);
  if (!omitir) return fallo(std::move(omitir.error()));
  if (*omitir) return {};

  // The caller's document stays untouched; the copy that went through proteger_secretos is what
  // gets both stored and queued.
  Json copia = documento;
  if (auto p = proteger_secretos(c, tabla, copia, std::nullopt, true); !p) {
    Error e = std::move(p.error());
    // Store errors keep their class; any other failure becomes a Rechazo with the same message.
    if (e.clase == ClaseError::almacen) return fallo(std::move(e));
    return fallo(Rechazo(std::move(e.mensaje)));
  }
  auto s = bd::preparar_de_tabla(c, bd::SQL_INSERTAR_DOCUMENTO, tabla);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, id).texto(2, texto_canonico(copia)).entero(3, ctx.ahora);
  if (auto r = s->ejecutar(); !r) return r;
  // The row and its queue entry are written in the caller's transaction, so neither can be
  // committed without the other.
  if (ctx.encolar) {
    std::vector<Fila> filas;
    filas.push_back(fila_nueva(std::string(id), std::move(copia)));
    const Operacion op{std::string(tabla), "upsert", std::move(filas), std::nullopt};
    auto q = c.preparar(bd::SQL_ENCOLAR_NUBE);
    if (!q) return fallo(std::move(q.error()));
    q->texto(1, op_nube_a_json(op)).entero(2, ctx.ahora);
    if (auto r = q->ejecutar(); !r) return r;
  }
  // Reached only after the writes succeeded, so the early returns for skipped documents leave the
  // count alone.
  ++ctx.repuestas;
  return {};
}

bool id_restaurable(std::string_view id) {
  return !id.empty() && id.size() <= LARGO_MAXIMO_ID &&
         std::ranges::none_of(id, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool codigo_restaurable(const Json& codigo) {
  if (!codigo.is_string()) return true;
  const std::string_view t = codigo.get_ref<const std::string&>();
  if (!t.starts_with(PREFIJO_SECRETO)) return true;
  // pbkdf2$60000$<32 hex>$<64 hex>, exactly.
  const std::string_view propio = "pbkdf2$60000$";
  // 13 bytes of prefix, 32 of salt, the "$" and 64 of hash make 110 in all. With the length
  // settled, `resto` has 97 bytes: index 32 is the separator and the hash starts at 33.
  if (!t.starts_with(propio) || t.size() != propio.size() + 32 + 1 + 64) return false;
  const std::string_view resto = t.substr(propio.size());
  return resto[32] == '$' && es_hex_minuscula(resto.substr(0, 32)) && es_hex_minuscula(resto.substr(33));
}

Resultado<RevisionRespaldo> revisar_respaldo(std::string_view registro) {
  RevisionRespaldo r;
  std::map<std::string, std::string, std::less<>> dueno_de_codigo;  // code text -> employee id
  auto hecho = recorrer(registro, true, [&](std::string_view tabla, const std::string& id, const Json& doc) -> Hecho {
    // Checked before looking at the table, so it covers every document the walk delivers.
    if (!id_restaurable(id)) return fallo(std::string(MENSAJE_IDS_NO_VALIDOS));
    if (tabla == "ajustes") {
      for (auto ruta : {std::initializer_list<std::string_view>{"seguridad", "codigoAutorizacion"},
                        std::initializer_list<std::string_view>{"codigoPanelVentas"},
                        std::initializer_list<std::string_view>{"checador", "codigo"}})
        if (!codigo_restaurable(valor_en_ruta(doc, ruta))) return rehusar_codigos();
    }
    if (tabla != "empleados") return {};
    const Json& codigo = miembro(doc, "codigo");
    if (!codigo_restaurable(codigo)) return rehusar_codigos();
    // Empty or hidden codes are not collected, so several employees without a usable code do not
    // clash.
    if (!codigo.is_string() || vacio_u_oculto(codigo)) return {};
    const std::string& texto = codigo.get_ref<const std::string&>();
    auto [it, nuevo] = dueno_de_codigo.emplace(texto, id);
    // The same employee listed twice with one code passes; code "1234" under ids "a" and "b"
    // refuses the restore.
    if (!nuevo && it->second != id) return rehusar_codigos();
    r.codigos.emplace_back(id, texto);
    return {};
  });
  if (!hecho) return fallo(std::move(hecho.error()));
  return r;
}

Resultado<std::int64_t> restaurar_texto(bd::Conexion& c, std::string_view registro, const RevisionRespaldo& revision,
                                        bool encolar, std::int64_t ahora) {
  // It reads before it writes: begun immediate, it waits for the write lock like a batch.
  auto t = bd::Transaccion::iniciar(c, bd::ModoTransaccion::inmediata);
  if (!t) return fallo(std::move(t.error()));
  // Compared inside the immediate transaction, so no other connection can change a stored code
  // between this check and the inserts.
  if (!revision.codigos.empty()) {
    auto s = c.preparar(SQL_CODIGOS_GUARDADOS);
    if (!s) return fallo(std::move(s.error()));
    std::map<std::string, std::string, std::less<>> guardados;  // code text -> employee id
    for (;;) {
      auto fila = s->paso();
      if (!fila) return fallo(std::move(fila.error()));
      if (!*fila) break;
      auto id = s->columna_texto(0);
      auto codigo = s->columna_texto(1);
      if (id && codigo && !codigo->empty()) guardados.emplace(std::move(*codigo), std::move(*id));
    }
    // A match under the same id is no conflict: that employee is already stored and
    // insertar_si_falta will skip the row.
    for (const auto& [id, codigo] : revision.codigos)
      if (auto it = guardados.find(codigo); it != guardados.end() && it->second != id)
        return fallo(std::string(MENSAJE_CODIGOS_NO_ACEPTADOS));
  }
  ContextoRestauracion ctx{ahora, encolar, 0};
  auto hecho = recorrer(registro, false, [&](std::string_view tabla, const std::string& id, const Json& doc) {
    return insertar_si_falta(c, ctx, tabla, id, doc);
  });
  if (!hecho) return fallo(std::move(hecho.error()));
  if (auto r = t->confirmar(); !r) return fallo(std::move(r.error()));
  return ctx.repuestas;
}

Resultado<std::int64_t> restaurar_registro(bd::Conexion& c, const Json& registro, bool encolar, std::int64_t ahora) {
  // One serialised text serves both passes, and validation finishes before restaurar_texto opens
  // the transaction.
  const std::string texto = registro.dump();
  auto revision = revisar_respaldo(texto);
  if (!revision) return fallo(std::move(revision.error()));
  return restaurar_texto(c, texto, *revision, encolar, ahora);
}

}  // namespace velantro
