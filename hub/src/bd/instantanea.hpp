// Reads of the whole register off the write path: a read-only connection of its own inside one
// read transaction (in WAL mode, one committed state however long it is read, while the hub's
// connection goes on writing), and the register's canonical text written piece by piece from it,
// never built whole in memory.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/sqlite.hpp"
#include "comun/json.hpp"

namespace velantro {

class Instantanea {
 public:
  // Opens registro.db of the data folder read-only and starts its read transaction; the state it
  // sees is fixed by this call. The transaction ends with the object.
  static Resultado<std::shared_ptr<Instantanea>> abrir(const std::filesystem::path& carpeta_datos);
  Instantanea(const Instantanea&) = delete;
  Instantanea& operator=(const Instantanea&) = delete;

  bd::Conexion& conexion() { return *c_; }
  // The version of the state this snapshot sees (bd::version_registro).
  const std::string& version() const { return version_; }

 private:
  Instantanea() = default;
  std::unique_ptr<bd::Conexion> c_;
  std::string version_;
};

// How a register text is made: with the whole log under "bitacora" (backups), and a change to
// each document on its way out (the secrets masked), called with the document's table.
struct OpcionesTextoRegistro {
  bool con_bitacora = false;
  std::function<void(std::string_view tabla, Json& documento)> ajustar;
};

// The register's canonical text as armar_registro builds it (`texto_canonico` of it, after
// `ajustar`), or "null" for a register without settings, written in pieces. Sorted lists
// (`mesas`, `cortes`) are ordered before their documents are read; every other list streams.
class TextoRegistro {
 public:
  TextoRegistro(std::shared_ptr<Instantanea> instantanea, OpcionesTextoRegistro opciones);
  ~TextoRegistro();
  TextoRegistro(const TextoRegistro&) = delete;
  TextoRegistro& operator=(const TextoRegistro&) = delete;

  // Appends to `salida` until it holds at least `minimo` bytes or the text is complete; false
  // once complete. Any store failure fails the text, which must then be dropped whole.
  Resultado<bool> leer(std::string& salida, std::size_t minimo);
  // The settings document as read (before `ajustar`), once the first piece is read; none for a
  // register without settings.
  const std::optional<Json>& ajustes() const { return ajustes_; }
  // Documents written so far in the list of that name.
  std::size_t documentos(std::string_view lista) const;

 private:
  struct Seccion;
  Hecho empezar(std::string& salida);
  Resultado<bool> seguir(std::string& salida);
  void escribir_documento(std::string& salida, std::string_view tabla, Json doc);

  std::shared_ptr<Instantanea> inst_;
  OpcionesTextoRegistro opciones_;
  std::vector<Seccion> secciones_;
  std::size_t actual_ = 0;
  bool empezado_ = false;
  bool terminado_ = false;
  bool primero_ = true;  // no document written yet in the current list
  std::optional<bd::Sentencia> sentencia_;
  std::vector<std::int64_t> pendientes_;  // rows still to write, in order (`cortes`)
  std::size_t siguiente_ = 0;
  std::optional<Json> ajustes_;
  std::map<std::string, std::size_t, std::less<>> cuenta_;
};

}  // namespace velantro
