#include "reglas/grupo_lotes.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace velantro {
namespace {

constexpr std::string_view SQL_MARCAR_LOTE = "SAVEPOINT lote";
constexpr std::string_view SQL_SOLTAR_LOTE = "RELEASE lote";
constexpr std::string_view SQL_DESHACER_LOTE = "ROLLBACK TO lote";

}  // namespace

struct GrupoLotes::Entrada {
  PedidoLote pedido;
  std::optional<Resultado<ResultadoLote>> resultado;
  std::exception_ptr excepcion;  // thrown while applying it: rethrown to its own caller
  bool en_cola = true;
  bool hecha = false;

  bool aplicada() const { return !excepcion && resultado && *resultado && !(*resultado)->repetida; }
};

namespace {

using Entradas = std::vector<GrupoLotes::Entrada*>;

}  // namespace

GrupoLotes::Retencion::Retencion(GrupoLotes& g) : g_(g) {
  std::lock_guard l(g_.m_);
  ++g_.retenciones_;
}

GrupoLotes::Retencion::~Retencion() {
  std::lock_guard l(g_.m_);
  --g_.retenciones_;
  g_.cambio_.notify_all();
}

std::size_t GrupoLotes::grupos_escritos() {
  std::lock_guard l(m_);
  return grupos_;
}

std::size_t GrupoLotes::lotes_escritos() {
  std::lock_guard l(m_);
  return lotes_;
}

void GrupoLotes::esperar_en_cola(std::size_t n) {
  std::unique_lock l(m_);
  cambio_.wait(l, [&] { return cola_.size() >= n; });
}

Resultado<ResultadoLote> GrupoLotes::aplicar(Guardado<bd::Conexion>& bd, PedidoLote pedido) {
  Entrada e{std::move(pedido)};
  std::unique_lock l(m_);
  cola_.push_back(&e);
  cambio_.notify_all();
  for (;;) {
    cambio_.wait(l, [&] { return e.hecha || (e.en_cola && !escribiendo_ && retenciones_ == 0); });
    if (e.hecha) break;
    escribir(bd, l);  // the group taken may end before this batch: then it waits again
  }
  if (e.excepcion) std::rethrow_exception(e.excepcion);
  return std::move(*e.resultado);
}

namespace {

// Every batch of the group fails with the same store error: nothing of any of them is written.
void fallar_todos(Entradas& grupo, const Error& error) {
  for (auto* e : grupo) {
    e->excepcion = nullptr;
    e->resultado = fallo(error);
  }
}

void aplicar_solo(bd::Conexion& c, GrupoLotes::Entrada& e) {
  const PedidoLote& p = e.pedido;
  try {
    e.resultado = aplicar_ops(c, *p.ops, p.encolar, p.cred, p.entorno);
  } catch (...) {
    e.excepcion = std::current_exception();
  }
}

// One transaction for the group, one savepoint per batch, one COMMIT.
void aplicar_juntos(bd::Conexion& c, Entradas& grupo) {
  auto tx = bd::Transaccion::iniciar(c, bd::ModoTransaccion::inmediata);
  if (!tx) return fallar_todos(grupo, tx.error());
  for (auto* e : grupo) {
    if (auto r = c.ejecutar(SQL_MARCAR_LOTE); !r) return fallar_todos(grupo, r.error());
    const PedidoLote& p = e->pedido;
    try {
      e->resultado = aplicar_en_transaccion(c, *p.ops, p.encolar, p.cred, p.entorno);
    } catch (...) {
      e->excepcion = std::current_exception();
    }
    const bool bien = !e->excepcion && *e->resultado;
    // A store failure, or a transaction SQLite ended itself, takes the batches before it too.
    if (c.en_autocommit()) {
      const bool con_error = e->resultado && !*e->resultado;
      return fallar_todos(grupo, con_error ? e->resultado->error() : error_transaccion_perdida());
    }
    if (!bien && !e->excepcion && e->resultado->error().clase == ClaseError::almacen)
      return fallar_todos(grupo, e->resultado->error());
    if (!bien) {
      if (auto r = c.ejecutar(SQL_DESHACER_LOTE); !r) return fallar_todos(grupo, r.error());
    }
    if (auto r = c.ejecutar(SQL_SOLTAR_LOTE); !r) return fallar_todos(grupo, r.error());
  }
  if (auto r = tx->confirmar(); !r) fallar_todos(grupo, r.error());
}

}  // namespace

void GrupoLotes::escribir(Guardado<bd::Conexion>& bd, std::unique_lock<std::mutex>& l) {
  escribiendo_ = true;
  Entradas grupo;
  std::size_t bytes = 0;
  while (!cola_.empty() && grupo.size() < MAXIMO_LOTES) {
    Entrada* e = cola_.front();
    if (!grupo.empty() && bytes + e->pedido.bytes > MAXIMO_BYTES) break;
    bytes += e->pedido.bytes;
    e->en_cola = false;
    grupo.push_back(e);
    cola_.pop_front();
  }
  l.unlock();

  bd.con([&](bd::Conexion& c) {
    if (grupo.size() == 1)
      aplicar_solo(c, *grupo.front());
    else
      aplicar_juntos(c, grupo);
  });

  // The next group may begin now; its steps wait for these.
  std::unique_lock pasos(despues_);
  l.lock();
  escribiendo_ = false;
  cambio_.notify_all();
  l.unlock();
  std::vector<std::function<void()>> diferidos;
  std::function<void(std::function<void()>)> diferir;
  for (auto* e : grupo) {
    if (!e->aplicada() || !e->pedido.despues) continue;
    try {
      if (auto d = e->pedido.despues(**e->resultado)) {
        diferidos.push_back(std::move(d));
        if (!diferir) diferir = e->pedido.diferir;
      }
    } catch (const std::exception& ex) {
      spdlog::warn("después de un lote del grupo: {}", ex.what());
    } catch (...) {
      spdlog::warn("después de un lote del grupo: error desconocido");
    }
  }
  if (diferidos.size() == 1 && diferir) {
    diferir(std::move(diferidos.front()));
  } else if (!diferidos.empty() && diferir) {
    // One job for the group, so its tickets print in apply order on any worker.
    diferir([todos = std::move(diferidos)] {
      for (const auto& d : todos) d();
    });
  }
  pasos.unlock();
  l.lock();
  ++grupos_;
  lotes_ += grupo.size();
  for (auto* e : grupo) e->hecha = true;
  cambio_.notify_all();
}

}  // namespace velantro
