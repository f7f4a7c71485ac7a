#include "reglas/grupo_lotes.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <optional>
#include <string>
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
  bool lanzo = false;  // threw while applying: answered as a fault of the hub

  bool aplicada() const { return resultado && *resultado && !(*resultado)->repetida; }
};

GrupoLotes::GrupoLotes(Guardado<bd::Conexion>& bd) : bd_(bd) {}
GrupoLotes::~GrupoLotes() = default;

GrupoLotes::Retencion::Retencion(GrupoLotes& g) : g_(g) {
  std::lock_guard l(g_.m_);
  ++g_.retenciones_;
}

GrupoLotes::Retencion::~Retencion() {
  std::unique_lock l(g_.m_);
  --g_.retenciones_;
  g_.cambio_.notify_all();
  if (g_.retenciones_ == 0 && !g_.escribiendo_ && !g_.cola_.empty()) g_.escribir_mientras_haya(l);
}

std::size_t GrupoLotes::grupos_escritos() {
  std::lock_guard l(m_);
  return grupos_;
}

std::size_t GrupoLotes::lotes_escritos() {
  std::lock_guard l(m_);
  return lotes_;
}

bool GrupoLotes::esperar_en_cola(std::size_t n, std::chrono::milliseconds plazo) {
  std::unique_lock l(m_);
  return cambio_.wait_for(l, plazo, [&] { return cola_.size() >= n; });
}

void GrupoLotes::encolar(PedidoLote pedido) {
  auto e = std::make_unique<Entrada>();
  e->pedido = std::move(pedido);
  std::unique_lock l(m_);
  cola_.push_back(std::move(e));
  cambio_.notify_all();
  if (escribiendo_ || retenciones_ > 0) return;
  escribir_mientras_haya(l);
}

namespace {

using Entradas = GrupoLotes::Entradas;

// Every batch of the group fails with the same store error: nothing of any of them is written.
void fallar_todos(Entradas& grupo, const Error& error) {
  for (auto& e : grupo) {
    e->lanzo = false;
    e->resultado = fallo(error);
  }
}

// A throw is the hub's fault, answered 500 to its own batch alone.
template <class F>
void aplicar_uno(GrupoLotes::Entrada& e, F&& aplicar) {
  try {
    e.resultado = std::forward<F>(aplicar)();
  } catch (const std::exception& ex) {
    e.lanzo = true;
    e.resultado = fallo(Error(ex.what(), ClaseError::interno));
  } catch (...) {
    e.lanzo = true;
    e.resultado = fallo(Error("excepción desconocida", ClaseError::interno));
  }
}

void aplicar_solo(bd::Conexion& c, GrupoLotes::Entrada& e) {
  const PedidoLote& p = e.pedido;
  aplicar_uno(e, [&] { return aplicar_ops(c, p.ops, p.encolar, p.cred, p.entorno); });
}

// One transaction for the group, one savepoint per batch, one COMMIT.
void aplicar_juntos(bd::Conexion& c, Entradas& grupo) {
  auto tx = bd::Transaccion::iniciar(c, bd::ModoTransaccion::inmediata);
  if (!tx) return fallar_todos(grupo, tx.error());
  for (auto& e : grupo) {
    if (auto r = c.ejecutar(SQL_MARCAR_LOTE); !r) return fallar_todos(grupo, r.error());
    const PedidoLote& p = e->pedido;
    aplicar_uno(*e, [&] { return aplicar_en_transaccion(c, p.ops, p.encolar, p.cred, p.entorno); });
    const bool bien = static_cast<bool>(*e->resultado);
    // A store failure, or a transaction SQLite ended itself, takes the batches before it too.
    if (c.en_autocommit())
      return fallar_todos(grupo, bien || e->lanzo ? error_transaccion_perdida() : e->resultado->error());
    if (!bien && !e->lanzo && e->resultado->error().clase == ClaseError::almacen)
      return fallar_todos(grupo, e->resultado->error());
    if (!bien) {
      if (auto r = c.ejecutar(SQL_DESHACER_LOTE); !r) return fallar_todos(grupo, r.error());
    }
    if (auto r = c.ejecutar(SQL_SOLTAR_LOTE); !r) return fallar_todos(grupo, r.error());
  }
  if (auto r = tx->confirmar(); !r) fallar_todos(grupo, r.error());
}

// After the COMMIT, in apply order: each applied batch's steps, their deferred work as one job
// (so its tickets print in that order on any worker), then every answer.
void cerrar_grupo(Entradas& grupo) {
  std::vector<std::function<void()>> diferidos;
  std::function<void(std::function<void()>)> diferir;
  auto aparte = [](std::string_view que, auto&& f) {
    try {
      f();
    } catch (const std::exception& ex) {
      spdlog::warn("{} de un lote del grupo: {}", que, ex.what());
    } catch (...) {
      spdlog::warn("{} de un lote del grupo: error desconocido", que);
    }
  };
  for (auto& e : grupo) {
    if (!e->aplicada() || !e->pedido.despues) continue;
    aparte("después", [&] {
      if (auto d = e->pedido.despues(**e->resultado)) {
        diferidos.push_back(std::move(d));
        if (!diferir) diferir = e->pedido.diferir;
      }
    });
  }
  if (diferir && !diferidos.empty()) {
    aparte("diferir", [&] {
      if (diferidos.size() == 1)
        diferir(std::move(diferidos.front()));
      else
        diferir([todos = std::move(diferidos)] {
          for (const auto& d : todos) d();
        });
    });
  }
  for (auto& e : grupo) {
    if (e->pedido.responder) aparte("la respuesta", [&] { e->pedido.responder(std::move(*e->resultado)); });
  }
}

}  // namespace

void GrupoLotes::escribir_mientras_haya(std::unique_lock<std::mutex>& l) {
  escribiendo_ = true;
  while (!cola_.empty() && retenciones_ == 0) {
    Entradas grupo;
    std::size_t bytes = 0;
    while (!cola_.empty() && grupo.size() < MAXIMO_LOTES) {
      auto& e = cola_.front();
      if (!grupo.empty() && bytes + e->pedido.bytes > MAXIMO_BYTES) break;
      bytes += e->pedido.bytes;
      grupo.push_back(std::move(e));
      cola_.pop_front();
    }
    l.unlock();
    bd_.con([&](bd::Conexion& c) {
      if (grupo.size() == 1)
        aplicar_solo(c, *grupo.front());
      else
        aplicar_juntos(c, grupo);
    });
    l.lock();
    ++grupos_;
    lotes_ += grupo.size();
    l.unlock();
    // The next group waits for these steps: its steps and answers never pass this group's.
    cerrar_grupo(grupo);
    l.lock();
  }
  escribiendo_ = false;
  cambio_.notify_all();
}

}  // namespace velantro
