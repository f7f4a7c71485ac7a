/*
 * Writes the register as one canonical JSON object, piece by piece, from a read transaction of its
 * own. Instantanea::abrir opens the connection, begins the transaction and reads the version,
 * which ties that version to the rows read later. TextoRegistro shares ownership of the snapshot
 * and is driven by repeated leer calls: the first runs empezar, which loads the settings and lays
 * out the sorted sections, and then leer loops over seguir, which does one step at a time. The
 * position between calls lives in actual_, sentencia_ and siguiente_, so a piece can end in the
 * middle of a list.
 */
#include "bd/instantanea.hpp"

#include <algorithm>
#include <utility>

#include "bd/almacen.hpp"
#include "bd/registro.hpp"

namespace velantro {
namespace {

constexpr std::string_view ARCHIVO_INSTANTANEA = "registro.db";
constexpr int ESPERA_LECTOR_MS = 5000;
constexpr std::string_view SQL_INICIAR_LECTURA = "BEGIN DEFERRED";
constexpr std::string_view SQL_BITACORA_INSTANTANEA =
    "select datos from bitacora order by json_extract(datos, '$.hora') asc";
// The cuts' order key, read without their documents: `fecha` when it is text, else "" (as
// ordenar_cortes counts it); an unreadable document counts "" and is left out when fetched.
constexpr std::string_view SQL_ORDEN_CORTES =
    "select rowid, coalesce(case when json_valid(datos) then case when json_type(datos, '$.fecha') = 'text' then "
    "json_extract(datos, '$.fecha') end end, '') from cortes";
constexpr std::string_view SQL_CORTE_POR_FILA = "select datos from cortes where rowid = ?1";

}  // namespace

struct TextoRegistro::Seccion {
  enum class Tipo { ajustes, lista, mesas, cortes, bitacora, rev, turno };
  std::string_view clave;  // the member's name, and the table it comes from
  Tipo tipo;
};

Resultado<std::shared_ptr<Instantanea>> Instantanea::abrir(const std::filesystem::path& carpeta_datos) {
  auto c = bd::Conexion::abrir_lectura(carpeta_datos / ARCHIVO_INSTANTANEA);
  if (!c) return fallo(std::move(c.error()));
  (void)sqlite3_busy_timeout(c->crudo(), ESPERA_LECTOR_MS);
  std::shared_ptr<Instantanea> inst(new Instantanea());
  inst->c_ = std::make_unique<bd::Conexion>(std::move(*c));
  if (auto r = inst->c_->ejecutar(SQL_INICIAR_LECTURA); !r) return fallo(std::move(r.error()));
  // The first read fixes the state every later read of the transaction sees.
  auto v = bd::version_registro(*inst->c_);
  if (!v) return fallo(std::move(v.error()));
  inst->version_ = std::move(*v);
  return inst;
}

TextoRegistro::TextoRegistro(std::shared_ptr<Instantanea> instantanea, OpcionesTextoRegistro opciones)
    : inst_(std::move(instantanea)), opciones_(std::move(opciones)) {}

// Defined here because Seccion is complete just in this file, and destroying secciones_ needs the
// complete type.
TextoRegistro::~TextoRegistro() = default;

// Counts grow as pieces are written, so a figure is final only once leer has returned false. The
// settings and `turno` bypass escribir_documento and are not counted.
std::size_t TextoRegistro::documentos(std::string_view lista) const {
  auto it = cuenta_.find(lista);
  return it == cuenta_.end() ? 0 : it->second;
}

// `ajustar` runs before the text is made, so its changes reach the output. The comma goes before
// each document but the first, so rows skipped as unreadable leave no stray comma.
void TextoRegistro::escribir_documento(std::string& salida, std::string_view tabla, Json doc) {
  if (opciones_.ajustar) opciones_.ajustar(tabla, doc);
  if (!primero_) salida += ',';
  primero_ = false;
  salida += texto_canonico(doc);
  ++cuenta_[std::string(tabla)];
}

Hecho TextoRegistro::empezar(std::string& salida) {
  empezado_ = true;
  auto s = bd::preparar_de_tabla(inst_->conexion(), bd::SQL_LEER_TABLA, "ajustes");
  if (!s) return fallo(std::move(s.error()));
  // The first readable settings document, as armar_registro takes it.
  for (;;) {
    auto fila = s->paso();
    if (!fila) return fallo(std::move(fila.error()));
    if (!*fila) break;
    auto texto = s->columna_texto(0);
    if (!texto) continue;
    if (auto d = bd::fila_de_consulta(std::move(*texto))) {
      ajustes_ = std::move(*d);
      break;
    }
  }
  // Without settings the whole text is a bare null, and leer ends without visiting a section.
  if (!ajustes_) {
    salida += "null";
    terminado_ = true;
    return {};
  }
  secciones_.push_back({"ajustes", Seccion::Tipo::ajustes});
  secciones_.push_back({"rev", Seccion::Tipo::rev});
  secciones_.push_back({"turno", Seccion::Tipo::turno});
  secciones_.push_back({"cortes", Seccion::Tipo::cortes});
  if (opciones_.con_bitacora) secciones_.push_back({"bitacora", Seccion::Tipo::bitacora});
  for (auto tabla : bd::TABLAS_REGISTRO)
    secciones_.push_back({tabla, tabla == "mesas" ? Seccion::Tipo::mesas : Seccion::Tipo::lista});
  // Canonical order: members sorted by their bytes.
  std::ranges::sort(secciones_, [](const Seccion& a, const Seccion& b) { return a.clave < b.clave; });
  salida += '{';
  return {};
}

// Does one step of the section at actual_: a single value or `mesas` whole, another list one row
// at a time. True just means the step went well; leer finds the end when actual_ passes the last
// section.
Resultado<bool> TextoRegistro::seguir(std::string& salida) {
  const Seccion& sec = secciones_[actual_];
  auto clave = [&] {
    if (actual_ > 0) salida += ',';
    escribir_texto_json(salida, sec.clave);
    salida += ':';
  };
  auto cerrar_lista = [&] {
    salida += ']';
    sentencia_.reset();
    pendientes_.clear();
    ++actual_;
  };
  auto abrir_lista = [&](std::string_view sql) -> Hecho {
    auto s = sql.empty() ? bd::preparar_de_tabla(inst_->conexion(), bd::SQL_LEER_TABLA, sec.clave)
                         : inst_->conexion().preparar(sql);
    // Nothing is written until the statement is prepared, so a failure here leaves no key without
    // a value.
    if (!s) return fallo(std::move(s.error()));
    sentencia_.emplace(std::move(*s));
    clave();
    salida += '[';
    primero_ = true;
    return {};
  };
  // One document of a list per call, so a piece stops close to the size asked.
  auto documento_de_lista = [&](bool estricta) -> Resultado<bool> {
    auto fila = sentencia_->paso();
    // A strict list fails instead of closing, since a list cut short would still parse as a whole
    // one.
    if (!fila && estricta) return fallo(std::move(fila.error()));
    if (!fila || !*fila) {
      cerrar_lista();
      return true;
    }
    if (auto texto = sentencia_->columna_texto(0))
      if (auto d = bd::fila_de_consulta(std::move(*texto))) escribir_documento(salida, sec.clave, std::move(*d));
    return true;
  };

  switch (sec.tipo) {
    case Seccion::Tipo::ajustes: {
      clave();
      Json copia = *ajustes_;
      if (opciones_.ajustar) opciones_.ajustar("ajustes", copia);
      salida += texto_canonico(copia);
      ++actual_;
      return true;
    }
    case Seccion::Tipo::rev:
      clave();
      salida += '1';
      ++actual_;
      return true;
    case Seccion::Tipo::turno: {
      auto s = bd::preparar_de_tabla(inst_->conexion(), bd::SQL_LEER_TABLA, "turnos");
      if (!s) return fallo(std::move(s.error()));
      auto docs = bd::todos_los_documentos(*s);
      if (!docs) return fallo(std::move(docs.error()));
      clave();
      if (docs->empty()) {
        salida += "null";
      } else {
        Json t = std::move(docs->front());
        if (opciones_.ajustar) opciones_.ajustar("turnos", t);
        salida += texto_canonico(t);
      }
      ++actual_;
      return true;
    }
    // Sorting needs all the rows in memory, so this list goes out in one step, which may carry the
    // piece well past the size asked.
    case Seccion::Tipo::mesas: {
      auto s = bd::preparar_de_tabla(inst_->conexion(), bd::SQL_LEER_TABLA, "mesas");
      if (!s) return fallo(std::move(s.error()));
      auto docs = bd::todos_los_documentos(*s);
      if (!docs) return fallo(std::move(docs.error()));
      ordenar_mesas(*docs);
      clave();
      salida += '[';
      primero_ = true;
      for (auto& d : *docs) escribir_documento(salida, "mesas", std::move(d));
      salida += ']';
      ++actual_;
      return true;
    }
    case Seccion::Tipo::lista:
      if (!sentencia_)
        if (auto r = abrir_lista({}); !r) return fallo(std::move(r.error()));
      return documento_de_lista(true);
    case Seccion::Tipo::bitacora:
      // As bitacora_completa: a failed step ends the log quietly.
      if (!sentencia_)
        if (auto r = abrir_lista(SQL_BITACORA_INSTANTANEA); !r) return fallo(std::move(r.error()));
      return documento_de_lista(false);
    case Seccion::Tipo::cortes: {
      // Two passes: the first keeps just a date and a row id per cut, so the second holds one cut
      // document at a time. The row ids stay good because both passes read the same transaction.
      if (!sentencia_) {
        auto orden = inst_->conexion().preparar(SQL_ORDEN_CORTES);
        if (!orden) return fallo(std::move(orden.error()));
        std::vector<std::pair<std::string, std::int64_t>> claves;
        for (;;) {
          auto fila = orden->paso();
          if (!fila) return fallo(std::move(fila.error()));
          if (!*fila) break;
          claves.emplace_back(orden->columna_texto(1).value_or(""), orden->columna_entero(0));
        }
        // Descending by text comparison: keys "b", "" and "c" come out as "c", "b", "". Equal keys
        // keep the order read.
        std::ranges::stable_sort(claves, [](const auto& a, const auto& b) { return a.first > b.first; });
        if (auto r = abrir_lista(SQL_CORTE_POR_FILA); !r) return fallo(std::move(r.error()));
        for (auto& [fecha, fila] : claves) pendientes_.push_back(fila);
        siguiente_ = 0;
      }
      if (siguiente_ >= pendientes_.size()) {
        cerrar_lista();
        return true;
      }
      auto& s = *sentencia_;
      // SQLite refuses a new binding on a statement that has been stepped and not reset.
      s.reiniciar();
      s.entero(1, pendientes_[siguiente_++]);
      auto fila = s.paso();
      if (!fila) return fallo(std::move(fila.error()));
      if (*fila)
        if (auto texto = s.columna_texto(0))
          if (auto d = bd::fila_de_consulta(std::move(*texto))) escribir_documento(salida, "cortes", std::move(*d));
      return true;
    }
  }
  return true;
}

// The size is checked between steps and counts what `salida` already holds: with 90 bytes in it
// and a `minimo` of 100, a 50-byte step gives 140 and stops. The caller must empty the string
// between pieces, or a full one gains no further sections. True means more is to come; after a
// failure the text is incomplete.
Resultado<bool> TextoRegistro::leer(std::string& salida, std::size_t minimo) {
  if (!empezado_)
    if (auto r = empezar(salida); !r) return fallo(std::move(r.error()));
  while (!terminado_ && salida.size() < minimo) {
    if (actual_ >= secciones_.size()) {
      salida += '}';
      terminado_ = true;
      break;
    }
    if (auto r = seguir(salida); !r) return fallo(std::move(r.error()));
  }
  return !terminado_;
}

}  // namespace velantro
