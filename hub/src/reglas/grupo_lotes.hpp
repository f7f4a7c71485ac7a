// Group commit of the batches of POST /api/ops: while one transaction commits, the batches that
// arrive wait; the next writer applies all of them (up to a bound) in one transaction, each in its
// own savepoint, and pays one fsync for the lot. A waiting batch holds no thread: it is answered
// through its callback, so a group is not bounded by the request workers.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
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
  std::vector<Operacion> ops;
  bool encolar = false;
  Credenciales cred;
  EntornoLote entorno;
  std::shared_ptr<SecretosPrevios> secretos;  // what entorno.secretos points at, kept while the batch waits
  std::size_t bytes = 0;                      // the size of its operations as sent, for the group's bound
  // Runs after the group's COMMIT, batch by batch in apply order, before any later group's;
  // not for a repeated batch nor a failed one. Outside the database lock. What it returns is
  // handed on, with the other batches' in the same order, as one job to `diferir`.
  std::function<std::function<void()>(const ResultadoLote&)> despues;
  std::function<void(std::function<void()>)> diferir;
  // Called once with the batch's outcome, after the group's COMMIT and the steps above; a batch
  // that threw is an `interno` error.
  std::function<void(Resultado<ResultadoLote>)> responder;
};

class GrupoLotes {
 public:
  static constexpr std::size_t MAXIMO_LOTES = 64;
  static constexpr std::size_t MAXIMO_BYTES = 2u << 20;

  explicit GrupoLotes(Guardado<bd::Conexion>& bd);
  ~GrupoLotes();
  GrupoLotes(const GrupoLotes&) = delete;
  GrupoLotes& operator=(const GrupoLotes&) = delete;

  // Groups written so far (alone or together) and the batches in them.
  std::size_t grupos_escritos();
  std::size_t lotes_escritos();

  // Queues the batch. With no writer at work this thread becomes the writer: it writes groups of
  // what is queued, in arrival order, until nothing is left; else it returns at once and the
  // writer answers the batch. A batch refused by a rule (or malformed) is rolled back alone; a
  // store failure or a failed COMMIT fails every batch of the group, and none of them is written.
  void encolar(PedidoLote pedido);

  // Test seam: while it lives no writer starts, so the batches that arrive queue; the last one
  // released writes them, on its own thread, as one group.
  class Retencion {
   public:
    explicit Retencion(GrupoLotes& g);
    Retencion(const Retencion&) = delete;
    Retencion& operator=(const Retencion&) = delete;
    ~Retencion();

   private:
    GrupoLotes& g_;
  };
  // Waits until at least n batches are queued (a test's group is complete); false when the
  // time ran out first.
  bool esperar_en_cola(std::size_t n, std::chrono::milliseconds plazo = std::chrono::seconds(30));

  struct Entrada;  // one waiting batch
  using Entradas = std::vector<std::unique_ptr<Entrada>>;

 private:
  // With m_ held through `l` and no writer at work; returns with it held again.
  void escribir_mientras_haya(std::unique_lock<std::mutex>& l);

  Guardado<bd::Conexion>& bd_;
  std::mutex m_;
  std::condition_variable cambio_;
  std::deque<std::unique_ptr<Entrada>> cola_;
  bool escribiendo_ = false;
  int retenciones_ = 0;
  std::size_t grupos_ = 0;
  std::size_t lotes_ = 0;
};

}  // namespace velantro
