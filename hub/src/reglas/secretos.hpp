// The document secrets step of the write path, and the two document filters between the
// register and the devices.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/guardado.hpp"
#include "comun/json.hpp"
#include "comun/secreto.hpp"
#include "comun/verificador.hpp"

namespace velantro {

// null, "" and "******".
bool vacio_u_oculto(const Json& v);
// The settings document as the cloud may hold it: the stamping token and the vendor digest
// emptied (every holder of the local key reads the project); codes keep their secret-text form,
// which cloud-mode devices verify.
Json ajustes_para_nube(const Json& ajustes);
// A copy fit for devices (secrets of `ajustes` and `empleados` hidden; other tables unchanged).
Json ocultar_secretos(std::string_view tabla, const Json& documento);
// The key derivations of a batch's new codes, done before the store is held: each derivation
// takes about 16 ms, and every tablet waits while the store is held. What the batch's secrets step
// finds here it does not derive again under the lock; anything else (a row written since, a code
// the merge changed) it derives there as before, so the answers never depend on this.
class SecretosPrevios {
 public:
  // A fresh secret text of `codigo`: one made ahead while there is one left, else made now.
  std::string secreto_de(std::string_view codigo);
  // Whether `codigo` opens the stored text `guardado` (verificar_codigo), when known without a
  // derivation: a secret text made here, or a pair checked ahead.
  std::optional<bool> abre(std::string_view guardado, std::string_view codigo) const;

  // Filled by preparar_secretos.
  void anotar_verificado(std::string guardado, std::string codigo, bool abre);
  void anotar_hecho(std::string codigo, std::string secreto);

 private:
  std::map<std::string, std::map<std::string, bool, std::less<>>, std::less<>> verificados_;  // stored -> code -> opens
  std::map<std::string, std::vector<std::string>, std::less<>> hechos_;  // clear code -> unused secret texts
  std::map<std::string, std::string, std::less<>> claros_;               // secret text made here -> its code
};

// For a batch about to be applied by an administrator or the hub itself: the new codes of its
// employee rows are checked against the employee codes stored now (read under the store's lock,
// briefly), and a secret text is made for each new code of its employee and settings rows, all
// with the store free.
SecretosPrevios preparar_secretos(Guardado<bd::Conexion>& bd, const std::vector<Operacion>& ops,
                                  PoolVerificacion* pool = nullptr);

// Hashes or keeps secret members of a document about to be written (inside the batch's
// transaction), taking what `previos` holds (may be null). Refusals are plain errors (400),
// storage errors keep SQLite's message. `pool` (may be null) helps with the code checks left.
Hecho proteger_secretos(bd::Conexion& c, std::string_view tabla, Json& nuevo, const std::optional<Json>& guardado,
                        bool sistema, SecretosPrevios* previos = nullptr, PoolVerificacion* pool = nullptr);
// Whether another employee's stored code opens `codigo`; derives only what `previos` (may be
// null) does not already know, helped by `pool` (may be null).
Resultado<bool> codigo_en_uso(bd::Conexion& c, std::string_view id, std::string_view codigo,
                              SecretosPrevios* previos = nullptr, PoolVerificacion* pool = nullptr);
// A copy of a batch fit for devices: every row's `datos` through ocultar_secretos, no `antes`.
std::vector<Operacion> ocultar_secretos_ops(const std::vector<Operacion>& ops);

}  // namespace velantro
