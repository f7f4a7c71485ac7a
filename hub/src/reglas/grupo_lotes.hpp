// Group commit of the batches of POST /api/ops: while one transaction commits, the batches that
// arrive wait; the next writer applies all of them (up to a bound) in one transaction, each in its
// own savepoint, and pays one fsync for the lot.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/guardado.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"

namespace velantro {

// One batch handed to the group: what aplicar_ops takes, and what to run once it is committed.
struct PedidoLote {
  const std::vector<Operacion>* ops = nullptr;
  bool encolar = false;
  Credenciales cred;
  EntornoLote entorno;
  std::size_t bytes = 0;  // the size of its operations as sent, for the group's bound
  // Runs after the group's COMMIT, batch by batch in apply order, before any later group's;
  // not for a repeated batch nor a failed one. Outside the database lock. What it returns is
  // handed on, with the other batches' in the same order, as one job to `diferir`.
  std::function<std::function<void()>(const ResultadoLote&)> despues;
  std::function<void(std::function<void()>)> diferir;
};

class GrupoLotes {
 public:
  static constexpr std::size_t MAXIMO_LOTES = 64;
  static constexpr std::size_t MAXIMO_BYTES = 2u << 20;

  // Groups written so far (alone or together) and the batches in them.
  std::size_t grupos_escritos();
  std::size_t lotes_escritos();

  // Applies the batch, alone or in a group with those waiting, in arrival order; answers once the
  // group's COMMIT returned. A batch refused by a rule (or malformed) is rolled back alone; a store
  // failure or a failed COMMIT fails every batch of the group, and none of them is written.
  Resultado<ResultadoLote> aplicar(Guardado<bd::Conexion>& bd, PedidoLote pedido);

  // Test seam: while the returned lock lives no writer starts, so the batches that arrive queue
  // and the next writer takes them all as one group.
  class Retencion {
   public:
    explicit Retencion(GrupoLotes& g);
    Retencion(const Retencion&) = delete;
    Retencion& operator=(const Retencion&) = delete;
    ~Retencion();

   private:
    GrupoLotes& g_;
  };
  // Waits until at least n batches are queued (a test's group is complete).
  void esperar_en_cola(std::size_t n);

  struct Entrada;  // one waiting batch, on its caller's stack

 private:
  void escribir(Guardado<bd::Conexion>& bd, std::unique_lock<std::mutex>& l);

  std::mutex m_;
  std::condition_variable cambio_;
  std::deque<Entrada*> cola_;
  bool escribiendo_ = false;
  int retenciones_ = 0;
  std::size_t grupos_ = 0;
  std::size_t lotes_ = 0;
  // Held from a group's COMMIT to the end of its steps after it, taken before the next group may
  // start: the steps of two groups never cross.
  std::mutex despues_;
};

}  // namespace velantro
